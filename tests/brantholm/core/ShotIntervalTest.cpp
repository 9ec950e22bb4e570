/*
 * Exercises TShotInterval, which decodes raw instrument blocks into fixed-size records for R4,
 * R7/R8 and R9 tools, numbers them from 0 within each kind and hands them back by index. The
 * builders here write little-endian bytes at the offsets the decoder reads, with values made from
 * their own packet and channel numbers, so each expectation traces back to its bytes. The tests
 * cover short buffers and bad indices, data zeroed for blocks flagged invalid, file pointers, the
 * two kinds of clearing, and records that are reused keeping no rows of an earlier, longer block.
 */
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/StationType.h"

#include <array>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// Writes the low size bytes of value, least significant first: 0x1234 with size 2 gives 0x34 then
// 0x12.
void PutLe(std::vector<uint8_t> &bytes, std::size_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An R4 record with distinct sums (including one above 2^31) and counts.
std::vector<uint8_t> R4Fixture()
{
    // Sample i, channel c holds 1000 i + 10 c + 1 at byte 4 + 12 i + 4 c, so sample 3, channel 1
    // reads back as 3011; byte 124 + i becomes Aux[i], and byte 3 is expected in Flags[0].
    std::vector<uint8_t> r(R4_RECORD_SIZE, 0);
    r[1] = 0xFF;
    r[3] = 0x5A;
    for (int i = 0; i < 10; ++i) {
        for (int c = 0; c < 3; ++c)
            PutLe(r, 4 + 12 * i + 4 * c, 1000u * i + 10u * c + 1, 4);
        r[124 + i] = static_cast<uint8_t>(200 + i);
    }
    // 0xFFFFFFF0 has its top bit set; reading it back as 4294967280 and not as a negative number
    // shows the sums are taken as unsigned.
    PutLe(r, 4 + 12 * 9 + 8, 0xFFFFFFF0u, 4); // sample 9, channel 2: unsigned
    PutLe(r, 142, 0x11111111, 4);              // accelerometer: not part of the store
    return r;
}

// R7/R8 block: packet k, channel c = (k * 10 + c) with the sign of c's parity.
std::vector<uint8_t> R7R8Fixture()
{
    // Each packet starts with 'D', holds six signed 16-bit channels from byte 2 and three Z values
    // from byte 14: packet 7, channel 4 is +74, packet 49, channel 5 is -495, and Z value 2 of
    // packet 12 is -1202.
    std::vector<uint8_t> packets(R7R8_PACKETS * DATA_PACKET_SIZE, 0);
    for (int k = 0; k < R7R8_PACKETS; ++k) {
        const std::size_t p = k * DATA_PACKET_SIZE;
        packets[p] = 'D';
        for (int c = 0; c < 6; ++c) {
            const int value = (c % 2 ? -1 : 1) * (k * 10 + c);
            PutLe(packets, p + 2 + 2 * c, static_cast<uint16_t>(value), 2);
        }
        for (int i = 0; i < 3; ++i)
            PutLe(packets, p + 14 + 2 * i, static_cast<uint16_t>(-(k * 100 + i)), 2);
        packets[p + 20] = 0x7E; // flag bytes inside packets are not read by the store
    }
    // Packet 0's first two channels are overwritten with the 16-bit limits, which must decode as
    // -32768 and 32767.
    PutLe(packets, 2, 0x8000, 2); // packet 0, channel 0: most negative
    PutLe(packets, 4, 0x7FFF, 2); // packet 0, channel 1: most positive
    return packets;
}

std::vector<uint8_t> R9Fixture(int packets)
{
    // Each packet starts with 'E', holds seven 24-bit values from byte 2 (packet k, value j is
    // 1000 k + j) and three 16-bit values from byte 26 (k - 25 + s), so packet 49 gives 49003 and
    // 26.
    std::vector<uint8_t> bytes(packets * DATA_PACKET_SIZE, 0);
    for (int k = 0; k < packets; ++k) {
        const std::size_t p = k * DATA_PACKET_SIZE;
        bytes[p] = 'E';
        for (int j = 0; j < 7; ++j)
            PutLe(bytes, p + 2 + 3 * j, static_cast<uint32_t>(k * 1000 + j) & 0xFFFFFF, 3);
        for (int s = 0; s < 3; ++s)
            PutLe(bytes, p + 26 + 2 * s, static_cast<uint16_t>(k - 25 + s), 2);
    }
    // Sign edges of the 24-bit values in packet 1.
    const std::size_t p1 = DATA_PACKET_SIZE;
    // The first three 24-bit values of packet 1 must decode as -1, -8388608 and 8388607.
    PutLe(bytes, p1 + 2, 0xFFFFFF, 3);  // -1
    PutLe(bytes, p1 + 5, 0x800000, 3);  // most negative
    PutLe(bytes, p1 + 8, 0x7FFFFF, 3);  // most positive
    return bytes;
}

std::array<double, R9_STATISTICS> Statistics()
{
    // Statistic i is 0.5 i, so Header[29] reads 14.5.
    std::array<double, R9_STATISTICS> s{};
    for (int i = 0; i < R9_STATISTICS; ++i)
        s[i] = 0.5 * i;
    return s;
}

constexpr std::array<uint8_t, 7> ChannelFlags = {1, 0, 2, 0, 0, 3, 1};

} // namespace

TEST(ShotInterval, NewStoreIsEmpty)
{
    TShotInterval store;
    // Every kind starts at last index -1 and count 0, and reading record 0 of an empty store
    // throws rather than handing back an empty record.
    for (int type : {INSTRUMENT_R4, INSTRUMENT_R7, INSTRUMENT_R8, INSTRUMENT_R9}) {
        EXPECT_EQ(store.LastIndex(type), -1);
        EXPECT_EQ(store.Count(type), 0);
    }
    EXPECT_EQ(store.LastR9Index(), -1);
    EXPECT_THROW(store.R4R7Record(0), std::out_of_range);
    EXPECT_THROW(store.R9Record(0), std::out_of_range);
}

TEST(ShotInterval, DecodesAnR4Record)
{
    TShotInterval store;
    // Adds return 0 on success; the record has room for 50 samples of 6 channels, of which an R4
    // record fills samples 0 to 9 of channels 0 to 2.
    ASSERT_EQ(store.AddR4Record(R4Fixture(), false), 0);
    EXPECT_EQ(store.Count(INSTRUMENT_R4), 1);
    const GYRO_R4R7_DATA_STORAGE_TYPE &r = store.R4R7Record(0);
    EXPECT_EQ(r.Flags[0], 0x5A);
    EXPECT_EQ(r.Samples[0][0], 1.0);
    EXPECT_EQ(r.Samples[3][1], 3011.0);
    EXPECT_EQ(r.Samples[9][2], 4294967280.0);
    EXPECT_EQ(r.Aux[0], 200.0);
    EXPECT_EQ(r.Aux[9], 209.0);
    EXPECT_EQ(r.Samples[0][3], 0.0); // channels 3-5 and samples 10-49 stay 0
    EXPECT_EQ(r.Samples[10][0], 0.0);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(r.Flags[i], 0);
}

TEST(ShotInterval, InvalidR4RecordKeepsOnlyItsFlagByte)
{
    TShotInterval store;
    // Flagged invalid, the record is still added and counted, but only its flag byte survives;
    // samples and aux stay 0.
    ASSERT_EQ(store.AddR4Record(R4Fixture(), true), 0);
    EXPECT_EQ(store.LastIndex(INSTRUMENT_R4), 0);
    const GYRO_R4R7_DATA_STORAGE_TYPE &r = store.R4R7Record(0);
    EXPECT_EQ(r.Flags[0], 0x5A);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(r.Aux[i], 0.0);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(r.Samples[i][c], 0.0);
    }
}

TEST(ShotInterval, ShortBuffersAreRejected)
{
    TShotInterval store;
    const std::vector<uint8_t> shortRecord(R4_RECORD_SIZE - 1, 0);
    EXPECT_THROW(store.AddR4Record(shortRecord, false), std::invalid_argument);
    const std::array<uint8_t, 6> flags{};
    // An R7/R8 block needs R7R8_PACKETS packets, and 49 are too few.
    EXPECT_THROW(store.AddR7R8Record(std::vector<uint8_t>(49 * DATA_PACKET_SIZE), flags, false),
                 std::invalid_argument);
    // An R9 block needs 5 × rate packets: 49 are short of 50 at 10 Hz, and 50 are far short of
    // 2405 at 481 Hz.
    EXPECT_THROW(store.AddR9Record(R9Fixture(49), Statistics(), ChannelFlags, false, false, 10),
                 std::invalid_argument);
    EXPECT_THROW(store.AddR9Record(R9Fixture(50), Statistics(), ChannelFlags, false, false, 481),
                 std::invalid_argument);
    // The rejected adds leave no record behind.
    EXPECT_EQ(store.Count(INSTRUMENT_R4), 0);
    EXPECT_EQ(store.LastR9Index(), -1);
}

TEST(ShotInterval, DecodesAnR7R8Block)
{
    TShotInterval store;
    const std::array<uint8_t, 6> flags = {0, 1, 0, 0, 0x80, 0};
    ASSERT_EQ(store.AddR7R8Record(R7R8Fixture(), flags, false), 0);
    const GYRO_R4R7_DATA_STORAGE_TYPE &r = store.R4R7Record(0);
    // The Z values go to a record of their own, at the same index as the six-channel record.
    const GYRO_R4R7_DATA_STORAGE_Z_TYPE &z = store.ZRecord(0);
    EXPECT_EQ(r.Samples[0][0], -32768.0);
    EXPECT_EQ(r.Samples[0][1], 32767.0);
    EXPECT_EQ(r.Samples[7][4], 74.0);
    EXPECT_EQ(r.Samples[49][5], -495.0);
    EXPECT_EQ(z.ZSamples[0][0], 0.0);
    EXPECT_EQ(z.ZSamples[12][2], -1202.0);
    EXPECT_EQ(z.ZSamples[49][1], -4901.0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.Flags[i], flags[i]);
    for (double aux : r.Aux)
        EXPECT_EQ(aux, 0.0);
}

TEST(ShotInterval, InvalidR7R8BlockAddsZeroRecords)
{
    TShotInterval store;
    const std::array<uint8_t, 6> flags = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(store.AddR7R8Record(R7R8Fixture(), flags, false), 0);
    // The invalid block still takes index 1, so the indices stay in step with the blocks read, but
    // it keeps none of the data or flags; this count and Count(INSTRUMENT_R7) in ClearAndClearR9
    // both report these R7/R8 blocks.
    ASSERT_EQ(store.AddR7R8Record(R7R8Fixture(), flags, true), 0);
    EXPECT_EQ(store.Count(INSTRUMENT_R8), 2);
    const GYRO_R4R7_DATA_STORAGE_TYPE &r = store.R4R7Record(1);
    const GYRO_R4R7_DATA_STORAGE_Z_TYPE &z = store.ZRecord(1);
    for (int k = 0; k < 50; ++k) {
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(r.Samples[k][c], 0.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(z.ZSamples[k][i], 0.0);
    }
    for (uint8_t f : r.Flags)
        EXPECT_EQ(f, 0);
}

TEST(ShotInterval, DecodesAnR9BlockAtTenHertz)
{
    TShotInterval store;
    const auto stats = Statistics();
    ASSERT_EQ(store.AddR9Record(R9Fixture(50), stats, ChannelFlags, false, true, 10), 0);
    EXPECT_EQ(store.LastR9Index(), 0);
    const GYRO_R9_DATA_STORAGE_TYPE &r = store.R9Record(0);
    EXPECT_EQ(r.Gyro[0][6], 6.0);
    EXPECT_EQ(r.Gyro[1][0], -1.0);
    EXPECT_EQ(r.Gyro[1][1], -8388608.0);
    EXPECT_EQ(r.Gyro[1][2], 8388607.0);
    EXPECT_EQ(r.Gyro[49][3], 49003.0);
    EXPECT_EQ(r.Accel[0][0], -25.0);
    EXPECT_EQ(r.Accel[49][2], 26.0);
    // Each accel row has seven slots, but only three are filled from a packet.
    for (int slot = 3; slot < 7; ++slot)
        EXPECT_EQ(r.Accel[10][slot], 0.0);
    // At 10 Hz only rows 0 to 49 are written; rows 50, 400, 750 and so on must stay 0.
    for (int k = 50; k < R9_MAX_SAMPLES; k += 350) { // rows past 5 x rate stay 0
        EXPECT_EQ(r.Gyro[k][0], 0.0);
        EXPECT_EQ(r.Accel[k][0], 0.0);
    }
    EXPECT_EQ(r.Gyro[R9_MAX_SAMPLES - 1][6], 0.0);
    for (int i = 0; i < R9_STATISTICS; ++i)
        EXPECT_EQ(r.Header[i], stats[i]);
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(r.Flags[j], ChannelFlags[j]);
}

TEST(ShotInterval, InvalidR9BlockKeepsOnlyItsStatistics)
{
    TShotInterval store;
    // An invalid block keeps its statistics header but has its samples and channel flags zeroed.
    ASSERT_EQ(store.AddR9Record(R9Fixture(50), Statistics(), ChannelFlags, true, false, 10), 0);
    const GYRO_R9_DATA_STORAGE_TYPE &r = store.R9Record(0);
    EXPECT_EQ(r.Header[29], 14.5);
    for (int k = 0; k < 50; ++k)
        for (int j = 0; j < 7; ++j) {
            EXPECT_EQ(r.Gyro[k][j], 0.0);
            EXPECT_EQ(r.Accel[k][j], 0.0);
        }
    for (uint8_t f : r.Flags)
        EXPECT_EQ(f, 0);
}

TEST(ShotInterval, FilePointersCountForR9Only)
{
    TShotInterval store;
    ASSERT_EQ(store.AddR4Record(R4Fixture(), false), 0);
    // The sixth argument lands in SyncPosition and the seventh in DataPosition, the reverse of the
    // order checked below; both exceed 2^32, so they must be held in 64 bits.
    ASSERT_EQ(store.AddFilePointer(12, 13, 1, 0, ChannelFlags, 5000000000LL, 4999999000LL), 0);
    ASSERT_EQ(store.AddFilePointer(20, 21, 0, 1, ChannelFlags, 7000, 6000), 0);
    // File pointers count under INSTRUMENT_R9 and leave the R4 count alone.
    EXPECT_EQ(store.Count(INSTRUMENT_R9), 2);
    EXPECT_EQ(store.LastIndex(INSTRUMENT_R9), 1);
    EXPECT_EQ(store.Count(INSTRUMENT_R4), 1);
    const SHOT_INTERVAL_DATA_FILE_POINTER_TYPE &p = store.FilePointer(0);
    EXPECT_EQ(p.DataPosition, 4999999000LL);
    EXPECT_EQ(p.DataLine, 12);
    EXPECT_EQ(p.SyncPosition, 5000000000LL);
    EXPECT_EQ(p.SyncLine, 13);
    EXPECT_EQ(p.BadData, 1);
    EXPECT_EQ(p.OverRange, 0);
    EXPECT_EQ(p.ChannelFlags[5], 3);
    EXPECT_THROW(store.FilePointer(2), std::out_of_range);
}

TEST(ShotInterval, ClearAndClearR9)
{
    TShotInterval store;
    const std::array<uint8_t, 6> flags{};
    ASSERT_EQ(store.AddR7R8Record(R7R8Fixture(), flags, false), 0);
    ASSERT_EQ(store.AddFilePointer(1, 2, 0, 0, ChannelFlags, 3, 4), 0);
    ASSERT_EQ(store.AddR9Record(R9Fixture(50), Statistics(), ChannelFlags, false, false, 10), 0);
    ASSERT_EQ(store.AddR9Record(R9Fixture(50), Statistics(), ChannelFlags, false, false, 10), 0);

    // ClearR9 drops the R9 data records, so LastR9Index falls to -1, while the R7 block and the
    // file pointer, still counted under INSTRUMENT_R9, remain.
    EXPECT_EQ(store.ClearR9(), 0);
    EXPECT_EQ(store.LastR9Index(), -1);
    EXPECT_EQ(store.Count(INSTRUMENT_R7), 1);
    EXPECT_EQ(store.Count(INSTRUMENT_R9), 1);

    ASSERT_EQ(store.AddR9Record(R9Fixture(50), Statistics(), ChannelFlags, false, false, 10), 0);
    // Clear empties every kind, so even Z record 0 throws afterwards.
    EXPECT_EQ(store.Clear(), 0);
    EXPECT_EQ(store.LastR9Index(), -1);
    EXPECT_EQ(store.Count(INSTRUMENT_R7), 0);
    EXPECT_EQ(store.Count(INSTRUMENT_R9), 0);
    EXPECT_THROW(store.ZRecord(0), std::out_of_range);
}

TEST(ShotInterval, ManyBlocksKeepTheirOrder)
{
    TShotInterval store;
    std::vector<uint8_t> record = R4Fixture();
    for (int i = 0; i < 350; ++i) {
        record[3] = static_cast<uint8_t>(i);
        // Records 0, 7, ..., 343 are flagged invalid; their samples are zero but byte 3, set to i,
        // is kept.
        ASSERT_EQ(store.AddR4Record(record, i % 7 == 0), 0);
    }
    EXPECT_EQ(store.LastIndex(INSTRUMENT_R4), 349);
    EXPECT_EQ(store.R4R7Record(0).Flags[0], 0);
    // Byte 3 holds i cut to 8 bits, so record 349 carries 349 % 256, which is 93.
    EXPECT_EQ(store.R4R7Record(349).Flags[0], 349 % 256);
    EXPECT_EQ(store.R4R7Record(349).Samples[3][1], 3011.0);
    EXPECT_EQ(store.R4R7Record(343).Samples[3][1], 0.0); // invalid
}

// Records are reused: by the next blocks of the same store after ClearR9 and,
// once a store goes, by the next store (the fit threads' stores of the next
// hole). Whichever way, a block at a lower rate leaves no row of the block
// before it behind, across several slabs of records.
TEST(ShotInterval, ReusedR9RecordsHoldOnlyTheirNewBlock)
{
    constexpr int blocks = 17;
    // 2400 packets fill every row at 480 Hz (5 × 480); 50 packets fill rows 0 to 49 at 10 Hz.
    const std::vector<uint8_t> fast = R9Fixture(2400);
    const std::vector<uint8_t> slow = R9Fixture(50);
    // Blocks from invalidFrom on are flagged invalid, so the slow fills also check that invalid
    // blocks leave their rows clear.
    const auto fill = [&](TShotInterval &store, const std::vector<uint8_t> &packets, int rate, int invalidFrom) {
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ(store.AddR9Record(packets, Statistics(), ChannelFlags, b >= invalidFrom, false, rate), 0);
    };
    const auto expectSlow = [&](const TShotInterval &store, int invalidFrom) {
        ASSERT_EQ(store.LastR9Index(), blocks - 1);
        for (int b = 0; b < blocks; ++b) {
            const GYRO_R9_DATA_STORAGE_TYPE &r = store.R9Record(b);
            EXPECT_EQ(r.Gyro[49][3], b >= invalidFrom ? 0.0 : 49003.0) << b;
            EXPECT_EQ(r.Flags[0], b >= invalidFrom ? 0 : ChannelFlags[0]) << b;
            // Every 97th row from 50 on samples the whole record without reading all 2400 rows.
            for (int k = 50; k < R9_MAX_SAMPLES; k += 97)
                for (int j = 0; j < 7; ++j) {
                    ASSERT_EQ(r.Gyro[k][j], 0.0) << "block " << b << " row " << k;
                    ASSERT_EQ(r.Accel[k][j], 0.0) << "block " << b << " row " << k;
                }
            EXPECT_EQ(r.Gyro[R9_MAX_SAMPLES - 1][6], 0.0);
        }
    };
    {
        TShotInterval store;
        // The store's own records are first filled at 480 Hz; after ClearR9 the slow blocks take
        // them over.
        fill(store, fast, 480, blocks);
        EXPECT_EQ(store.R9Record(blocks - 1).Gyro[2399][6], 2399006.0);
        store.ClearR9();
        fill(store, slow, 10, 12);
        expectSlow(store, 12);
    }
    for (int round = 0; round < 2; ++round) {
        {
            // This store is destroyed full of 480 Hz rows before the next is made; round 0 keeps
            // every slow block valid, round 1 flags blocks 3 on as invalid.
            TShotInterval gone;
            fill(gone, fast, 480, blocks);
        }
        TShotInterval next;
        fill(next, slow, 10, round == 0 ? blocks : 3);
        expectSlow(next, round == 0 ? blocks : 3);
    }
}
