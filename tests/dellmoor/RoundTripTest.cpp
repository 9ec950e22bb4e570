// Every depth/time file the suite writes opens in the editor, and a save
// without edits gives the file back byte for byte: the generator's presets
// (damaged ones too), the control program's files, and files with LF line
// ends, odd lines and no last line end.
#include "corvell/core/Depthevents.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/TimeZone.h"
#include "support/GeneratedSurvey.h"
#include "tests/support/TempDir.h"
#include "toolsim/survey/Presets.h"

#include <QDir>
#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Opens `path`, saves it without edits and expects the same bytes: the file
// is left as it is and no backup is made. Returns the grid read.
TDepthGrid OpenAndSave(const QString &path)
{
    const QByteArray before = ReadAll(path);
    TDepthGrid grid;
    EXPECT_TRUE(ReadDepthFile(grid, path).opened) << path.toStdString();
    EXPECT_EQ(FormatDepthGrid(grid), before) << path.toStdString();
    TBackupSave save;
    EXPECT_TRUE(SaveDepthGrid(grid, path, save)) << path.toStdString();
    EXPECT_EQ(ReadAll(path), before) << path.toStdString();
    EXPECT_FALSE(QFile::exists(BackupName(path, 1))) << path.toStdString();
    return grid;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override { SetDialogsBuild(DialogsBuild::Dellmoor); }
    platform::ScopedTimeZone zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
    platform::ScriptedMessageService boxes;
    TempDir dir;
};

constexpr uint32_t kT = 1765702800; // 2025-12-14 09:00:00 UTC

} // namespace

TEST_F(RoundTrip, EveryGeneratorPresetOpensAndSavesUnchanged)
{
    const QStringList presets = toolsim::PresetNames();
    ASSERT_GE(presets.size(), 20);
    for (const QString &preset : presets) {
        const QString folder = dir.file(preset);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = testing_support::GenerateSurvey(preset, folder);
        ASSERT_FALSE(path.isEmpty()) << preset.toStdString();
        boxes.Clear();
        const TDepthGrid grid = OpenAndSave(path);
        EXPECT_EQ(boxes.Count(), 0u) << preset.toStdString() << ": " << boxes.Last().text.toStdString();
        int stations = 0;
        for (const TDepthRow &row : grid.Rows)
            stations += row.code == TARGET_DEPTH_SHOT;
        EXPECT_GT(stations, 0) << preset.toStdString();
        EXPECT_TRUE(grid.HasStopwatch) << preset.toStdString();
    }
}

TEST_F(RoundTrip, TheControlProgramsFilesOpenAndSaveUnchanged)
{
    SetDialogsBuild(DialogsBuild::Corvell);
    // A survey start's header, then one of every event the control program records.
    TDepthFile file;
    file.DepthFilePath = dir.file(QStringLiteral("Süd-1.dth"));
    ASSERT_FALSE(file.bCreateDepthFile());
    for (const QByteArray &line :
         {depthfile::SerialNumberLine("QX700042"), depthfile::FirmwareLine(7, 3.9),
          depthfile::ProgramVersionLine(0x01000001, QStringLiteral("1.0.0.1")), depthfile::TimeZoneLine(4294963696u),
          depthfile::DaylightLine(true)}) {
        file.Write(line);
        file.EndPlainLine();
    }
    file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetPrimary, kT - 60, 0.0));
    file.vEndDepthLine(kT - 60);
    file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetSecondary, kT - 60, -0.5));
    file.vEndDepthLine(kT - 60);
    CALIBRATION_RECORD_TYPE record {};
    file.vWriteCalibrationDump(&record);
    file.Write(depthfile::StopwatchHead(kT));
    file.vEndDepthLine(kT);
    file.vCloseDepthFile();
    ASSERT_FALSE(file.bOpenDepthFile());
    ASSERT_FALSE(file.bWriteHoleName(DepthTag::HoleName, QStringLiteral("Süd-1")));
    file.vCloseDepthFile();
    const auto event = [&](const QByteArray &head, uint32_t time) {
        EXPECT_FALSE(bWriteDepthEvent(file, {{head, time}}, QStringLiteral("test"), __LINE__));
    };
    event(depthfile::CollarRecordHead(DepthTag::Easting, kT, 0.0), kT);
    event(depthfile::CollarRecordHead(DepthTag::Northing, kT, -1234.5678), kT);
    event(depthfile::CollarRecordHead(DepthTag::Elevation, kT, 5000.25), kT);
    event(depthfile::TimedRecordHead(DepthTag::Declination, kT, 0.0523), kT);
    event(depthfile::TimedRecordHead(DepthTag::DepthShot, kT + 5, 0.0), kT + 5);
    event(depthfile::TimedRecordHead(DepthTag::DepthShot, kT + 10, 12.5), kT + 10);
    event(depthfile::TimedRecordHead(DepthTag::PauseStart, kT + 15, 12.5), kT + 15);
    event(depthfile::ClockOffsetHead(kT + 3000, -3600), kT + 3000);
    event(depthfile::TimedRecordHead(DepthTag::PauseStop, kT + 20, 12.5), kT + 20);
    event(depthfile::TimedRecordHead(DepthTag::SightedAzimuth, kT + 25, 1.5), kT + 25);
    event(depthfile::TimedRecordHead(DepthTag::KnownAzimuth, kT + 27, 3.0), kT + 27);
    event(depthfile::TimedRecordHead(DepthTag::GyroAzimuth, kT + 30, 6.2), kT + 30);
    event(depthfile::TimedRecordHead(DepthTag::MagneticAzimuth, kT + 35, 0.0), kT + 35);
    event(depthfile::TimedRecordHead(DepthTag::ToolfaceSightPrimary, kT + 40, 3.14159), kT + 40);
    event(depthfile::TimedRecordHead(DepthTag::ToolfaceSightSecondary, kT + 45, 4.71239), kT + 45);
    ASSERT_FALSE(file.bOpenDepthFile());
    ASSERT_FALSE(file.bWriteHoleName(DepthTag::NewHoleName, QStringLiteral("H2")));
    file.vCloseDepthFile();
    event(depthfile::TimedRecordHead(DepthTag::DepthShot, kT + 50, 1234567.125), kT + 50);
    EXPECT_EQ(boxes.Count(), 0u);

    SetDialogsBuild(DialogsBuild::Dellmoor);
    const TDepthGrid grid = OpenAndSave(file.DepthFilePath);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(NameText(*grid.Name(grid.Rows[49])), QStringLiteral("Süd-1"));
    int shown = 0;
    for (const TDepthRow &row : grid.Rows)
        shown += !row.hidden;
    EXPECT_EQ(shown, 2 + 1 + 4 + 2 + 2 + 4 + 2 + 1 + 1); // TV TW, HN, collar and MD, DG DG, PS PE, azimuths, TF TS, NN, DG

    // Download Again's minimal file.
    SetDialogsBuild(DialogsBuild::Corvell);
    TDepthFile minimal;
    minimal.DepthFilePath = dir.file(QStringLiteral("M1.dth"));
    ASSERT_FALSE(minimal.bCreateDepthFile());
    for (const QByteArray &line : {depthfile::ProgramVersionLine(0x01000001, QStringLiteral("1.0.0.1")),
                                   depthfile::TimeZoneLine(0), depthfile::DaylightLine(false)}) {
        minimal.Write(line);
        minimal.EndPlainLine();
    }
    minimal.vCloseDepthFile();
    ASSERT_FALSE(minimal.bOpenDepthFile());
    ASSERT_FALSE(minimal.bWriteHoleName(DepthTag::HoleName, QStringLiteral("M1")));
    minimal.vCloseDepthFile();
    SetDialogsBuild(DialogsBuild::Dellmoor);
    OpenAndSave(minimal.DepthFilePath);
}

TEST_F(RoundTrip, OddFilesComeBackByteForByte)
{
    const QByteArray cases[] = {
        // LF line ends, aliases, a line with no time comment, no last line end.
        "HN H1\nPC 1765702800 1.0\nCG 1765702800 0.5 (x)\nDG 1765702800 1.25",
        // Mixed line ends, unknown and damaged lines, a long comment, two stopwatch lines.
        ":SW 1765699200 (a)\r\nXX what\n\r\nDG 17657028x0 1\r\n:SW 1765699300 (b)\r\n;" + QByteArray(300, 'c')
            + "\r\nDG 1765702800 " + QByteArray(250, '9') + "\r\n",
        // Bytes that are no text at all.
        QByteArray("\x00\x01\xff\r\n\x80:\n", 9),
        // Only a line end.
        "\r\n",
    };
    int n = 0;
    for (const QByteArray &text : cases) {
        const QString name = QStringLiteral("odd%1.dth").arg(++n);
        dir.write(name, text);
        OpenAndSave(dir.file(name));
    }
}
