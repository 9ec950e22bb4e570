// The download's stream check: every survey the simulated tool's generator
// writes passes whole, and a stream damaged the ways a line damages it is
// found at its place.
#include "corvell/core/SurveyStreamCheck.h"
#include "ToolStream.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TSurveyStreamCheck::Outcome Check(const QByteArray &stream, TSurveyStreamCheck *check, int piece = 4096)
{
    for (qsizetype at = 0; at < stream.size(); at += piece)
        check->Feed(stream.constData() + at, std::min<qsizetype>(piece, stream.size() - at));
    return check->Finish();
}

// Start of the n-th line of a stream (the header line is line 1).
qsizetype LineStart(const QByteArray &stream, int n)
{
    qsizetype at = 1;
    for (int line = 1; line < n; ++line)
        at = stream.indexOf('\n', at) + 1;
    return at;
}

TEST(SurveyStreamCheck, EverySurveyOfTheToolPassesWhole)
{
    // The presets that damage their files on purpose are no stream of a tool.
    const QStringList damaged = {QStringLiteral("binary-header"), QStringLiteral("garbled-record"),
                                 QStringLiteral("missing-data"), QStringLiteral("truncated-data"),
                                 QStringLiteral("unknown-header"), QStringLiteral("bad-calibration")};
    for (const QString &preset : toolsim::PresetNames()) {
        if (damaged.contains(preset))
            continue;
        SCOPED_TRACE(preset.toStdString());
        const QByteArray stream = ToolSurveyStream(preset);
        for (const int piece : {1, 7, 4096}) {
            TSurveyStreamCheck check;
            EXPECT_EQ(Check(stream, &check, piece), TSurveyStreamCheck::Outcome::Complete)
                << piece << ": byte " << check.DamageOffset() << ": " << check.DamageText().toStdString();
        }
    }
}

// The case of the stream's hex letters is the tool's: a stream written all
// in lower case is as whole as one in upper case.
TEST(SurveyStreamCheck, AStreamInOneLetterCaseIsWhole)
{
    for (const char *preset : {"r4", "r8"}) {
        SCOPED_TRACE(preset);
        QByteArray stream = ToolSurveyStream(QLatin1String(preset));
        for (char &c : stream)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
        TSurveyStreamCheck check;
        EXPECT_EQ(Check(stream, &check), TSurveyStreamCheck::Outcome::Complete)
            << check.DamageOffset() << ": " << check.DamageText().toStdString();
        // And one upper-case letter in it is damage.
        const qsizetype at = stream.indexOf('a', stream.size() / 2);
        ASSERT_GT(at, 0);
        stream[at] = 'A';
        TSurveyStreamCheck damaged;
        EXPECT_EQ(Check(stream, &damaged), TSurveyStreamCheck::Outcome::Damaged);
        EXPECT_EQ(damaged.DamageOffset(), at);
        EXPECT_EQ(damaged.DamageText(),
                  QStringLiteral("the hex digit 'A' in upper case, where the tool writes them in lower case"));
    }
}

TEST(SurveyStreamCheck, TheClosingPromptAloneIsNoSurvey)
{
    TSurveyStreamCheck none;
    EXPECT_EQ(Check(">", &none), TSurveyStreamCheck::Outcome::NoSurvey);
    for (const QByteArray &stream : {QByteArray(), QByteArray(">>"), QByteArray("$>"), QByteArray("x")}) {
        TSurveyStreamCheck check;
        EXPECT_EQ(Check(stream, &check), TSurveyStreamCheck::Outcome::Damaged) << stream.toStdString();
    }
}

TEST(SurveyStreamCheck, DamageIsFoundWhereItIs)
{
    struct Case {
        const char *name;
        const char *preset;
        std::function<QByteArray(QByteArray)> damage;
        qsizetype near; // the damage is reported at most one line after this byte
    };
    const auto drop = [](qsizetype at, qsizetype n) {
        return [=](QByteArray s) { return s.remove(at, n); };
    };
    const auto twice = [](qsizetype at, qsizetype n) {
        return [=](QByteArray s) { return s.insert(at + n, s.mid(at, n)); };
    };
    const auto change = [](qsizetype at, char c) {
        return [=](QByteArray s) {
            s[at] = c;
            return s;
        };
    };
    const auto dropLine = [](int line) {
        return [=](QByteArray s) {
            const qsizetype at = LineStart(s, line);
            return s.remove(at, LineStart(s, line + 1) - at);
        };
    };
    const auto twiceLine = [](int line) {
        return [=](QByteArray s) {
            const qsizetype at = LineStart(s, line);
            return s.insert(at, s.mid(at, LineStart(s, line + 1) - at));
        };
    };
    const QByteArray r8 = ToolSurveyStream(QStringLiteral("r8"));
    const QByteArray r4 = ToolSurveyStream(QStringLiteral("r4"));
    // r8 (10 Hz): a block is 51 lines, its sync record, its slow record (time
    // at record byte 4) and 49 data records; the first is lines 2 to 52.
    const qsizetype slowTime = LineStart(r8, 54) + 1 + 2 * 4; // the second block's
    const qsizetype r4Stamp = LineStart(r4, 5) + 1 + 2 * 172;
    // The tool writes its hex digits in one case (the first letters of the
    // stream tell which): a digit turned into a letter of the other case
    // keeps its record whole, and only the case tells.
    const auto digitFrom = [](const QByteArray &s, qsizetype from) {
        while (s[from] < '0' || s[from] > '9')
            ++from;
        return from;
    };
    const auto letterFrom = [](const QByteArray &s, qsizetype from) {
        while (s[from] < 'A' || s[from] > 'F')
            ++from;
        return from;
    };
    const qsizetype r8Digit = digitFrom(r8, LineStart(r8, 30) + 3); // a data record's byte, after its type
    const qsizetype r4Digit = digitFrom(r4, LineStart(r4, 5) + 1);
    const qsizetype headerLetter = letterFrom(r8, letterFrom(r8, 1) + 1);
    const auto lowerLine = [](int line) {
        return [=](QByteArray s) {
            const qsizetype at = LineStart(s, line);
            const qsizetype n = LineStart(s, line + 1) - at;
            return s.replace(at, n, s.mid(at, n).toLower());
        };
    };
    const Case cases[] = {
        {"one byte dropped", "r8", drop(998, 1), 998},
        {"100 bytes dropped", "r8", drop(199998, 100), 199998},
        {"the '$' dropped", "r8", drop(0, 1), 0},
        {"50 bytes doubled", "r8", twice(299998, 50), 299998},
        {"a digit changed to noise", "r8", change(4998, '\x93'), 4998},
        {"a line end changed", "r8", change(LineStart(r8, 40) - 1, 'A'), LineStart(r8, 39)},
        {"a prompt inside a record", "r8", change(5000, '>'), 5000},
        {"a data record dropped", "r8", dropLine(30), LineStart(r8, 2)},
        {"a slow record dropped", "r8", dropLine(54), LineStart(r8, 53)},
        {"a sync record dropped", "r8", dropLine(104), LineStart(r8, 104)},
        // One record too many shows at the end of its block.
        {"a data record doubled", "r8", twiceLine(30), LineStart(r8, 52)},
        {"a block's time changed by a digit", "r8", change(slowTime, r8[slowTime] == '1' ? '2' : '1'), slowTime},
        {"the end cut", "r8", [](QByteArray s) { return s.left(s.size() - 30) + '>'; }, r8.size() - 100},
        {"bytes after the end", "r8", [](QByteArray s) { return s + "@"; }, r8.size()},
        {"r4: one byte dropped", "r4", drop(2000, 1), 2000},
        {"r4: a record dropped", "r4", dropLine(5), LineStart(r4, 5)},
        {"r4: a stamp digit changed", "r4", change(r4Stamp, r4[r4Stamp] == '0' ? '5' : '0'), r4Stamp},
        // Every line of the tool's stream ends CR LF, the header line ends at its '@'.
        {"a line's CR dropped", "r8", drop(LineStart(r8, 40) - 2, 1), LineStart(r8, 40) - 2},
        {"the last line's CR dropped", "r8", [](QByteArray s) { return s.remove(s.lastIndexOf('\r'), 1); },
         r8.lastIndexOf('\r')},
        {"a CR added", "r8", [](QByteArray s) { return s.insert(LineStart(s, 40) - 2, '\r'); }, LineStart(r8, 40) - 2},
        {"r4: a line's CR dropped", "r4", drop(LineStart(r4, 5) - 2, 1), LineStart(r4, 5) - 2},
        {"r4: the header's CR LF dropped", "r4", drop(r4.indexOf('\r'), 2), r4.indexOf('\r')},
        // Lines that all end alike but not as the layout ends them: from the header line on.
        {"r4: every CR dropped", "r4", [](QByteArray s) { return s.replace('\r', QByteArray()); }, r4.indexOf('\r')},
        {"every CR dropped", "r8", [](QByteArray s) { return s.replace('\r', QByteArray()); }, r8.indexOf('\r')},
        {"a digit turned into a lower-case letter", "r8", change(r8Digit, 'a'), r8Digit},
        {"r4: a digit turned into a lower-case letter", "r4", change(r4Digit, 'f'), r4Digit},
        {"a record in lower case", "r8", lowerLine(300), letterFrom(r8, LineStart(r8, 300))},
        {"the header image's second letter in the other case", "r8",
         change(headerLetter, static_cast<char>(r8[headerLetter] - 'A' + 'a')), headerLetter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray clean = QByteArray(c.preset) == "r4" ? r4 : r8;
        TSurveyStreamCheck check;
        ASSERT_EQ(Check(c.damage(clean), &check), TSurveyStreamCheck::Outcome::Damaged);
        EXPECT_GE(check.DamageOffset(), c.near - 1) << c.name << ": " << check.DamageText().toStdString();
        EXPECT_LE(check.DamageOffset(), c.near + 2 * 363) << c.name << ": " << check.DamageText().toStdString();
        EXPECT_FALSE(check.DamageText().isEmpty());
        // The line named is the one the byte lies in.
        const QByteArray damaged = c.damage(clean);
        EXPECT_EQ(check.DamageLine(), damaged.left(std::min<qsizetype>(check.DamageOffset(), damaged.size())).count('\n') + 1)
            << check.DamageText().toStdString();
    }
}

// A letter of the other case names the changed byte, also where the
// change made the stream's very first letter (whose case would otherwise be
// taken for the stream's own) or a digit before it: the letters after it
// tell the stream's case.
TEST(SurveyStreamCheck, TheLetterOfTheOtherCaseNamedIsTheChangedByte)
{
    const QByteArray r8 = ToolSurveyStream(QStringLiteral("r8"));
    const auto letterFrom = [](const QByteArray &s, qsizetype from) {
        while (s[from] < 'A' || s[from] > 'F')
            ++from;
        return from;
    };
    const auto digitFrom = [](const QByteArray &s, qsizetype from) {
        while (s[from] < '0' || s[from] > '9')
            ++from;
        return from;
    };
    const qsizetype first = letterFrom(r8, 1);
    const qsizetype second = letterFrom(r8, first + 1);
    const qsizetype digitBefore = digitFrom(r8, 1);
    ASSERT_LT(digitBefore, first);
    const qsizetype recordFirst = letterFrom(r8, LineStart(r8, 2));
    const auto lower = [](char c) { return static_cast<char>(c - 'A' + 'a'); };
    const struct {
        const char *name;
        qsizetype at;
        char changedTo;
    } cases[] = {
        {"the stream's first letter", first, lower(r8[first])},
        {"the stream's second letter", second, lower(r8[second])},
        {"a digit before the first letter turned into a letter", digitBefore, 'b'},
        {"a letter of a record", recordFirst, lower(r8[recordFirst])},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray stream = r8;
        stream[c.at] = c.changedTo;
        for (const int piece : {1, 4096}) {
            TSurveyStreamCheck check;
            ASSERT_EQ(Check(stream, &check, piece), TSurveyStreamCheck::Outcome::Damaged);
            EXPECT_EQ(check.DamageOffset(), c.at);
            EXPECT_EQ(check.DamageLine(), stream.left(c.at).count('\n') + 1);
            EXPECT_EQ(check.DamageText(), QStringLiteral("the hex digit '%1' in lower case, where the tool writes them "
                                                         "in upper case")
                                              .arg(QLatin1Char(c.changedTo)));
        }
    }

}

// How far a stream came: its bytes, and the lines after the header line
// that ended, damaged or not.
TEST(SurveyStreamCheck, TellsHowFarTheStreamCame)
{
    const QByteArray r8 = ToolSurveyStream(QStringLiteral("r8"));
    for (const qsizetype size : {qsizetype(0), qsizetype(1), LineStart(r8, 2), LineStart(r8, 30) + 7, r8.size()}) {
        SCOPED_TRACE(size);
        TSurveyStreamCheck check;
        check.Feed(r8.constData(), size);
        EXPECT_EQ(check.Bytes(), size);
        EXPECT_EQ(check.Records(), std::max<qsizetype>(0, r8.left(size).count('\n') - 1));
    }
    QByteArray damaged = r8;
    damaged[100] = 'x';
    TSurveyStreamCheck check;
    check.Feed(damaged.constData(), LineStart(damaged, 30));
    EXPECT_EQ(check.Records(), 28);
}

} // namespace
