// The survey stream checked against the survey data layout as it arrives.
#include "corvell/core/SurveyStreamCheck.h"

#include "platform/Text.h"

#include <algorithm>
#include <string_view>

using namespace surveylayout;

namespace {
// Longer than any line of the layout (a header line is 171 characters, an R4
// record 363): what goes on is no line of it.
constexpr int kLongestLine = 1024;
} // namespace

// Bytes are judged one at a time, so the stream may arrive in pieces of any size; all state
// carries over between calls.
void TSurveyStreamCheck::Feed(const char *data, int64_t size)
{
    for (int64_t i = 0; i < size; ++i)
        Byte(data[i]);
}

// Only the first damage counts. While a letter of doubted case is open, a later damage is held
// instead of set, because a letter still to come may show the doubted letter to be the changed
// byte, which then takes its place. A line of 0 means the current line.
void TSurveyStreamCheck::Damage(int64_t offset, const QString &text, int64_t line)
{
    if (damaged() || held_.offset >= 0)
        return;
    if (doubted_.offset >= 0) {
        held_ = {offset, line > 0 ? line : lineNumber_, text};
        return;
    }
    SetDamage(offset, text, line > 0 ? line : lineNumber_);
}

// Sets the damage directly, past any doubt; the first one set stands.
void TSurveyStreamCheck::SetDamage(int64_t offset, const QString &text, int64_t line)
{
    if (damaged())
        return;
    damageOffset_ = offset;
    damageLine_ = line;
    damageText_ = text;
}

void TSurveyStreamCheck::Byte(char c)
{
    // The offset and the LF count keep running after damage, so the totals cover the whole stream.
    const int64_t at = offset_++;
    if (c == '\n' && part_ != Part::Answer)
        ++lineEnds_;
    if (damaged())
        return;
    switch (part_) {
    case Part::Answer:
        if (c == '$') {
            part_ = Part::Header;
            lineStart_ = offset_;
            lineNumber_ = 1;
        } else if (c == '>' && at == 0) {
            endedBeforeStart_ = true;
            part_ = Part::Closed;
        } else {
            Damage(at, QStringLiteral("the answer to the survey's name is not '$'"));
        }
        return;
    case Part::Closed:
        // Anything after the closing '>' turns an empty answer into damage, so Finish no longer
        // reports NoSurvey.
        endedBeforeStart_ = false;
        Damage(at, QStringLiteral("bytes after the tool's closing '>'"));
        return;
    case Part::Header:
    case Part::Records:
        break;
    }
    // A '>' closes the stream only as the first byte of a record line. In the header, or after
    // other bytes on a line, it is kept as line content.
    if (c == '>' && line_.isEmpty() && !overlong_ && part_ == Part::Records) {
        part_ = Part::Closed;
        return;
    }
    if (c == '\n') {
        EndOfLine();
        line_.clear();
        overlong_ = false;
        lineStart_ = offset_;
        ++lineNumber_;
        return;
    }
    // Bytes past the limit are dropped and only flagged; EndOfLine reports the line at the first
    // byte beyond the limit.
    if (line_.size() < kLongestLine)
        line_ += c;
    else
        overlong_ = true;
}

void TSurveyStreamCheck::EndOfLine()
{
    // Once a damage is held, lines are no longer judged, but their letters (from the second
    // character on) are still counted, so the doubt can be resolved.
    if (held_.offset >= 0) {
        // Only the letters count now: they tell which of two letters changed.
        if (!line_.isEmpty())
            SameLetterCase(std::string_view(line_.constData() + 1, static_cast<size_t>(line_.size() - 1)));
        return;
    }
    if (overlong_) {
        Damage(lineStart_ + kLongestLine, QStringLiteral("a line longer than any record"));
        return;
    }
    std::string_view line(line_.constData(), static_cast<size_t>(line_.size()));
    // What the layout's line end has before its LF (a CR).
    const std::string_view beforeLf = kLineEnd.substr(0, kLineEnd.size() - 1);
    // The CR is stripped here, but its absence is reported only after the line's content passed
    // its checks.
    const bool crLf = line.ends_with(beforeLf);
    if (crLf)
        line.remove_suffix(beforeLf.size());
    if (part_ == Part::Header) {
        // '%', the header image as hex pairs, '@'.
        const size_t end = line.find('@');
        // The '@' at index end leaves end - 1 digits, which must pair up: "%0A1B@" has end 5, 4
        // digits and 2 bytes.
        if (line.empty() || line[0] != '%' || end == std::string_view::npos || (end - 1) % 2 != 0) {
            Damage(lineStart_, QStringLiteral("no survey data header ('%', hex pairs, '@') at the start"));
            return;
        }
        if (end + 1 != line.size()) {
            Damage(lineStart_ + static_cast<int64_t>(end) + 1, QStringLiteral("more on the header line after its '@'"));
            return;
        }
        const int count = static_cast<int>((end - 1) / 2);
        QByteArray image(count, '\0');
        for (int i = 0; i < count; ++i) {
            const int hi = platform::HexDigitValue(line[static_cast<size_t>(1 + 2 * i)]);
            const int lo = platform::HexDigitValue(line[static_cast<size_t>(2 + 2 * i)]);
            if (hi < 0 || lo < 0) {
                Damage(lineStart_ + 1 + 2 * i, QStringLiteral("a header image that is not hex"));
                return;
            }
            image[i] = static_cast<char>(hi * 16 + lo);
        }
        // Letter case is checked before the layout judges the image, so a byte changed in case is
        // named as such rather than as a bad header.
        if (!SameLetterCase(line.substr(1, end - 1)))
            return;
        // LayoutOfHeader fills layout_ and returns the reason text, or an empty text when the
        // header is good.
        const QString why = LayoutOfHeader(reinterpret_cast<const uint8_t *>(image.constData()), count, &layout_);
        if (!why.isEmpty()) {
            Damage(lineStart_, QStringLiteral("a survey data header of ") + why);
            return;
        }
        // Records begin even if the CR is missing; that damage then stops all further checks.
        part_ = Part::Records;
        CheckLineEnd(crLf);
        return;
    }
    TRecordLine record;
    int column = 0;
    // lineState_ carries what CheckRecordLine needs from earlier lines, and column is the offset
    // of the fault within the line.
    const QString why = CheckRecordLine(layout_, lineState_, line, &record, &column);
    if (!why.isEmpty()) {
        Damage(lineStart_ + column, why);
        return;
    }
    // The record's first character is its type, so only the digits after it are checked for letter
    // case.
    if (!SameLetterCase(line.substr(1)))
        return;
    // A record is followed (time stamps, blocks) only when its line end is complete.
    if (CheckLineEnd(crLf))
        Record(record);
}

// If digits "a3B9c" arrive and 'a' is taken as own, 'B' is not own while one own letter has been
// counted, so it is doubted. When 'c' also counts as own, the damage lands at 'B'; a 'C' there
// would put it at 'a'. Once two own letters are known, any other letter is damaged at once. A
// false result stops the rest of the line's checks.
bool TSurveyStreamCheck::SameLetterCase(std::string_view digits)
{
    for (size_t i = 0; i < digits.size(); ++i) {
        const char digit = digits[i];
        if (!HexLetterCase::IsLetter(digit))
            continue;
        // The digits stand from the line's second character on.
        const Letter here{digit, lineStart_ + 1 + static_cast<int64_t>(i), lineNumber_};
        const bool own = letterCase_.Take(digit);
        if (doubted_.offset >= 0) {
            // The first letter and the one after it differ in case: a third
            // of the first one's case leaves the second changed, one of the
            // second's case the first.
            if (own) {
                DamageAtDoubtedLetter();
            } else {
                doubted_ = Letter();
                SetDamage(firstLetter_.offset, HexLetterCase::OtherCaseText(firstLetter_.letter), firstLetter_.line);
            }
            return false;
        }
        if (firstLetter_.offset < 0)
            firstLetter_ = here;
        if (own)
            continue;
        if (letterCase_.OwnLetters() == 1) {
            doubted_ = here;
            continue;
        }
        Damage(here.offset, HexLetterCase::OtherCaseText(digit));
        return false;
    }
    return true;
}

void TSurveyStreamCheck::DamageAtDoubtedLetter()
{
    const Letter changed = doubted_;
    doubted_ = Letter();
    SetDamage(changed.offset, HexLetterCase::OtherCaseText(changed.letter), changed.line);
}

bool TSurveyStreamCheck::CheckLineEnd(bool crLf)
{
    if (crLf)
        return true;
    // offset_ - 1 is the LF itself, the byte that stands where the CR was due.
    Damage(offset_ - 1, QStringLiteral("a line end without its CR (the tool ends its lines CR LF)"));
    return false;
}

void TSurveyStreamCheck::Record(const TRecordLine &record)
{
    std::string_view line(line_.constData(), static_cast<size_t>(line_.size()));
    if (layout_.generation == Generation::R4) {
        uint8_t stamp[7];
        // The stamp sits at another byte in records of the older size.
        const int at = record.bytes == kR4Bytes ? kR4StampAt : kR4OldStampAt;
        uint8_t bytes[kR4Bytes];
        DecodeRecord(line, bytes, record.bytes);
        std::copy(bytes + at, bytes + at + 7, stamp);
        ++recordsSinceStamp_;
        if (IsBadR4Stamp(stamp))
            return; // the tool's own mark of a record without its time
        const int64_t seconds = R4StampSeconds(stamp);
        if (seconds < 0) {
            Damage(lineStart_ + 1 + 2 * at, QStringLiteral("a record time stamp that is no time"));
            return;
        }
        // A stamp two records after the last good one must be exactly 2 × kRecordSeconds later.
        if (lastStamp_ >= 0 && seconds != lastStamp_ + kRecordSeconds * recordsSinceStamp_) {
            Damage(lineStart_ + 1 + 2 * at,
                   QStringLiteral("a record time %1 s after the one %2 record(s) before it, not %3 s")
                       .arg(seconds - lastStamp_)
                       .arg(recordsSinceStamp_)
                       .arg(kRecordSeconds * recordsSinceStamp_));
            return;
        }
        lastStamp_ = seconds;
        recordsSinceStamp_ = 0;
        return;
    }
    const bool r9 = layout_.generation == Generation::R9;
    if (record.type == (r9 ? 'e' : 'd')) {
        // A sync record ends the block before it; that block is checked as full unless it is the
        // very first sync with nothing before it.
        if (!firstBlock_ || blockRecords_ > 0 || blockSlow_ > 0)
            EndBlock(false);
        firstBlock_ = false;
        blockStart_ = lineStart_;
        blockStartLine_ = lineNumber_;
        // The sync record counts as the block's first record.
        blockRecords_ = 1;
        blockSlow_ = 0;
        return;
    }
    if (blockRecords_ == 0) {
        Damage(lineStart_, QStringLiteral("records before the first block's sync record"));
        return;
    }
    if (record.type == 'S') {
        if (++blockSlow_ > 1) {
            Damage(lineStart_, QStringLiteral("a second slow record in one block"));
            return;
        }
        uint8_t slow[kSlowBytes];
        DecodeRecord(line, slow, kSlowBytes);
        // The block time is four bytes, least significant first, starting at kSlowTimeAt.
        const int64_t time = static_cast<int64_t>(slow[kSlowTimeAt]) | (static_cast<int64_t>(slow[kSlowTimeAt + 1]) << 8) |
                             (static_cast<int64_t>(slow[kSlowTimeAt + 2]) << 16) |
                             (static_cast<int64_t>(slow[kSlowTimeAt + 3]) << 24);
        // Slow records are not counted in blockRecords_; their times must advance by
        // kRecordSeconds from block to block.
        if (lastBlockTime_ >= 0 && time != lastBlockTime_ + kRecordSeconds) {
            Damage(lineStart_ + 1 + 2 * kSlowTimeAt, QStringLiteral("a block time %1 s after the block before it, not %2 s")
                                                         .arg(time - lastBlockTime_)
                                                         .arg(kRecordSeconds));
            return;
        }
        lastBlockTime_ = time;
        return;
    }
    // An oversized block is reported at its first extra record; later extra records find the
    // damage already set.
    if (++blockRecords_ > layout_.BlockRecords())
        Damage(lineStart_, QStringLiteral("a block of more than %1 records").arg(layout_.BlockRecords()));
}

void TSurveyStreamCheck::EndBlock(bool last)
{
    // The survey may stop within its last block: that one may be short.
    if (!last && blockRecords_ < layout_.BlockRecords())
        Damage(blockStart_,
               QStringLiteral("a block of %1 records instead of %2").arg(blockRecords_).arg(layout_.BlockRecords()),
               blockStartLine_);
    else if (!last && blockSlow_ == 0)
        Damage(blockStart_, QStringLiteral("a block without its slow record"), blockStartLine_);
}

TSurveyStreamCheck::Outcome TSurveyStreamCheck::Finish()
{
    // NoSurvey is returned only for a '>' as the first byte with nothing after it.
    if (endedBeforeStart_)
        return Outcome::NoSurvey;
    // No letter came after the two of different case: the damage found
    // meanwhile stands, else the later letter is taken for the changed byte.
    if (doubted_.offset >= 0 && held_.offset >= 0) {
        doubted_ = Letter();
        SetDamage(held_.offset, held_.text, held_.line);
    } else if (doubted_.offset >= 0) {
        DamageAtDoubtedLetter();
    }
    // A stream that ends before the closing '>' is damaged at its end offset.
    if (!damaged() && part_ != Part::Closed)
        Damage(offset_, part_ == Part::Answer ? QStringLiteral("no answer to the survey's name")
                                              : QStringLiteral("the stream ends inside a line"));
    if (!damaged() && layout_.generation != Generation::R4)
        EndBlock(true);
    return damaged() ? Outcome::Damaged : Outcome::Complete;
}
