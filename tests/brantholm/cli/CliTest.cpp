// The processing program as other programs and scripts see it: exit codes of
// the command line and of batch runs, the files a batch run writes, and a
// running instance taking a survey handed over by another process.
#include "CliHarness.h"
#include "platform/InstanceChannel.h"
#include "support/GeneratedSurvey.h"
#include "support/OwnFiles.h"
#include "support/ProgramRun.h"
#include "support/Waits.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using cli::ProgramRoot;
using cli::RunBrantholm;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WaitUntil;

namespace {

bool HasSettingsSection(const ProgramRoot &root, const char *section)
{
    return ReadAll(root.SettingsFile()).contains(QByteArray("[") + section + "]");
}

// The running program takes connections on its message socket: the socket
// file alone appears a moment before the program listens on it.
bool Listens(const QString &socket)
{
    QLocalSocket probe;
    probe.connectToServer(socket);
    const bool connected = probe.waitForConnected(testing_support::kGuardMs);
    probe.abort();
    return connected;
}

} // namespace

TEST(BrantholmCommandLine, BadAndIncompleteCommandLinesEndWithTheirCodes)
{
    // Batch runs only: an interactive bad command line shows its box first
    // (that case is covered in-process by the window tests).
    const struct {
        QStringList arguments;
        int code;
    } cases[] = {
        {{"/QP"}, 102},                 // batch mode without a survey
        {{"/QP", "/FSabc"}, 102},       // "FS" takes a non-number as 0
        {{"/QP", "/SA45"}, 102},        // accepted, no effect
        {{"/QP", "/X"}, 101},           // too short
        {{"/X", "/QP"}, 101},           // a later "QP" still keeps the box away
        {{"/QP", "/MDabc"}, 101},       // value not a number
        {{"/QP", "/qp"}, 101},          // codes are case-sensitive
        {{"/QP", "/SAx"}, 101},         // "SA" must still be a number
        {{"/QP", "/ZD"}, 101},          // "ZD" needs an integer
    };
    for (const auto &c : cases) {
        TempDir dir;
        ProgramRoot root(dir.path());
        EXPECT_EQ(RunBrantholm(root, c.arguments), c.code) << c.arguments.join(' ').toStdString();
        // A batch run writes nothing into the settings.
        EXPECT_FALSE(HasSettingsSection(root, "Version")) << c.arguments.join(' ').toStdString();
    }
}

TEST(BrantholmCommandLine, ABadCommandLineNamesTheArgumentAndWhatIsWrongWithIt)
{
    const struct {
        QStringList arguments;
        const char *said;
    } cases[] = {
        {{"/QP", "/X"}, ": \"/X\" is too short: a switch is '/' and two letters, then its value."},
        {{"/QP", "/MDabc"}, ": the value of \"/MD\" must be a number, and \"abc\" is none."},
        {{"/QP", "/qp"}, ": \"/qp\" is no switch (the letters' case counts: did you mean \"/QP\"?); brantholm --help "
                         "lists them."},
        {{"/QP", "/ZD"}, ": the value of \"/ZD\" must be a whole number, and \"\" is none."},
        // A value its depth/time line could not hold, as the reader refuses it.
        {{"/QP", "/TV1e300"}, ": the value of \"/TV\" is refused (toolface offset"},
        {{"/QP", "/MD361"}, ": the value of \"/MD\" is refused (declination"},
        {{"/QP", "/DE25000"}, ": the value of \"/DE\" is refused (depth of 20000 m or more)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        TempDir dir;
        ProgramRoot root(dir.path());
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, c.arguments, &errors), 101);
        const QByteArray named = c.arguments.join(' ').toUtf8() + c.said;
        int said = 0;
        for (const QByteArray &text : errors.split('\n'))
            said += text.startsWith("Bad command line: ") && text.contains(named) ? 1 : 0;
        EXPECT_EQ(said, 1) << errors.toStdString();
        EXPECT_FALSE(errors.contains("fMainPrivate")) << errors.toStdString(); // no internal tag
    }
}

TEST(BrantholmBatch, ASurveyDataFileInTheToolsBinaryFormIsSaidToBeOneTheProgramDoesNotProcess)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("binary-header"));
    ASSERT_FALSE(survey.isEmpty());
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 201);
    QString data = survey;
    data.replace(QStringLiteral(".dth"), QStringLiteral(".sry"));
    const QByteArray said = "The survey data file " + QFile::encodeName(data) +
                            " is in the tool's binary form, which this program does not process";
    EXPECT_TRUE(errors.contains(said)) << errors.toStdString();
    EXPECT_FALSE(errors.contains("not yet coded")) << errors.toStdString();
}

TEST(BrantholmBatch, ProcessesAGeneratedSurveyAndSavesEveryHole)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    const QByteArray depthBefore = ReadAll(survey);

    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);

    const QString base = QFileInfo(survey).absolutePath() + QLatin1Char('/') + QFileInfo(survey).completeBaseName();
    const QByteArray text = ReadAll(base + QStringLiteral(".txt"));
    const QByteArray csv = ReadAll(base + QStringLiteral(".csv"));
    EXPECT_TRUE(text.contains("Station")) << text.left(200).toStdString();
    EXPECT_GT(text.count("\r\n"), 8); // header and the stations
    EXPECT_TRUE(csv.startsWith("\xFF\xFE"));
    EXPECT_EQ(ReadAll(survey), depthBefore);
    EXPECT_FALSE(HasSettingsSection(root, "Units"));
}

// A batch run over earlier results that cannot be replaced ends with 113,
// says which file and why, and leaves both earlier files exactly as they
// were; a text file that is a link is written where it points, and the
// files keep their permissions.
TEST(BrantholmBatch, EarlierResultsThatCannotBeReplacedAreKeptAndLinksWrittenThrough)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r8"));
    ASSERT_FALSE(survey.isEmpty());
    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
    const QString folder = QFileInfo(survey).absolutePath();
    const QString txt = folder + QStringLiteral("/A1.txt");
    const QString csv = folder + QStringLiteral("/A1.csv");
    const QByteArray newText = ReadAll(txt);
    const QByteArray newCsv = ReadAll(csv);
    ASSERT_FALSE(newText.isEmpty());
    const QByteArray oldText = "earlier text\r\n";
    const QByteArray oldCsv = "\xFF\xFE" "e\0a\0r\0l\0i\0e\0r\0\n\0";
    const auto leftovers = [&] {
        return QDir(folder).entryList({QStringLiteral("*.pending"), QStringLiteral("*.previous")},
                                      QDir::AllEntries | QDir::System);
    };
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };

    // The text file a folder, then immutable (where the test may make it so).
    for (const bool immutable : {false, true}) {
        SCOPED_TRACE(immutable ? "immutable text file" : "text file a folder");
        QDir(txt).removeRecursively();
        QFile::remove(txt);
        ASSERT_TRUE(write(csv, oldCsv));
        if (immutable) {
            ASSERT_TRUE(write(txt, oldText));
            if (!testing_support::SetImmutable(txt, true)) {
                std::printf("immutable text file: skipped, no right to make a file immutable here\n");
                continue;
            }
        } else {
            ASSERT_TRUE(QDir().mkpath(txt));
        }
        QByteArray errors;
        const int code = RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors);
        testing_support::SetImmutable(txt, false);
        EXPECT_EQ(code, 113) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QFile::encodeName(txt))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(immutable ? "Operation not permitted" : "it is a directory")) << errors.toStdString();
        EXPECT_EQ(ReadAll(csv), oldCsv);
        if (immutable) {
            EXPECT_EQ(ReadAll(txt), oldText);
        } else {
            EXPECT_TRUE(QFileInfo(txt).isDir());
        }
        EXPECT_EQ(leftovers(), QStringList());
    }

    // The text file a link into another folder, the tab-separated file 0640.
    QDir(txt).removeRecursively();
    QFile::remove(txt);
    const QString elsewhere = dir.file(QStringLiteral("elsewhere/A1.txt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
    ASSERT_TRUE(write(elsewhere, oldText));
    ASSERT_TRUE(QFile::link(elsewhere, txt));
    ASSERT_EQ(::chmod(QFile::encodeName(csv).constData(), 0640), 0);
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0) << errors.toStdString();
    EXPECT_EQ(QFileInfo(txt).symLinkTarget(), elsewhere);
    EXPECT_EQ(ReadAll(elsewhere), newText);
    EXPECT_EQ(ReadAll(csv), newCsv);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(csv).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(QDir(QFileInfo(elsewhere).path()).entryList(QDir::Files), QStringList({QStringLiteral("A1.txt")}));
}

// A person's own file under a name a save uses beside the results (its
// record of the earlier result file, the pending copies, the kept name),
// with no record of a save beside it, stays as it is, byte for byte: the
// save refuses before it writes anything, naming the file and saying why,
// with or without earlier results (which stay as they were), and makes
// nothing else. A file of a person's that holds just five numbers, as a
// record once did, is no record either.
TEST(BrantholmBatch, APersonsFileUnderANameOfTheSaveIsLeftAndTheSaveRefused)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r8"));
    ASSERT_FALSE(survey.isEmpty());
    const QString folder = QFileInfo(survey).absolutePath();
    const struct {
        const char *name;
        QByteArray own;
    } cases[] = {
        {"A1.csv.record", "1 2 3 4 5 my own record\n"},
        {"A1.csv.record", "1 2 3 4 5\n"},
        {"A1.csv.pending", QByteArray("\xff\xfe" "m\0y\0\t\0", 8)},
        {"A1.txt.pending", "my notes\r\n"},
        {"A1.csv.previous", QByteArray("\0\x01 my earlier copy \x80", 20)},
    };
    const auto listing = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    const auto bytesOf = [&](const char *name) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
        return QFileInfo::exists(path) ? ReadAll(path) : QByteArray("(none)");
    };
    for (const auto &c : cases) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " holding " + c.own.toStdString() +
                         (earlier ? ", over earlier results" : ", no earlier results"));
            for (const char *result : {"A1.txt", "A1.csv"})
                QFile::remove(folder + QLatin1Char('/') + QString::fromLatin1(result));
            if (earlier) {
                ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
            }
            const QByteArray text = bytesOf("A1.txt");
            const QByteArray csv = bytesOf("A1.csv");
            const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.own) == c.own.size());
            file.close();
            const QStringList before = listing();
            QByteArray errors;
            EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 113) << errors.toStdString();
            EXPECT_EQ(ReadAll(path), c.own);
            EXPECT_TRUE(errors.contains(QFile::encodeName(path) + " is in the way")) << errors.toStdString();
            EXPECT_TRUE(errors.contains("It is left as it is")) << errors.toStdString();
            EXPECT_EQ(listing(), before);
            EXPECT_EQ(bytesOf("A1.txt"), text);
            EXPECT_EQ(bytesOf("A1.csv"), csv);
            QFile::remove(path);
        }
    }
}

// Under a file size limit (ulimit -f) a write beyond it fails as on a full
// disk: the batch run says which file it could not save and why, and ends
// with the code for it, instead of being killed by the system's signal.
TEST(BrantholmBatch, AFileSizeLimitFailsTheSaveInsteadOfEndingTheRun)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    const QString base = QFileInfo(survey).absolutePath() + QLatin1Char('/') + QFileInfo(survey).completeBaseName();
    const std::unique_ptr<QProcess> run = cli::StartBrantholm(root, {QStringLiteral("/QP"), survey}, true, 64);
    QByteArray errors;
    EXPECT_EQ(cli::FinishBrantholm(*run, &errors), 113) << errors.toStdString();
    EXPECT_TRUE(errors.contains("File too large")) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".txt")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".csv")));
}

TEST(BrantholmBatch, ASurveyWhoseNameIsNotUtf8IsOpenedByTheBytesOfItsName)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    // The survey's files renamed to bytes that are no UTF-8 ("\xff\xfe\x80").
    const QByteArray folder = QFile::encodeName(root.Surveys());
    const QByteArray stem = QFile::encodeName(QFileInfo(survey).completeBaseName());
    for (const char *extension : {".dth", ".sry"})
        ASSERT_EQ(std::rename((folder + stem + extension).constData(),
                              (folder + "\xff\xfe\x80" + extension).constData()),
                  0);

    // A QProcess argument reaches the program as UTF-8; the shell hands the
    // bytes over as they are.
    const testing_support::ProgramRun run = testing_support::RunWithoutDisplay(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" /QP \"$(printf \"$1\")\""), QStringLiteral(BRANTHOLM_PATH),
         QStringLiteral("surveys/\\377\\376\\200.dth")},
        root.Root());
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("no such file")) << run.Err.toStdString();
    // The hole's results beside the survey.
    for (const QString &results : {QStringLiteral("*.txt"), QStringLiteral("*.csv")})
        EXPECT_FALSE(QDir(root.Surveys()).entryList({results}, QDir::Files).isEmpty()) << results.toStdString();
    // Names that are no UTF-8 are beyond the temporary folder's own removal.
    for (const char *extension : {".dth", ".sry"})
        ::unlink((folder + "\xff\xfe\x80" + extension).constData());
}

TEST(BrantholmBatch, ASurveyInAFolderWhoseNameIsNotUtf8IsOpenedFromInsideIt)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    // The survey folder renamed to bytes that are no UTF-8.
    const QByteArray surveys = QFile::encodeName(QDir::cleanPath(root.Surveys()));
    const QByteArray folder = QFile::encodeName(root.Root()) + "/lat\xe9 gui";
    ASSERT_EQ(std::rename(surveys.constData(), folder.constData()), 0);

    // Run from inside that folder with the survey's own name (the shell hands
    // the current folder over as its bytes).
    const testing_support::ProgramRun run = testing_support::RunWithoutDisplay(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("cd \"$(printf \"$1\")\" && exec \"$0\" /QP \"$2\""),
         QStringLiteral(BRANTHOLM_PATH), QStringLiteral("lat\\351 gui"), QFileInfo(survey).fileName()},
        root.Root());
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    // The hole's results beside the survey, named by the folder's bytes.
    const QByteArray stem = QFile::encodeName(QFileInfo(survey).completeBaseName());
    for (const char *extension : {".txt", ".csv"}) {
        struct stat status {};
        EXPECT_EQ(::stat((folder + "/" + stem + extension).constData(), &status), 0) << extension;
    }
    // A name that is no UTF-8 is beyond the temporary folder's own removal.
    if (DIR *files = ::opendir(folder.constData())) {
        while (const dirent *file = ::readdir(files))
            ::unlink((folder + "/" + file->d_name).constData());
        ::closedir(files);
    }
    ::rmdir(folder.constData());
}

TEST(BrantholmBatch, EveryToolGenerationIsProcessedAndSaved)
{
    for (const char *preset : {"r4", "r8", "r9", "pauses-references"}) {
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QString::fromLatin1(preset));
        ASSERT_FALSE(survey.isEmpty()) << preset;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0) << preset;
        EXPECT_FALSE(QDir(root.Surveys()).entryList({QStringLiteral("*.txt")}).isEmpty()) << preset;
    }
}

TEST(BrantholmBatch, GeneratedSurveysAgreeWithTheirDesignWhereTheyHaveAnAzimuthReference)
{
    // Largest gyro azimuth (degrees) and position (metres) errors that
    // toolsim check may report; negative: the preset has no usable azimuth
    // reference and the check must say so instead.
    const struct {
        const char *preset;
        double azimuth, position;
    } cases[] = {
        {"r4", 0.05, 0.05},    {"r7", 0.05, 0.05},    {"r9", 0.05, 0.05}, {"multi-hole", 0.05, 0.05},
        {"noisy", 0.5, 0.3}, {"near-vertical-location", -1, -1},
    };
    struct Run {
        TempDir dir;
        std::unique_ptr<ProgramRoot> root;
        QString survey;
        std::unique_ptr<QProcess> program;
    };
    std::vector<Run> runs(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run &run = runs[i];
        run.root = std::make_unique<ProgramRoot>(run.dir.path());
        run.survey = run.root->Generate(QString::fromLatin1(cases[i].preset));
        ASSERT_FALSE(run.survey.isEmpty()) << cases[i].preset;
        run.program = cli::StartBrantholm(*run.root, {QStringLiteral("/QP"), run.survey}, true);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.preset);
        Run &run = runs[i];
        QByteArray standardError;
        ASSERT_EQ(cli::FinishBrantholm(*run.program, &standardError), 0);
        // The program warns about the near-vertical location shot exactly where the check finds no reference.
        EXPECT_EQ(standardError.contains("Using a near-vertical hole location shot as an azimuth reference"),
                  c.azimuth < 0)
            << standardError.toStdString();
        QString truth = run.survey;
        truth.replace(QStringLiteral(".dth"), QStringLiteral(".truth"));
        QProcess check;
        check.start(QStringLiteral(TOOLSIM_PATH), {QStringLiteral("check"), QStringLiteral("--truth"), truth,
                                                    QStringLiteral("--results"), run.root->Surveys()});
        ASSERT_TRUE(check.waitForFinished(60000));
        ASSERT_EQ(check.exitCode(), 0);
        const QString out = QString::fromUtf8(check.readAllStandardOutput());
        QStringList holes;
        for (const testing_support::TruthStation &s : testing_support::ReadTruth(run.survey))
            if (!holes.contains(s.hole))
                holes << s.hole;
        ASSERT_FALSE(holes.isEmpty());
        for (const QString &hole : holes) {
            // The hole's line: name, stations, depth range, gyro bottom, worst fit, then the errors.
            const QStringList lines = out.split(QLatin1Char('\n')).filter(QRegularExpression(QLatin1Char('^') + hole + QLatin1Char(' ')));
            ASSERT_EQ(lines.size(), 1) << out.toStdString();
            const QStringList words = lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (c.azimuth < 0) {
                EXPECT_TRUE(lines[0].contains(QStringLiteral("no usable reference"))) << out.toStdString();
                EXPECT_TRUE(out.contains(hole + QStringLiteral(": no usable azimuth reference: no reference reading, "
                                                              "and the location shot is near vertical (0.0 degrees).")))
                    << out.toStdString();
                continue;
            }
            ASSERT_EQ(words.size(), 14) << lines[0].toStdString();
            EXPECT_LE(words[11].toDouble(), c.azimuth) << lines[0].toStdString();
            EXPECT_LE(words[12].toDouble(), c.position) << lines[0].toStdString();
            EXPECT_LE(words[13].toDouble(), c.position) << lines[0].toStdString();
        }
    }
}

// The same generated survey processed with angles in degrees and in gons:
// toolsim check reads each in the unit it was written in and finds the same
// small errors (the azimuths within their display rounding: a tenth of a
// degree or of a gon; the positions, in metres both times, the same).
TEST(BrantholmBatch, ResultsInGonsAndInDegreesAgreeWithTheDesignAlike)
{
    QStringList errors[2];
    for (int gons = 0; gons < 2; ++gons) {
        SCOPED_TRACE(gons ? "gons" : "degrees");
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        if (gons) {
            // Angles in gons, as the Setup form stores them.
            QDir().mkpath(QFileInfo(root.SettingsFile()).absolutePath());
            QFile settings(root.SettingsFile());
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("[Units]\nAngle=gons\n");
        }
        ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 0);
        QString truth = survey;
        truth.replace(QStringLiteral(".dth"), QStringLiteral(".truth"));
        QProcess check;
        check.start(QStringLiteral(TOOLSIM_PATH), {QStringLiteral("check"), QStringLiteral("--truth"), truth,
                                                    QStringLiteral("--results"), root.Surveys()});
        ASSERT_TRUE(check.waitForFinished(60000));
        ASSERT_EQ(check.exitCode(), 0);
        const QString out = QString::fromUtf8(check.readAllStandardOutput());
        EXPECT_EQ(out.contains(QStringLiteral("its angles are in gons; they are compared in degrees.")), gons == 1)
            << out.toStdString();
        // The hole's line: name, stations, depth range, gyro bottom, worst fit, then the errors.
        const QString hole = testing_support::ReadTruth(survey).front().hole;
        const QStringList lines =
            out.split(QLatin1Char('\n')).filter(QRegularExpression(QLatin1Char('^') + hole + QLatin1Char(' ')));
        ASSERT_EQ(lines.size(), 1) << out.toStdString();
        const QStringList words = lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_EQ(words.size(), 14) << lines[0].toStdString();
        errors[gons] = words.mid(11);
        EXPECT_LE(words[11].toDouble(), 0.1) << lines[0].toStdString();
        EXPECT_LE(words[12].toDouble(), 0.05) << lines[0].toStdString();
        EXPECT_LE(words[13].toDouble(), 0.05) << lines[0].toStdString();
    }
    ASSERT_EQ(errors[0].size(), 3);
    ASSERT_EQ(errors[1].size(), 3);
    EXPECT_NEAR(errors[0][0].toDouble(), errors[1][0].toDouble(), 0.1);
    EXPECT_EQ(errors[0].mid(1), errors[1].mid(1));
}

TEST(BrantholmBatch, HoleListChoosesTheHolesOfASurveyWithSeveral)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("multi-hole"));
    ASSERT_FALSE(survey.isEmpty());
    const QString folder = root.Surveys();

    // No hole of that name: nothing processed, and that is success.
    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), QStringLiteral("/snNorth"), survey}), 0);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.txt")}).isEmpty());

    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), QStringLiteral("/sn|North-2|South-1|"), survey}), 0);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("North-2.txt"), QStringLiteral("South-1.txt")}));
}

TEST(BrantholmBatch, StandardErrorNamesEachHoleAndTheAngleUnitInForce)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("multi-hole"));
    ASSERT_FALSE(survey.isEmpty());
    // Angles in gons, as the Setup form stores them.
    QDir().mkpath(QFileInfo(root.SettingsFile()).absolutePath());
    QFile settings(root.SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Units]\nAngle=gons\n");
    settings.close();

    QByteArray standardError;
    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &standardError), 0);
    const QStringList lines = QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One end-of-hole line per hole, named by its hole, in the angle unit in force.
    QStringList offsets;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("Primary toolface offset used is ")))
            offsets.append(line);
    ASSERT_EQ(offsets.size(), 3) << standardError.toStdString();
    // Batch mode has no location tab: the message names the switches instead.
    EXPECT_FALSE(standardError.contains("location tab")) << standardError.toStdString();
    EXPECT_TRUE(standardError.contains("please give them with the /TV, /TW and /MD switches."))
        << standardError.toStdString();
    const QStringList holes = {QStringLiteral("North-1"), QStringLiteral("North-2"), QStringLiteral("South-1")};
    for (int h = 0; h < 3; ++h) {
        EXPECT_TRUE(offsets[h].startsWith(holes[h] + QStringLiteral(": Primary toolface offset used is ")))
            << offsets[h].toStdString();
        EXPECT_EQ(offsets[h].count(QStringLiteral(" gons ")), 3) << offsets[h].toStdString();
        EXPECT_FALSE(offsets[h].contains(QStringLiteral(" deg"))) << offsets[h].toStdString();
    }

    // A hole list naming no hole of the survey: one line says so.
    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), QStringLiteral("/sn|Nope|"), survey}, &standardError), 0);
    EXPECT_EQ(standardError, QByteArray("No hole of the hole list (Nope) is in this survey: no hole was processed.\n"));
}

// A survey of one hole processes its hole whatever the list names, and says
// when the list does not name it.
TEST(BrantholmBatch, AHoleListNamingNoHoleOfAOneHoleSurveyIsSaidAndTheHoleProcessed)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    const QString hole = QFileInfo(survey).completeBaseName();
    QByteArray standardError;
    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), QStringLiteral("/sn|Nope|"), survey}, &standardError), 0)
        << standardError.toStdString();
    EXPECT_TRUE(standardError.contains("No hole of the hole list (Nope) is in this survey; its only hole, "))
        << standardError.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(survey).absolutePath() + QLatin1Char('/') + hole + QStringLiteral(".txt")));

    ASSERT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), QStringLiteral("/sn|") + hole + QLatin1Char('|'), survey},
                           &standardError),
              0);
    EXPECT_FALSE(standardError.contains("No hole of the hole list")) << standardError.toStdString();
}

TEST(BrantholmBatch, OpenFailuresEndWithThePipelineResult)
{
    const auto run = [](const std::function<QString(const ProgramRoot &)> &prepare, const QStringList &switches) {
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = prepare(root);
        return RunBrantholm(root, QStringList{QStringLiteral("/QP")} + switches + QStringList{survey});
    };
    const auto edited = [](const char *preset, const char *dropTags, bool calibration) {
        return [=](const ProgramRoot &root) {
            const QString survey = root.Generate(QString::fromLatin1(preset), calibration);
            QByteArray kept;
            for (const QByteArray &line : ReadAll(survey).split('\n'))
                if (line.isEmpty() || !QByteArray(dropTags).split(' ').contains(line.left(2)))
                    kept += line + '\n';
            QFile file(survey);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(kept.left(kept.size() - 1));
            return survey;
        };
    };

    EXPECT_EQ(run([](const ProgramRoot &root) { return root.Surveys() + QStringLiteral("missing.dth"); }, {}), 201);
    for (const char *damage : {"unknown-header", "missing-data", "binary-header"})
        EXPECT_EQ(run([damage](const ProgramRoot &root) { return root.Generate(QString::fromLatin1(damage)); }, {}),
                  201)
            << damage;
    // A survey data file cut short: the stations before the cut are saved.
    EXPECT_EQ(run([](const ProgramRoot &root) { return root.Generate(QStringLiteral("truncated-data")); }, {}),
              114);
    // No station lines: nothing to process.
    EXPECT_EQ(run(edited("r7", "DG TF TS AM AG AS AU CM CG CS CU SM SG SS SU", true), {}), 202);
    // Neither the depth/time file nor the calibration folder has a calibration.
    EXPECT_EQ(run(edited("r7", ":C", false), {}), 203);
    // The command line asks for the calibration file and there is none.
    EXPECT_EQ(run([](const ProgramRoot &root) { return root.Generate(QStringLiteral("r7"), false); },
                  {QStringLiteral("/CF")}),
              204);
}

TEST(BrantholmBatch, UnexpectedOpenErrorsEndWith104And106)
{
    for (const char *extension : {"dth", "sry"}) {
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        // A link to itself: opening it fails with an error that is neither
        // "missing" nor "no access" nor "busy".
        const QString file = QFileInfo(survey).absolutePath() + QLatin1Char('/') +
                             QFileInfo(survey).completeBaseName() + QLatin1Char('.') + QLatin1String(extension);
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::link(file, file));
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), QLatin1String(extension) == "dth" ? 104 : 106);
    }
}

namespace {

// Writes `bytes` as the new file whose name is `name`'s bytes.
bool WriteByName(const QByteArray &name, const QByteArray &bytes)
{
    std::FILE *file = std::fopen(name.constData(), "wbx");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && written;
}

bool IsFile(const QByteArray &name)
{
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

} // namespace

// VORTREL_ROOT named in no UTF-8 (a folder copied from another system): the
// settings and the log are written into that folder, by its bytes, and into
// no other.
TEST(BrantholmBatch, ARootNamedInNoUtf8HoldsTheSettingsAndTheLog)
{
    TempDir dir;
    ProgramRoot source(dir.path() + QStringLiteral("/source"));
    const QString survey = source.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray root = folder + "/root\xE9";
    const QByteArray appData = root + "/appdata/Tarnwick/Vortrel/";
    for (const QByteArray &made : {root, root + "/appdata", root + "/appdata/Tarnwick", appData})
        ASSERT_EQ(::mkdir(made.constData(), 0700), 0) << made.constData();
    for (const QFileInfo &file : QDir(source.CalibrationFolder()).entryInfoList(QDir::Files))
        ASSERT_TRUE(WriteByName(appData + QFile::encodeName(file.fileName()), ReadAll(file.absoluteFilePath())));

    const QByteArray saved = qgetenv("VORTREL_ROOT");
    qputenv("VORTREL_ROOT", root);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // keeps the bytes
    qputenv("VORTREL_ROOT", saved);
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(QStringLiteral(BRANTHOLM_PATH), {QStringLiteral("/QP"), survey});
    ASSERT_TRUE(program.waitForFinished(180000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();

    EXPECT_TRUE(IsFile(appData + "BrantholmLog.txt"));
    EXPECT_TRUE(IsFile(root + "/config/Tarnwick/Vortrel/CommonGyroProgram.ini"));
    struct stat status {};
    EXPECT_NE(::stat((folder + "/root\xEF\xBF\xBD").constData(), &status), 0)
        << "a folder of the decoded name was made";
}

TEST(BrantholmBatch, SettingsKeyThatCannotBeOpenedEndsWith111)
{
    // The settings folder is a file, or the settings file a folder: the key
    // cannot be opened, and standard error says which and why, once.
    for (const bool folderBlocked : {true, false}) {
        SCOPED_TRACE(folderBlocked);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        QByteArray problem;
        if (folderBlocked) {
            QFile blocker(root.Root() + QStringLiteral("/config"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            problem = QFile::encodeName(root.Root()) + "/config: the settings folder cannot be made";
        } else {
            ASSERT_TRUE(QDir().mkpath(root.SettingsFile()));
            problem = QFile::encodeName(root.SettingsFile()) + ": the settings file cannot be written: it is a directory";
        }
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 111);
        EXPECT_TRUE(ReadAll(root.LogFile()).contains("Cannot open program registry key"));
        EXPECT_TRUE(errors.contains("Cannot open program registry key. Please contact Tarnwick Tools Corporation (" +
                                    problem + ")"))
            << errors.constData();
        // That one message only of the key's file: nothing says the program
        // runs on its defaults.
        const QByteArray untrue = QFile::encodeName(root.SettingsFile()) + " cannot be used";
        EXPECT_FALSE(errors.contains(untrue)) << errors.constData();
        EXPECT_FALSE(ReadAll(root.LogFile()).contains(untrue));
    }
}

TEST(BrantholmMessages, RunningInstanceOpensASurveyHandedOverAndEndsOnTheCloseMessage)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORTREL_ROOT"), root.Root());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BRANTHOLM_PATH), QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return Listens(root.SocketFile()); }));

    cli::RootedAt rooted(root.Root());
    // The name in double quotes, as a shell link hands it over.
    const QByteArray quoted = '"' + QFile::encodeName(survey) + '"';
    ASSERT_TRUE(platform::InstanceChannel::Send(QStringLiteral("TBrantholm"), {platform::kCopyDataMessage, quoted}));
    const QByteArray opened = "*** Open survey file " + QFile::encodeName(survey);
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(root.LogFile()).contains(opened); }))
        << ReadAll(root.LogFile()).right(2000).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(root.LogFile()).contains("Hole started"); }));

    // WM_USER + 103 ends the program at once with 0, writing no settings.
    ASSERT_TRUE(platform::InstanceChannel::Send(QStringLiteral("TBrantholm"), {0x0400 + 103, {}}));
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(HasSettingsSection(root, "ProcessPosition"));
}
