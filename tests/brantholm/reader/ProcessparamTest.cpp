// Choosing, copying and reading the processing parameter templates.
#include "ReaderTestHooks.h"
#include "brantholm/core/read/Processparam.h"
#include "platform/ScriptedMessageService.h"
#include "support/ParameterTemplates.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
using testing_support::TempDir;

// Every field of the parameters, for comparisons.
std::vector<double> Fields(const TProcessParameters &p)
{
    // Gathers the listed fields into one vector, with the iteration count and the dogleg flag
    // converted to double. EXPECT_EQ can then compare them all in one call, and gtest prints both
    // vectors when they differ.
    return {p.InitialEstimatorStep, p.InitialEstimatorDotProductThreshold, double(p.MaxAmIterations), p.AmTolerance,
            p.VecFactorR4, p.RotFactorR4, p.ScaleFactorR4, p.OffsetFactorR4, p.VecFactorR7, p.RotFactorR7,
            p.ScaleFactorR7, p.OffsetFactorR7, p.VecFactorR9, p.RotFactorR9, p.ScaleFactorR9, p.OffsetFactorR9,
            p.DoglegDefault, double(p.DoglegEnableDefault), p.GyroDoglegScale, p.GyroDoglegPow, p.AccelPow,
            p.AccelScale, p.GyroRotPow, p.GyroRotScale, p.GyroScalePow, p.GyroScaleScale, p.Process1AccelPow,
            p.Process1AccelScale, p.Process1GyroScalePow, p.Process1GyroScaleScale, p.HybridDoglegThreshold,
            p.HybridQualityThreshold};
}

// Sets a spread of fields to -1, the iteration count to 7 and the dogleg flag on. A load that
// skips a field then leaves it visibly apart from what a template that reads as the defaults
// gives.
TProcessParameters Scrambled()
{
    TProcessParameters p;
    for (double *v : {&p.InitialEstimatorStep, &p.AmTolerance, &p.VecFactorR4, &p.ScaleFactorR9, &p.DoglegDefault,
                      &p.AccelPow, &p.Process1AccelPow, &p.HybridQualityThreshold})
        *v = -1;
    p.MaxAmIterations = 7;
    p.DoglegEnableDefault = true;
    return p;
}

// Each test starts from scrambled global ProcessParameters and a load whose temp path is the
// temporary folder. Its shipped folder is dir/program, and SetUp copies the templates into that
// folder's CommonCopy. The hooks and boxes members record exits, pauses and message boxes instead
// of acting on them.
class ProcessParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessParameters = Scrambled();
        // The trailing separator matters: the working copy ProcessParam.ini is expected directly
        // inside dir.
        load.TempFilesPath = dir.path() + QLatin1Char('/');
        load.ShippedFolder = dir.file(QStringLiteral("program"));
        // The shipped templates are always present, so a test that installs none in the common
        // folder still loads through ShippedFolder.
        testing_support::CopyParameterTemplates(load.ShippedFolder + QStringLiteral("/CommonCopy"));
    }
    // ProcessParameters is global, so resetting it here keeps one test's load from carrying into
    // the next.
    void TearDown() override { ProcessParameters = TProcessParameters{}; }

    void InstallTemplatesInCommonFolder()
    {
        // Templates in dir/CommonCopy are the ones chosen over the shipped copies, as
        // WorkingCopyIsTheChosenTemplate checks against this path.
        testing_support::CopyParameterTemplates(dir.file(QStringLiteral("CommonCopy")));
    }

    TempDir dir;
    TProcessParamLoad load;
    // Constructing this member installs the recording exit and sleep hooks, and its destructor
    // clears them, so they last exactly as long as the test.
    RecordedProcessHooks hooks;
    platform::ScriptedMessageService boxes;
};
} // namespace

TEST(ProcessParamNames, ChosenByFamilySeparatorAndGeneration)
{
    // The cases check the naming rules. Type 104 maps to R9, 102 and 103 to R7, 101 to R4, and 100
    // and -1 also give R4. The mining flag picks Mining over OilGas, and a comma separator picks
    // Comma over Decim: {104, true, ','} gives ProcessMiningComma_R9.ini.
    struct Case {
        int type;
        bool mining;
        char separator;
        const char *name;
    } cases[] = {
        {104, true, ',', "ProcessMiningComma_R9.ini"}, {102, false, '.', "ProcessOilGasDecim_R7.ini"},
        {103, false, '.', "ProcessOilGasDecim_R7.ini"}, {101, true, '.', "ProcessMiningDecim_R4.ini"},
        {100, false, ',', "ProcessOilGasComma_R4.ini"}, {-1, true, ',', "ProcessMiningComma_R4.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProcessParameterTemplateName(c.type, c.mining, QLatin1Char(c.separator)), QLatin1String(c.name))
            << c.type;
}

// The twelve shipped templates hold the defaults, in both decimal notations.
TEST_F(ProcessParamTest, EveryShippedTemplateReadsAsTheDefaults)
{
    InstallTemplatesInCommonFolder();
    // Three types times two families times two separators gives the twelve templates.
    for (int type : {101, 102, 104})
        for (bool mining : {false, true})
            for (char separator : {'.', ','}) {
                // Rescrambled each round, so that one template's load cannot pass on values left
                // by the previous one.
                ProcessParameters = Scrambled();
                load.ZeroAngleHorizontal = mining;
                load.DecimalSeparator = QLatin1Char(separator);
                vLoadProcessParameterFile(type, load);
                EXPECT_EQ(Fields(ProcessParameters), Fields(TProcessParameters{}))
                    << ProcessParameterTemplateName(type, mining, QLatin1Char(separator)).toStdString();
            }
    // None of the twelve loads may show a box or request an exit.
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(hooks.exitCodes.empty());
}

TEST_F(ProcessParamTest, WorkingCopyIsTheChosenTemplate)
{
    InstallTemplatesInCommonFolder();
    load.DecimalSeparator = QLatin1Char(',');
    load.ZeroAngleHorizontal = true;
    QByteArray debug;
    // Collects the copy message so its exact wording and both paths can be checked.
    load.DebugWrite = [&debug](const QByteArray &text) { debug += text; };
    vLoadProcessParameterFile(104, load);
    const QString source = dir.file(QStringLiteral("CommonCopy/ProcessMiningComma_R9.ini"));
    // The working copy must equal the chosen source byte for byte.
    EXPECT_EQ(testing_support::ReadAll(dir.file(QStringLiteral("ProcessParam.ini"))), testing_support::ReadAll(source));
    EXPECT_EQ(debug, QStringLiteral("Copy source parameter file %1 to %2\n")
                         .arg(source, dir.file(QStringLiteral("ProcessParam.ini")))
                         .toLocal8Bit());
    // No leftovers of the atomic replace.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ProcessParam.ini")});
}

// Only SetUp's copy in dir/program/CommonCopy exists here, so the load has to fall back to the
// shipped folder.
TEST_F(ProcessParamTest, ShippedTemplatesServeWhenTheCommonFolderHasNone)
{
    load.DecimalSeparator = QLatin1Char('.');
    vLoadProcessParameterFile(101, load);
    EXPECT_EQ(Fields(ProcessParameters), Fields(TProcessParameters{}));
}

TEST_F(ProcessParamTest, MissingKeysKeepDefaultsAndCommaValuesAreRead)
{
    QDir().mkpath(dir.file(QStringLiteral("CommonCopy")));
    // Each section maps to a different field: [Process0] AccelPow to AccelPow, [Process1] AccelPow
    // to Process1AccelPow, [ProcessParameters] MaxAmIterations and [Dogleg] EnableDefault to
    // DoglegEnableDefault. With a comma separator "12,5" reads as 12.5.
    dir.write(QStringLiteral("CommonCopy/ProcessOilGasComma_R7.ini"),
              "[Process0]\r\nAccelPow=12,5\r\nVecFactorR7=0,75\r\n[Process1]\r\nAccelPow=3\r\n"
              "[ProcessParameters]\r\nMaxAmIterations=250\r\n[Dogleg]\r\nEnableDefault=1\r\n");
    // Starting from the defaults lets the keys absent from the file be checked against default
    // values.
    ProcessParameters = TProcessParameters{};
    load.DecimalSeparator = QLatin1Char(',');
    vLoadProcessParameterFile(102, load);
    EXPECT_DOUBLE_EQ(ProcessParameters.AccelPow, 12.5);
    EXPECT_DOUBLE_EQ(ProcessParameters.VecFactorR7, 0.75);
    EXPECT_DOUBLE_EQ(ProcessParameters.Process1AccelPow, 3);
    EXPECT_EQ(ProcessParameters.MaxAmIterations, 250);
    EXPECT_TRUE(ProcessParameters.DoglegEnableDefault);
    // Neither hybrid key is in the file, so both must read as their default values.
    EXPECT_DOUBLE_EQ(ProcessParameters.HybridDoglegThreshold, 0.017453292519943295);
    EXPECT_DOUBLE_EQ(ProcessParameters.HybridQualityThreshold, 100000);
}

TEST_F(ProcessParamTest, AKeyMissingFromTheNextTemplateTakesItsDefaultNotTheLastLoadsValue)
{
    QDir().mkpath(dir.file(QStringLiteral("CommonCopy")));
    dir.write(QStringLiteral("CommonCopy/ProcessOilGasDecim_R4.ini"),
              "[Process0]\r\nAccelPow=6\r\n[Process2]\r\nHybridQualityThreshold=5000\r\n");
    dir.write(QStringLiteral("CommonCopy/ProcessOilGasDecim_R7.ini"), "[Process0]\r\nVecFactorR7=0.75\r\n");
    load.DecimalSeparator = QLatin1Char('.');
    vLoadProcessParameterFile(101, load);
    EXPECT_DOUBLE_EQ(ProcessParameters.AccelPow, 6);
    EXPECT_DOUBLE_EQ(ProcessParameters.HybridQualityThreshold, 5000);
    // The R7 template has no AccelPow or HybridQualityThreshold. They must return to their
    // defaults instead of keeping 6 and 5000, so the whole struct equals defaults plus
    // VecFactorR7.
    vLoadProcessParameterFile(102, load);
    TProcessParameters expected;
    expected.VecFactorR7 = 0.75;
    EXPECT_EQ(Fields(ProcessParameters), Fields(expected));
}

TEST_F(ProcessParamTest, MissingTemplateKeepsValuesAfterSixteenPausedAttempts)
{
    // Neither the common folder nor this shipped folder holds templates, so every copy attempt
    // fails.
    load.ShippedFolder = dir.file(QStringLiteral("nowhere"));
    load.DecimalSeparator = QLatin1Char('.');
    // A copy taken before the load, to show that the failed load changes nothing.
    const TProcessParameters before = ProcessParameters;
    vLoadProcessParameterFile(104, load);
    EXPECT_EQ(Fields(ProcessParameters), Fields(before));
    // Sixteen attempts, each followed by a pause of 100 to 299 ms, recorded instead of slept.
    ASSERT_EQ(hooks.pauses.size(), 16u);
    for (int ms : hooks.pauses) {
        EXPECT_GE(ms, 100);
        EXPECT_LT(ms, 300);
    }
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.startsWith(
        QStringLiteral("Error copying appropriate processing parameter file. Results of processing may be incorrect. "
                       "Source ")));
    EXPECT_TRUE(hooks.exitCodes.empty());
}

TEST_F(ProcessParamTest, FitWeightOverridesReplaceOnlyProcess0)
{
    InstallTemplatesInCommonFolder();
    load.DecimalSeparator = QLatin1Char('.');
    vLoadProcessParameterFile(101, load);
    // Only entries flagged in `has` apply. Indexes 0, 3 and 5 set AccelPow, GyroRotScale and
    // GyroScaleScale, and each 99 is ignored. AccelScale keeps the template's 1.6e7, and the
    // Process1 fields keep 10 and 100.
    const bool has[6] = {true, false, false, true, false, true};
    const double values[6] = {12, 99, 99, 7.5, 99, 250};
    vApplyFitWeightOverrides(has, values);
    EXPECT_DOUBLE_EQ(ProcessParameters.AccelPow, 12);
    EXPECT_DOUBLE_EQ(ProcessParameters.AccelScale, 1.6e7);
    EXPECT_DOUBLE_EQ(ProcessParameters.GyroRotScale, 7.5);
    EXPECT_DOUBLE_EQ(ProcessParameters.GyroScaleScale, 250);
    EXPECT_DOUBLE_EQ(ProcessParameters.Process1AccelPow, 10);
    EXPECT_DOUBLE_EQ(ProcessParameters.Process1GyroScaleScale, 100);
}
