// The processing program's choice of calibration for a survey: the survey's
// own record against the tool's calibration files, the command-line override,
// quiet batch runs and the "R" negation of the gyro cosines.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using platform::MessageButton;
using testing_support::TempDir;

namespace {

// Names the tool's disk file: Given writes Serial + ".calb" into the temporary folder, and the 203
// message expects this serial verbatim.
const QString Serial = QStringLiteral("QX4-0123");

// A failed parse only flags the test as failed; the record is still returned, so later
// expectations run on whatever it holds.
CALIBRATION_RECORD_TYPE Golden()
{
    CALIBRATION_RECORD_TYPE record;
    EXPECT_TRUE(CalibrationFromBytes(testing_support::ReadAll(testing_support::FixturePath("calib/golden.calb")),
                                     record));
    return record;
}

// Each test gets its own temporary folder as the calibration folder, a scripted message service
// that records box texts and hands out queued answers, a TCalib and a choice for instrument type
// 103.
class CalibrationChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log goes into the temporary folder, where the override test reads it back.
        LogFilePath = dir.file("log.txt");
        // Records the exit code the code under test asks for, so a test can check it, as the
        // unknown-instrument test does with 112.
        SetExitHook([this](int code) { exitCode = code; });
    }
    // Clears the hook so it cannot call into this fixture after it is gone.
    void TearDown() override { SetExitHook({}); }

    // The survey's record (from the ":CA" lines) and, optionally, the tool's .calb file.
    void Given(std::optional<CALIBRATION_RECORD_TYPE> survey, std::optional<CALIBRATION_RECORD_TYPE> disk)
    {
        // An absent survey record leaves SurveyCalibration as constructed and marks it incomplete.
        if (survey)
            calib->SurveyCalibration = *survey;
        choice.SurveyCalibrationComplete = survey.has_value();
        // The file is only ever written here; tests that reuse the fixture remove it first, since
        // an earlier write would otherwise remain.
        if (disk)
            dir.write(Serial + ".calb", CalibrationBytes(*disk));
    }

    TempDir dir;
    platform::ScriptedMessageService boxes;
    // Held in an optional so emplace can give each case a fresh TCalib without a new fixture.
    std::optional<TCalib> calib{std::in_place};
    TCalibrationChoice choice{.CalibrationFolder = dir.path(), .ToolSerialNumber = Serial, .InstrumentType = 103};
    std::optional<int> exitCode;
};

// Golden with only its time stamp changed, so the values match and the stamp alone decides which
// record is newer.
CALIBRATION_RECORD_TYPE Stamped(uint32_t stamp)
{
    CALIBRATION_RECORD_TYPE r = Golden();
    r.TimeStamp = stamp;
    return r;
}

} // namespace

TEST_F(CalibrationChoice, StartsWithNoActiveRecord)
{
    // Nothing is chosen until iLoadToolCalibration runs.
    EXPECT_EQ(calib->ActiveRecord, nullptr);
    EXPECT_FALSE(calib->Quiet);
    calib->SetQuiet(true);
    EXPECT_TRUE(calib->Quiet);
}

TEST_F(CalibrationChoice, WhichRecordIsUsed)
{
    using enum MessageButton;
    // Stamped(stamp - 1) as the survey makes the disk's Golden record newer; stamp + 1 makes it
    // older.
    const uint32_t stamp = Golden().TimeStamp;
    CALIBRATION_RECORD_TYPE differentValues = Golden();
    // Same stamp as Golden but a different MagScale: the case of differing values with equal
    // stamps.
    differentValues.MagScale = 51000;
    struct Case {
        const char *name;
        std::optional<CALIBRATION_RECORD_TYPE> survey, disk;
        std::optional<MessageButton> answer;
        bool quiet;
        bool usesSurvey;
        QStringList texts;
    } cases[] = {
        {"identical: no question", Golden(), Golden(), {}, false, true, {}},
        {"only the survey's", Golden(), {}, {}, false, true, {}},
        {"only the disk's", {}, Golden(), {}, false, false, {}},
        {"disk newer, Yes", Stamped(stamp - 1), Golden(), Yes, false, true,
         {"Calibration on disk is more recent than calibration at time of survey.\n"
          "Use the calibration at time of survey? (recommended)"}},
        {"disk newer, No", Stamped(stamp - 1), Golden(), No, false, false,
         {"Calibration on disk is more recent than calibration at time of survey.\n"
          "Use the calibration at time of survey? (recommended)",
          "Using newer calibration stored on disk."}},
        {"disk older, No", Stamped(stamp + 1), Golden(), No, false, false,
         {"Calibration on disk is older than calibration at time of survey.\n"
          "Use the calibration at time of survey? (recommended)",
          "Using older calibration stored on disk."}},
        {"same stamp, different, No", differentValues, Golden(), No, false, false,
         {"Calibration on disk is different than calibration at time of survey, but with same time stamp.\n"
          "Use the calibration at time of survey? (recommended)",
          "Using calibration stored on disk."}},
        {"batch, disk newer: the survey's without a box", Stamped(stamp - 1), Golden(), {}, true, true, {}},
    };
    // The fixture is shared by every case, so each one removes the disk file, clears the boxes and
    // replaces TCalib before setting up its own state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.file(Serial + ".calb"));
        boxes.Clear();
        calib.emplace();
        Given(c.survey, c.disk);
        // Both the choice and TCalib carry the quiet flag; the batch case sets both, and then no
        // box is shown and the survey's record is taken.
        choice.QuietMode = c.quiet;
        calib->SetQuiet(c.quiet);
        // A queued answer is taken by the question box; PendingAnswers of 0 below shows the
        // question was asked exactly when an answer was queued.
        if (c.answer)
            boxes.Answer(*c.answer);
        ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
        // Compared by address: ActiveRecord must point at one of TCalib's two members.
        EXPECT_EQ(calib->ActiveRecord, c.usesSurvey ? &calib->SurveyCalibration : &calib->DiskCalibration);
        // Answering No adds a second box saying which disk record is used.
        EXPECT_EQ(boxes.Texts(), c.texts);
        EXPECT_EQ(boxes.PendingAnswers(), 0u);
    }
}

TEST_F(CalibrationChoice, CommandLineOverrideTakesTheDiskCalibration)
{
    // The survey's record is older than the disk's and the run is quiet, yet the override alone
    // selects the disk record, with no box.
    Given(Stamped(Golden().TimeStamp - 1), Golden());
    choice.QuietMode = true;
    choice.HasCalibrationOverride = true;
    ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
    EXPECT_EQ(calib->ActiveRecord, &calib->DiskCalibration);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CalibrationChoice, OverrideWithoutDiskCalibrationIs204)
{
    Given(Golden(), std::nullopt);
    choice.HasCalibrationOverride = true;
    QByteArray debug;
    // Collects the same lines the log gets, each ending in a newline.
    choice.DebugOutput = [&debug](const QByteArray &text) { debug += text; };
    EXPECT_EQ(calib->iLoadToolCalibration(choice), 204);
    const QByteArray log = testing_support::ReadAll(LogFilePath);
    EXPECT_TRUE(log.contains("Calibration override - use the calibration from file."));
    EXPECT_TRUE(log.contains("... but no calibration from file was found."));
    EXPECT_TRUE(debug.contains("Calibration override - use the calibration from file.\n"
                               "... but no calibration from file was found.\n"));
}

TEST_F(CalibrationChoice, NoCalibrationAnywhereIs203)
{
    // No survey record and no disk file: the load returns 203 and leaves ActiveRecord null.
    Given(std::nullopt, std::nullopt);
    EXPECT_EQ(calib->iLoadToolCalibration(choice), 203);
    // The folder searched is named.
    EXPECT_EQ(boxes.Texts(), QStringList{"No calibration for instrument QX4-0123 found on disk (.cal or .calb file in " +
                                   choice.CalibrationFolder + ") or in the depth file (.dth file). Cannot process data."});
    EXPECT_EQ(calib->ActiveRecord, nullptr);
}

TEST_F(CalibrationChoice, UnreadableDiskFileIsShownAndTheSurveysRecordUsed)
{
    Given(Golden(), std::nullopt);
    // The first 100 bytes of a valid file: the file exists but cannot be read, so one error box
    // names it, the survey's record is used, and the file must keep its bytes.
    dir.write(Serial + ".calb", CalibrationBytes(Golden()).left(100));
    ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
    EXPECT_EQ(calib->ActiveRecord, &calib->SurveyCalibration);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.contains("Error reading (.calb) calibration file " + dir.file(Serial + ".calb")));
    EXPECT_EQ(testing_support::ReadAll(dir.file(Serial + ".calb")), CalibrationBytes(Golden()).left(100));
}

TEST_F(CalibrationChoice, SerialUnfitForAFileNameTouchesNoFile)
{
    // A serial holding a path separator is refused with a box naming it; QX4.cal in the folder
    // must keep its contents.
    choice.ToolSerialNumber = QStringLiteral("../QX4");
    dir.write("QX4.cal", "not a calibration");
    Given(Golden(), std::nullopt);
    ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
    EXPECT_EQ(calib->ActiveRecord, &calib->SurveyCalibration);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.contains("Invalid tool serial number \"../QX4\""));
    EXPECT_EQ(testing_support::ReadAll(dir.file("QX4.cal")), "not a calibration");
}

TEST_F(CalibrationChoice, RAxesNegateTheGyroCosinesOfTheToolGeneration)
{
    // threeSensorTriples counts the GyroCosines3 triples whose second and third values are
    // negated, triples the GyroCosines ones; the first value of every triple never changes.
    struct Case {
        int instrumentType;
        int16_t flags;
        int threeSensorTriples; // GyroCosines3 triples negated
        int triples;            // GyroCosines triples negated
    } cases[] = {
        {101, CALIBRATION_R_AXES, 3, 0},
        {102, CALIBRATION_R_AXES | CALIBRATION_SIX_GYROS, 0, 6},
        {103, CALIBRATION_R_AXES | CALIBRATION_SIX_GYROS, 0, 6},
        {104, CALIBRATION_R_AXES | CALIBRATION_SEVEN_GYROS, 0, 7},
        {104, CALIBRATION_R_AXES | CALIBRATION_NO_NEGATION | CALIBRATION_SEVEN_GYROS, 0, 0},
        {103, CALIBRATION_SIX_GYROS, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instrumentType);
        SCOPED_TRACE(c.flags);
        calib.emplace();
        CALIBRATION_RECORD_TYPE survey = Golden();
        survey.Flags = c.flags;
        survey.GyroCosines[6][0] = 0.25; // a seventh triple that does not overlap GyroOffset3's first value
        // Every triple the tool generation reads is a direction, and the
        // seventh sensor has a scale: a calibration that can process the data.
        survey.GyroScale[6] = 0.00875;
        // Scales every triple to unit length so each is a direction; for example (0, 3, 4) becomes
        // (0, 0.6, 0.8).
        for (const bool threeSensors : {true, false})
            for (int k = 0; k < (threeSensors ? 3 : 7); ++k) {
                auto triple = threeSensors ? CALIBRATION_VALUE(survey, GyroCosines3)[k] : CALIBRATION_VALUE(survey, GyroCosines)[k];
                const double length = std::sqrt(triple[0] * triple[0] + triple[1] * triple[1] + triple[2] * triple[2]);
                for (int i = 0; i < 3; ++i) {
                    if (threeSensors)
                        survey.GyroCosines3[k][i] = triple[static_cast<std::size_t>(i)] / length;
                    else
                        survey.GyroCosines[k][i] = triple[static_cast<std::size_t>(i)] / length;
                }
            }
        // Kept before loading because ActiveRecord points at the survey record the load negates in
        // place.
        const CALIBRATION_RECORD_TYPE before = survey;
        Given(survey, std::nullopt);
        choice.InstrumentType = c.instrumentType;
        ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
        const CALIBRATION_RECORD_TYPE &after = *calib->ActiveRecord;
        for (int k = 0; k < 3; ++k) {
            // For example, the case with type 101 gives sign -1 for all three GyroCosines3
            // triples, while a case with 0 expects every triple unchanged.
            const double sign = k < c.threeSensorTriples ? -1.0 : 1.0;
            EXPECT_EQ(CALIBRATION_VALUE(after, GyroCosines3)[k][0], CALIBRATION_VALUE(before, GyroCosines3)[k][0]);
            EXPECT_EQ(CALIBRATION_VALUE(after, GyroCosines3)[k][1], sign * CALIBRATION_VALUE(before, GyroCosines3)[k][1]);
            EXPECT_EQ(CALIBRATION_VALUE(after, GyroCosines3)[k][2], sign * CALIBRATION_VALUE(before, GyroCosines3)[k][2]);
        }
        // All seven triples are checked, so the seventh one may change only in the case with seven
        // gyros and no CALIBRATION_NO_NEGATION.
        for (int k = 0; k < 7; ++k) {
            const double sign = k < c.triples ? -1.0 : 1.0;
            EXPECT_EQ(CALIBRATION_VALUE(after, GyroCosines)[k][0], CALIBRATION_VALUE(before, GyroCosines)[k][0]);
            EXPECT_EQ(CALIBRATION_VALUE(after, GyroCosines)[k][1], sign * CALIBRATION_VALUE(before, GyroCosines)[k][1]) << k;
            EXPECT_EQ(CALIBRATION_VALUE(after, GyroCosines)[k][2], sign * CALIBRATION_VALUE(before, GyroCosines)[k][2]) << k;
        }
    }
}

TEST_F(CalibrationChoice, RAxesWithAnUnknownInstrumentEndTheProgramWith112)
{
    CALIBRATION_RECORD_TYPE survey = Golden(); // "R" axes, six sensors
    Given(survey, std::nullopt);
    // Type 100 with R axes: the load returns -1, the exit hook records 112 and exactly one box is
    // shown.
    choice.InstrumentType = 100;
    EXPECT_EQ(calib->iLoadToolCalibration(choice), -1);
    EXPECT_EQ(exitCode, 112);
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Last().text.contains("Invalid data revision number - Internal error"));
}

TEST_F(CalibrationChoice, DebugOutputShowsBothCalibrations)
{
    Given(Golden(), Golden());
    QByteArray debug;
    choice.DebugOutput = [&debug](const QByteArray &text) { debug += text; };
    ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
    // Every section of the debug output is headed by a line of 80 asterisks.
    const QByteArray separator = QByteArray(80, '*') + '\n';
    // With both records present, the disk file's section opens the output and a "Data records
    // found" section closes it.
    EXPECT_TRUE(debug.startsWith(separator + "Calibration loaded from computer's common directory:\n"
                                              "WARNING: DO NOT MODIFY THIS FILE UNLESS INSTRUCTED\n"));
    EXPECT_TRUE(debug.contains(separator + "Data records found:\n" + separator + "Calibration used for processing:\n"));
    EXPECT_TRUE(debug.endsWith(separator + "Data records found:\n"));

    // Without the disk file, the opening section says no calibration was found in the common
    // directory.
    calib.emplace();
    QFile::remove(dir.file(Serial + ".calb"));
    Given(Golden(), std::nullopt);
    debug.clear();
    ASSERT_EQ(calib->iLoadToolCalibration(choice), 0);
    EXPECT_TRUE(debug.startsWith(separator + "No calibration for this tool found in computer's common directory:\n"));
}
