#pragma once
// The raw gyro data of the survey, kept so that the interval fits can read
// the samples between two stations. One record per data unit the station pass
// reads (valid or not), so that a record index is a position in the stream.
//
// R4: one GYRO_R4R7_DATA_STORAGE_TYPE per R4 record.
// R7/R8: one GYRO_R4R7_DATA_STORAGE_TYPE and one GYRO_R4R7_DATA_STORAGE_Z_TYPE per block.
// R9: one SHOT_INTERVAL_DATA_FILE_POINTER_TYPE per block; the blocks of the
//     interval being processed are decoded into GYRO_R9_DATA_STORAGE_TYPE.
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

// Byte layouts the store decodes.
inline constexpr std::size_t R4_RECORD_SIZE = 180;    // the R4 record layout
inline constexpr std::size_t DATA_PACKET_SIZE = 34;   // an R7/R8/R9 data packet
inline constexpr int R4_SAMPLES = 10;
inline constexpr int R7R8_PACKETS = 50;
inline constexpr int R9_MAX_SAMPLES = 2400;          // 5 s at the highest rate, 480 Hz
inline constexpr int R9_STATISTICS = 30;             // (mean, spread, range) of 10 channels

struct GYRO_R4R7_DATA_STORAGE_TYPE {
    double Samples[50][6]; // raw gyro counts [sample][channel]
    double Aux[10];        // R4: readings summed into each sample; 0 for R7/R8
    uint8_t Flags[6];      // R4: byte 0 = record byte 3; R7/R8: over-range flags of the block
};
static_assert(std::is_trivially_copyable_v<GYRO_R4R7_DATA_STORAGE_TYPE>);
static_assert(offsetof(GYRO_R4R7_DATA_STORAGE_TYPE, Aux) == 2400);
static_assert(offsetof(GYRO_R4R7_DATA_STORAGE_TYPE, Flags) == 2480);
static_assert(sizeof(GYRO_R4R7_DATA_STORAGE_TYPE) == 2488);

struct GYRO_R4R7_DATA_STORAGE_Z_TYPE {
    double ZSamples[50][3]; // per packet: the three Z-gyro sub-samples
};
static_assert(sizeof(GYRO_R4R7_DATA_STORAGE_Z_TYPE) == 1200);

struct GYRO_R9_DATA_STORAGE_TYPE {
    double Header[30];      // block statistics: accel 0-2 then gyro 0-6, (mean, spread, range)
    double Gyro[2400][7];   // signed 24-bit counts [sample][channel]
    double Accel[2400][7];  // signed 16-bit counts in slots 0-2; slots 3-6 stay 0
    uint8_t Flags[7];       // per gyro channel: invalid mark (1) or over-range bit
};
static_assert(std::is_trivially_copyable_v<GYRO_R9_DATA_STORAGE_TYPE>);
static_assert(offsetof(GYRO_R9_DATA_STORAGE_TYPE, Gyro) == 240);
static_assert(offsetof(GYRO_R9_DATA_STORAGE_TYPE, Accel) == 240 + 2400 * 7 * 8);
static_assert(offsetof(GYRO_R9_DATA_STORAGE_TYPE, Flags) == 240 + 2 * 2400 * 7 * 8);
static_assert(sizeof(GYRO_R9_DATA_STORAGE_TYPE) == 269048);

struct SHOT_INTERVAL_DATA_FILE_POINTER_TYPE {
    int64_t DataPosition;    // file position of the block's first line
    int32_t DataLine;        // line number before that line
    int64_t SyncPosition;    // file position of the block's slow record line
    int32_t SyncLine;        // line number before the slow record line
    uint8_t BadData;         // 1: the block is invalid, its data are zeroed
    uint8_t OverRange;       // 1: a sensor over-range in the block
    uint8_t ChannelFlags[7]; // as later stored in GYRO_R9_DATA_STORAGE_TYPE::Flags
};
static_assert(offsetof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE, DataLine) == 8);
static_assert(offsetof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE, SyncPosition) == 16);
static_assert(offsetof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE, SyncLine) == 24);
static_assert(offsetof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE, BadData) == 28);
static_assert(offsetof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE, OverRange) == 29);
static_assert(offsetof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE, ChannelFlags) == 30);
static_assert(sizeof(SHOT_INTERVAL_DATA_FILE_POINTER_TYPE) == 40);

struct TR9Slab;

class TShotInterval {
public:
    TShotInterval();
    ~TShotInterval();
    TShotInterval(const TShotInterval &) = delete;
    TShotInterval &operator=(const TShotInterval &) = delete;

    int Clear();   // empties every array (the R9 records too); 0
    // Empties the R9 records only; 0. The records' room is kept for the next
    // blocks, which take it over without clearing it whole.
    int ClearR9();

    // Each Add returns 0, or 1 when memory runs out (nothing is appended).
    // A byte buffer shorter than its layout throws std::invalid_argument.

    // `record`: the 180-byte R4 layout.
    int AddR4Record(std::span<const uint8_t> record, bool invalid);
    // `packets`: the block's 50 data packets, 34 bytes apart; `flags`: its six
    // over-range flag bytes.
    int AddR7R8Record(std::span<const uint8_t> packets, std::span<const uint8_t, 6> flags, bool invalid);
    // `packets`: the block's 5 x samplingRate data packets, 34 bytes apart;
    // samplingRate at most 480. The over-range flag is not stored.
    int AddR9Record(std::span<const uint8_t> packets, std::span<const double, R9_STATISTICS> statistics,
                    std::span<const uint8_t, 7> flags, bool invalid, bool overRange, int samplingRate);
    int AddFilePointer(int32_t dataLine, int32_t syncLine, uint8_t badData, uint8_t overRange,
                       std::span<const uint8_t, 7> channelFlags, int64_t syncPosition, int64_t dataPosition);

    // For INSTRUMENT_R9 the FilePointers array counts, else R4R7Records.
    int LastIndex(int instrumentType) const; // -1 when empty
    int Count(int instrumentType) const;
    int LastR9Index() const; // -1 when empty

    // Checked access: std::out_of_range outside the array.
    const GYRO_R4R7_DATA_STORAGE_TYPE &R4R7Record(int index) const;
    const GYRO_R4R7_DATA_STORAGE_Z_TYPE &ZRecord(int index) const;
    const GYRO_R9_DATA_STORAGE_TYPE &R9Record(int index) const;
    const SHOT_INTERVAL_DATA_FILE_POINTER_TYPE &FilePointer(int index) const;

private:
    std::vector<GYRO_R4R7_DATA_STORAGE_TYPE> R4R7Records;
    std::vector<GYRO_R4R7_DATA_STORAGE_Z_TYPE> ZRecords;
    // An R9 record is sized for the highest rate; a block fills its first
    // 5 x rate rows and the rows past them are zero. The records lie in
    // slabs (R9RecordSlabs.h); the first R9Used are in use, the others are
    // room kept from earlier blocks.
    std::vector<TR9Slab> R9Slabs;
    std::size_t R9Used = 0;
    std::vector<SHOT_INTERVAL_DATA_FILE_POINTER_TYPE> FilePointers;
};
