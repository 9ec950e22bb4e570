// Damaged copies of generated surveys processed in batch mode: a run either
// ends with 0 and results that are right, or says on standard error what is
// wrong and ends with a code that is not 0, having saved what it could.
#include "CliHarness.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using cli::ProgramRoot;
using cli::RunBrantholm;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

constexpr int kSurveyDamaged = 114;

// The survey section of the designed surveys below.
const QByteArray kSurvey = "[survey]\nstart = 2025-12-14 09:00:00\nseed = 7\ngeneration = R7\nserial = QX700043\n";

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Rewrites every line of a text file through `edit` (which may drop a line by
// returning false).
void EditLines(const QString &path, const std::function<bool(QByteArray &line)> &edit)
{
    QList<QByteArray> lines = ReadAll(path).split('\n');
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!edit(line))
            continue;
        out += line;
        if (i + 1 < lines.size())
            out += '\n';
    }
    WriteAll(path, out);
}

// Rewrites through `edit` the first line of a text file that begins with
// `start`; false when none does.
bool EditFirstLine(const QString &path, const QByteArray &start, const std::function<void(QByteArray &line)> &edit)
{
    bool done = false;
    EditLines(path, [&](QByteArray &line) {
        if (!done && line.startsWith(start)) {
            edit(line);
            done = true;
        }
        return true;
    });
    return done;
}

// The value field (third field) of the first line with `tag` set to `value`.
void SetFirstValue(const QString &path, const QByteArray &tag, const QByteArray &value)
{
    ASSERT_TRUE(EditFirstLine(path, tag + ' ', [&](QByteArray &line) {
        QList<QByteArray> fields = line.simplified().split(' ');
        fields[2] = value;
        line = fields.join(' ');
    })) << tag.toStdString();
}

QString ResultText(const QString &survey, const QString &stem)
{
    return QFileInfo(survey).absolutePath() + QLatin1Char('/') + stem + QStringLiteral(".txt");
}

// Rows of a result text file (its lines after the header); -1 when missing.
int ResultRows(const QString &txt)
{
    if (!QFileInfo::exists(txt))
        return -1;
    return static_cast<int>(ReadAll(txt).count("\r\n")) - 1;
}

// The largest magnitude of any number in a result text file.
double LargestNumber(const QString &txt)
{
    double largest = 0;
    for (const QByteArray &token : ReadAll(txt).simplified().split(' ')) {
        bool ok = false;
        const double value = token.toDouble(&ok);
        if (ok)
            largest = std::max(largest, std::fabs(value));
    }
    return largest;
}

int LinesOf(const QByteArray &text, const char *part)
{
    int count = 0;
    for (const QByteArray &line : text.split('\n'))
        count += line.contains(part) ? 1 : 0;
    return count;
}

// Index of the n-th line (from 0) that begins with `tag`, -1 when none.
int NthLine(const QList<QByteArray> &lines, const QByteArray &tag, int n)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(tag) && n-- == 0)
            return i;
    return -1;
}

// An r7 survey generated in a root of its own whose first `tag` line holds
// `value`, run: the run ends with the damaged-survey code, and its errors
// name that line with its file, followed by `said`, once.
struct FirstValueRun {
    void Run(const QByteArray &tag, const QByteArray &value, const QByteArray &said)
    {
        survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        SetFirstValue(survey, tag, value);
        const int line = NthLine(ReadAll(survey).split('\n'), tag + ' ', 0) + 1;

        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), kSurveyDamaged);
        const QByteArray named = "Line " + QByteArray::number(line) + " of " + QFile::encodeName(survey) + said;
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << errors.toStdString();
    }
    TempDir dir;
    ProgramRoot root {dir.path()};
    QString survey;
    QByteArray errors;
};

} // namespace

TEST(DamagedSurvey, AValueThatIsNoFiniteNumberOrNoPossibleDepthIsAnErrorOfItsLine)
{
    // Coordinates of the undamaged survey stay near the collar (1000, 2000);
    // a station carried through the no-depth marker lands 700 km away.
    // A number field is taken whole ("90,5" is not 90); no depth lies above
    // the collar or deeper than any borehole.
    const struct {
        QByteArray tag, value;
    } cases[] = {
        {"DG", "nan"}, {"DG", "inf"}, {"DG", "1e400"}, {"DG", "abc"}, {"DG", ""},
        {"WX", "nan"}, {"WX", "-inf"}, {"WX", "1e400"}, {"MD", "nan"}, {"MD", "inf"},
        {"DG", "0x1e"}, {"DG", "90,5"}, {"DG", "12m"}, {"WX", "1000,5"},
        {"DG", "1e300"}, {"DG", "1e9"}, {"DG", "-90"},
    };
    int allRows = 0;
    {
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
        allRows = ResultRows(ResultText(survey, QStringLiteral("A1")));
        ASSERT_GT(allRows, 4);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.toStdString() + " " + c.value.toStdString());
        FirstValueRun run;
        // The line is named with its file and number, once.
        ASSERT_NO_FATAL_FAILURE(run.Run(c.tag, c.value, ""));
        EXPECT_EQ(LinesOf(run.errors, "exit code 114"), 1) << run.errors.toStdString();
        // What could be processed is saved, and nothing is carried through
        // a depth that is not there.
        const QString txt = ResultText(run.survey, QStringLiteral("A1"));
        // (The refused station at depth 0 is the collar: the zero-depth
        // station stands in for it.)
        EXPECT_EQ(ResultRows(txt), allRows);
        EXPECT_LT(LargestNumber(txt), 100000.0);
        EXPECT_FALSE(ReadAll(txt).contains("-9999999"));
    }
}

// A generated survey in a root of its own, run once undamaged: its result
// rows (the results removed again) and the depth/time file's lines.
struct CleanRun {
    explicit CleanRun(const char *preset) : root(dir.path()), survey(root.Generate(QString::fromLatin1(preset)))
    {
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
        rows = ResultRows(ResultText(survey, QStringLiteral("A1")));
        EXPECT_TRUE(QFile::remove(ResultText(survey, QStringLiteral("A1"))));
        lines = ReadAll(survey).split('\n');
    }
    TempDir dir;
    ProgramRoot root;
    QString survey;
    int rows = 0;
    QList<QByteArray> lines;
};


TEST(DamagedSurvey, ALineWithANulByteIsRefusedWithItsFileAndLine)
{
    // At the start of the line (once read as an empty line and dropped
    // without a word), and inside a value.
    for (const int at : {0, 20}) {
        SCOPED_TRACE(at);
        CleanRun clean("r8");
        const QString &survey = clean.survey;
        const int line = NthLine(clean.lines, "DG ", 3);
        ASSERT_GT(line, 0);
        clean.lines[line][at] = '\0';
        WriteAll(survey, clean.lines.join('\n'));

        QByteArray errors;
        EXPECT_EQ(RunBrantholm(clean.root, {QStringLiteral("/QP"), survey}, &errors), kSurveyDamaged);
        const QByteArray named = "Line " + QByteArray::number(line + 1) + " of " + QFile::encodeName(survey) +
                                 " refused (a NUL byte in the line)";
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << errors.toStdString();
        EXPECT_EQ(ResultRows(ResultText(survey, QStringLiteral("A1"))), clean.rows - 1);
    }
}

TEST(DamagedSurvey, DepthsThatRepeatOrTurnBackAreKeptAndATurnIsNamed)
{
    CleanRun clean("r8");
    const QString &survey = clean.survey;
    // The fourth station back at the second one's depth (a pipe pulled back),
    // the fifth at the same depth again.
    const int second = NthLine(clean.lines, "DG ", 1);
    const int fourth = NthLine(clean.lines, "DG ", 3);
    const int fifth = NthLine(clean.lines, "DG ", 4);
    ASSERT_GT(fifth, 0);
    const QByteArray depth = clean.lines[second].simplified().split(' ')[2];
    for (const int line : {fourth, fifth}) {
        QList<QByteArray> fields = clean.lines[line].simplified().split(' ');
        fields[2] = depth;
        clean.lines[line] = fields.join(' ');
    }
    WriteAll(survey, clean.lines.join('\n'));

    QByteArray errors;
    EXPECT_EQ(RunBrantholm(clean.root, {QStringLiteral("/QP"), survey}, &errors), 0);
    const QByteArray turn = "Line " + QByteArray::number(fourth + 1) + " of " + QFile::encodeName(survey) +
                            ": the depth goes up again";
    EXPECT_EQ(LinesOf(errors, turn.constData()), 1) << errors.toStdString();
    // The turn back down after the fifth station is named too; the repeat is not.
    EXPECT_EQ(LinesOf(errors, "the depth goes"), 2) << errors.toStdString();
    EXPECT_EQ(ResultRows(ResultText(survey, QStringLiteral("A1"))), clean.rows);
}

TEST(DamagedSurvey, ATurnBackFromTheDeepestDepthSaysTheDepthUnrounded)
{
    // A station at 19999.999 m, the deepest a depth may be less a little,
    // and the next one back up: the turn names the depth as it stands, not
    // rounded up to the 20000 m no borehole reaches.
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r8"));
    QList<QByteArray> lines = ReadAll(survey).split('\n');
    const int fourth = NthLine(lines, "DG ", 3);
    ASSERT_GT(NthLine(lines, "DG ", 4), 0);
    QList<QByteArray> fields = lines[fourth].simplified().split(' ');
    fields[2] = "19999.99900";
    lines[fourth] = fields.join(' ');
    WriteAll(survey, lines.join('\n'));
    const QByteArray fifth = lines[NthLine(lines, "DG ", 4)].simplified().split(' ')[2];

    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0);
    const QByteArray turn = ": the depth goes up again, from 19999.999 m to " +
                            QByteArray::number(fifth.toDouble(), 'f', 2) + " m;";
    EXPECT_EQ(LinesOf(errors, turn.constData()), 1) << errors.toStdString();
}

// The 1-based number of the first line of `text` that begins with `start`.
int LineNumberOf(const QByteArray &text, const QByteArray &start)
{
    const int index = NthLine(text.split('\n'), start, 0);
    return index < 0 ? 0 : index + 1;
}

QByteArray At(const QString &file, int line)
{
    return " (line " + QByteArray::number(line) + " of " + QFile::encodeName(file) + ")";
}

TEST(DamagedSurvey, EveryRefusalNamesItsFileItsLineAndWhy)
{
    // Each damage gives its code and, once each, the lines for the user.
    struct Case {
        const char *what;
        const char *preset;
        int code;
        // Damages the survey and returns the lines expected on standard error.
        std::function<QList<QByteArray>(const QString &dth, const QString &sry)> damage;
    };
    const auto withoutLines = [](const QString &dth, const QByteArray &tags) {
        EditLines(dth, [&](QByteArray &line) { return !tags.split(' ').contains(line.left(2)); });
    };
    const Case cases[] = {
        {"empty", "r8", 201,
         [](const QString &dth, const QString &) {
             WriteAll(dth, "");
             return QList<QByteArray>{"The depth/time file " + QFile::encodeName(dth) +
                                      " is empty or holds no complete line."};
         }},
        {"carriage returns only", "r8", 201,
         [](const QString &dth, const QString &) {
             WriteAll(dth, QByteArray(40, '\r'));
             return QList<QByteArray>{"The depth/time file " + QFile::encodeName(dth) +
                                      " is empty or holds no complete line."};
         }},
        {"binary", "r8", 201,
         [](const QString &dth, const QString &) {
             QByteArray bytes;
             for (int i = 0; i < 1024; ++i)
                 bytes += static_cast<char>((i * 7 + 1) % 256);
             WriteAll(dth, bytes);
             return QList<QByteArray>{"No hole line (HN) found in the depth/time file " + QFile::encodeName(dth) +
                                      ": it is damaged or not a depth/time file."};
         }},
        {"no hole line", "r8", 201,
         [&](const QString &dth, const QString &) {
             withoutLines(dth, "HN");
             const QByteArray text = ReadAll(dth);
             return QList<QByteArray>{
                 "Magnetic declination found before hole. Please contact Tarnwick Tools Corporation" +
                     At(dth, LineNumberOf(text, "M")),
                 "It seems as if the .dth file is missing information. Please send data files to technical support "
                 "at Tarnwick Tools Corporation" + At(dth, LineNumberOf(text, "DG")),
                 "No hole line (HN) found in the depth/time file " + QFile::encodeName(dth)};
         }},
        {"hardware revision", "r8", 201,
         [](const QString &dth, const QString &) {
             EditLines(dth, [](QByteArray &line) {
                 if (line.startsWith(":FW r8"))
                     line.replace(":FW r8", ":FW r5");
                 return true;
             });
             return QList<QByteArray>{"Invalid hardware revision in .dth file. Cannot process data" +
                                      At(dth, LineNumberOf(ReadAll(dth), ":FW"))};
         }},
        {"survey data header", "unknown-header", 201,
         [](const QString &, const QString &sry) {
             return QList<QByteArray>{"Invalid header format found" + At(sry, LineNumberOf(ReadAll(sry), "%"))};
         }},
        {"no station", "r8", 202,
         [&](const QString &dth, const QString &) {
             withoutLines(dth, "DG TF TS AM AG AS AU PS PE");
             return QList<QByteArray>{"No data found in this survey file. (" + QFile::encodeName(dth) + ")"};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString dth = root.Generate(QString::fromLatin1(c.preset));
        ASSERT_FALSE(dth.isEmpty());
        const QString sry = QFileInfo(dth).absolutePath() + QLatin1Char('/') + QFileInfo(dth).completeBaseName() +
                            QStringLiteral(".sry");
        const QList<QByteArray> expected = c.damage(dth, sry);
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), dth}, &errors), c.code);
        for (const QByteArray &line : expected)
            EXPECT_EQ(LinesOf(errors, line.constData()), 1) << line.toStdString() << "\n" << errors.toStdString();
        // The reason the calibration is missing is not the one given.
        EXPECT_EQ(LinesOf(errors, "No calibration for instrument"), 0) << errors.toStdString();
    }
}

TEST(DamagedSurvey, AnOverlongLineIsOneBadLineNotTwoRecords)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    // A line the reader ignores, whose tail past the reader's buffer looks
    // like a station line of its own.
    bool inserted = false;
    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
    const int allRows = ResultRows(ResultText(survey, QStringLiteral("A1")));
    ASSERT_TRUE(QFile::remove(ResultText(survey, QStringLiteral("A1"))));
    EditLines(survey, [&](QByteArray &line) {
        if (!inserted && line.startsWith("DG ")) {
            line = line + '\n' + "#" + QByteArray(1022, 'x') + line;
            inserted = true;
        }
        return true;
    });
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), kSurveyDamaged);
    EXPECT_EQ(LinesOf(errors, "refused (longer than"), 1) << errors.toStdString();
    EXPECT_EQ(ResultRows(ResultText(survey, QStringLiteral("A1"))), allRows);
}

// The longest line taken is 1023 characters; a longer one, and a damaged
// calibration line, are refused lines: the run ends with the damaged-survey code.
TEST(DamagedSurvey, RefusedLinesOfEveryKindEndWithTheDamagedSurveyCode)
{
    const struct {
        const char *what;
        std::function<void(QByteArray &)> damage; // applied to the first station line
        int code;
        const char *said;
    } cases[] = {
        {"a line of 1023 characters", [](QByteArray &line) { line = "#" + QByteArray(1022, 'x') + '\n' + line; }, 0, nullptr},
        {"a line of 1023 characters and CR LF",
         [](QByteArray &line) { line = "#" + QByteArray(1022, 'x') + "\r\n" + line; }, 0, nullptr},
        {"a line of 1024 characters", [](QByteArray &line) { line = "#" + QByteArray(1023, 'x') + '\n' + line; },
         kSurveyDamaged, "refused (longer than 1023 characters)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        EditFirstLine(survey, "DG ", c.damage);
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), c.code) << errors.toStdString();
        if (c.said) {
            EXPECT_EQ(LinesOf(errors, c.said), 1) << errors.toStdString();
        }
    }
    // A damaged calibration line of the depth file: the folder's calibration
    // serves, and the run says the file is damaged.
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    ASSERT_TRUE(EditFirstLine(survey, ":CA05 ", [](QByteArray &line) { line = ":CA05 zz" + line.mid(8); }));
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), kSurveyDamaged) << errors.toStdString();
    EXPECT_EQ(LinesOf(errors, "Calibration line "), 1) << errors.toStdString();
}

TEST(DamagedSurvey, ACutSurveyDataFileEndsWithItsOwnCodeAfterSavingWhatItCould)
{
    constexpr int kCuts = 9;
    for (const char *preset : {"r4", "r7", "r9"}) {
        SCOPED_TRACE(preset);
        TempDir source;
        ProgramRoot whole(source.path());
        const QString survey = whole.Generate(QString::fromLatin1(preset));
        ASSERT_FALSE(survey.isEmpty());
        const QString name = QFileInfo(survey).completeBaseName();
        const QByteArray data = ReadAll(whole.Surveys() + name + QStringLiteral(".sry"));
        ASSERT_EQ(RunBrantholm(whole, {QStringLiteral("/QP"), survey}), 0);
        const int allRows = ResultRows(ResultText(survey, name));
        ASSERT_GT(allRows, 4);

        // Cut points spread over the data after the header, all run at once.
        QList<QByteArray> cuts;
        for (int k = 0; k < kCuts; ++k)
            cuts << data.left(1000 + (data.size() - 1000) * (2 * k + 1) / (2 * kCuts));
        const std::vector<cli::BatchCopy> copies = cli::StartBatchCopies(whole, survey, cuts);
        ASSERT_EQ(copies.size(), cuts.size());
        for (int k = 0; k < kCuts; ++k) {
            SCOPED_TRACE(k);
            QByteArray errors;
            const int code = cli::FinishBrantholm(*copies[k].run, &errors);
            const int rows = ResultRows(ResultText(copies[k].depthFile, name));
            if (code == 0) {
                // Success only with every station.
                EXPECT_EQ(rows, allRows);
                continue;
            }
            // Otherwise the missing stations are named and the run ends with
            // its own code (or, with too few stations left, with the code of
            // a hole not processed or of a survey without stations).
            const QByteArray named = "missing from the results (" + QFile::encodeName(copies[k].surveyDataFile) + ")";
            EXPECT_GE(LinesOf(errors, named.constData()), 1) << errors.toStdString();
            // No time is given that the file does not hold.
            EXPECT_EQ(LinesOf(errors, "1999-11-30"), 0) << errors.toStdString();
            EXPECT_EQ(LinesOf(errors, "exit code "), 1) << errors.toStdString();
            if (code == kSurveyDamaged) {
                // What could be processed is saved.
                EXPECT_GT(rows, 0);
                EXPECT_LT(rows, allRows);
            } else {
                EXPECT_TRUE(code == 113 || code == 202) << code << errors.toStdString();
            }
        }
    }
}

TEST(DamagedSurvey, HoleNamesThatCleanToOneFileNameKeepTheirOwnResults)
{
    const QByteArray longName(100, 'L');
    QByteArray wells;
    for (int i = 0; i < 300; ++i)
        wells += "\xe4\xba\x95"; // "井" in UTF-8
    const QByteArray euros(300, '\x80'); // "€" in the 8-bit code page
    const struct {
        const char *what;
        QList<QByteArray> names;
        int renamed;
    } cases[] = {
        {"separators", {"X/1", "X_1", "X\\1"}, 2},
        {"repeated", {"Same", "Same", "Same"}, 2},
        {"first 100 characters", {longName + "1", longName + "2", "Other"}, 1},
        {"case only", {"North", "NORTH", "north"}, 2},
        {"long in a multi-byte script", {wells, wells + "2", "Other"}, 1},
        {"long in the code page", {euros, euros + "2", "Other"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("multi-hole"));
        ASSERT_FALSE(survey.isEmpty());
        int hole = 0;
        EditLines(survey, [&](QByteArray &line) {
            if ((line.startsWith("HN ") || line.startsWith("NN ")) && hole < c.names.size())
                line = line.left(3) + c.names[hole++];
            return true;
        });
        ASSERT_EQ(hole, 3);
        const QStringList before = QDir(root.Surveys()).entryList({QStringLiteral("*.txt")});
        ASSERT_TRUE(before.isEmpty());

        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0) << errors.toStdString();
        // Three holes, three pairs, three different results; every renamed
        // pair is reported.
        const QStringList texts = QDir(root.Surveys()).entryList({QStringLiteral("*.txt")});
        const QStringList tables = QDir(root.Surveys()).entryList({QStringLiteral("*.csv")});
        EXPECT_EQ(texts.size(), 3) << texts.join(' ').toStdString();
        EXPECT_EQ(tables.size(), 3) << tables.join(' ').toStdString();
        QSet<QByteArray> contents;
        for (const QString &file : texts)
            contents.insert(ReadAll(root.Surveys() + file));
        EXPECT_EQ(contents.size(), 3);
        EXPECT_EQ(LinesOf(errors, "another hole of this survey already uses the name"), c.renamed)
            << errors.toStdString();
        // Every name fits the file system's limit, with room for what the
        // programs add to a stem.
        for (const QString &file : texts)
            EXPECT_LE(QFile::encodeName(file).size(), 204) << file.toStdString();
        // No two differ only in case.
        QSet<QString> folded;
        for (const QString &file : texts)
            folded.insert(file.toCaseFolded());
        EXPECT_EQ(folded.size(), 3);
    }
}

TEST(DamagedSurvey, ANonFiniteCalibrationValueIsRefusedLikeAnyUnreadableOne)
{
    for (const char *value : {"nan", "inf", "-inf", "1e400"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        // Only the calibration folder's text file holds the calibration.
        EditLines(survey, [](QByteArray &line) { return !line.startsWith(":C"); });
        const QStringList files = QDir(root.CalibrationFolder()).entryList({QStringLiteral("*.cal")});
        ASSERT_EQ(files.size(), 1);
        bool offsets = false;
        EditLines(root.CalibrationFolder() + files[0], [&](QByteArray &line) {
            if (offsets) {
                QList<QByteArray> fields = line.simplified().split(' ');
                fields[1] = value;
                line = fields.join(' ');
            }
            offsets = line.startsWith("Offsets:");
            return true;
        });
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 203);
        EXPECT_EQ(LinesOf(errors, "exit code 203"), 1) << errors.toStdString();
        EXPECT_TRUE(QDir(root.Surveys()).entryList({QStringLiteral("*.txt")}).isEmpty());
    }
}

TEST(DamagedSurvey, HolesFinishedBeforeAReferenceThatNeedsTheUserAreSaved)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.GenerateDesign(kSurvey + R"([hole G1]
collar = 500 800 120
declination = 8
station = 0 0 0 0
station = 30 2 80 0
station = 60 5 82 20
station = 90 7 85 30
[hole M1]
collar = 520 800 121
declination = 8
gap = 120
station = 0 0 0 0
station = 30 2 80 0
station = 60 5 82 20
reference = AM
station = 90 7 85 30
)");
    ASSERT_FALSE(survey.isEmpty());
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 110);
    EXPECT_EQ(LinesOf(errors, "exit code 110"), 1) << errors.toStdString();
    EXPECT_GT(ResultRows(ResultText(survey, QStringLiteral("G1"))), 3);
    EXPECT_TRUE(QFileInfo::exists(root.Surveys() + QStringLiteral("G1.csv")));
    EXPECT_FALSE(QFileInfo::exists(ResultText(survey, QStringLiteral("M1"))));
}

TEST(DamagedSurvey, WarningsForTheUserAreOnStandardErrorOneLineEach)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    // A straight-down hole: its collar station is a near-vertical reference.
    const QString survey = root.GenerateDesign(kSurvey + R"([hole V1]
collar = 500 800 120
declination = 8
station = 0 0 0 0
station = 30 0.5 80 0
station = 60 1 82 20
)");
    ASSERT_FALSE(survey.isEmpty());
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0);
    EXPECT_EQ(LinesOf(errors, "near-vertical hole location shot"), 1) << errors.toStdString();
}

// The result text of a preset's survey processed undamaged (the generator
// writes the same survey for the same preset).
QByteArray UndamagedResults(const char *preset)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QString::fromLatin1(preset));
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
    return ReadAll(ResultText(survey, QStringLiteral("A1")));
}

TEST(DamagedSurvey, AValueNoSurveyCanHaveIsAnErrorOfItsLineAsADepthOutOfRangeIs)
{
    // Collar coordinates, toolface offsets, the declination and a reference
    // azimuth beyond what any survey has: the line is refused with its file,
    // line and reason, the rest is processed and saved, and the run ends
    // with the damaged-survey code. The file's toolface offsets are 0, so
    // leaving the line out gives the undamaged results.
    const struct {
        QByteArray tag, value;
        const char *reason;
        bool resultsAsUndamaged;
        int rowsLost; // a reference line refused makes no station
    } cases[] = {
        {"WX", "1e308", "easting beyond 100000 km either way", false, 0},
        {"WY", "-2e8", "northing beyond 100000 km either way", false, 0},
        {"WZ", "150000", "elevation beyond 100 km either way", false, 0},
        {"TV", "1e308", "toolface offset beyond two turns either way", true, 0},
        {"TW", "-13", "toolface offset beyond two turns either way", true, 0},
        {"MD", "7", "declination beyond one turn either way", false, 0},
        {"AS", "1e308", "azimuth beyond one turn either way", false, 1},
    };
    const QByteArray undamaged = UndamagedResults("r7");
    const int rows = static_cast<int>(undamaged.count("\r\n")) - 1;
    ASSERT_GT(rows, 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.toStdString() + " " + c.value.toStdString());
        FirstValueRun run;
        ASSERT_NO_FATAL_FAILURE(run.Run(c.tag, c.value, QByteArray(" refused (") + c.reason));
        const QString txt = ResultText(run.survey, QStringLiteral("A1"));
        EXPECT_EQ(ResultRows(txt), rows - c.rowsLost);
        EXPECT_LT(LargestNumber(txt), 100000.0);
        if (c.resultsAsUndamaged) {
            EXPECT_EQ(ReadAll(txt), undamaged);
        }
    }

    // Values at the edges of what surveys have are taken: a zone-prefixed
    // easting, a mine datum's elevation, an offset as the field program
    // writes it for a left sight (gravity toolface less three quarters of a
    // turn), and a declination typed as 350 degrees.
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    for (const auto &[tag, value] : {std::pair<QByteArray, QByteArray>{"WX", "38500000"}, {"WY", "-9999999.5"},
                                     {"WZ", "-12000"}, {"TV", "-6.712"}, {"TW", "6.28"}, {"MD", "6.109"}})
        SetFirstValue(survey, tag, value);
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0) << errors.toStdString();
    EXPECT_TRUE(ReadAll(ResultText(survey, QStringLiteral("A1"))).contains("38500000."));
}

TEST(DamagedSurvey, AFullTurnAsTheFieldProgramWritesItIsReadAsNoTurn)
{
    // A sight, known or tilt azimuth typed as 360 degrees or 400 gons (or
    // -360 in the editor) is written 6.28319, a little past 2 pi: the same
    // direction as 0, and the same results (to their last digit).
    struct Case {
        const char *preset;
        QByteArray tag, turn, zero;
    };
    for (const Case &c : {Case{"r8", "AS", "6.28319", "0.00000"}, Case{"r8", "AS", "-6.28319", "0.00000"},
                          Case{"r8", "MD", "6.28319", "0.00000"}}) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.tag.toStdString() + " " + c.turn.toStdString());
        QByteArray results[2];
        for (int i = 0; i < 2; ++i) {
            TempDir dir;
            ProgramRoot root(dir.path());
            const QString survey = root.Generate(QString::fromLatin1(c.preset));
            ASSERT_FALSE(survey.isEmpty());
            SetFirstValue(survey, c.tag, i == 0 ? c.zero : c.turn);
            QByteArray errors;
            EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0) << errors.toStdString();
            EXPECT_EQ(LinesOf(errors, "refused"), 0) << errors.toStdString();
            results[i] = ReadAll(ResultText(survey, QStringLiteral("A1")));
        }
        EXPECT_FALSE(results[0].isEmpty());
        // 6.28319 is 2 pi and 0.0000047 rad (0.0003 degrees).
        EXPECT_EQ(cli::ResultsDiffer(results[1], results[0], 0.011).toStdString(), "");
    }
}

TEST(DamagedSurvey, ACalibrationThatCannotProcessTheSurveyIsRefusedWithItsFileLineAndReason)
{
    // What is done to the tool's calibration text file (after the survey's
    // own ":CA" lines are dropped, unless the case keeps them and removes
    // the file) and what the run must say. A refused calibration counts as
    // none: no result is computed with it, and the run ends with the code
    // of a tool without a usable calibration.
    struct Case {
        const char *what;
        const char *preset;
        bool keepSurveyCalibration;
        std::function<void(QList<QByteArray> &cal, QList<QByteArray> &dth)> damage;
        int code;
        const char *file; // "cal" or "dth": the file named
        QByteArray line;  // its line starting so (cal: a line number)
        const char *reason;
    };
    const auto setField = [](QByteArray &line, int field, const QByteArray &value) {
        QList<QByteArray> fields = line.simplified().split(' ');
        fields[field] = value;
        line = fields.join(' ');
    };
    const Case cases[] = {
        {"cut after the accelerometer part", "r7", false,
         [](QList<QByteArray> &cal, QList<QByteArray> &) { cal = cal.mid(0, 31); }, 203, "cal", "32",
         "no gyro section"},
        {"gyro scale 0", "r7", false, [&](QList<QByteArray> &cal, QList<QByteArray> &) { setField(cal[32], 0, "0"); },
         203, "cal", "33", "gyro scale of sensor Z is 0,"},
        {"gyro scale 1e308", "r7", false,
         [&](QList<QByteArray> &cal, QList<QByteArray> &) { setField(cal[32], 1, "1e308"); }, 203, "cal", "33",
         "gyro scale of sensor A is 1e+308,"},
        {"three-sensor gyro scale 0", "r4", false,
         [&](QList<QByteArray> &cal, QList<QByteArray> &) { setField(cal[32], 2, "0.0"); }, 203, "cal", "33",
         "gyro scale of sensor C is 0,"},
        {"gyro sensor without a direction", "r9", false,
         [&](QList<QByteArray> &cal, QList<QByteArray> &) { cal[41] = "+0.0 +0.0 +0.0"; }, 203, "cal", "42",
         "direction cosines of gyro sensor ZH of length 0, where a direction's is 0.9 to 1.1)"},
        {"accelerometer matrix 1e308", "r7", false,
         [&](QList<QByteArray> &cal, QList<QByteArray> &) { setField(cal[5], 1, "1e308"); }, 203, "cal", "6",
         "accelerometer matrix of 1e+308,"},
        {"accelerometer matrix 0", "r8", false,
         [&](QList<QByteArray> &cal, QList<QByteArray> &) {
             for (int row = 4; row < 7; ++row)
                 cal[row] = "+0.0 +0.0 +0.0";
         },
         203, "cal", "5", "accelerometer matrix singular"},
        {"gyro scale 0 in the depth/time file's calibration", "r7", true,
         [](QList<QByteArray> &, QList<QByteArray> &dth) {
             // Chunk 34 starts with the first gyro scale (byte 2640).
             const int line = NthLine(dth, ":CA34 ", 0);
             dth[line] = dth[line].left(6) + QByteArray(16, '0') + dth[line].mid(22);
         },
         203, "dth", ":CA34 ", "gyro scale of sensor Z is 0,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QString::fromLatin1(c.preset));
        ASSERT_FALSE(survey.isEmpty());
        const QStringList calFiles = QDir(root.CalibrationFolder()).entryList({QStringLiteral("*.cal")});
        ASSERT_EQ(calFiles.size(), 1);
        const QString calFile = root.CalibrationFolder() + calFiles[0];
        QList<QByteArray> cal = ReadAll(calFile).split('\n');
        QList<QByteArray> dth = ReadAll(survey).split('\n');
        if (!c.keepSurveyCalibration)
            dth.removeIf([](const QByteArray &line) { return line.startsWith(":CA"); });
        c.damage(cal, dth);
        WriteAll(survey, dth.join('\n'));
        if (c.keepSurveyCalibration)
            ASSERT_TRUE(QFile::remove(calFile));
        else
            WriteAll(calFile, cal.join('\n'));

        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), c.code);
        const QByteArray named =
            QByteArrayLiteral("Calibration line ") +
            (std::strcmp(c.file, "cal") == 0 ? c.line + " of " + QFile::encodeName(calFile)
                                             : QByteArray::number(NthLine(dth, c.line, 0) + 1) + " of " +
                                                   QFile::encodeName(survey));
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << named.toStdString() << "\n" << errors.toStdString();
        EXPECT_EQ(LinesOf(errors, c.reason), 1) << errors.toStdString();
        EXPECT_EQ(LinesOf(errors, "exit code 203"), 1) << errors.toStdString();
        // Nothing computed with it is written.
        EXPECT_TRUE(QDir(root.Surveys()).entryList({QStringLiteral("*.txt"), QStringLiteral("*.csv")}).isEmpty());
    }
}

TEST(DamagedSurvey, AnUnusableCalibrationFileGivesWayToTheSurveysOwnCalibration)
{
    // The calibration file is refused and said; the depth/time file's own
    // calibration processes the survey as if the file were not there.
    const QByteArray undamaged = UndamagedResults("r7");
    ASSERT_FALSE(undamaged.isEmpty());
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    const QStringList calFiles = QDir(root.CalibrationFolder()).entryList({QStringLiteral("*.cal")});
    ASSERT_EQ(calFiles.size(), 1);
    const QString calFile = root.CalibrationFolder() + calFiles[0];
    WriteAll(calFile, ReadAll(calFile).split('\n').mid(0, 31).join('\n'));

    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0);
    const QByteArray named = "Calibration line 32 of " + QFile::encodeName(calFile);
    EXPECT_EQ(LinesOf(errors, named.constData()), 1) << errors.toStdString();
    EXPECT_EQ(ReadAll(ResultText(survey, QStringLiteral("A1"))), undamaged);

    // Asked for the file's calibration, the run has none it can use.
    QFile::remove(ResultText(survey, QStringLiteral("A1")));
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), QStringLiteral("/CF"), survey}, &errors), 204);
    EXPECT_FALSE(QFileInfo::exists(ResultText(survey, QStringLiteral("A1"))));
}

namespace {

// A generated survey whose calibration is edited: the tool's ".cal" text file
// lines and the depth/time file lines, each as a list of lines.
struct CalibratedSurvey {
    TempDir dir;
    ProgramRoot root{dir.path()};
    QString survey;
    QString calFile;
    QList<QByteArray> cal;
    QList<QByteArray> dth;

    explicit CalibratedSurvey(const char *preset)
    {
        survey = root.Generate(QString::fromLatin1(preset));
        const QStringList calFiles = QDir(root.CalibrationFolder()).entryList({QStringLiteral("*.cal")});
        if (survey.isEmpty() || calFiles.size() != 1)
            return;
        calFile = root.CalibrationFolder() + calFiles[0];
        cal = ReadAll(calFile).split('\n');
        dth = ReadAll(survey).split('\n');
    }
    bool Ready() const { return !survey.isEmpty() && !calFile.isEmpty(); }
    void DropCalibrationLines()
    {
        dth.removeIf([](const QByteArray &line) { return line.startsWith(":CA"); });
    }
    // Field `field` of ".cal" line `line` (from 1) through `edit`.
    void EditCalField(int line, int field, const std::function<QByteArray(const QByteArray &)> &edit)
    {
        QList<QByteArray> fields = cal[line - 1].simplified().split(' ');
        fields[field] = edit(fields[field]);
        cal[line - 1] = fields.join(' ');
    }
    // Bytes of the record from `offset` in the ":CA" lines (within one line).
    void SetRecordBytes(int offset, const QByteArray &bytes)
    {
        const QByteArray tag = ":CA" + QByteArray::number(offset / 80 + 1).rightJustified(2, '0') + ' ';
        const int line = NthLine(dth, tag, 0);
        ASSERT_GE(line, 0) << tag.toStdString();
        dth[line].replace(6 + 2 * (offset % 80), 2 * bytes.size(), bytes.toHex());
    }
    int CalibrationLineOf(int offset) const
    {
        return NthLine(dth, ":CA" + QByteArray::number(offset / 80 + 1).rightJustified(2, '0') + ' ', 0) + 1;
    }
    // Writes both files back; without the ".cal" file when `removeCal`.
    void Write(bool removeCal = false)
    {
        WriteAll(survey, dth.join('\n'));
        if (removeCal)
            QFile::remove(calFile);
        else
            WriteAll(calFile, cal.join('\n'));
    }
    bool NoResults() const
    {
        return QDir(root.Surveys()).entryList({QStringLiteral("*.txt"), QStringLiteral("*.csv")}).isEmpty();
    }
    QByteArray Results() const { return ReadAll(ResultText(survey, QStringLiteral("A1"))); }
};

QByteArray DoubleBytes(double value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

// The value with its decimal point lost, as a slip of the pen loses it
// (1.99433192 becomes 199433192).
QByteArray DecimalPointLost(const QByteArray &value)
{
    QByteArray digits = value;
    digits.remove(digits.indexOf('.'), 1);
    return digits;
}

// Byte offsets of values in the calibration record.
constexpr int kAccelMatrix = 496;
constexpr int kAccelOffset = 568;
constexpr int kMagAxisMap = 1604;
constexpr int kGyroScale = 2640;

} // namespace

TEST(DamagedSurvey, ACalibrationIsJudgedByWhatItMakesOfTheSurveysStillReadings)
{
    // The tool's calibration file alone (no ":CA" lines) with one value
    // damaged: refused with its file and reason, and no results.
    const struct {
        const char *what;
        int line, field;
        std::function<QByteArray(const QByteArray &)> edit;
        const char *reason;
        bool named; // the reason names a line of the file
    } cases[] = {
        {"accelerometer matrix entry of exactly 1e9", 5, 0, [](const QByteArray &) { return QByteArray("1e9"); },
         "accelerometer matrix of 1e+09, where no calibration value reaches 1e+09 in size", true},
        {"magnetometer gain of exactly 1e9", 18, 1, [](const QByteArray &) { return QByteArray("1e9"); },
         "magnetometer gain of 1e+09,", true},
        {"accelerometer matrix entry without its decimal point", 5, 0, DecimalPointLost,
         "it makes the survey's still readings a gravity of ", false},
        {"magnetometer gain without its decimal point", 18, 1, DecimalPointLost,
         "it makes the survey's still readings a magnetic field of ", false},
        {"magnetometer scale without its decimal point", 26, 0,
         [](const QByteArray &) { return QByteArray("50000000.0"); },
         "it makes the survey's still readings a magnetic field of ", false},
        {"gyro offset of 1e300", 34, 2, [](const QByteArray &) { return QByteArray("1e300"); },
         "gyro offset of sensor B is 1e+300,", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CalibratedSurvey s("r7");
        ASSERT_TRUE(s.Ready());
        s.DropCalibrationLines();
        s.EditCalField(c.line, c.field, c.edit);
        s.Write();
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), 203) << errors.toStdString();
        const QByteArray named = (c.named ? "Calibration line " + QByteArray::number(c.line) + " of "
                                          : QByteArray("Calibration ")) +
                                 QFile::encodeName(s.calFile) + " refused (";
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << named.toStdString() << "\n" << errors.toStdString();
        EXPECT_EQ(LinesOf(errors, c.reason), 1) << errors.toStdString();
        EXPECT_EQ(LinesOf(errors, "exit code 203"), 1) << errors.toStdString();
        EXPECT_TRUE(s.NoResults());
    }
}

TEST(DamagedSurvey, ACalibrationRefusedForItsReadingsGivesWayToTheOtherWhenThatIsSound)
{
    const QByteArray undamaged = UndamagedResults("r7");
    ASSERT_FALSE(undamaged.isEmpty());
    {
        // The depth/time file's calibration, chosen first, makes gravity of
        // the still readings no tool reads: the calibration file serves, and
        // the depth/time file's calibration lines count as refused.
        CalibratedSurvey s("r7");
        ASSERT_TRUE(s.Ready());
        QList<QByteArray> fields = s.cal[4].simplified().split(' ');
        ASSERT_NO_FATAL_FAILURE(s.SetRecordBytes(kAccelMatrix, DoubleBytes(DecimalPointLost(fields[0]).toDouble())));
        s.Write();
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), kSurveyDamaged)
            << errors.toStdString();
        const QByteArray named = "The calibration lines of " + QFile::encodeName(s.survey) +
                                 " refused (it makes the survey's still readings a gravity of ";
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << errors.toStdString();
        EXPECT_EQ(s.Results(), undamaged);
    }
    {
        // The calibration file asked for on the command line is refused:
        // no other may serve.
        CalibratedSurvey s("r7");
        ASSERT_TRUE(s.Ready());
        s.EditCalField(5, 0, DecimalPointLost);
        s.Write();
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), QStringLiteral("/CF"), s.survey}, &errors), 204)
            << errors.toStdString();
        const QByteArray named = "Calibration " + QFile::encodeName(s.calFile) + " refused (it makes";
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << errors.toStdString();
        EXPECT_TRUE(s.NoResults());
    }
}

TEST(DamagedSurvey, ADamagedCalibrationLineIsRefusedAsTheSameDamageInACalibrationFileIs)
{
    // A magnetometer axis map naming no axis, or a value that is no number,
    // in the ":CA" lines: the line is named and refused, the sound
    // calibration file serves, and the run ends with the damaged-survey code.
    const QByteArray undamaged = UndamagedResults("r7");
    ASSERT_FALSE(undamaged.isEmpty());
    const struct {
        const char *what;
        int offset;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"axis map 7", kMagAxisMap, QByteArray::fromHex("0700"), "magnetometer axis X mapped to 7,"},
        {"axis map -1", kMagAxisMap + 2, QByteArray::fromHex("ffff"), "magnetometer axis Y mapped to -1,"},
        {"axis map 32767", kMagAxisMap + 4, QByteArray::fromHex("ff7f"), "magnetometer axis Z mapped to 32767,"},
        {"NaN", kAccelOffset + 8, DoubleBytes(std::nan("")), "a value that is not a finite number"},
        // Refused for what it cannot process: a gyro scale of 0.
        {"gyro scale 0", kGyroScale, DoubleBytes(0.0), "gyro scale of sensor Z is 0,"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CalibratedSurvey s("r7");
        ASSERT_TRUE(s.Ready());
        ASSERT_NO_FATAL_FAILURE(s.SetRecordBytes(c.offset, c.bytes));
        s.Write();
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), kSurveyDamaged)
            << errors.toStdString();
        const QByteArray named = "Calibration line " + QByteArray::number(s.CalibrationLineOf(c.offset)) + " of " +
                                 QFile::encodeName(s.survey) + " refused (" + c.reason;
        EXPECT_EQ(LinesOf(errors, named.constData()), 1) << named.toStdString() << "\n" << errors.toStdString();
        EXPECT_EQ(s.Results(), undamaged);
        EXPECT_EQ(LinesOf(errors, "exit code 114"), 1) << errors.toStdString();
    }
}

TEST(DamagedSurvey, CalibrationLinesThatNeverMakeARecordAreNamedEachWithItsReason)
{
    // Chunk 17 left out, chunk 5 twice, a chunk number out of range, and no
    // calibration file: each line and what is missing is said.
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("bad-calibration"), false);
    ASSERT_FALSE(survey.isEmpty());
    const QList<QByteArray> dth = ReadAll(survey).split('\n');
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 203);
    const QByteArray path = QFile::encodeName(survey);
    const QByteArray again = "Calibration line " + QByteArray::number(NthLine(dth, ":CA05 ", 1) + 1) + " of " + path +
                             " refused (chunk 5 given again, first on line " +
                             QByteArray::number(NthLine(dth, ":CA05 ", 0) + 1) + ")";
    const QByteArray outOfRange = "Calibration line " + QByteArray::number(NthLine(dth, ":CA99 ", 0) + 1) + " of " +
                                  path + " refused (no chunk number 1 to 41";
    const QByteArray missing = "The calibration lines of " + path + " lack :CA17:";
    for (const QByteArray &said : {again, outOfRange, missing})
        EXPECT_EQ(LinesOf(errors, said.constData()), 1) << said.toStdString() << "\n" << errors.toStdString();

    // The depth/time file's calibration was found and refused, never none
    // found; with a refused calibration file beside it, both were.
    const struct {
        const char *calibrationFile; // put where the program looks; null: none
        const char *closing;
    } closings[] = {
        {nullptr, "that can process its data (the calibration found was refused) on disk (.cal or .calb file in "},
        {"damaged\n", "that can process its data (the calibrations found were refused) on disk (.cal or .calb file in "},
    };
    for (const auto &c : closings) {
        SCOPED_TRACE(c.closing);
        if (c.calibrationFile)
            WriteAll(root.CalibrationFolder() + QStringLiteral("QX400123.cal"), c.calibrationFile);
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 203);
        EXPECT_EQ(LinesOf(errors, "found on disk"), 0) << errors.toStdString();
        EXPECT_EQ(LinesOf(errors, c.closing), 1) << errors.toStdString();
    }
}

TEST(DamagedSurvey, ARefusedCalibrationFileStaysAsItStandsAndTheCorrectedOneServes)
{
    // A calibration file refused (damaged, or unsound by the survey's still
    // readings) is said to be refused, never that none was found; it is not
    // turned into the ".calb" file, nor written over one there. The corrected
    // file then put in its place serves: alone, or beside an older ".calb"
    // file (the same calibration taken earlier), which it updates.
    const QByteArray undamaged = UndamagedResults("r7");
    ASSERT_FALSE(undamaged.isEmpty());
    const struct {
        const char *what;
        std::function<void(CalibratedSurvey &)> damage;
    } damages[] = {
        {"cut short", [](CalibratedSurvey &s) { s.cal = s.cal.mid(0, 31); }},
        {"a value of 1e9", [](CalibratedSurvey &s) { s.EditCalField(5, 0, [](const QByteArray &) { return QByteArray("1e9"); }); }},
        {"a decimal point lost", [](CalibratedSurvey &s) { s.EditCalField(5, 0, DecimalPointLost); }},
    };
    for (const auto &d : damages) {
        for (const bool besideOlderCalb : {false, true}) {
            SCOPED_TRACE(std::string(d.what) + (besideOlderCalb ? ", beside an older .calb file" : ", alone"));
            CalibratedSurvey s("r7");
            ASSERT_TRUE(s.Ready());
            s.DropCalibrationLines();
            const QString calb = s.calFile + QStringLiteral("b");
            if (besideOlderCalb) {
                s.Write();
                ASSERT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}), 0);
                ASSERT_TRUE(QFileInfo::exists(calb));
                // A later calibration of the tool (its time stamp one more).
                s.EditCalField(3, 0, [](const QByteArray &stamp) {
                    return QByteArray::number(stamp.toULong() + 1).rightJustified(10, '0');
                });
            }
            const QList<QByteArray> sound = s.cal;
            d.damage(s);
            s.Write();
            const QByteArray damagedCal = ReadAll(s.calFile);
            const QByteArray calbBefore = QFileInfo::exists(calb) ? ReadAll(calb) : QByteArray();
            QByteArray errors;
            EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), 203) << errors.toStdString();
            EXPECT_EQ(LinesOf(errors, "found on disk"), 0) << errors.toStdString();
            EXPECT_EQ(LinesOf(errors, "that can process its data (the calibration found was refused)"), 1)
                << errors.toStdString();
            EXPECT_EQ(LinesOf(errors, "exit code 203"), 1) << errors.toStdString();
            EXPECT_EQ(ReadAll(s.calFile), damagedCal);
            EXPECT_EQ(QFileInfo::exists(calb) ? ReadAll(calb) : QByteArray(), calbBefore);

            s.cal = sound;
            s.Write();
            EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), 0) << errors.toStdString();
            EXPECT_EQ(s.Results(), undamaged);
            // The ".calb" file holds the corrected calibration (its time stamp).
            const QByteArray stamp = sound[2].simplified().split(' ')[0];
            const QByteArray held = ReadAll(calb);
            ASSERT_EQ(held.size(), 3280);
            uint32_t heldStamp = 0;
            std::memcpy(&heldStamp, held.constData() + 492, sizeof heldStamp);
            EXPECT_EQ(heldStamp, stamp.toULong());
            // A lone file became the ".calb" file; one that updated it stays
            // until a later run finds the two the same.
            EXPECT_EQ(QFileInfo::exists(s.calFile), besideOlderCalb);
        }
    }
}

TEST(DamagedSurvey, AnUnreadableCalibrationFileIsRefusedAndTheSoundOneBesideItServes)
{
    // A ".calb" or ".cal" file that cannot be read (empty, cut short, a
    // folder under its name) is refused and named with the reason, as one
    // refused for its values is; the sound file beside it processes the
    // survey. A sound ".cal" file becomes the ".calb" file in place of the
    // unreadable one; a folder under that name is never touched, and the
    // ".calb" file that could not be written is said.
    const QByteArray undamaged = UndamagedResults("r7");
    ASSERT_FALSE(undamaged.isEmpty());
    enum class Unreadable { Empty, Short, Folder };
    const struct {
        const char *what;
        bool calbSide; // the ".calb" file is the unreadable one, beside a sound ".cal" file
        Unreadable how;
    } cases[] = {
        {".calb empty", true, Unreadable::Empty},     {".calb cut short", true, Unreadable::Short},
        {".calb a folder", true, Unreadable::Folder}, {".cal empty", false, Unreadable::Empty},
        {".cal cut short", false, Unreadable::Short}, {".cal a folder", false, Unreadable::Folder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CalibratedSurvey s("r7");
        ASSERT_TRUE(s.Ready());
        s.DropCalibrationLines();
        s.Write();
        const QString calb = s.calFile + QStringLiteral("b");
        const QByteArray soundCal = ReadAll(s.calFile);
        if (!c.calbSide) { // the ".cal" file becomes the sound ".calb" file first
            ASSERT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}), 0);
            ASSERT_EQ(QFileInfo(calb).size(), 3280);
            ASSERT_FALSE(QFileInfo::exists(s.calFile));
            QFile::remove(ResultText(s.survey, QStringLiteral("A1")));
        }
        const QString damaged = c.calbSide ? calb : s.calFile;
        const QByteArray soundCalb = c.calbSide ? QByteArray() : ReadAll(calb);
        QByteArray unreadable;
        if (c.how == Unreadable::Folder)
            ASSERT_TRUE(QDir().mkdir(damaged));
        else if (c.how == Unreadable::Short)
            unreadable = c.calbSide ? QByteArray("^QX70004") + QByteArray(92, '\0') : soundCal.left(1000);
        if (c.how != Unreadable::Folder)
            WriteAll(damaged, unreadable);

        QByteArray errors;
        EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), 0) << errors.toStdString();
        const QByteArray refusal = QByteArray("Error reading (") + (c.calbSide ? ".calb" : ".cal") +
                                   ") calibration file " + QFile::encodeName(damaged) + ": ";
        EXPECT_EQ(LinesOf(errors, refusal.constData()), 1) << errors.toStdString();
        EXPECT_EQ(LinesOf(errors, "refused)"), 0) << errors.toStdString();
        EXPECT_EQ(s.Results(), undamaged);
        if (c.how == Unreadable::Folder) {
            EXPECT_TRUE(QFileInfo(damaged).isDir());
        } else if (!c.calbSide) { // the unreadable ".cal" file stays as it stands
            EXPECT_EQ(ReadAll(damaged), unreadable);
        }
        if (!c.calbSide) {
            EXPECT_EQ(ReadAll(calb), soundCalb);
        } else if (c.how == Unreadable::Folder) {
            // Nothing was written in its place: the ".cal" file serves as it is.
            const QByteArray notWritten = "Could not open new-style calibration file " + QFile::encodeName(calb);
            EXPECT_EQ(LinesOf(errors, notWritten.constData()), 1) << errors.toStdString();
            EXPECT_EQ(ReadAll(s.calFile), soundCal);
        } else { // the ".cal" file became the ".calb" file, as a lone one does
            const QByteArray held = ReadAll(calb);
            ASSERT_EQ(held.size(), 3280);
            uint32_t heldStamp = 0;
            std::memcpy(&heldStamp, held.constData() + 492, sizeof heldStamp);
            EXPECT_EQ(heldStamp, s.cal[2].simplified().split(' ')[0].toULong());
            EXPECT_FALSE(QFileInfo::exists(s.calFile));
        }
        // No temporary file is left beside them.
        EXPECT_EQ(QDir(s.root.CalibrationFolder())
                      .entryList({QStringLiteral("*.cal.*"), QStringLiteral("*.calb.*")},
                                 QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }

    // Neither file can be read: both are named, and the run has no calibration.
    CalibratedSurvey s("r7");
    ASSERT_TRUE(s.Ready());
    s.DropCalibrationLines();
    s.cal = s.cal.mid(0, 6); // it ends within the accelerometer matrix
    s.Write();
    const QString calb = s.calFile + QStringLiteral("b");
    WriteAll(calb, QByteArray());
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(s.root, {QStringLiteral("/QP"), s.survey}, &errors), 203) << errors.toStdString();
    for (const QString &file : {s.calFile, calb})
        EXPECT_EQ(LinesOf(errors, (" calibration file " + QFile::encodeName(file) + ": ").constData()), 1)
            << errors.toStdString();
    EXPECT_EQ(LinesOf(errors, "that can process its data (the calibration found was refused)"), 1)
        << errors.toStdString();
    EXPECT_EQ(QFileInfo(calb).size(), 0);
    EXPECT_TRUE(s.NoResults());
}

TEST(DamagedSurvey, WithoutACalibrationTheFolderSearchedIsNamed)
{
    // No calibration anywhere, or only one that was refused: the folder the
    // files were looked for in is named; asked for the calibration file, the
    // run ends with the code the README gives for that, naming the folder too.
    for (const bool refused : {false, true}) {
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(refused ? "refused" : "none") + (fromFile ? ", /CF" : ", no switch"));
            CalibratedSurvey s("r7");
            ASSERT_TRUE(s.Ready());
            s.DropCalibrationLines();
            if (refused)
                s.cal = s.cal.mid(0, 31);
            s.Write(!refused);
            QStringList arguments{QStringLiteral("/QP"), s.survey};
            if (fromFile)
                arguments.insert(1, QStringLiteral("/CF"));
            QByteArray errors;
            EXPECT_EQ(RunBrantholm(s.root, arguments, &errors), fromFile ? 204 : 203) << errors.toStdString();
            const QByteArray folder = QFile::encodeName(QDir(s.root.CalibrationFolder()).absolutePath());
            const QByteArray serial = QFileInfo(s.calFile).completeBaseName().toLatin1();
            const QByteArray files = "(" + serial + ".cal or " + serial + ".calb) in " + folder;
            const QByteArray said =
                fromFile ? (refused ? "the calibration file of instrument " + serial + " " + files
                                    : "there is no calibration file of instrument " + serial + " " + files)
                         : "No calibration for instrument " + serial +
                               (refused ? " that can process its data (the calibration found was refused)" : " found") +
                               " on disk (.cal or .calb file in " + folder;
            EXPECT_EQ(LinesOf(errors, said.constData()), 1) << said.toStdString() << "\n" << errors.toStdString();
        }
    }
}

TEST(DamagedSurvey, ProcessingWithoutItsParameterTemplateSavesTheResultsAndEndsWithItsOwnCode)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    // Every template an R7 survey may take stands in the calibration folder
    // as a link to nowhere: there, yet unreadable.
    const QString templates = root.CalibrationFolder() + QStringLiteral("CommonCopy/");
    ASSERT_TRUE(QDir().mkpath(templates));
    for (const char *family : {"ProcessMining", "ProcessOilGas"})
        for (const char *separator : {"Comma", "Decim"})
            ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"),
                                    templates + QLatin1String(family) + QLatin1String(separator) +
                                        QStringLiteral("_R7.ini")));
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 115) << errors.toStdString();
    EXPECT_EQ(LinesOf(errors, "Results of processing may be incorrect"), 1) << errors.toStdString();
    EXPECT_EQ(LinesOf(errors, "exit code 115"), 1) << errors.toStdString();
    EXPECT_GT(ResultRows(ResultText(survey, QStringLiteral("A1"))), 3);
}
