/*
 * Decodes the raw data units of a survey into tables that the interval fits later index by stream
 * position. R4 records and R7/R8 blocks are appended to growable vectors, with R7/R8 filling two
 * vectors in step. R9 blocks are written into records that live in slabs taken from, and given
 * back to, the slab keeper. ClearR9 therefore only resets the used count, and the next blocks
 * overwrite the old records in place, zeroing just the rows an earlier block wrote past the new
 * one. Each Add method checks the buffer size and reserves room before appending, so a memory
 * failure leaves every table unchanged.
 */
#include "brantholm/core/data/Shotintervalclass.h"

#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/R9RecordSlabs.h"
#include "brantholm/core/data/RecordTable.h"
#include "brantholm/core/data/StationType.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t GrowthStep = 100;

// Little-endian: the bytes 01 02 00 00 give 0x0201 = 513.
uint32_t Unsigned32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Little-endian two's complement: the bytes FE FF give 0xFFFE, which reads as -2.
int16_t Signed16(const uint8_t *p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Runs before any table changes, so a short buffer throws with nothing appended.
void RequireBytes(std::span<const uint8_t> bytes, std::size_t needed, const char *what)
{
    if (bytes.size() < needed)
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(bytes.size()) +
                                    " bytes given, " + std::to_string(needed) + " needed");
}

} // namespace

TShotInterval::TShotInterval()
{
    Clear();
}

TShotInterval::~TShotInterval()
{
    // Each slab goes back to the keeper still mapped, so that the next store can take it over.
    for (const TR9Slab &slab : R9Slabs)
        GiveBackR9Slab(slab);
}

int TShotInterval::Clear()
{
    R4R7Records.clear();
    ZRecords.clear();
    FilePointers.clear();
    return ClearR9();
}

int TShotInterval::ClearR9()
{
    // The slabs and their WrittenRows stay, so the next AddR9Record reuses the records from index
    // 0 and zeroes only the stale rows.
    R9Used = 0;
    return 0;
}

int TShotInterval::AddR4Record(std::span<const uint8_t> record, bool invalid)
{
    RequireBytes(record, R4_RECORD_SIZE, "R4 record");
    // The new record is value-initialized, so an invalid record keeps every sample zero and has
    // only its flag byte set.
    if (AppendRecord(R4R7Records, GrowthStep) != 0)
        return 1;
    GYRO_R4R7_DATA_STORAGE_TYPE &stored = R4R7Records.back();
    stored.Flags[0] = record[3];
    if (invalid)
        return 0;
    // Bytes 4..123 hold 10 samples of three 32-bit channels, 12 bytes apart, and bytes 124..133
    // hold one aux byte per sample; only rows 0..9 and channels 0..2 of Samples are filled.
    for (int i = 0; i < R4_SAMPLES; ++i) {
        for (int channel = 0; channel < 3; ++channel)
            stored.Samples[i][channel] = Unsigned32(&record[4 + 12 * i + 4 * channel]);
        stored.Aux[i] = record[124 + i];
    }
    return 0;
}

int TShotInterval::AddR7R8Record(std::span<const uint8_t> packets, std::span<const uint8_t, 6> flags,
                                 bool invalid)
{
    RequireBytes(packets, R7R8_PACKETS * DATA_PACKET_SIZE, "R7/R8 block");
    // Both vectors get room before either grows, so a failure leaves them the same length and an
    // R7/R8 index still names matching entries in both.
    try {
        GrowForAppend(R4R7Records, GrowthStep);
        GrowForAppend(ZRecords, GrowthStep);
    } catch (const std::bad_alloc &) {
        return 1;
    } catch (const std::length_error &) {
        return 1;
    }
    GYRO_R4R7_DATA_STORAGE_TYPE &stored = R4R7Records.emplace_back();
    GYRO_R4R7_DATA_STORAGE_Z_TYPE &z = ZRecords.emplace_back();
    if (invalid)
        return 0;
    // In each 34-byte packet, six 16-bit gyro channels sit at bytes 2..13 and three Z sub-samples
    // at bytes 14..19.
    for (int k = 0; k < R7R8_PACKETS; ++k) {
        const uint8_t *packet = &packets[k * DATA_PACKET_SIZE];
        for (int channel = 0; channel < 6; ++channel)
            stored.Samples[k][channel] = Signed16(packet + 2 + 2 * channel);
        for (int i = 0; i < 3; ++i)
            z.ZSamples[k][i] = Signed16(packet + 14 + 2 * i);
    }
    // An invalid block returned above, so its flags stay zero.
    std::copy(flags.begin(), flags.end(), stored.Flags);
    return 0;
}

int TShotInterval::AddR9Record(std::span<const uint8_t> packets, std::span<const double, R9_STATISTICS> statistics,
                               std::span<const uint8_t, 7> flags, bool invalid, bool /*overRange*/,
                               int samplingRate)
{
    // At 480 Hz a block has 2400 samples and fills the record; at 100 Hz it has 500; a rate of 0
    // gives a record with no rows.
    const int samples = 5 * samplingRate;
    if (samples < 0 || samples > R9_MAX_SAMPLES)
        throw std::invalid_argument("R9 block: sampling rate " + std::to_string(samplingRate) + " out of range");
    RequireBytes(packets, static_cast<std::size_t>(samples) * DATA_PACKET_SIZE, "R9 block");
    // Every slab record is in use, so a new slab is needed: with 2 MiB / 269048 bytes = 7 records
    // per slab, R9Used = 7 with one slab asks for a second.
    if (R9Used == R9Slabs.size() * TR9Slab::Records) {
        try {
            // Room is made before the slab is taken, so the push_back below cannot throw and lose
            // the slab.
            GrowForAppend(R9Slabs, 1);
        } catch (const std::bad_alloc &) {
            return 1;
        } catch (const std::length_error &) {
            return 1;
        }
        // From 100 Hz on a block fills enough of its records for one large
        // page to cost less than the pages its rows touch one by one.
        const TR9Slab slab = TakeR9Slab(samples >= 500);
        // R9Used has not been raised yet, so a failure here appends nothing.
        if (!slab.Record)
            return 1;
        R9Slabs.push_back(slab); // cannot reallocate now
    }
    // For example, index 9 lies in slab 9 / 7 = 1, at record 9 % 7 = 2.
    TR9Slab &slab = R9Slabs[R9Used / TR9Slab::Records];
    const std::size_t at = R9Used++ % TR9Slab::Records;
    GYRO_R9_DATA_STORAGE_TYPE &stored = slab.Record[at];
    int &written = slab.WrittenRows[at];
    // A record taken over holds an earlier block: the rows this block does
    // not write become zero again.
    const auto zeroRows = [&stored](int from, int to) {
        if (from >= to)
            return;
        std::fill_n(&stored.Gyro[from][0], (to - from) * 7, 0.0);
        std::fill_n(&stored.Accel[from][0], (to - from) * 7, 0.0);
    };
    // If the earlier block wrote 1000 rows and this one writes 500, rows 500..999 are cleared here
    // and rows 0..499 are overwritten below.
    zeroRows(samples, written);
    written = samples;
    std::copy(statistics.begin(), statistics.end(), stored.Header);
    // An invalid block keeps its statistics, but every row and flag is cleared and no rows count
    // as written.
    if (invalid) {
        zeroRows(0, samples);
        written = 0;
        std::fill(std::begin(stored.Flags), std::end(stored.Flags), uint8_t{0});
        return 0;
    }
    for (int k = 0; k < samples; ++k) {
        const auto packet = packets.subspan(k * DATA_PACKET_SIZE, DATA_PACKET_SIZE);
        for (int channel = 0; channel < 7; ++channel)
            stored.Gyro[k][channel] = Decode24(packet.subspan(2), channel);
        for (int slot = 0; slot < 3; ++slot)
            stored.Accel[k][slot] = Signed16(&packet[26 + 2 * slot]);
    }
    std::copy(flags.begin(), flags.end(), stored.Flags);
    return 0;
}

int TShotInterval::AddFilePointer(int32_t dataLine, int32_t syncLine, uint8_t badData, uint8_t overRange,
                                  std::span<const uint8_t, 7> channelFlags, int64_t syncPosition,
                                  int64_t dataPosition)
{
    SHOT_INTERVAL_DATA_FILE_POINTER_TYPE pointer{};
    pointer.DataPosition = dataPosition;
    pointer.DataLine = dataLine;
    pointer.SyncPosition = syncPosition;
    pointer.SyncLine = syncLine;
    pointer.BadData = badData;
    pointer.OverRange = overRange;
    std::copy(channelFlags.begin(), channelFlags.end(), pointer.ChannelFlags);
    return AppendRecord(FilePointers, GrowthStep, pointer);
}

int TShotInterval::Count(int instrumentType) const
{
    // For R9 this counts file pointers, one per block read, not the decoded records that
    // LastR9Index counts.
    return static_cast<int>(instrumentType == INSTRUMENT_R9 ? FilePointers.size() : R4R7Records.size());
}

int TShotInterval::LastIndex(int instrumentType) const
{
    return Count(instrumentType) - 1;
}

int TShotInterval::LastR9Index() const
{
    return static_cast<int>(R9Used) - 1;
}

const GYRO_R4R7_DATA_STORAGE_TYPE &TShotInterval::R4R7Record(int index) const
{
    return CheckedRecord(R4R7Records, index, "R4/R7 raw records");
}

const GYRO_R4R7_DATA_STORAGE_Z_TYPE &TShotInterval::ZRecord(int index) const
{
    return CheckedRecord(ZRecords, index, "Z raw records");
}

const GYRO_R9_DATA_STORAGE_TYPE &TShotInterval::R9Record(int index) const
{
    // The index is checked against R9Used, so records that earlier blocks left in the slabs past
    // it cannot be reached.
    CheckRecordIndex(index, R9Used, "R9 raw records");
    const auto at = static_cast<std::size_t>(index);
    return R9Slabs[at / TR9Slab::Records].Record[at % TR9Slab::Records];
}

const SHOT_INTERVAL_DATA_FILE_POINTER_TYPE &TShotInterval::FilePointer(int index) const
{
    return CheckedRecord(FilePointers, index, "R9 file pointers");
}
