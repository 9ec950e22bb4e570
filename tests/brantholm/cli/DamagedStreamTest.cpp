// Survey data files whose byte stream was damaged on the serial line (bytes
// dropped, doubled or changed) processed in batch mode: never a success. The
// run names the file and the byte where the damage shows, saves what it could
// and ends with the damaged-input code; the tool's own invalid readings
// (none in these surveys) are not what the run reports.
#include "CliHarness.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using cli::ProgramRoot;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

constexpr int kSurveyDamaged = 114;

// Start offsets of the lines of the survey data file.
QList<qsizetype> LineStarts(const QByteArray &data)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i + 1 < data.size(); ++i)
        if (data[i] == '\n')
            starts << i + 1;
    return starts;
}

// The record type of an R7-R9 line ("@" + two hex digits).
QByteArray TypeOf(const QByteArray &data, qsizetype start)
{
    return data.mid(start + 1, 2);
}

// The first line from the middle of the records on whose R7-R9 type is one
// of `types` (any line of an R4 file).
qsizetype MiddleLine(const QByteArray &data, const QList<qsizetype> &starts, bool r4, const QList<QByteArray> &types)
{
    for (qsizetype i = starts.size() / 2; i + 1 < starts.size(); ++i)
        if (r4 || types.contains(TypeOf(data, starts[i])))
            return i;
    return -1;
}

struct Damage {
    const char *what;
    // Damages `data` (an R4 file when `r4`) and returns the byte the damage
    // starts at.
    std::function<qsizetype(QByteArray &data, bool r4)> apply;
};

// A record line's bytes from `start` up to its line end, the line end included.
qsizetype LineLength(const QByteArray &data, qsizetype start)
{
    return data.indexOf('\n', start) + 1 - start;
}

const QList<QByteArray> kSync{"64", "65"}, kData{"44", "45"}, kSlow{"53"};

qsizetype DropLine(QByteArray &data, bool r4, const QList<QByteArray> &types)
{
    const QList<qsizetype> starts = LineStarts(data);
    const qsizetype start = starts[MiddleLine(data, starts, r4, types)];
    data.remove(start, LineLength(data, start));
    return start;
}

qsizetype DoubleLine(QByteArray &data, bool r4, const QList<QByteArray> &types)
{
    const QList<qsizetype> starts = LineStarts(data);
    const qsizetype start = starts[MiddleLine(data, starts, r4, types)];
    const qsizetype length = LineLength(data, start);
    data.insert(start + length, data.mid(start, length));
    return start + length;
}

// Changes a time digit of the middle record (R4) or slow record (R7-R9) to
// another decimal digit: a valid time, but not the one that follows.
qsizetype ChangeTimeDigit(QByteArray &data, bool r4)
{
    const QList<qsizetype> starts = LineStarts(data);
    const qsizetype start = starts[MiddleLine(data, starts, r4, kSlow)];
    // R4: the minutes' low digit of the stamp (bytes 172-178); R7-R9: the
    // low digit of the block time's second byte (bytes 4-7, seconds).
    const qsizetype at = start + 1 + (r4 ? 2 * 173 + 1 : 2 * 5 + 1);
    data[at] = data[at] == '7' ? '3' : '7';
    return at;
}

const Damage kDamages[] = {
    {"1 byte dropped", [](QByteArray &d, bool) { const qsizetype at = d.size() / 2; d.remove(at, 1); return at; }},
    {"100 bytes dropped", [](QByteArray &d, bool) { const qsizetype at = d.size() / 2; d.remove(at, 100); return at; }},
    {"50 bytes doubled",
     [](QByteArray &d, bool) {
         const qsizetype at = d.size() / 2;
         d.insert(at, d.mid(at - 50, 50));
         return at;
     }},
    {"16 bytes changed to no hex digits",
     [](QByteArray &d, bool) {
         const qsizetype at = d.size() / 2;
         d.replace(at, 16, "GHIJKLMNOPQRSTUV");
         return at;
     }},
    {"data record line dropped", [](QByteArray &d, bool r4) { return DropLine(d, r4, kData); }},
    {"sync record line dropped", [](QByteArray &d, bool r4) { return DropLine(d, r4, kSync); }},
    {"slow record line dropped", [](QByteArray &d, bool r4) { return DropLine(d, r4, kSlow); }},
    {"data record line doubled", [](QByteArray &d, bool r4) { return DoubleLine(d, r4, kData); }},
    {"sync record line doubled", [](QByteArray &d, bool r4) { return DoubleLine(d, r4, kSync); }},
    {"time digit changed", ChangeTimeDigit},
};

// The byte offset the run names for the survey data file, -1 when none.
qsizetype NamedOffset(const QByteArray &errors, const QString &sry)
{
    const QRegularExpression named(QRegularExpression::escape(QStringLiteral("The survey data file ") + sry) +
                                   QStringLiteral(" is damaged at byte (\\d+) \\(line \\d+\\): "));
    const QRegularExpressionMatch match = named.match(QString::fromUtf8(errors));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

TEST(DamagedStream, AStreamDamagedOnTheWayIsNamedAtItsByteAndEndsWithTheDamagedInputCode)
{
    for (const char *preset : {"r4", "r7", "r8", "r9"}) {
        SCOPED_TRACE(preset);
        const bool r4 = QByteArray(preset) == "r4";
        TempDir source;
        ProgramRoot clean(source.path());
        const QString survey = clean.Generate(QString::fromLatin1(preset));
        ASSERT_FALSE(survey.isEmpty());
        const QByteArray data = ReadAll(QFileInfo(survey).absolutePath() + QLatin1Char('/') +
                                        QFileInfo(survey).completeBaseName() + QStringLiteral(".sry"));
        // The survey as the tool sent it processes without a word about damage.
        QByteArray cleanErrors;
        ASSERT_EQ(cli::RunBrantholm(clean, {QStringLiteral("/QP"), survey}, &cleanErrors), 0);
        EXPECT_FALSE(cleanErrors.contains("damaged")) << cleanErrors.toStdString();
        // The longest stretch the damage may show after (or, for a block
        // cut short, before) its byte: one block, or two R4 records.
        const qsizetype reach = r4 ? 2 * 364 : 8 * 1024;

        QList<QByteArray> damaged;
        std::vector<qsizetype> starts;
        for (const Damage &damage : kDamages) {
            damaged << data;
            starts.push_back(damage.apply(damaged.back(), r4));
        }
        const std::vector<cli::BatchCopy> copies = cli::StartBatchCopies(clean, survey, damaged);
        ASSERT_EQ(copies.size(), damaged.size());
        for (size_t k = 0; k < copies.size(); ++k) {
            SCOPED_TRACE(kDamages[k].what);
            QByteArray errors;
            const int code = cli::FinishBrantholm(*copies[k].run, &errors);
            EXPECT_EQ(code, kSurveyDamaged) << errors.toStdString();
            const QString &sry = copies[k].surveyDataFile;
            const qsizetype offset = NamedOffset(errors, sry);
            EXPECT_GE(offset, starts[k] - reach) << errors.toStdString();
            EXPECT_LE(offset, starts[k] + reach) << errors.toStdString();
            // The end report names the file and points to downloading again.
            EXPECT_TRUE(errors.contains("of the survey data file " + QFile::encodeName(sry) + " are damaged, the first at byte " +
                                        QByteArray::number(offset)))
                << errors.toStdString();
            EXPECT_TRUE(errors.contains("Tools|Operation|Download again")) << errors.toStdString();
            // Damage is not put down to rotation or shock.
            EXPECT_FALSE(errors.contains("invalid gyro data points")) << errors.toStdString();
            EXPECT_TRUE(errors.contains("exit code 114")) << errors.toStdString();
            // What could be processed is saved.
            EXPECT_TRUE(QFileInfo::exists(copies[k].depthFile.chopped(4) + QStringLiteral(".txt")));
        }
    }
}
