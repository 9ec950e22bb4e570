// Interval fits on several threads give what one thread gives: generated
// surveys of every generation are processed with one fit thread and with
// four, and every station record must agree to the bit, and the log, the
// debug file and the debug window's lines must agree line for line, in the
// same order.
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/Dialogs.h"
#include "support/GeneratedSurvey.h"
#include "support/ProcessingHarness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <gtest/gtest.h>
#include <memory>

#ifdef TOOLSIM_PATH

namespace {

using testing_support::GenerateSurvey;
using testing_support::ProcessingEnvironment;

class MemoHooks : public THeadlessProcessingHooks {
public:
    using THeadlessProcessingHooks::THeadlessProcessingHooks;
    void AddResultMemo(const QString &text) override { Memo.append(text); }
    QStringList Memo;
};

// What a processing leaves: the station records, the hole results, the log
// (without its time stamps), the debug file and the debug window's lines.
struct Outcome {
    QByteArray Stations;
    std::vector<int> Results;
    QStringList Log;
    QByteArray Debug;
    QStringList Memo;
};

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct AllCoresCase {
    const char *preset; // a generator preset, or the name of `design`
    bool debug;
    bool nonLinear;
    const char *design = nullptr; // a design text of the generator instead of the preset
};

// R9 at its highest rate: every row of the raw records filled.
constexpr const char *kR9HighestRate =
    "[survey]\nstart = 2026-03-02 08:00:00\nseed = 5\ngeneration = R9\nrate = 480\n"
    "[hole B1]\ncollar = 100 200 50\ndeclination = 2\nstation = 0 0 40 0\nstation = 10 5 40 15\n"
    "station = 20 6 41 30\nstation = 30 8 43 60\nstation = 40 9 44 100\n";

// Processes the survey of `source` (copied into a folder of its own) with
// `threads` fit threads.
Outcome Process(const ProcessingEnvironment &env, const QString &source, const char *threads,
                const AllCoresCase &c)
{
    const QString folder = env.Dir.file(QStringLiteral("run") + QString::fromLatin1(threads));
    QDir().mkpath(folder);
    QString depthFile;
    for (const QString &name : QDir(source).entryList(QDir::Files)) {
        QFile::copy(source + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
        if (name.endsWith(QLatin1String(".dth")))
            depthFile = folder + QLatin1Char('/') + name;
    }
    LogFilePath = folder + QStringLiteral("/run.log");
    qputenv("VORTREL_FIT_THREADS", threads);

    testing_support::SurveyContainers s;
    s.Switches.CheckInsertZeroDepthShot = false;
    s.Switches.CheckEnableDebugOutput = c.debug;
    s.Switches.CheckDisplayDebugWindow = c.debug;
    s.Switches.CheckNonLinearR7R9 = c.nonLinear;
    s.Switches.CheckNonLinearR4 = c.nonLinear;
    MemoHooks hooks(s.Shot, s.Switches, TDiagnosticOptions{});
    TSurveyReader reader(s.Holes, s.Stations, s.Intervals, s.Shots, s.Calib, hooks);
    reader.Options.QuietMode = true;
    reader.Switches.CheckEnableDebugOutput = c.debug;
    reader.Switches.CheckDisplayDebugWindow = c.debug;
    EXPECT_EQ(reader.iOpenSurvey(depthFile), 0);
    qunsetenv("VORTREL_FIT_THREADS");
    LogFilePath.clear();

    Outcome out;
    for (const ResultType &station : s.Stations.Records())
        out.Stations.append(reinterpret_cast<const char *>(&station), sizeof station);
    out.Results = hooks.Results;
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    for (const QString &line : QString::fromUtf8(ReadFile(folder + QStringLiteral("/run.log"))).split(QLatin1Char('\n')))
        out.Log.append(QString(line).remove(stamp).replace(folder, QStringLiteral("<folder>")));
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*_DEBUG.txt")}))
        out.Debug += ReadFile(folder + QLatin1Char('/') + name);
    out.Memo = hooks.Memo;
    return out;
}

void PrintTo(const AllCoresCase &c, std::ostream *os)
{
    *os << c.preset << (c.debug ? " debug" : "") << (c.nonLinear ? " non-linear" : "");
}

// The first line where two texts part, or "" when they are the same.
QString FirstDifference(const QStringList &a, const QStringList &b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("<none>");
        const QString y = i < b.size() ? b[i] : QStringLiteral("<none>");
        if (x != y)
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(x, y);
    }
    return {};
}

QStringList LinesOf(const QByteArray &text)
{
    return QString::fromLatin1(text).split(QLatin1Char('\n'));
}

class AllCores : public ::testing::TestWithParam<AllCoresCase> {};

TEST_P(AllCores, GiveWhatOneThreadGives)
{
    const AllCoresCase &c = GetParam();
    ProcessingEnvironment env;
    const QString source = env.Dir.file(QStringLiteral("gen"));
    ASSERT_FALSE((c.design ? testing_support::GenerateDesign(c.design, source)
                           : GenerateSurvey(QString::fromLatin1(c.preset), source))
                     .isEmpty());

    const Outcome one = Process(env, source, "1", c);
    const Outcome four = Process(env, source, "4", c);
    ASSERT_FALSE(one.Results.empty());
    EXPECT_EQ(four.Results, one.Results);
    ASSERT_EQ(four.Stations.size(), one.Stations.size());
    EXPECT_TRUE(four.Stations == one.Stations) << "station records differ";
    EXPECT_EQ(FirstDifference(one.Log, four.Log), QString()) << "log";
    EXPECT_GT(one.Log.size(), 1);
    EXPECT_EQ(FirstDifference(one.Memo, four.Memo), QString()) << "debug window";
    EXPECT_EQ(FirstDifference(LinesOf(one.Debug), LinesOf(four.Debug)), QString()) << "debug file";
    if (c.debug) {
        EXPECT_FALSE(one.Debug.isEmpty());
        EXPECT_FALSE(one.Memo.isEmpty());
    }
    EXPECT_TRUE(env.Exits.empty());
}

INSTANTIATE_TEST_SUITE_P(Presets, AllCores,
                         ::testing::Values(AllCoresCase{"r4", false, false}, AllCoresCase{"r4", true, false},
                                           AllCoresCase{"r7", true, false}, AllCoresCase{"r8", false, false},
                                           AllCoresCase{"r9", false, false}, AllCoresCase{"r9", true, true},
                                           AllCoresCase{"r9 480 Hz", false, false, kR9HighestRate},
                                           AllCoresCase{"noisy", true, false},
                                           AllCoresCase{"multi-hole", true, false},
                                           AllCoresCase{"pauses-references", true, false},
                                           AllCoresCase{"overrange", true, false}));

} // namespace

#endif
