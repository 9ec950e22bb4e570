// The wireline reading's fields and sensor values by hardware revision, and
// the dated names of the upkeep downloads.
#include "corvell/core/ToolUpkeep.h"
#include "corvell/core/ToolfaceReference.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(WirelineDecode, SensorValuesByRevision)
{
    struct Case {
        uint16_t revision;
        int index;
        uint32_t raw;
        double value;
    };
    const Case cases[] = {
        {7, 0, 0x800000, 2.5},
        {7, 3, 0x00FFFF, -1 * 5.035400390625e-5},    // low 16 bits signed
        {7, 4, 0x007FFF, 32767 * 5.035400390625e-5},
        {8, 5, 0x128000, -32768 * 5.035400390625e-5}, // bits above the low 16 ignored
        {7, 6, 0x000FFF, 3.2991943359375},
        {8, 6, 0x000FFF, 3.2991943359375},
        {8, 1, 0x400000, 4194304 * 1.9669532963462192e-7},
        {4, 0, 0, -0.06},
        {4, 3, 0, -3.805915931154282},
        {6, 2, 3276800, 1.0 - 0.06},
        {6, 6, 1000, 3.515625},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.revision) + "/" + std::to_string(c.index));
        double value = 0;
        ASSERT_TRUE(WirelineSensorValue(c.revision, c.index, c.raw, value));
        EXPECT_NEAR(value, c.value, 1e-15);
    }
    for (const uint16_t revision : {0, 3, 5, 9})
        for (int index = 0; index < 7; ++index) {
            double value = 12.5;
            EXPECT_FALSE(WirelineSensorValue(revision, index, 0x800000, value));
            EXPECT_EQ(value, 12.5);
        }
}

// The fields are read as seven "%6x": blanks before a field skipped, six
// digits at most a field, whatever follows the seventh left alone; their hex
// letters in one case.
TEST(WirelineDecode, SevenFieldsAfterTheEqualsSign)
{
    using Fields = std::array<uint32_t, 7>;
    const Fields kept{9, 9, 9, 9, 9, 9, 9};
    const Fields usual{0x800000, 0x7FFFFF, 1, 0xFFFF, 0, 0xABCDEF, 0xFFF};
    struct Case {
        const char *reply;
        bool read;
        Fields fields;
    };
    const Case cases[] = {
        {"%WIRELINE= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 000FFF\r\n", true, usual},
        {"%WIRELINE=8000007FFFFF00000100FFFF000000ABCDEF000FFF\r\n", true, usual}, // back to back
        {"%W= 800000 7fffff 000001 00ffff 000000 abcdef 000fff 1\r\n", true, usual},  // an eighth field
        {"%W= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 000FFF garbage", true, usual},
        {"%W=1 2 3 4 5 6 7", true, {1, 2, 3, 4, 5, 6, 7}},
        {"%W= 8000000 7FFFFF 000001 00FFFF 000000 ABCDEF\r\n", true, {0x800000, 0, 0x7FFFFF, 1, 0xFFFF, 0, 0xABCDEF}},
        {"%W= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 00xFFF\r\n", true, {0x800000, 0x7FFFFF, 1, 0xFFFF, 0, 0xABCDEF, 0}},
        {"%W= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF\r\n", false, kept},       // six
        {"%W= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF xyz\r\n", false, kept},   // the seventh no number
        {"%W 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 000FFF\r\n", false, kept}, // no '='
        {"%W=", false, kept},
        // The fields' letters in one case, whichever; text before the '=' and
        // after the seventh field is no field.
        {"%wireline= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 000FFF abc\r\n", true, usual},
        {"%W= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 000FFF\r\n", true, usual},
        // One digit turned into a letter of the other case on the line.
        {"%W= 800000 7FFFFF 000001 00FFFF 000000 ABCDEF 000fFF\r\n", false, kept},
        {"%W= 8000a0 7FFFFF 000001 00FFFF 000000 ABCDEF 000FFF\r\n", false, kept},
        {"%W= 800000 7fffff 000001 00ffff 000000 abcdEf 000fff\r\n", false, kept},
        {"%W= 80000B 7fffff 000001 00ffff 000000 abcdef 000fff\r\n", false, kept},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        Fields fields = kept;
        EXPECT_EQ(ReadWirelineFields(c.reply, fields) == TWirelineDecode::Decoded, c.read);
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(DatedFileStem, YearMonthDayHourMinute)
{
    EXPECT_EQ(DatedFileStem(QDateTime(QDate(2026, 3, 3), QTime(9, 5, 59))), QStringLiteral("2026-03-03 09_05"));
    EXPECT_EQ(DatedFileStem(QDateTime(QDate(2027, 12, 31), QTime(23, 59))), QStringLiteral("2027-12-31 23_59"));
}

TEST(DatedFileStem, AnEarlierFileOfTheSameMinuteIsNeverReplaced)
{
    testing_support::TempDir temp;
    const QString folder = temp.path() + QLatin1Char('/');
    const QString stem = QStringLiteral("2026-03-03 09_05");
    EXPECT_EQ(UnusedDatedPath(folder, stem, QStringLiteral("_log.txt")), folder + stem + QStringLiteral("_log.txt"));
    for (const QString &taken : {stem + QStringLiteral("_log.txt"), stem + QStringLiteral(" (2)_log.txt")}) {
        QFile file(folder + taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(UnusedDatedPath(folder, stem, QStringLiteral("_log.txt")), folder + stem + QStringLiteral(" (3)_log.txt"));
    EXPECT_EQ(UnusedDatedPath(folder, stem, QStringLiteral("_raw.txt")), folder + stem + QStringLiteral("_raw.txt"));
}

} // namespace
