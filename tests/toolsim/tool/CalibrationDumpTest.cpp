// The simulated tool's reply to "N" read by the field program's parser, and
// the record it gives carried on through the per-tool calibration file.
#include "toolsim/tool/CalibrationDump.h"

#include "lib/common/CalibrationDump.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"
#include "toolsim/survey/ToolCalibration.h"

#include <gtest/gtest.h>

using testing_support::TempDir;

namespace {

// A six-sensor tool's record with every kind of coefficient set.
QByteArray ToolRecord()
{
    return toolsim::CalibrationRecord(toolsim::MakeCalibration(6, true, 2.5, 1.25, toolsim::CalibrationStyle::Typical,
                                                               42, "QX4-0777", 1700000000, true));
}

struct Parsed {
    bool rejected = false;
    CALIBRATION_RECORD_TYPE record;
    AdlerSums sums;
};

Parsed Parse(const QByteArray &reply)
{
    Parsed out;
    FillCalibration(out.record, 0xFF);
    out.rejected = ParseCalibrationDump(reply, out.record, out.sums);
    return out;
}

} // namespace

TEST(SimulatedToolCalibrationDump, ToolSumsAreAdler32)
{
    EXPECT_EQ(toolsim::ToolAdler32("Wikipedia"), 0x11E60398u);
    EXPECT_EQ(toolsim::ToolAdler32(""), 1u);
    // Long enough to need more than one reduction.
    const QByteArray ff(20000, '\xFF');
    AdlerSums sums;
    for (const char c : ff)
        Adler32Add(sums, static_cast<uint8_t>(c));
    EXPECT_EQ(toolsim::ToolAdler32(ff), sums.AdlerS2 << 16 | sums.AdlerS1);
}

TEST(SimulatedToolCalibrationDump, ParserReadsEveryLayoutBack)
{
    const QByteArray record = ToolRecord();
    ASSERT_EQ(record.size(), CALIBRATION_RECORD_SIZE);
    const uint32_t adler = toolsim::ToolAdler32(record);
    for (const int perLine : {1, 16, 40, 128, CALIBRATION_RECORD_SIZE}) {
        for (const bool withChecksum : {true, false}) {
            SCOPED_TRACE(testing::Message() << perLine << " bytes a line, checksum " << withChecksum);
            const Parsed parsed = Parse(toolsim::CalibrationDumpReply(record, {perLine, withChecksum}));
            EXPECT_FALSE(parsed.rejected);
            EXPECT_EQ(CalibrationBytes(parsed.record), record);
            EXPECT_EQ(parsed.sums.AdlerS1, adler & 0xFFFF);
            EXPECT_EQ(parsed.sums.AdlerS2, adler >> 16);
        }
    }
}

TEST(SimulatedToolCalibrationDump, ReplyIsLongEnoughAndEndsWithThePrompt)
{
    // The field program takes a reply under 6590 characters as incomplete.
    const QByteArray reply = toolsim::CalibrationDumpReply(ToolRecord());
    EXPECT_GE(reply.size(), 6590);
    EXPECT_TRUE(reply.endsWith("\r\n>"));
    EXPECT_TRUE(reply.startsWith("N\r\n"));
}

TEST(SimulatedToolCalibrationDump, DamagedChecksumIsRejected)
{
    const QByteArray record = ToolRecord();
    QByteArray reply = toolsim::CalibrationDumpReply(record);
    const qsizetype colon = reply.lastIndexOf(':');
    reply[colon + 4] = reply[colon + 4] == '0' ? '1' : '0';
    EXPECT_TRUE(Parse(reply).rejected);
}

TEST(SimulatedToolCalibrationDump, ErasedToolHoldsNoCalibration)
{
    const Parsed parsed = Parse(toolsim::CalibrationDumpReply(QByteArray(CALIBRATION_RECORD_SIZE, '\xFF')));
    EXPECT_FALSE(parsed.rejected);
    EXPECT_TRUE(HoldsNoCalibration(parsed.record));
    EXPECT_FALSE(HoldsNoCalibration(Parse(toolsim::CalibrationDumpReply(ToolRecord())).record));
}

TEST(SimulatedToolCalibrationDump, ToolRecordMatchesItsCalibrationFile)
{
    // The field program's road: the tool's record is written as the tool's
    // ".calb" file, and the next load with the field program's options finds
    // the same calibration in it, stamped with the serial number.
    platform::ScriptedMessageService boxes;
    TempDir dir;
    const QString serial = QStringLiteral("QX4-0777");
    Parsed tool = Parse(toolsim::CalibrationDumpReply(ToolRecord()));
    ASSERT_FALSE(tool.rejected);
    ASSERT_EQ(SaveCalibrationFile(dir.path(), serial, tool.record), CalibrationSave::Saved);
    EXPECT_EQ(tool.record.Kind, CALIBRATION_KIND_BINARY);
    EXPECT_STREQ(tool.record.SerialNumber, "QX4-0777");

    CALIBRATION_RECORD_TYPE disk;
    FillCalibration(disk, 0);
    QString message;
    uint32_t filler = 0;
    const CalibrationFileOptions fieldProgram{.AllowOldBinary = false, .DeleteSuperseded = true, .Quiet = false};
    EXPECT_EQ(LoadCalibration(dir.path(), serial, message, fieldProgram, filler, disk), CALIBRATION_LOADED);
    EXPECT_EQ(CompareCalibrations(tool.record, disk), CALIBRATIONS_SAME);
    EXPECT_EQ(CalibrationBytes(disk), CalibrationBytes(tool.record));
    EXPECT_EQ(boxes.Count(), 0u);
}
