#pragma once
// The tool calibration record and its files.
//
// Every survey tool carries a factory calibration (accelerometer, magnetometer,
// temperature sensor and gyro coefficients) held as one fixed 3280-byte
// little-endian record. The same bytes are the binary calibration files
// (".calb", the older ".bin"), the payload of the 41 ":CA" lines of a
// depth/time file, and the tool's calibration memory; the text file (".cal")
// carries the same values as numbers.
//
// One implementation serves both the processing and the field program; where
// they differ (quiet questions, the older ".bin" file, deleting a superseded
// ".cal") the difference is a parameter.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class QIODevice;

static_assert(std::endian::native == std::endian::little,
              "the calibration record is read and written as a little-endian memory image");

inline constexpr int CALIBRATION_RECORD_SIZE = 3280;
inline constexpr int CALIBRATION_CHUNK_SIZE = 80;   // bytes per ":CA" line
inline constexpr int CALIBRATION_CHUNK_COUNT = 41;  // ":CA" lines per record

// Kind byte of a record.
inline constexpr char CALIBRATION_KIND_TEXT = 'A';       // read from a ".cal" text file
inline constexpr char CALIBRATION_KIND_BINARY = '^';     // new-style binary file (".calb")
inline constexpr char CALIBRATION_KIND_OLD_BINARY = '!'; // old-style binary file (".bin")

// Bits of CALIBRATION_RECORD_TYPE::Flags.
inline constexpr int16_t CALIBRATION_LINEAR = 0x01;       // AccelQuadratic and AccelCubic unused
inline constexpr int16_t CALIBRATION_R_AXES = 0x02;       // "R" axis convention: negate y and z
inline constexpr int16_t CALIBRATION_SIX_GYROS = 0x04;    // six gyro sensors
inline constexpr int16_t CALIBRATION_SEVEN_GYROS = 0x08;  // seven gyro sensors (neither: three)
inline constexpr int16_t CALIBRATION_NO_NEGATION = 0x10;  // source applied the axes: no "R" negation

#pragma pack(push, 1)
struct CALIBRATION_RECORD_TYPE {
    char Kind;                     //    0 CALIBRATION_KIND_*
    char SerialNumber[9];          //    1 NUL-terminated, at most 8 bytes of UTF-8
    float FormatVersion;           //   10 2.0 when written
    uint8_t NoGyroSection;         //   14 0 gyro section; 1 text file without one; 255 old binary
    uint8_t Reserved15[477];       //   15
    uint32_t TimeStamp;            //  492 larger is newer
    double AccelMatrix[3][3];      //  496
    double AccelOffset[3];         //  568
    uint8_t Reserved592[320];      //  592
    double AccelTempPoly[3][4];    //  912 per axis c3, c2, c1, c0 (highest power first)
    double MagGain[3];             // 1008
    double MagGainTempCo[3];       // 1032
    double MagBias[3];             // 1056
    double MagBiasTempCo[3];       // 1080
    double MagMatrix[3][3];        // 1104
    double MagRefTemperature;      // 1176
    uint8_t Reserved1184[228];     // 1184
    double MagScale;               // 1412 nT per volt
    double TempScale;              // 1420 raw to degrees C
    uint8_t Reserved1428[168];     // 1428
    double TempOffset;             // 1596 degrees C
    int16_t MagAxisMap[3];         // 1604 source axis (0 X, 1 Y, 2 Z) of each mapped axis
    double MagAxisSign[3];         // 1610 +1.0 or -1.0
    uint8_t Reserved1634[192];     // 1634
    int16_t Flags;                 // 1826 CALIBRATION_* bits
    double AccelQuadratic[3][3];   // 1828
    uint8_t Reserved1900[144];     // 1900
    double AccelCubic[3][3];       // 2044
    uint8_t TextMarker;            // 2116 255 when read from a ".cal" file
    uint8_t Reserved2117[523];     // 2117
    double GyroScale[7];           // 2640 3, 6 or 7 used
    uint8_t Reserved2696[224];     // 2696
    double GyroOffset[7];          // 2920 six- and seven-sensor forms
    uint8_t Reserved2976[56];      // 2976
    union {
        double GyroCosines[7][3];  // 3032 sensors Z, A, B, C, Y, X (and ZH)
        // The three-sensor form keeps its offsets where the seventh cosine
        // triple of the other forms would be; the forms exclude each other.
        __extension__ struct {
            uint8_t GyroCosinesHead[152];
            double GyroOffset3[3]; // 3184
        };
    };
    double GyroCosines3[3][3];     // 3208 sensors A, B, C of the three-sensor form
};
#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<CALIBRATION_RECORD_TYPE>);
static_assert(sizeof(CALIBRATION_RECORD_TYPE) == CALIBRATION_RECORD_SIZE);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, Kind) == 0);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, SerialNumber) == 1);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, FormatVersion) == 10);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, NoGyroSection) == 14);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, TimeStamp) == 492);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, AccelMatrix) == 496);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, AccelOffset) == 568);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, AccelTempPoly) == 912);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagGain) == 1008);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagGainTempCo) == 1032);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagBias) == 1056);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagBiasTempCo) == 1080);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagMatrix) == 1104);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagRefTemperature) == 1176);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagScale) == 1412);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, TempScale) == 1420);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, TempOffset) == 1596);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagAxisMap) == 1604);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, MagAxisSign) == 1610);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, Flags) == 1826);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, AccelQuadratic) == 1828);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, AccelCubic) == 2044);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, TextMarker) == 2116);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, GyroScale) == 2640);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, GyroOffset) == 2920);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, GyroCosines) == 3032);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, GyroOffset3) == 3184);
static_assert(offsetof(CALIBRATION_RECORD_TYPE, GyroCosines3) == 3208);

// ---- Reading members by value ------------------------------------------------
// The record is packed, so most of its members are not aligned for their type:
// never bind a reference (or a function argument taken by reference) to one.
// CALIBRATION_VALUE copies a member into an aligned value (arrays become
// std::array, rows of std::array):
//   const double scale = CALIBRATION_VALUE(record, MagScale);
//   const double c = CALIBRATION_VALUE(record, GyroCosines)[k][1];
template <typename T>
struct PackedValueType {
    using type = T;
};
template <typename T, std::size_t N>
struct PackedValueType<T[N]> {
    using type = std::array<typename PackedValueType<T>::type, N>;
};

template <typename T>
typename PackedValueType<T>::type ReadPackedValue(const void *record, std::size_t offset)
{
    typename PackedValueType<T>::type value;
    static_assert(sizeof value == sizeof(T));
    std::memcpy(&value, static_cast<const char *>(record) + offset, sizeof value);
    return value;
}

#define CALIBRATION_VALUE(record, member)                                                                              \
    ReadPackedValue<decltype(CALIBRATION_RECORD_TYPE::member)>(&(record), offsetof(CALIBRATION_RECORD_TYPE, member))

// ---- Record helpers ---------------------------------------------------------

// The record's bytes, and a record from exactly CALIBRATION_RECORD_SIZE bytes.
QByteArray CalibrationBytes(const CALIBRATION_RECORD_TYPE &record);
bool CalibrationFromBytes(QByteArrayView bytes, CALIBRATION_RECORD_TYPE &record);

// Every byte set to `value` (0xFF is the erased tool memory).
void FillCalibration(CALIBRATION_RECORD_TYPE &record, uint8_t value);

// 3, 6 or 7 by Flags bits 2 and 3.
int GyroSensorCount(const CALIBRATION_RECORD_TYPE &record);

// The "R" axis convention applies: Flags bit 1 set and bit 4 clear.
bool UsesRAxes(const CALIBRATION_RECORD_TYPE &record);

// The tool holds no calibration: the 32-bit word at byte 3184 is 0xFFFFFFFF.
bool HoldsNoCalibration(const CALIBRATION_RECORD_TYPE &record);

// Every value the station math uses is a finite number (a record that fails
// this is refused like an unreadable one).
bool CalibrationValuesFinite(const CALIBRATION_RECORD_TYPE &record);

// Every MagAxisMap entry names an axis (0 to 2); the station math uses the
// entries as indexes and refuses a record that fails this.
bool MagAxisMapValid(const CALIBRATION_RECORD_TYPE &record);

// What makes a record's bytes unusable, however they reached the program (a
// binary file, the depth/time file's ":CA" lines): a magnetometer axis map
// entry that names no axis, a value the station math or the fits use that
// is no finite number. Offset: the byte of the first such value in the record.
struct CalibrationRecordDamage {
    int Offset = -1;
    QString Reason; // empty: no damage
    bool Found() const { return !Reason.isEmpty(); }
};
CalibrationRecordDamage RecordDamage(const CALIBRATION_RECORD_TYPE &record);

// ---- Filler bytes -----------------------------------------------------------
// Bytes that a record read from a ".cal" or ".bin" file holds where the file
// gives nothing. A small multiplicative congruential generator seeded from the
// number at the fifth character of the serial text: the same serial always
// yields the same bytes.
void SeedFiller(uint32_t &fillerState, QStringView serial);
uint8_t NextFillerByte(uint32_t &fillerState);

// ---- Text file (".cal") -----------------------------------------------------

// The ".cal" text layout of a record, every line ending in a line feed.
QByteArray CalibrationText(const CALIBRATION_RECORD_TYPE &record);

// Writes the ".cal" text layout; 0 success, 1 a write failed.
int WriteCalibrationText(QIODevice &out, const CALIBRATION_RECORD_TYPE &record);

// ---- Reading ----------------------------------------------------------------

// Reads a whole calibration file's bytes into `record`. The record is first
// pre-filled: from NextFillerByte when `fill` is set, else with 0xFF. A first
// byte '!' or '^' is a binary image (shorter than the record: failure); any
// other is the text layout. A MagAxisMap entry outside 0 to 2 is a failure
// in either form. `gyroPresent` (may be null) tells whether a gyro section was
// read. Returns true on failure; the record then holds what was read so far
// and `problem` (may be null) says what is wrong.
bool ReadCalibration(QByteArrayView content, CALIBRATION_RECORD_TYPE &record, bool fill,
                     uint32_t &fillerState, bool *gyroPresent, QString *problem = nullptr);

// ---- Binary file (".calb") --------------------------------------------------

// Stamps Kind '^', the serial (UTF-8, cut to 8 bytes, NUL-terminated; bytes
// behind the NUL keep their content) and FormatVersion 2.0 into `record`.
void StampCalibration(CALIBRATION_RECORD_TYPE &record, QStringView serial);

// Stamps the record and writes its 3280 bytes; 0 success, 1 a write failed.
int WriteCalibrationBinary(QIODevice &out, QStringView serial, CALIBRATION_RECORD_TYPE &record);

// A tool serial number usable as a calibration file name: 1 to 8 characters
// of letters, digits, '-' and '_'.
bool IsValidCalibrationSerial(QStringView serial);

// folder + serial + extension (".cal", ".calb", ".bin"); the folder may end in '/' or not.
QString CalibrationFilePath(const QString &folder, QStringView serial, QStringView extension);

enum class CalibrationSave {
    Saved,
    NotWritten,  // the file could not be created or written; an existing one is unchanged
    NotReadBack, // written, but reading it back did not give the record's bytes
};

// Writes `record` as folder/serial.calb through a temporary file and a rename,
// then reads the file back and checks it. Stamps the record first (as
// WriteCalibrationBinary does). `reason` (may be null) receives the system's
// words for a failure. The serial must pass IsValidCalibrationSerial
// (otherwise NotWritten and nothing is touched).
CalibrationSave SaveCalibrationFile(const QString &folder, QStringView serial, CALIBRATION_RECORD_TYPE &record,
                                    QString *reason = nullptr);

// ---- Comparison -------------------------------------------------------------

// Relative difference above 1e-7 (a sum of 0 with a non-zero difference
// differs). A NaN differs from every number; two NaNs are the same.
bool ValuesDiffer(double a, double b);

inline constexpr int CALIBRATIONS_SAME = 0;
inline constexpr int CALIBRATION_FIRST_OLDER = 1;
inline constexpr int CALIBRATION_FIRST_NEWER = 2;
inline constexpr int CALIBRATIONS_DIFFER_SAME_STAMP = 3;

// 0 same, 1 first older, 2 first newer, 3 same time stamp but different.
int CompareCalibrations(const CALIBRATION_RECORD_TYPE &first, const CALIBRATION_RECORD_TYPE &second);

// ---- Finding a tool's calibration files -------------------------------------

struct CalibrationFileOptions {
    bool AllowOldBinary = false;   // also look for the old ".bin" file
    bool DeleteSuperseded = true;  // delete a ".cal" file once a ".calb" file holds it
    bool Quiet = false;            // questions take Yes, notices are only logged
};

inline constexpr int CALIBRATION_LOADED = 0;
inline constexpr int CALIBRATION_NOT_FOUND = 1;
inline constexpr int CALIBRATION_LOAD_ERROR = 2;

// What bringing a tool's calibration files up to date takes once a record is
// chosen: write it as the ".calb" file (a lone text or old binary file
// converted, or the ".calb" file updated to a newer ".cal" file), and delete
// the ".cal" file the ".calb" file then holds.
struct CalibrationFileUpdate {
    bool Write = false;      // write Record as the ".calb" file
    bool Convert = false;    // the write converts a lone file (the words of a failure)
    bool DeleteText = false; // then delete the ".cal" file
    bool SayDeleted = false; // tell that the ".calb" file supersedes it (it held it already)
    bool Quiet = false;      // the telling only logged
    CALIBRATION_RECORD_TYPE Record;
    bool Pending() const { return Write || DeleteText; }
};

// Carries out `update` in folder/serial.*: 0 done (or nothing to do); 2 the
// ".calb" file could not be written, with `message` set and every file left
// as it was. Leaves nothing pending.
int UpdateCalibrationFiles(const QString &folder, const QString &serial, CalibrationFileUpdate &update,
                           QString &message);

// Finds folder/serial.cal, .calb (and .bin), asks the user which to trust when
// two disagree, and brings a lone text or old binary file into the ".calb"
// form. Returns 0 with `record` set; 1 no file found; 2 an error, with
// `message` set and `record` unchanged: a file failed to read, the serial is
// not a usable file name (no file touched), or the ".calb" file could not be
// written (the existing files are left as they were), or an exception was
// reported (box and log). Seeds `fillerState`. `readFrom` (may be null)
// receives the file the record was read from on 0: the ".cal" file (also
// when it became the ".calb" file and was deleted) or the ".calb" file (also
// for a lone ".bin" file it became). With `deferred`, no file is written or
// deleted: what the files need is left there (the record already stamped as
// the ".calb" file would hold it), for a caller that first judges the record
// and keeps a calibration it refuses out of the ".calb" file. With `refused`,
// a ".cal" or ".calb" file that fails to read is refused rather than ending
// the search: its message is added there and the other file, when it reads,
// serves as if it were alone (a ".cal" file then becomes the ".calb" file);
// when neither does, 2 with `message` the last refusal.
int LoadCalibration(const QString &folder, const QString &serial, QString &message,
                    const CalibrationFileOptions &options, uint32_t &fillerState,
                    CALIBRATION_RECORD_TYPE &record, QString *readFrom = nullptr,
                    CalibrationFileUpdate *deferred = nullptr, QStringList *refused = nullptr);

// ---- ":CA" lines of the depth/time file -------------------------------------

// Line n (1 to 41): ":CA" + n as two digits + ' ' + bytes (n-1)*80 to n*80-1 as
// lower-case hex pairs, no line end.
QByteArray CalibrationChunkLine(const CALIBRATION_RECORD_TYPE &record, int chunk);

// All 41 lines, each ended by a line feed.
QByteArray CalibrationChunkLines(const CALIBRATION_RECORD_TYPE &record);

// Reads one ":CA" line (chunk number from the fourth character, 160 hex digits
// from the seventh) into its 80 bytes of `record`. Returns the chunk number, or
// 0 when the line is refused (number outside 1 to 41, too short, a pair that is
// not hex); a refused line changes nothing.
int ReadCalibrationChunk(QByteArrayView line, CALIBRATION_RECORD_TYPE &record);

// Which chunks of one record have been read; whole when all 41 have.
class CalibrationChunkSet {
public:
    void Add(int chunk);
    bool Complete() const;
    bool Empty() const { return seen_ == 0; }
    bool Has(int chunk) const;
    QList<int> Missing() const; // the chunks 1 to 41 not read, in order
    void Clear() { seen_ = 0; }

private:
    uint64_t seen_ = 0;
};
