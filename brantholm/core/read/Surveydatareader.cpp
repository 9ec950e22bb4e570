// The survey data file: form and generation, header, and the readers that
// deliver one R4 record or one R7, R8 or R9 block at a time.
#include "brantholm/core/data/NumericalKit.h"
#include "platform/Text.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/read/Readerlog.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/NQ5Calib.h"
#include "lib/common/Utils.h"

#include <QHashFunctions>
#include <array>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

// Turns pairs of hex characters into bytes and returns how many whole bytes were decoded before
// the first non-hex character. Bytes past that point in out are left untouched. For example,
// "4A7Z" with count 2 stores 0x4A and returns 1.
int DecodeHex(const char *text, uint8_t *out, int count)
{
    for (int i = 0; i < count; ++i) {
        const int hi = surveylayout::HexDigit(text[2 * i]);
        if (hi < 0)
            return i;
        const int lo = surveylayout::HexDigit(text[2 * i + 1]);
        if (lo < 0)
            return i;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return count;
}

namespace {

uint16_t U16(const uint8_t *p)
{
    // Little-endian: bytes {0x34, 0x12} give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t S16(const uint8_t *p)
{
    // Same bytes read as a signed value: {0xFF, 0xFF} gives -1.
    return static_cast<int16_t>(U16(p));
}

uint32_t U32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int Bcd(uint8_t b)
{
    // Packed BCD: 0x59 gives 59. Nibbles above 9 are not checked.
    return (b >> 4) * 10 + (b & 0x0F);
}

// Volts per count; ScaleSlowRecord and the packet scalers below multiply raw counts by these
// factors.
constexpr double R7_ACCEL_VOLTS = 2.98023223876953108e-7;
constexpr double R8R9_ACCEL_VOLTS = 1.96695329634621910e-7;
constexpr double SLOW_MAG_VOLTS = 5.035400390625e-5;
constexpr double SLOW_TEMPERATURE_VOLTS = 0.0008056640625;

// Type byte of a record line (the record starts in the second column); -1
// when it is not hex. A slow record counts only when all its bytes are there:
// a cut one cannot give the block its time.
int RecordType(const char *line)
{
    uint8_t type = 0;
    // The first column is skipped, and the next two characters give the type byte, compared with
    // character codes such as 'S', 'd' or 'e'.
    if (line[0] == '\0' || DecodeHex(line + 1, &type, 1) != 1)
        return -1;
    if (type == 'S') {
        // Decoded only to check that every byte is present; the values are thrown away.
        uint8_t slow[TSurveyReader::SLOW_RECORD_SIZE];
        if (DecodeHex(line + 1, slow, TSurveyReader::SLOW_RECORD_SIZE) != TSurveyReader::SLOW_RECORD_SIZE)
            return -1;
    }
    return type;
}

// A tool serial number becomes part of file names: keep letters, digits, '-' and '_'.
void SafeSerial(const uint8_t *bytes, char out[9])
{
    int n = 0;
    // Stops at 8 bytes or at the first zero byte, so out holds at most 8 characters plus the
    // terminator; "AB 1" becomes "AB_1".
    for (; n < 8 && bytes[n] != 0; ++n) {
        const char c = static_cast<char>(bytes[n]);
        const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                          c == '_';
        out[n] = safe ? c : '_';
    }
    out[n] = '\0';
}
} // namespace

bool TSurveyReader::ReadDataLine(char *buffer)
{
    // LineOffset marks where this line starts; callers use it and DataOffset to rewind to a line.
    LineOffset = DataOffset;
    LineDamaged = false;
    bool overlong = false;
    // False only when no line can be read. Damaged or overlong lines still return true, with
    // LineDamaged set.
    if (!ReadTextLine(SurveyDataFile, buffer, LINE_BUFFER_SIZE, overlong))
        return false;
    // A whole line up to its line break took exactly its characters (a
    // character 0 inside would end the text before the break).
    const size_t characters = overlong ? 0 : std::strlen(buffer);
    const bool whole = characters > 0 && buffer[characters - 1] == '\n';
    // Without a final line break (last line, or an overlong one), the true position is taken from
    // the stream instead of being counted.
    DataOffset = whole ? LineOffset + static_cast<int64_t>(characters) : ftello(SurveyDataFile);
    std::string_view line(buffer, characters);
    if (whole)
        line.remove_suffix(line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1);
    // No record is that long: the line is one damaged line, read as empty.
    if (overlong)
        std::strcpy(buffer, "\n");
    // While the header is still being looked for, lines are not checked against a layout.
    if (!DataLayoutKnown)
        return true;
    if (!overlong && line == ">") {
        // The tool's closing mark after its last record.
        const int next = std::fgetc(SurveyDataFile);
        // A '>' on the very last line ends the data. One followed by more text is pushed back and
        // checked as an ordinary record line.
        if (next == EOF)
            return false;
        std::ungetc(next, SurveyDataFile);
    }
    surveylayout::TRecordLine record;
    int column = 0;
    const QString why = overlong ? QStringLiteral("a line longer than any record")
                                 : surveylayout::CheckRecordLine(DataLayout, DataLineState, line, &record, &column);
    if (!why.isEmpty()) {
        LineDamaged = true;
        // Callers count the line only after this returns, so SurveyLineNumber + 1 is this line's
        // number.
        vNoteDataDamage(LineOffset + column, SurveyLineNumber + 1, why);
    }
    return true;
}

bool TSurveyReader::bSeekSurveyData(int64_t position)
{
    if (fseeko(SurveyDataFile, position, SEEK_SET) != 0)
        return false;
    // DataOffset follows the file position only when the seek succeeds.
    DataOffset = position;
    return true;
}

void TSurveyReader::vNoteDataDamage(int64_t offset, int32_t line, const QString &text)
{
    // Only the first damage is kept until it is cleared; DamageOffset below zero means none has
    // been noted.
    if (DamageOffset >= 0)
        return;
    DamageOffset = offset;
    DamageLine = line;
    DamageText = text;
}

void TSurveyReader::vBufferSurveyDataFile()
{
    SurveyDataBuffer.resize(1 << 18);
    // setvbuf must come before any other operation on the stream. The vector must not be resized
    // afterwards, since the stream writes into its storage.
    std::setvbuf(SurveyDataFile, SurveyDataBuffer.data(), _IOFBF, SurveyDataBuffer.size());
}

size_t TSurveyReader::R9BlockFingerprint() const
{
    // The count is both the length factor and the seed, so blocks with the same stored packets
    // give the same value.
    return qHashBits(R9Packets, static_cast<size_t>(R9PacketCount) * PACKET_SIZE, static_cast<size_t>(R9PacketCount));
}

int TSurveyReader::iDetectInstrument()
{
    try {
        if (const int opened = iOpenSurveyFiles(); opened != 0)
            return opened;
        bool found = false;
        // The '%' header marker must be among the first 50 characters, or the call returns 3.
        for (int read = 0; read < 50; ++read) {
            const int c = std::fgetc(SurveyDataFile);
            if (c == EOF)
                break;
            if (c == '%') {
                found = true;
                break;
            }
        }
        if (!found) {
            READER_ERROR_AT(QStringLiteral("Did not find header marker within the first 50 characters of the file ") +
                                SurveyDataFileName,
                            Options.QuietMode);
            return 3;
        }
        const int kind = std::fgetc(SurveyDataFile);
        if (kind == EOF) {
            READER_ERROR_AT(QStringLiteral("Start of header marker is at end of data file ") + SurveyDataFileName,
                            Options.QuietMode);
            return 4;
        }
        // Type 100 stays when an 'H' header's byte 3 is neither 17 nor 18.
        InstrumentType = 100;
        BinarySurveyData = false;
        DataLayoutKnown = false;
        DataLineState = {};
        if (kind == 'G' || kind == 'H') {
            // Steps back over the kind byte so the binary header is read starting with it.
            std::fseek(SurveyDataFile, -1, SEEK_CUR);
            BinarySurveyData = true;
            if (kind == 'G') {
                std::memset(SurveyHeaderG, 0, sizeof SurveyHeaderG);
                (void)std::fread(SurveyHeaderG, 1, G_HEADER_SIZE, SurveyDataFile);
                InstrumentType = 101;
            } else {
                std::memset(SurveyHeaderH, 0, sizeof SurveyHeaderH);
                (void)std::fread(SurveyHeaderH, 1, H_HEADER_SIZE, SurveyDataFile);
                if (SurveyHeaderH[3] == 17)
                    InstrumentType = 102;
                else if (SurveyHeaderH[3] == 18)
                    InstrumentType = S16(SurveyHeaderH + 26) == 9 ? 104 : 103;
            }
        } else {
            // A text file is read again from its start, so the header line is found by line
            // reading and offsets count from zero.
            if (!bReopenSurveyDataFile())
                return 5;
            SurveyLineNumber = 0;
            DataOffset = 0;
            if (const int header = iReadTextSurveyHeader(); header != 0)
                return header;
        }
        const QString text = QStringLiteral("Instrument type detected: %1%2 with sampling rate %3 Hz")
                                 .arg(InstrumentType)
                                 .arg(BinarySurveyData ? QStringLiteral(" (binary file)") : QStringLiteral(" (text data)"))
                                 .arg(SamplingRate);
        READER_LOG(text);
        if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
            Hooks.WriteDebug(text.toLocal8Bit() + '\n');
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 8)
}

int TSurveyReader::iReadTextSurveyHeader()
{
    try {
        char line[LINE_BUFFER_SIZE];
        const char *percent = nullptr;
        for (;;) {
            // Lines read here are not yet checked, because DataLayoutKnown is false until the
            // header is accepted.
            if (!ReadDataLine(line)) {
                READER_ERROR_AT(QStringLiteral("Cannot find survey header in file ") + SurveyDataFileName,
                                Options.QuietMode);
                return 6;
            }
            ++SurveyLineNumber;
            percent = std::strchr(line, '%');
            if (percent)
                break;
        }
        const char *at = std::strchr(percent, '@');
        if (!at) {
            READER_ERROR_AT(QStringLiteral("Fatal error - header missing % and/or @") +
                                InSurveyFile(SurveyDataFileName, SurveyLineNumber),
                            Options.QuietMode);
            return 7;
        }
        // Number of hex byte pairs between '%' and '@': with '%' at 10 and '@' at 139, (129 - 1) /
        // 2 = 64.
        const int n = static_cast<int>((at - percent) - 1) / 2;
        uint8_t kind = 0;
        if (n < 1 || DecodeHex(percent + 1, &kind, 1) != 1 || (kind != 'G' && kind != 'H')) {
            READER_ERROR_AT(QStringLiteral("Invalid header format found") +
                                InSurveyFile(SurveyDataFileName, SurveyLineNumber),
                            Options.QuietMode);
            return 7;
        }
        if (kind == 'G') {
            InstrumentType = 101;
            SamplingRate = 20;
            // For 'G' this period stays in force; only an 'H' header derives the period from the
            // layout's rate below.
            SamplePeriod = 0.050537109375;
            if (n != 64) {
                READER_ERROR_AT(QStringLiteral("Invalid R4 header format found") +
                                    InSurveyFile(SurveyDataFileName, SurveyLineNumber),
                                Options.QuietMode);
                return 7;
            }
        } else if (n != H_HEADER_SIZE) {
            READER_ERROR_AT(QStringLiteral("Invalid R7/R8 header format found") +
                                InSurveyFile(SurveyDataFileName, SurveyLineNumber),
                            Options.QuietMode);
            return 7;
        }
        uint8_t *image = kind == 'G' ? SurveyHeaderG : SurveyHeaderH;
        // The whole image is cleared so bytes beyond n read as zero.
        std::memset(image, 0, kind == 'G' ? sizeof SurveyHeaderG : sizeof SurveyHeaderH);
        if (DecodeHex(percent + 1, image, n) != n) {
            READER_ERROR_AT(QStringLiteral("Invalid header format found") +
                                InSurveyFile(SurveyDataFileName, SurveyLineNumber),
                            Options.QuietMode);
            return 7;
        }
        if (!surveylayout::LayoutOfHeader(image, n, &DataLayout).isEmpty()) {
            READER_ERROR_AT(QStringLiteral("Invalid instrument type %1").arg(SurveyHeaderH[3]) +
                                InSurveyFile(SurveyDataFileName, SurveyLineNumber),
                            Options.QuietMode);
            return 7;
        }
        // The generation found in the header decides the instrument type, overriding what the kind
        // byte suggested.
        switch (DataLayout.generation) {
        case surveylayout::Generation::R4:
            InstrumentType = 101;
            break;
        case surveylayout::Generation::R7:
            InstrumentType = 102;
            break;
        case surveylayout::Generation::R8:
            InstrumentType = 103;
            break;
        case surveylayout::Generation::R9:
            InstrumentType = 104;
            break;
        }
        SamplingRate = DataLayout.samplingRate;
        if (kind == 'H')
            SamplePeriod = 1.0 / SamplingRate;
        // From here on ReadDataLine checks every line against DataLayout.
        DataLayoutKnown = true;
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

void TSurveyReader::vReadSerialAndVersion()
{
    if (InstrumentType == 101) {
        SafeSerial(SurveyHeaderG + 7, ToolSerialNumber);
        // A 'G' header keeps its version as three text characters at byte 4, so "2.5" gives 2.5.
        // If they do not parse, the version stays 0.
        const char *text = reinterpret_cast<const char *>(SurveyHeaderG + 4);
        double version = 0;
        std::from_chars(text, text + 3, version);
        DataFormatVersion = version;
    } else if (InstrumentType >= 102 && InstrumentType <= 104) {
        SafeSerial(SurveyHeaderH + 6, ToolSerialNumber);
        // An 'H' header stores the version in thousandths: 2500 gives 2.5.
        DataFormatVersion = U16(SurveyHeaderH + 14) * 0.001;
    } else {
        READER_ERROR_AT(QStringLiteral("Invalid data revision number - Internal error"), Options.QuietMode);
        ProgramExit(112);
    }
}

int TSurveyReader::iReadR4Record()
{
    try {
        // Binary surveys have no R4 text records to read here, so the call reports success.
        if (BinarySurveyData)
            return 0;
        char line[LINE_BUFFER_SIZE];
        if (!ReadDataLine(line))
            return 30;
        ++SurveyLineNumber;
        // In a version 3.0 file a '%' line switches to the 2.0 record form; any line not starting
        // with '^' ends with 31.
        if (DataFormatVersion == 3.0) {
            if (line[0] == '%')
                DataFormatVersion = 2.0;
            else if (line[0] != '^')
                return 31;
        }
        std::memset(R4Record, 0, sizeof R4Record);
        if (DataFormatVersion < 2.5) {
            // Older records are 64 bytes long; they are spread into the 180-byte R4Record image at
            // fixed places, and the gaps stay zero.
            uint8_t s[64] = {};
            DecodeHex(line + 1, s, 64);
            std::memcpy(R4Record + 0, s + 0, 4);
            std::memcpy(R4Record + 4, s + 4, 12);
            std::memcpy(R4Record + 134, s + 16, 6);
            R4Record[124] = s[22];
            R4Record[141] = s[23];
            std::memcpy(R4Record + 142, s + 24, 28);
            std::memcpy(R4Record + 170, s + 52, 2);
            std::memcpy(R4Record + 172, s + 56, 7);
            R4Record[179] = s[63];
        } else {
            // The decoded count is not checked, so bytes after a bad hex character stay zero.
            DecodeHex(line + 1, R4Record, 180);
        }
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 32)
}

int TSurveyReader::iReadR7R8Block()
{
    return iReadBlock(false);
}

int TSurveyReader::iReadR9Block()
{
    return iReadBlock(true);
}

int TSurveyReader::iReadR9BlockData(uint32_t blockTime, bool writeSampleLines, bool lookAhead)
{
    return iReadBlockData(true, blockTime, writeSampleLines, lookAhead);
}

int TSurveyReader::iReadBlock(bool r9)
{
    try {
        if (BinarySurveyData)
            return 0;
        // Sync records are 'd' for R7/R8 blocks and 'e' for R9 blocks.
        const int sync = r9 ? 'e' : 'd';
        // A block covers five seconds of records: 20 Hz gives 100 records.
        const int records = 5 * SamplingRate;
        bool &inSync = r9 ? R9InSync : R7R8InSync;
        // Losing sync returns 55 once the survey has started and 52 before it.
        const int lostSync = SurveyStarted ? 55 : 52;
        bool lookAhead = false;
        char line[LINE_BUFFER_SIZE];

        int64_t position = DataOffset;
        int32_t lineNumber = SurveyLineNumber;
        if (!ReadDataLine(line))
            return 56;
        ++SurveyLineNumber;
        int type = RecordType(line);

        if (!inSync) {
            // Before the survey's first block the stream holds nothing else.
            while (type != sync) {
                // A skipped line counts as damage only before the first sync record ever seen. A
                // line that ReadDataLine already marked damaged is not noted again.
                if (!SyncSeen && !LineDamaged)
                    vNoteDataDamage(position, lineNumber + 1, QStringLiteral("a record before the first block's sync record"));
                position = DataOffset;
                lineNumber = SurveyLineNumber;
                if (!ReadDataLine(line))
                    return 56;
                ++SurveyLineNumber;
                type = RecordType(line);
            }
            inSync = true;
            SyncSeen = true;
        } else if (type != sync && LastSyncIndex + 1 != BlockRecordCount) {
            const int64_t next = DataOffset;
            if (!ReadDataLine(LookAheadLine))
                return 56;
            // Rewinds so the peeked line is read again by the slow-record search.
            bSeekSurveyData(next);
            if (RecordType(LookAheadLine) != sync) {
                inSync = false;
                vNoteDataDamage(position, lineNumber + 1, QStringLiteral("no block's sync record after a block"));
                return lostSync;
            }
            lookAhead = true;
        }
        BlockPosition = position;
        BlockLine = lineNumber;

        // The slow record lies among the block's next lines.
        uint8_t *slow = r9 ? R9SlowRecord : R7R8SlowRecord;
        bool slowFound = false;
        // The slow record must turn up within one block's worth of lines.
        for (int searched = 0; searched < records && !slowFound; ++searched) {
            const int64_t here = DataOffset;
            const int32_t hereLine = SurveyLineNumber;
            if (!ReadDataLine(line))
                return 56;
            ++SurveyLineNumber;
            type = RecordType(line);
            if (type == 'S') {
                SlowPosition = here;
                SlowLine = hereLine;
                DecodeHex(line + 1, slow, SLOW_RECORD_SIZE);
                slowFound = true;
            } else if (type == sync && !(lookAhead && searched < 2)) {
                // The next block starts here: the next call reads it whole.
                vNoteDataDamage(BlockPosition, BlockLine + 1, QStringLiteral("a block without its slow record"));
                bSeekSurveyData(here);
                SurveyLineNumber = hereLine;
                return 53;
            }
        }
        if (!slowFound) {
            vNoteDataDamage(BlockPosition, BlockLine + 1, QStringLiteral("a block without its slow record"));
            return lostSync;
        }

        // Called while the newly decoded slow record is current and before the stream is rewound.
        Hooks.WriteSemiInterval(*this);
        // Rewinds to the block's first line so its records are read from the start.
        bSeekSurveyData(BlockPosition);
        SurveyLineNumber = BlockLine;
        // Bytes 4 to 7 of the slow record give the block's time.
        const int read = iReadBlockData(r9, U32(slow + 4), true, lookAhead);
        if (read == 0)
            vCheckBlockEnd(r9);
        return read;
    }
    VORTREL_CATCH("TBrantholm", return 57)
}

void TSurveyReader::vCheckBlockEnd(bool r9)
{
    // A block holds its records and no more: the next whole record must be
    // the next block's sync record. Another one means records were doubled
    // (or a sync record lost); the lines up to the next sync record are then
    // passed over. A damaged line is left to be met by the next block.
    const int64_t next = DataOffset;
    // Saved before the peek, so damage noted only by reading the peeked line can be cleared again.
    const int64_t damage = DamageOffset;
    char line[LINE_BUFFER_SIZE];
    if (ReadDataLine(line) && !LineDamaged && RecordType(line) != (r9 ? 'e' : 'd')) {
        vNoteDataDamage(next, SurveyLineNumber + 1,
                        QStringLiteral("a record where the next block's sync record belongs"));
        (r9 ? R9InSync : R7R8InSync) = false;
    } else if (damage < 0) {
        vClearDataDamage();
    }
    // Always rewinds, so the next block read starts at the peeked line.
    bSeekSurveyData(next);
}

int TSurveyReader::iReadBlockData(bool r9, uint32_t blockTime, bool writeSampleLines, bool lookAhead)
{
    try {
        const int sync = r9 ? 'e' : 'd';
        const int data = r9 ? 'E' : 'D';
        const int records = 5 * SamplingRate;
        char line[LINE_BUFFER_SIZE];
        BlockRecordCount = 0;
        BlockDamaged = false;
        int stored = 0;
        bool slowSeen = false;
        if (r9)
            R9PacketCount = 0;
        else
            R7R8PacketCount = 0;

        // Only sync and data records count toward a block. Slow records and lines of any other
        // type, including unreadable ones, are read past.
        while (BlockRecordCount < records) {
            const int64_t here = DataOffset;
            const int32_t hereLine = SurveyLineNumber;
            if (!ReadDataLine(line))
                return 56;
            ++SurveyLineNumber;
            BlockDamaged = BlockDamaged || LineDamaged;
            const int type = RecordType(line);
            if (type == 'S') {
                slowSeen = true;
                continue;
            }
            if (type != sync && type != data)
                continue;
            // A sync record in the middle of a block: index 0 is the normal start and the last
            // index is handled below.
            if (type == sync && BlockRecordCount != records - 1 && BlockRecordCount != 0) {
                if (BlockRecordCount == 1) {
                    // Only a block begun at the record before its sync
                    // record holds one here; otherwise it is doubled.
                    if (!lookAhead) {
                        BlockDamaged = true;
                        vNoteDataDamage(here, hereLine + 1, QStringLiteral("a second sync record in one block"));
                    }
                } else {
                    // The next block starts here.
                    bSeekSurveyData(here);
                    SurveyLineNumber = hereLine;
                    vNoteDataDamage(BlockPosition, BlockLine + 1,
                                    QStringLiteral("a block of %1 records instead of %2").arg(BlockRecordCount).arg(records));
                    if (SurveyStarted)
                        return slowSeen ? 54 : 53;
                    return slowSeen ? 51 : 50;
                }
            }
            // A sync record in the last place is kept as a record. LastSyncIndex lets the next
            // iReadBlock accept a block that starts without its sync record; with 100 records this
            // is index 99.
            if (type == sync && BlockRecordCount == records - 1) {
                LastSyncIndex = BlockRecordCount;
                BlockDamaged = true;
                vNoteDataDamage(BlockPosition, BlockLine + 1,
                                QStringLiteral("a block of %1 records instead of %2").arg(BlockRecordCount).arg(records));
            }

            if (r9) {
                // Stores at most min(records, MAX_R9_PACKETS) packets. The hook gets the 1-based
                // count of stored packets.
                if (stored < records && stored < MAX_R9_PACKETS) {
                    std::memset(R9Packets[stored], 0, PACKET_SIZE);
                    DecodeHex(line + 1, R9Packets[stored], PACKET_SIZE);
                    ++stored;
                    R9PacketCount = stored;
                    if (writeSampleLines)
                        Hooks.WriteSemiSampleR9(*this, R9Packets[stored - 1], blockTime, stored);
                }
            } else {
                // Every R7/R8 record reaches the hook as its text line with a 0-based index, even
                // when no more packets can be stored.
                Hooks.WriteSemiSampleR7R8(*this, line, blockTime, stored);
                if (stored < MAX_R7R8_PACKETS) {
                    std::memset(R7R8Packets[stored], 0, PACKET_SIZE);
                    DecodeHex(line + 1, R7R8Packets[stored], PACKET_SIZE);
                    ++stored;
                    R7R8PacketCount = stored;
                }
            }
            ++BlockRecordCount;
        }
        // A full block with no slow record among its lines is refused with 52 or 55.
        if (slowSeen)
            return 0;
        vNoteDataDamage(BlockPosition, BlockLine + 1, QStringLiteral("a block without its slow record"));
        return SurveyStarted ? 55 : 52;
    }
    VORTREL_CATCH("TBrantholm", return 57)
}

void TSurveyReader::vScaleR4Sensors()
{
    for (int axis = 0; axis < 3; ++axis) {
        // Three 32-bit accelerometer counts at bytes 142, 146 and 150; a count of 0 gives -0.06.
        NewStation.RawAverage[axis] = U32(R4Record + 142 + 4 * axis) * 3.0517578125e-7 - 0.06;
        NewStation.RawAverage[3 + axis] =
            (U32(R4Record + 154 + 4 * axis) * 3.0517578125e-7 - 0.06) * 2.4563224359046977542 - 3.658536585;
    }
    NewStation.RawAverage[6] = U16(R4Record + 166) * 0.003515625;
    NewStation.AzimuthFixed = 0;
}

namespace {
void ScaleSlowRecord(const uint8_t *slow, double accelVolts, ResultType &station)
{
    for (int axis = 0; axis < 3; ++axis) {
        // Accelerometer counts are unsigned 32-bit values at bytes 16, 20 and 24; magnetometer
        // counts are signed 16-bit values at 42, 44 and 46.
        station.RawAverage[axis] = U32(slow + 16 + 4 * axis) * accelVolts;
        station.RawAverage[3 + axis] = S16(slow + 42 + 2 * axis) * SLOW_MAG_VOLTS;
    }
    station.RawAverage[6] = U16(slow + 40) * SLOW_TEMPERATURE_VOLTS;
    station.AzimuthFixed = 0;
}
} // namespace

void TSurveyReader::vScaleR7Sensors()
{
    ScaleSlowRecord(R7R8SlowRecord, R7_ACCEL_VOLTS, NewStation);
}

void TSurveyReader::vScaleR8R9Sensors()
{
    // Only type 104 reads the R9 slow record; R8 uses the R7/R8 one.
    ScaleSlowRecord(InstrumentType == 104 ? R9SlowRecord : R7R8SlowRecord, R8R9_ACCEL_VOLTS, NewStation);
}

void vScaleR7PacketAccel(const uint16_t values[3], double out[3])
{
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = values[axis] * 256.0 * R7_ACCEL_VOLTS;
}

void vScaleR8R9PacketAccel(const uint16_t values[3], double out[3])
{
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = values[axis] * 256.0 * R8R9_ACCEL_VOLTS;
}

void vCalibratePacketAccel(const CALIBRATION_RECORD_TYPE &calibration, const double raw[3], double out[3],
                           double temperature)
{
    double v[3];
    for (int a = 0; a < 3; ++a) {
        const double *c = calibration.AccelTempPoly[a];
        // Subtracts a cubic in temperature, written in Horner form, and then the offset. With c =
        // {0, 0, 1, 2} and temperature 3, the cubic is 5.
        v[a] = raw[a] - (((c[0] * temperature + c[1]) * temperature + c[2]) * temperature + c[3]) -
               calibration.AccelOffset[a];
    }
    // Bit 0 of Flags keeps the result linear. Otherwise each matrix term also gets per-element
    // square and cube terms.
    const bool linear = (calibration.Flags & 0x01) != 0;
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) {
            sum += calibration.AccelMatrix[i][j] * v[j];
            if (!linear)
                sum += calibration.AccelQuadratic[i][j] * v[j] * v[j] + calibration.AccelCubic[i][j] * v[j] * v[j] * v[j];
        }
        out[i] = sum;
    }
}

int32_t TSurveyReader::iBcdStampToUtc(const uint8_t stamp[7]) const
{
    std::tm t{};
    // Byte 3 of the stamp is not read; bytes 4, 5 and 6 hold day, month and two-digit year.
    t.tm_sec = Bcd(stamp[0]);
    t.tm_min = Bcd(stamp[1]);
    t.tm_hour = Bcd(stamp[2]);
    t.tm_mday = Bcd(stamp[4]);
    t.tm_mon = Bcd(stamp[5]) - 1;
    const int year = Bcd(stamp[6]);
    // A two-digit year below 80 falls in the 2000s, and one of 80 or more in the 1900s.
    t.tm_year = (year < 80 ? 2000 + year : 1900 + year) - 1900;
    const int32_t seconds = CalendarToUtcSeconds(t);
    // A negative result from the conversion is returned as 0.
    return seconds < 0 ? 0 : seconds;
}

QString sFormatBcdStamp(const uint8_t stamp[7])
{
    const auto two = [](uint8_t b) {
        // Each byte becomes two digits taken straight from its nibbles, without any check.
        return QString(QChar(u'0' + (b >> 4))) + QChar(u'0' + (b & 0x0F));
    };
    // The result is "20YY-MM-DD hh:mm:ss", always with a "20" century.
    return QStringLiteral("20") + two(stamp[6]) + QLatin1Char('-') + two(stamp[5]) + QLatin1Char('-') + two(stamp[4]) +
           QLatin1Char(' ') + two(stamp[2]) + QLatin1Char(':') + two(stamp[1]) + QLatin1Char(':') + two(stamp[0]);
}

void vComputeR9BlockStatistics(const uint8_t (*packets)[TSurveyReader::PACKET_SIZE], int count, double out[30])
{
    // Ten channels per packet: 0 to 2 are 16-bit values at byte 26 onward, and 3 to 9 come from
    // Decode24 over 21 bytes starting at byte 2.
    for (int channel = 0; channel < 10; ++channel) {
        double sum = 0, squares = 0, maximum = -1e100, minimum = 1e100;
        for (int k = 0; k < count; ++k) {
            const uint8_t *p = packets[k];
            double v = 0;
            if (channel < 3) {
                v = U16(p + 26 + 2 * channel);
            } else {
                v = Decode24(std::span<const uint8_t>(p + 2, 21), channel - 3);
            }
            sum += v;
            squares += v * v;
            maximum = std::max(maximum, v);
            minimum = std::min(minimum, v);
        }
        const double n = count;
        const double inner = n * squares - sum * sum;
        out[3 * channel] = count > 0 ? sum / n : 0;
        // The values 1 and 3 give n = 2, inner = 20 - 16 = 4, and spread sqrt(4) / 1 = 2. One
        // packet gives 0.
        out[3 * channel + 1] = count > 1 && inner > 0 ? std::sqrt(inner) / (n - 1) : 0;
        // The third value is the range, maximum minus minimum; with no packets, all three values
        // are 0.
        out[3 * channel + 2] = count > 0 ? maximum - minimum : 0;
    }
}
