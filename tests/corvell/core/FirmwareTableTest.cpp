// The firmware table and the firmware notice, with scripted message boxes.
#include "corvell/core/FirmwareTable.h"

#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class FirmwareTable : public ::testing::Test {
protected:
    // Dialogs use the Corvell build, and the log goes to a temporary file that the
    // unknown-revision test reads back.
    FirmwareTable()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
    }
    // Clearing the path keeps later tests from logging into the removed temporary folder.
    ~FirmwareTable() override { LogFilePath.clear(); }

    // Each box becomes "caption: text", the form the expected strings below are written in.
    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const platform::MessageRequest &box : boxes.Shown())
            texts.push_back(box.caption + QStringLiteral(": ") + box.text);
        return texts;
    }

    testing_support::TempDir temp;
    platform::ScriptedMessageService boxes;
};

// The expected prefix stops just after "(FirmwareTable.cpp:", so only the start of the error text
// is compared.
QString UnknownRevision(int revision)
{
    return QStringLiteral("Error: Unknown hardware revision code %1. Please contact support. (FirmwareTable.cpp:")
        .arg(revision);
}

TEST_F(FirmwareTable, KnownRevisionsGiveTheirLatestFirmware)
{
    // Each known revision maps to one latest version, and a known revision never shows a box.
    const std::pair<int16_t, double> known[] = {{4, 3.803}, {6, 3.805}, {7, 3.911}, {8, 3.945}};
    for (const auto &[revision, version] : known)
        EXPECT_EQ(LatestFirmwareVersion(revision), version) << revision;
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(FirmwareTable, UnknownRevisionIsLoggedAndShown)
{
    // Revisions 0, 3, 5 and 9 are unknown: each gives 9999.9 and exactly one error box.
    for (const int16_t revision : {0, 3, 5, 9}) {
        boxes.Clear();
        EXPECT_EQ(LatestFirmwareVersion(revision), 9999.9) << revision;
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(BoxTexts()[0].startsWith(UnknownRevision(revision))) << BoxTexts()[0].toStdString();
    }
    // The log entry for revision 5 begins after a closing parenthesis and ends with CRLF.
    EXPECT_TRUE(testing_support::ReadAll(LogFilePath).contains(") Unknown hardware revision code 5\r\n"));
}

TEST_F(FirmwareTable, NoticeComparesTheToolsFirmwareWithTheLatest)
{
    const QString upgrade = QStringLiteral(
        "Info: To my knowledge, the lastest instrument firmware version is [%1]\n"
        "Your instrument is reporting firmware version [%2]\n"
        "For firmware version 3.3 or greater, field upgrade of firmware is possible.\n"
        "Please check our support website at https://support.example\n\n"
        "You can continue your survey, but please upgrade your firmware soon.");
    const QString outdated = QStringLiteral(
        "Info: This is an outdated version of the Vortrel software for this instrument.\n"
        "You can continue your survey, but please upgrade your software soon.");
    // One notice scenario: the tool's firmware and revision, and the boxes expected in order.
    struct Case {
        double firmware;
        uint16_t revision;
        std::vector<QString> shown; // a trailing "Error: " entry is compared by its start
    };
    // 3.945 on revision 8 equals the latest and shows nothing; 4.01 on revision 7 is above its
    // 3.911 and gets the outdated notice; revision 5 shows three identical error boxes, then an
    // upgrade notice quoting 9999.9.
    const Case cases[] = {
        {3.9, 8, {upgrade.arg("3.945", "3.9")}},        // older firmware: upgrade it
        {3.8, 4, {upgrade.arg("3.803", "3.8")}},
        {3.945, 8, {}},                                  // the latest: nothing
        {4.01, 7, {outdated}},                           // newer firmware than this program knows
        {3.9, 5, {UnknownRevision(5), UnknownRevision(5), UnknownRevision(5), upgrade.arg("9999.9", "3.9")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware);
        boxes.Clear();
        // The link is passed with its leading space, which is how "website at" joins it in the
        // upgrade text.
        ShowFirmwareNotice(c.firmware, c.revision, QStringLiteral(" https://support.example"));
        const std::vector<QString> texts = BoxTexts();
        ASSERT_EQ(texts.size(), c.shown.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            // Error entries are matched by their start only, since everything after
            // "(FirmwareTable.cpp:" is left out of the expected string.
            if (c.shown[i].startsWith(QStringLiteral("Error: ")))
                EXPECT_TRUE(texts[i].startsWith(c.shown[i])) << texts[i].toStdString();
            else
                EXPECT_EQ(texts[i], c.shown[i]);
        }
    }
}

} // namespace
