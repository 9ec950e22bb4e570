#pragma once
// The simulated survey tool's command protocol: one model that takes the
// bytes the field computer sends and gives the bytes the tool answers. The
// transports (in-process line, pseudo-terminal) only move bytes and tell the
// model the line's rate; the table of commands and replies is in README.md.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <array>
#include <cstdint>
#include <functional>

namespace toolsim {

// Faults a test can give the tool.
struct ToolFaults {
    bool silent = false;           // answers nothing at all
    bool garbledIdentify = false;  // identify reply without firmware and revision marks
    int listenBaud = 0;            // hears only at this line rate (0: any); the high-speed
                                   // byte 0x10 moves it to 38400
    bool oldMemoryCommand = false; // answers Ctrl-E with "Invalid" and knows "D." instead
};

struct StoredSurvey {
    QByteArray name;    // hole name, trailing blanks of the name block removed
    QByteArray data;    // the survey data stream, ending with '>'
    uint32_t pages = 0; // memory pages the survey fills (SurveyPages)
};

// Memory pages a survey of `seconds` fills. Tools below revision 7 write one
// 256-byte record per 5-s shot and keep whole records in a page; from
// revision 7 on the 5-s blocks fill 39 pages per 11 blocks with 512- or
// 528-byte pages, else 23 pages per 3 blocks. A begun page counts.
uint32_t SurveyPages(int revision, uint32_t pageSize, int64_t seconds);

struct ToolState {
    QByteArray serial = "QX400123"; // 8 characters
    double firmware = 3.945;
    int revision = 8;
    double batteryVolts = 12.0;
    // 32 MiB of 528-byte pages: about 25.7 h at the R7/R8 rate, a field
    // day's surveys and more.
    uint32_t memPageMax = 65536;
    uint32_t memPageSize = 528;
    uint32_t memPagesUsedBefore = 0;  // pages used by data not held as surveys here
    QByteArray calibration;           // 3280 bytes; all 0xFF: no calibration
    QList<StoredSurvey> surveys;      // surveys in memory, oldest first
    bool surveyRunning = false;
    QByteArray runningName;
    int64_t surveyStart = 0;          // tool time of "G" of the running survey
    int64_t clockOffset = 0;          // tool time minus host time, seconds
    int rateDigit = -1;               // last sampling-rate digit taken (-1: none)
    bool syntheticData = false;
    bool highSpeed = false;
    bool wirelineMode = false;
    // Wireline reading: accelerometer x, y, z, magnetometer x, y, z, temperature.
    std::array<uint32_t, 7> wirelineRaw {0x800000, 0x800000, 0x800000, 0x001000, 0x001000, 0x001000, 0x000800};
    QList<QByteArray> eventLog;       // one line each, without line end
    // Extended memory, unlocked for the raw dump by "F" (answered '~'); empty: none.
    QByteArray extendedMemory;
    ToolFaults faults;
};

class ProtocolModel {
public:
    // Host time in seconds since 1970 UTC (the transport's clock).
    using Clock = std::function<int64_t()>;
    // The data a survey recorded between two tool times (from the second of
    // "G" to the stop), given its hole name.
    using SurveySource = std::function<QByteArray(const QByteArray &name, int64_t start, int64_t stop)>;

    ProtocolModel(ToolState state, Clock clock, SurveySource source = {});

    // Takes bytes that arrived at line rate `baud` and returns the answer.
    QByteArray Receive(QByteArrayView bytes, int baud);
    // Whether the byte would draw an answer; the model itself does not change.
    bool WouldAnswer(char byte, int baud) const;

    const ToolState &State() const { return state_; }
    ToolState &State() { return state_; }
    uint32_t PagesUsed() const;
    int64_t ToolTime() const { return clock_() + state_.clockOffset; }

    // A raw dump of `memory`: per page ':' and the page number (hex, 4
    // digits) CR LF, then 32 bytes a line as upper-case hex CR LF.
    static QByteArray PagesDump(const QByteArray &memory, uint32_t pageSize);
    // The dump of the surveys in memory, oldest first.
    QByteArray SurveyMemoryDump() const { return RawDump(); }

    static constexpr int kNameBlockSize = 32;
    static constexpr int kClockTextSize = 17;
    static constexpr int kCalibrationSize = 3280;

private:
    enum class Input {
        Command,        // the next byte is a command
        QueryName,      // after "V": the hole-name block
        StartName,      // after "G": the hole-name block
        ClockText,      // after "S": "yy/mm/dd hh:mm:ss"
        RateAnswer,     // after Ctrl-X asked '?': "Y"
        RateDigit,      // then the rate digit
        StoreAnswer,    // after 0x16 asked '?': "Y"
        StoreRecord,    // then the 3280 record bytes
        ClearAnswer,    // after 0x03 asked '?': "Y"
        LogAnswer,      // after 0x0C asked '?': "Y"
        DumpAnswer,     // after 0x04 asked '?': "F" or "."
        DumpDot,        // after "F" answered '?', or the extended dump: "."
        ExtendedAnswer, // after "F" answered '~': "Y"
        ExtendedDot,    // after "Y" answered '#': "." for the extended dump
        SpeedDigit,     // after "X": the speed digit
        MemoryDot,      // after "D": "."
    };

    QByteArray Command(char c);
    QByteArray Collected(char c);
    QByteArray Stop();
    QByteArray IdentifyReply() const;
    QByteArray MemoryReply() const;
    QByteArray WirelineRecord() const;
    QByteArray EventLogText() const;
    QByteArray RawDump() const;
    const StoredSurvey *FindSurvey(const QByteArray &name) const;
    void Log(const QByteArray &text);

    ToolState state_;
    Clock clock_;
    SurveySource source_;
    Input input_ = Input::Command;
    QByteArray collected_;
    int64_t startCommandTime_ = 0; // tool time the last "G" arrived
};

// The hole name a 32-byte name block carries: the block less its trailing blanks.
QByteArray NameFromBlock(QByteArrayView block);
// The tool time a clock text "yy/mm/dd hh:mm:ss" (UTC) gives; false when it is no such text.
bool ParseClockText(QByteArrayView text, int64_t *seconds);

} // namespace toolsim
