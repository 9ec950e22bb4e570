/*
 * Simulates the tool's command protocol byte by byte. Receive passes each byte either to Command,
 * which dispatches letter and control-code commands, or to Collected, which finishes a command
 * that waits for more input. input_ records what is awaited, and collected_ gathers fixed-size
 * blocks (names, clock text, the calibration record). Most answers end in the prompt '>', while
 * '?' asks a question or refuses input, ':' asks for more, and '$', '#' and '.' mark data or
 * progress. Survey, memory, clock and log state all live in state_, and the helpers format memory
 * as hex pages, count used pages and timestamp the event log.
 */
#include "toolsim/tool/ProtocolModel.h"

#include "toolsim/tool/CalibrationDump.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace toolsim {

namespace {

constexpr char kEsc = 27;

QByteArray Hex(uint32_t value, int digits)
{
    // Upper-case hex padded with leading zeros to at least `digits`; a longer value is not
    // truncated, and digits 0 means no padding.
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

QByteArray WithPrompt(QByteArray data)
{
    // The prompt is added only when missing, so data already ending in '>' is not doubled, and
    // empty data becomes ">".
    if (!data.endsWith('>'))
        data += '>';
    return data;
}

// Texts the tool repeats (hole names) must not fake a prompt or a question.
QByteArray Harmless(QByteArray text)
{
    // Values below 32 include CR and LF, so a repeated name cannot break a line either.
    for (char &c : text)
        if (c == '>' || c == '?' || c == '$' || c == ':' || c == '#' || static_cast<uint8_t>(c) < 32)
            c = '_';
    return text;
}

int Digits2(QByteArrayView text, qsizetype at)
{
    // Reads two decimal digits at `at` and returns -1 if either is not a digit; the caller must
    // keep at + 1 within the text.
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

} // namespace

QByteArray NameFromBlock(QByteArrayView block)
{
    // Only trailing spaces are trimmed: "ABC   " becomes "ABC", while leading and inner spaces
    // stay.
    QByteArray name(block.data(), block.size());
    while (name.endsWith(' '))
        name.chop(1);
    return name;
}

bool ParseClockText(QByteArrayView text, int64_t *seconds)
{
    // The text must be "YY/MM/DD hh:mm:ss": two-digit fields at offsets 0, 3, 6, 9, 12 and 15 with
    // these separators between them.
    if (text.size() != ProtocolModel::kClockTextSize || text[2] != '/' || text[5] != '/' || text[8] != ' '
        || text[11] != ':' || text[14] != ':')
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i)
        if ((v[i] = Digits2(text, i * 3)) < 0)
            return false;
    // Each field is range-checked on its own; the day is not checked against the month.
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return false;
    std::tm tm {};
    // tm_year counts from 1900, so two-digit years mean 2000-2099, and timegm reads the fields as
    // UTC.
    tm.tm_year = v[0] + 100;
    tm.tm_mon = v[1] - 1;
    tm.tm_mday = v[2];
    tm.tm_hour = v[3];
    tm.tm_min = v[4];
    tm.tm_sec = v[5];
    *seconds = timegm(&tm);
    return true;
}

ProtocolModel::ProtocolModel(ToolState state, Clock clock, SurveySource source)
    : state_(std::move(state)), clock_(std::move(clock)), source_(std::move(source))
{
    // A record of any other size is replaced by kCalibrationSize bytes of 0xFF, so "N" always
    // dumps a full record.
    if (state_.calibration.size() != kCalibrationSize)
        state_.calibration = QByteArray(kCalibrationSize, '\xFF');
}

QByteArray ProtocolModel::Receive(QByteArrayView bytes, int baud)
{
    const ToolFaults &f = state_.faults;
    // A silent tool, or one listening at another baud, hears nothing: no state changes and no
    // answer.
    if (f.silent || (f.listenBaud != 0 && baud != f.listenBaud))
        return {};
    QByteArray out;
    for (const char c : bytes)
        out += input_ == Input::Command ? Command(c) : Collected(c);
    return out;
}

bool ProtocolModel::WouldAnswer(char byte, int baud) const
{
    // The probe is a copy, so whatever it hears never changes this model.
    ProtocolModel probe(*this);
    probe.source_ = {}; // a stopped survey need not be generated to know that "!" answers
    return !probe.Receive(QByteArrayView(&byte, 1), baud).isEmpty();
}

QByteArray ProtocolModel::Command(char c)
{
    // '!' is heard in every state: it leaves wireline mode and stops a running survey, or
    // otherwise just gives the prompt.
    if (c == '!') {
        state_.wirelineMode = false;
        return state_.surveyRunning ? Stop() : QByteArray(">");
    }
    if (state_.surveyRunning) // a surveying tool hears nothing but the stop
        return {};
    // Each question answers '?' and waits for exactly one more byte.
    auto ask = [this](Input next) {
        input_ = next;
        collected_.clear();
        return QByteArray("?");
    };
    switch (c) {
    case 'H':
        return IdentifyReply();
    case 'B':
        // Battery volts with two decimals, so 12.5 becomes "12.50V".
        return "\r\n" + QByteArray::number(state_.batteryVolts, 'f', 2) + "V\r\n>";
    case 0x05:
        // Gives the memory status as "M used/max/size" in hex, unless the tool keeps the older 'D'
        // then '.' form.
        return state_.faults.oldMemoryCommand ? QByteArray("Invalid command\r\n>") : MemoryReply();
    case 'D':
        if (state_.faults.oldMemoryCommand)
            input_ = Input::MemoryDot;
        return {};
    case 'N':
        return CalibrationDumpReply(state_.calibration);
    case 'V':
        input_ = Input::QueryName;
        collected_.clear();
        return ">";
    case 'G':
        // The start time is taken when 'G' arrives, not when its name block is complete.
        startCommandTime_ = ToolTime();
        input_ = Input::StartName;
        collected_.clear();
        return ">";
    case 'S':
        input_ = Input::ClockText;
        collected_.clear();
        return ">";
    case 'Y':
        state_.syntheticData = true;
        return ":";
    case 0x18:
        // Only revision 7 and later ask for a rate; older ones only prompt.
        return state_.revision >= 7 ? ask(Input::RateAnswer) : QByteArray(">");
    case 0x16:
        return ask(Input::StoreAnswer);
    case 0x03:
        return ask(Input::ClearAnswer);
    case 0x0C:
        return ask(Input::LogAnswer);
    case 0x04:
        // Firmware before 3.925 dumps memory at once; later firmware asks first (see DumpAnswer).
        return state_.firmware < 3.925 ? RawDump() + '>' : ask(Input::DumpAnswer);
    case 0x10:
        state_.highSpeed = true;
        // Once a listen baud is set, high speed moves it to 38400, so later bytes at the old baud
        // go unheard.
        if (state_.faults.listenBaud != 0)
            state_.faults.listenBaud = 38400;
        return {};
    case 'X':
        // The next byte is consumed as the speed digit without an answer.
        input_ = Input::SpeedDigit;
        return {};
    case 'W':
        state_.wirelineMode = true;
        return ">";
    case '7':
        return state_.wirelineMode ? QByteArray(">") : QByteArray();
    case 'R':
        return state_.wirelineMode ? WirelineRecord() : QByteArray();
    case 'P':
        state_.wirelineMode = false;
        Log("Power off");
        return {};
    default: // ESC, line ends and unknown commands: no answer
        return {};
    }
}

QByteArray ProtocolModel::Collected(char c)
{
    // '!' and ESC abandon any pending input and act as commands, except inside the calibration
    // record, whose binary bytes may contain them.
    if (input_ != Input::StoreRecord && (c == '!' || c == kEsc)) {
        input_ = Input::Command;
        return Command(c);
    }
    const Input was = input_;
    input_ = Input::Command; // single-byte answers end here; blocks set it back below
    switch (was) {
    case Input::QueryName:
    case Input::StartName:
    case Input::ClockText:
    case Input::StoreRecord: {
        collected_ += c;
        // Clock text takes kClockTextSize bytes, the calibration record kCalibrationSize bytes,
        // and either name kNameBlockSize bytes.
        const qsizetype want = was == Input::ClockText ? kClockTextSize
                               : was == Input::StoreRecord ? kCalibrationSize
                                                           : kNameBlockSize;
        if (collected_.size() < want) {
            input_ = was;
            return {};
        }
        const QByteArray block = std::exchange(collected_, {});
        if (was == Input::QueryName) {
            const StoredSurvey *survey = FindSurvey(NameFromBlock(block));
            // The newest survey with that name is sent after '$', and its stored data already ends
            // in '>'; an unknown name gets only the prompt.
            return survey ? '$' + WithPrompt(survey->data) : QByteArray(">");
        }
        if (was == Input::StartName) {
            state_.surveyRunning = true;
            state_.runningName = NameFromBlock(block);
            state_.surveyStart = startCommandTime_;
            Log("Survey started " + Harmless(state_.runningName));
            return ".";
        }
        if (was == Input::ClockText) {
            int64_t seconds = 0;
            // Invalid text gets '?' and leaves the clock as it was. If clock_() reads 1000 and the
            // text decodes to 1001, the offset becomes 0.
            if (!ParseClockText(block, &seconds))
                return "?";
            // The tool's clock counts whole seconds and takes the time it is
            // sent at its next tick: the field computer sends the second
            // that is about to begin.
            state_.clockOffset = seconds - (clock_() + 1);
            Log("Clock set");
            return ">";
        }
        // The record is kept without a word; the computer's closing "!"
        // draws the prompt.
        state_.calibration = block;
        Log("Calibration stored");
        return {};
    }
    case Input::RateAnswer:
        // Any byte but 'Y' declines with the prompt; each yes/no question below does the same.
        if (c != 'Y')
            return ">";
        input_ = Input::RateDigit;
        return ":";
    case Input::RateDigit:
        if (c < '0' || c > '9')
            return "?";
        // A digit is kept as its value 0-9; a non-digit gets '?' and the old digit stays.
        state_.rateDigit = c - '0';
        return ">";
    case Input::StoreAnswer:
        if (c != 'Y')
            return ">";
        input_ = Input::StoreRecord;
        collected_.clear();
        return {};
    case Input::ClearAnswer:
        if (c != 'Y')
            return ">";
        // Clearing also drops the pages counted as used before, so PagesUsed becomes 0.
        state_.surveys.clear();
        state_.memPagesUsedBefore = 0;
        Log("Memory cleared");
        return ">";
    case Input::LogAnswer:
        return c == 'Y' ? EventLogText() + '>' : QByteArray(">");
    case Input::DumpAnswer:
        if (c == 'F') {
            // '~': extended memory to unlock first; '?': none, the dump follows.
            input_ = state_.extendedMemory.isEmpty() ? Input::DumpDot : Input::ExtendedAnswer;
            return state_.extendedMemory.isEmpty() ? "?" : "~";
        }
        return c == '.' ? RawDump() + '>' : QByteArray(">");
    case Input::ExtendedAnswer:
        // After '~', 'Y' draws '#', '.' then draws the extended memory in pages closed by '#', and
        // a further '.' draws the ordinary dump.
        if (c != 'Y')
            return ">";
        input_ = Input::ExtendedDot;
        return "#";
    case Input::ExtendedDot:
        if (c != '.')
            return ">";
        input_ = Input::DumpDot;
        return PagesDump(state_.extendedMemory, state_.memPageSize) + '#';
    case Input::DumpDot:
        return c == '.' ? RawDump() + '>' : QByteArray(">");
    case Input::SpeedDigit:
        return {};
    case Input::MemoryDot:
        // Any byte but '.' ends the old memory query without an answer.
        return c == '.' ? "D: " + Hex(PagesUsed(), 4) + "\r\n>" : QByteArray();
    case Input::Command:
        break;
    }
    return {};
}

QByteArray ProtocolModel::Stop()
{
    // The survey's data is made from the source only now, from its name, start and stop; with no
    // source the stored data is just ">".
    state_.surveyRunning = false;
    const int64_t stop = ToolTime();
    QByteArray data = source_ ? source_(state_.runningName, state_.surveyStart, stop) : QByteArray();
    const uint32_t pages = SurveyPages(state_.revision, state_.memPageSize, stop - state_.surveyStart);
    state_.surveys.append({state_.runningName, WithPrompt(std::move(data)), pages});
    Log("Survey stopped " + Harmless(state_.runningName));
    return ">";
}

QByteArray ProtocolModel::IdentifyReply() const
{
    if (state_.faults.garbledIdentify)
        return "#" + state_.serial + " r V\r\n>";
    return "#" + state_.serial + " r" + QByteArray::number(state_.revision) + " V"
           + QByteArray::number(state_.firmware, 'f', 3) + "\r\n>";
}

QByteArray ProtocolModel::MemoryReply() const
{
    return "M " + Hex(PagesUsed(), 0) + '/' + Hex(state_.memPageMax, 0) + '/' + Hex(state_.memPageSize, 0) + "\r\n>";
}

uint32_t ProtocolModel::PagesUsed() const
{
    uint64_t pages = state_.memPagesUsedBefore;
    for (const StoredSurvey &survey : state_.surveys)
        pages += survey.pages;
    // Capped at memPageMax, so the reported use never exceeds the memory size.
    return uint32_t(std::min<uint64_t>(pages, state_.memPageMax));
}

uint32_t SurveyPages(int revision, uint32_t pageSize, int64_t seconds)
{
    // No time or no page size uses no pages.
    if (seconds <= 0 || pageSize == 0)
        return 0;
    // ceilDiv rounds up so a partly used page counts. Revision 7 and later: 512- or 528-byte pages
    // take ceil(s x 39 / 55), so 100 s take 71 pages; other sizes take ceil(s x 23 / 15), so 100 s
    // take 154.
    const auto ceilDiv = [](uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); };
    const uint64_t s = uint64_t(seconds);
    constexpr uint64_t kRecordBytes = 256;
    // Before revision 7, one 256-byte record is stored per 5 seconds. With 512-byte pages, 2
    // records fit, so 100 s take ceil(100 / 10) = 10 pages; pages under 256 bytes are counted by
    // bytes instead, so 128-byte pages take ceil(25600 / 640) = 40.
    if (revision < 7) {
        const uint64_t recordsPerPage = pageSize / kRecordBytes;
        return recordsPerPage > 0 ? ceilDiv(s, 5 * recordsPerPage) : ceilDiv(s * kRecordBytes, 5 * uint64_t(pageSize));
    }
    // pages = seconds / 5 x pages per block
    return pageSize == 512 || pageSize == 528 ? ceilDiv(s * 39, 5 * 11) : ceilDiv(s * 23, 5 * 3);
}

QByteArray ProtocolModel::WirelineRecord() const
{
    // 61 characters from the '%' on: the mark, seven fields and the line end.
    QByteArray out("%WIRELINE=");
    // Masking to 24 bits keeps each field exactly six hex digits, since Hex never truncates.
    for (const uint32_t raw : state_.wirelineRaw)
        out += ' ' + Hex(raw & 0xFFFFFF, 6);
    return out + "\r\n";
}

QByteArray ProtocolModel::EventLogText() const
{
    QByteArray out;
    // Lines end in CR LF; an empty log gives empty text, so the reply is only '>'.
    for (const QByteArray &line : state_.eventLog)
        out += line + "\r\n";
    return out;
}

QByteArray ProtocolModel::RawDump() const
{
    // The surveys' data lie end to end in storage order, each with its own closing '>'.
    QByteArray memory;
    for (const StoredSurvey &survey : state_.surveys)
        memory += survey.data;
    return PagesDump(memory, state_.memPageSize);
}

QByteArray ProtocolModel::PagesDump(const QByteArray &memory, uint32_t pageSize)
{
    QByteArray out;
    // A page size of 0 is taken as 512. Each page gets ':' and its 4-digit hex index, then 32-byte
    // lines, so 1000 bytes in 512-byte pages give :0000 with 16 lines and :0001 with 15 full lines
    // and one of 8 bytes.
    const qsizetype page = pageSize ? pageSize : 512;
    for (qsizetype start = 0; start < memory.size(); start += page) {
        out += ':' + Hex(uint32_t(start / page), 4) + "\r\n";
        const qsizetype end = std::min(memory.size(), start + page);
        for (qsizetype line = start; line < end; line += 32)
            out += memory.mid(line, std::min<qsizetype>(32, end - line)).toHex().toUpper() + "\r\n";
    }
    return out;
}

const StoredSurvey *ProtocolModel::FindSurvey(const QByteArray &name) const
{
    // The search starts from the newest, so of two surveys with the same name the later one is
    // found.
    for (qsizetype i = state_.surveys.size() - 1; i >= 0; --i)
        if (state_.surveys[i].name == name)
            return &state_.surveys[i];
    return nullptr;
}

void ProtocolModel::Log(const QByteArray &text)
{
    // Each entry is stamped with the tool's time, read as UTC, in the form "YY/MM/DD hh:mm:ss ".
    const time_t t = time_t(ToolTime());
    std::tm tm {};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d ", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    state_.eventLog.append(QByteArray(stamp) + text);
}

} // namespace toolsim
