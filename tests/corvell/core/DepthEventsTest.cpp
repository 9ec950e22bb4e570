// A survey event's lines in the control program: written in one open, or the
// operator is told that they could not be saved.
#include "corvell/core/Depthevents.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/TimeZone.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {
// Both heads carry this time; as seconds since the epoch it prints as 2001-09-09 01:46:40.
constexpr uint32_t kBillion = 1000000000u;
} // namespace

TEST(DepthEvents, EventLinesAreWrittenTogether)
{
    // In UTC the local stamp and the GMT stamp of each line come out the same.
    const platform::ScopedTimeZone zone("UTC0");
    SetDialogsBuild(DialogsBuild::Corvell);
    platform::ScriptedMessageService boxes;
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("E.dth");
    // False means the event was saved; the second test sees true when it could not be.
    EXPECT_FALSE(bWriteDepthEvent(file,
                                  {{depthfile::CollarRecordHead(DepthTag::Easting, kBillion, 10.0), kBillion},
                                   {depthfile::CollarRecordHead(DepthTag::Northing, kBillion, 20.0), kBillion}},
                                  QStringLiteral("fCollar"), 120));
    EXPECT_EQ(boxes.Count(), 0u);
    // The write opens the file and closes it again before returning.
    EXPECT_FALSE(file.IsOpen());
    // One line per head, in the order given: tag, time, value with five decimals, local and GMT
    // stamps, ending in CRLF.
    EXPECT_EQ(ReadAll(file.DepthFilePath),
              QByteArray("WX 1000000000 10.00000 (2001-09-09 01:46:40) (GMT 2001-09-09 01:46:40)\r\n"
                         "WY 1000000000 20.00000 (2001-09-09 01:46:40) (GMT 2001-09-09 01:46:40)\r\n"));
}

TEST(DepthEvents, UnsavedLinesAreReportedWithTheCallersPlace)
{
    SetDialogsBuild(DialogsBuild::Corvell);
    platform::ScriptedMessageService boxes;
    TempDir dir;
    TDepthFile file;
    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"missing folder", dir.file("missing/E.dth")},
        {"disk full", QStringLiteral("/dev/full")},
    };
    for (const auto &c : cases) {
        // Where /dev/full is absent, only the missing-folder case runs.
        if (c.path.startsWith(QStringLiteral("/dev/")) && !QFileInfo::exists(c.path))
            continue; // no full-disk device here
        // Cleared so each case counts only its own box.
        boxes.Clear();
        file.DepthFilePath = c.path;
        EXPECT_TRUE(bWriteDepthEvent(file, {{depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion, 1.0), kBillion}},
                                     QStringLiteral("fMain"), 1393))
            << c.name;
        ASSERT_EQ(boxes.Count(), 1u) << c.name;
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
        // The caller's name and number given to the write end the message, as "(fMain:1393)".
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Could not open and save to depth file. (fMain:1393)")) << c.name;
        EXPECT_FALSE(file.IsOpen());
    }
    // A failed open leaves no missing folder created behind it.
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));
}
