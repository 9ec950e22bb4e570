/*
 * Checks the message box and logging helpers through the fixture's boxes recorder and Lines(). The
 * recorder keeps each box shown and plays back answers scripted with Answer, and Lines() returns
 * the log lines written so far. The tests cover the question boxes and their logged answers, and
 * quiet calls that only log. They also cover do-not-show-again keys kept in the DialogDisplay
 * section of the settings file, the place suffix that ShowErrorAt adds, the exception handler
 * macro and the per-build profiles chosen by SetDialogsBuild.
 */
#include "LogFixture.h"

#include "platform/Settings.h"

#include <stdexcept>

using platform::MessageButton;
using platform::MessageIcon;
using platform::MessagePlacement;
using platform::Settings;

namespace {

// The text after ") " of a log line.
QString TextOf(const QByteArray &line) { return QString::fromUtf8(line.mid(line.indexOf(") ") + 2)); }

} // namespace

class DialogsTest : public LogFixture {
protected:
    // Each log line is stripped to its text after ") ", dropping the fields in front.
    QStringList LoggedTexts() const
    {
        QStringList texts;
        for (const QByteArray &l : Lines())
            texts << TextOf(l);
        return texts;
    }
    // The object is built with the fixture, so each test gets its own Settings over the ini file
    // in the fixture's folder.
    Settings settings{dir.file(QStringLiteral("CommonGyroProgram.ini"))};
};

TEST_F(DialogsTest, YesNoWithoutSettingsFocusesTheDefaultAnswerAndLogsTheAnswer)
{
    boxes.Answer(MessageButton::No);
    // The fourth argument picks the default answer and the fifth makes the call quiet; false,
    // false shows a box with No focused.
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Delete hole?"), nullptr, QString(), false, false));
    const auto &box = boxes.Last();
    EXPECT_EQ(box.caption, "Confirm?");
    EXPECT_EQ(box.text, "Delete hole?");
    EXPECT_EQ(box.icon, MessageIcon::Question);
    EXPECT_EQ(box.buttons, (std::vector{MessageButton::Yes, MessageButton::No}));
    EXPECT_EQ(box.defaultButton, MessageButton::No);
    EXPECT_FALSE(box.checkBox);
    // The question is logged before the box and the answer after it; Yes/No answers are logged in
    // capitals.
    EXPECT_EQ(LoggedTexts(), (QStringList{"Delete hole?", "Answer: NO"}));

    boxes.Answer(MessageButton::Yes);
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("Go on?"), nullptr, QString(), true, false));
    EXPECT_EQ(boxes.Last().defaultButton, MessageButton::Yes);
    EXPECT_EQ(LoggedTexts().last(), "Answer: YES");
}

TEST_F(DialogsTest, OkCancelUsesTheInformationIconAndItsOwnAnswers)
{
    boxes.Answer(MessageButton::Cancel);
    EXPECT_FALSE(ConfirmOkCancel(QStringLiteral("Overwrite?"), nullptr, QString(), false, false));
    EXPECT_EQ(boxes.Last().icon, MessageIcon::Information);
    EXPECT_EQ(boxes.Last().buttons, (std::vector{MessageButton::Ok, MessageButton::Cancel}));
    EXPECT_EQ(boxes.Last().defaultButton, MessageButton::Cancel);
    boxes.Answer(MessageButton::Ok);
    EXPECT_TRUE(ConfirmOkCancel(QStringLiteral("Overwrite?"), nullptr, QString(), false, false));
    // OK/Cancel answers are logged as "OK" and "Cancel", unlike the all-capital Yes/No answers.
    EXPECT_EQ(LoggedTexts(), (QStringList{"Overwrite?", "Answer: Cancel", "Overwrite?", "Answer: OK"}));
}

TEST_F(DialogsTest, QuietShowsNothingAndTakesTheDefaultAnswer)
{
    // Quiet calls return the default answer passed in: true for q1, false for q2.
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("q1"), nullptr, QString(), true, true));
    EXPECT_FALSE(ConfirmOkCancel(QStringLiteral("q2"), &settings, QStringLiteral("Key"), false, true));
    ShowError(QStringLiteral("e"), true);
    ShowWarning(QStringLiteral("w"), true);
    ShowInformation(QStringLiteral("i"), &settings, QStringLiteral("Key"), true);
    ShowInformationOk(QStringLiteral("o"), nullptr, QString(), true);
    ShowInfo(QStringLiteral("n"), true);
    ShowErrorAt(QStringLiteral("a"), QStringLiteral("fMain"), 3, true);
    EXPECT_EQ(boxes.Count(), 0u);
    // ShowErrorAt adds its place suffix even when quiet.
    EXPECT_EQ(LoggedTexts(), (QStringList{"q1", "q2", "e", "w", "i", "o", "n", "a (1.2.3.4:fMain:3)"}));
    // A quiet call with a key writes no setting.
    EXPECT_FALSE(settings.ValueExists(QStringLiteral("DialogDisplay"), QStringLiteral("Key")));
}

TEST_F(DialogsTest, PlainBoxesHaveTheirCaptionsIconsAndComeToTheFront)
{
    ShowError(QStringLiteral("e"), false);
    ShowWarning(QStringLiteral("w"), false);
    ShowInfo(QStringLiteral("i"), false);
    ShowErrorAt(QStringLiteral("a"), QStringLiteral("fMain"), 3, false);
    ASSERT_EQ(boxes.Count(), 4u);
    // Warnings share the "Info" caption with plain information boxes.
    const std::pair<const char *, MessageIcon> expected[] = {
        {"Error", MessageIcon::Error},
        {"Info", MessageIcon::Warning},
        {"Info", MessageIcon::Information},
        {"Error", MessageIcon::Error},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes.Shown()[i].caption, expected[i].first);
        EXPECT_EQ(boxes.Shown()[i].icon, expected[i].second);
        EXPECT_EQ(boxes.Shown()[i].buttons, std::vector{MessageButton::Ok});
        EXPECT_TRUE(boxes.Shown()[i].foreground);
        EXPECT_FALSE(boxes.Shown()[i].checkBox);
    }
    // Logged before shown, with line 0 (the error-at line with the caller's).
    const auto lines = Lines();
    EXPECT_TRUE(lines[0].contains(":Dialogs.cpp_________:00000) e"));
    EXPECT_TRUE(lines[3].contains(":fMain_______________:00003) a (1.2.3.4:fMain:3)"));
}

TEST_F(DialogsTest, DoNotShowAgainKeys)
{
    const QString section = QStringLiteral("DialogDisplay");
    const QString key = QStringLiteral("SurveyInReference");

    // Shown with the check box; answered with it clear: stored true.
    boxes.Answer(MessageButton::No);
    // With a key, the box gets the check box, the caption "Confirm" without a question mark and
    // placement on the main window; an unticked answer stores true.
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Reference?"), &settings, key, true, false));
    EXPECT_TRUE(boxes.Last().checkBox);
    EXPECT_EQ(boxes.Last().caption, "Confirm");
    EXPECT_EQ(boxes.Last().defaultButton, MessageButton::Yes);
    EXPECT_EQ(boxes.Last().placement, MessagePlacement::CenterOnMainWindow);
    EXPECT_TRUE(settings.ValueExists(section, key));
    EXPECT_TRUE(settings.ReadBool(section, key, false));

    // Ticked: stored false, and the next call shows nothing, logs no answer
    // and returns the default.
    boxes.Answer(MessageButton::Yes, true);
    // Answering Yes with the box ticked returns Yes and stores false.
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("Reference?"), &settings, key, false, false));
    EXPECT_EQ(boxes.Last().defaultButton, MessageButton::No); // the default answer, focused
    EXPECT_FALSE(settings.ReadBool(section, key, true));
    // The stored false now suppresses the box, and each call returns its own default: false, then
    // true.
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Reference?"), &settings, key, false, false));
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("Reference?"), &settings, key, true, false));
    // Only the first two calls showed a box.
    EXPECT_EQ(boxes.Count(), 2u);
    // Suppressed calls log the question but no answer.
    EXPECT_EQ(LoggedTexts(), (QStringList{"Reference?", "Answer: NO", "Reference?", "Answer: YES", "Reference?",
                                          "Reference?"}));
}

TEST_F(DialogsTest, InformationWithKeyUsesTheCheckBoxDialog)
{
    const QString section = QStringLiteral("DialogDisplay");
    boxes.Answer(MessageButton::Cancel, true);
    // With a key, the information box gets OK, Cancel and the check box; the ticked answer stores
    // false, so the second call shows nothing.
    ShowInformation(QStringLiteral("note"), &settings, QStringLiteral("CollarZeroed"), false);
    EXPECT_EQ(boxes.Last().caption, "Information");
    EXPECT_EQ(boxes.Last().buttons, (std::vector{MessageButton::Ok, MessageButton::Cancel}));
    EXPECT_TRUE(boxes.Last().checkBox);
    EXPECT_FALSE(settings.ReadBool(section, QStringLiteral("CollarZeroed"), true));
    ShowInformation(QStringLiteral("note"), &settings, QStringLiteral("CollarZeroed"), false);
    EXPECT_EQ(boxes.Count(), 1u);

    // ShowInformationOk with a key has only OK, and after its box the key holds true.
    ShowInformationOk(QStringLiteral("end of hole"), &settings, QStringLiteral("ConfirmToolfaceAndMag"), false);
    EXPECT_EQ(boxes.Last().buttons, std::vector{MessageButton::Ok});
    EXPECT_TRUE(settings.ReadBool(section, QStringLiteral("ConfirmToolfaceAndMag"), false));
    // ShowInformationOk logs with an empty source and line 0.
    EXPECT_TRUE(Lines().last().contains(":____________________:00000) end of hole"));
}

TEST_F(DialogsTest, ErrorAtPlaceNames)
{
    struct Case {
        DialogsBuild build;
        const char *source;
        const char *shown;
    };
    // A 120-character name placed after a directory.
    const QString long120 = QString(120, QLatin1Char('n'));
    // Brantholm drops the directory at either separator and also the extension. Corvell cuts at
    // the last '/' when there is one, else at the last '\\', and keeps the extension. Fenwray
    // drops a '/' directory, and Dellmoor's name has none to drop.
    const Case cases[] = {
        {DialogsBuild::Brantholm, "lib/common/Dialogs.cpp", "x (1.2.3.4:Dialogs:12)"},
        {DialogsBuild::Brantholm, "C:\\src\\fGrid.cpp", "x (1.2.3.4:fGrid:12)"},
        {DialogsBuild::Corvell, "lib/common/x", "x (x:12)"},
        {DialogsBuild::Corvell, "a\\b\\c", "x (c:12)"},
        {DialogsBuild::Corvell, "a/b\\c", "x (b\\c:12)"},
        {DialogsBuild::Corvell, "fMain.cpp", "x (fMain.cpp:12)"},
        {DialogsBuild::Fenwray, "src/fMain", "x (fMain:12)"},
        {DialogsBuild::Dellmoor, "fAbout", "x (fAbout:12)"},
    };
    for (const Case &c : cases) {
        SetDialogsBuild(c.build);
        ShowErrorAt(QStringLiteral("x"), QString::fromUtf8(c.source), 12, false);
        EXPECT_EQ(boxes.Last().text, c.shown) << c.source;
    }
    // Corvell keeps at most 99 characters of the name, so the 120 'n's left after "dir/" is
    // dropped shrink to 99.
    SetDialogsBuild(DialogsBuild::Corvell);
    ShowErrorAt(QStringLiteral("x"), QStringLiteral("dir/") + long120, 5, false);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("x (") + QString(99, QLatin1Char('n')) + QStringLiteral(":5)"));
    // The log's source field shows the first 20 characters of the whole source.
    EXPECT_TRUE(Lines().last().contains(":dir/nnnnnnnnnnnnnnnn:00005) x ("));
}

TEST_F(DialogsTest, ExceptionBoxConvention)
{
    try {
        throw std::runtime_error("Access violation");
    }
    // VORTREL_CATCH follows the try: its first argument becomes the caption suffix and its second
    // is a statement it runs.
    VORTREL_CATCH("TGridForm", (void)0)
    const auto &box = boxes.Last();
    EXPECT_EQ(box.caption, "Program Error in TGridForm");
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_EQ(box.buttons, std::vector{MessageButton::Ok});
    EXPECT_TRUE(box.text.startsWith("Exception caught: DialogsTest.cpp:"));
    EXPECT_TRUE(box.text.endsWith("; Access violation"));
    // The line is the handler's: a few lines below the throw.
    const unsigned line = box.text.section(QLatin1Char(':'), 2, 2).section(QLatin1Char(';'), 0, 0).toUInt();
    // These bounds hold only while the handler stays fewer than 15 source lines above this check.
    EXPECT_GT(line, static_cast<unsigned>(__LINE__ - 15));
    EXPECT_LT(line, static_cast<unsigned>(__LINE__));
    // Logged with the source file, line 0.
    EXPECT_TRUE(Lines().last().contains(":DialogsTest.cpp_____:00000) Exception caught: DialogsTest.cpp:"));

    int failure = 0;
    try {
        // A non-standard exception still gets a box, and the handler's statement runs.
        throw 42;
    }
    VORTREL_CATCH("", failure = -1)
    EXPECT_EQ(failure, -1);
    // An empty first argument leaves the plain "Program Error" caption.
    EXPECT_EQ(boxes.Last().caption, "Program Error");
    EXPECT_TRUE(boxes.Last().text.endsWith("; unknown exception"));
}

TEST_F(DialogsTest, QuietExceptionBoxesAreOnlyLogged)
{
    // Quiet exception mode logs the report and shows no box.
    SetExceptionBoxesQuiet(true);
    ReportException("TBrantholm", "fMain.cpp", 77, std::runtime_error("boom"));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(LoggedTexts(), QStringList{"Exception caught: fMain.cpp:77; boom"});
}

TEST_F(DialogsTest, ScriptedAnswerWithAWrongButtonIsCaughtByTheCatchingBuilds)
{
    // A Cancel answer to a Yes/No box makes the answerer throw inside the routine.
    for (DialogsBuild build : {DialogsBuild::Brantholm, DialogsBuild::Corvell, DialogsBuild::Fenwray}) {
        SetDialogsBuild(build);
        boxes.Clear();
        boxes.Answer(MessageButton::Cancel);
        // The call still returns the default answer true, and the error box is the second box
        // recorded.
        EXPECT_TRUE(ConfirmYesNo(QStringLiteral("q"), nullptr, QString(), true, false));
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Last().caption, "Program Error");
        EXPECT_TRUE(boxes.Last().text.startsWith("Exception caught: Dialogs.cpp:"));
        // Only Corvell adds the " <>" stack field, matching its stackField in the profile table.
        EXPECT_EQ(boxes.Last().text.endsWith(" <>"), build == DialogsBuild::Corvell);
    }
    SetDialogsBuild(DialogsBuild::Dellmoor);
    boxes.Answer(MessageButton::Cancel);
    // Dellmoor's routines do not catch, so the exception reaches the caller.
    EXPECT_THROW(ConfirmYesNo(QStringLiteral("q"), nullptr, QString(), true, false), std::logic_error);
}

TEST_F(DialogsTest, BuildProfiles)
{
    struct Row {
        DialogsBuild build;
        bool sourceField, eightBit, versionInErrorAt, stackField, routinesCatch, informationCancel;
        int32_t cap;
        MessagePlacement placement;
    };
    const Row rows[] = {
        {DialogsBuild::Brantholm, true, false, true, false, true, true, 0, MessagePlacement::CenterOnMainWindow},
        {DialogsBuild::Corvell, true, false, false, true, true, true, 200000, MessagePlacement::CenterOnMainWindow},
        {DialogsBuild::Fenwray, false, true, false, false, true, false, 0, MessagePlacement::CenterOnScreen},
        {DialogsBuild::Dellmoor, false, true, false, false, false, false, 200000, MessagePlacement::Default},
    };
    for (const Row &r : rows) {
        // Each profile must match its row. SetDialogsBuild also copies the profile's cap into
        // MaxLogSize and makes that build current.
        const DialogsProfile &p = ProfileOf(r.build);
        // The build's number labels any failure inside the loop.
        SCOPED_TRACE(static_cast<int>(r.build));
        EXPECT_EQ(p.sourceField, r.sourceField);
        EXPECT_EQ(p.eightBitLog, r.eightBit);
        EXPECT_EQ(p.versionInErrorAt, r.versionInErrorAt);
        EXPECT_EQ(p.stackField, r.stackField);
        EXPECT_EQ(p.routinesCatch, r.routinesCatch);
        EXPECT_EQ(p.informationCancel, r.informationCancel);
        EXPECT_EQ(p.maxLogSize, r.cap);
        EXPECT_EQ(p.placement, r.placement);
        SetDialogsBuild(r.build);
        EXPECT_EQ(MaxLogSize, r.cap);
        EXPECT_EQ(CurrentDialogsBuild(), r.build);
    }
}

TEST_F(DialogsTest, OlderBuildBehaviour)
{
    SetDialogsBuild(DialogsBuild::Fenwray);
    boxes.Answer(MessageButton::Ok, true);
    // Fenwray offers no Cancel on information boxes and centres them on the screen, yet a ticked
    // box still stores false.
    ShowInformation(QStringLiteral("older"), &settings, QStringLiteral("K"), false);
    EXPECT_EQ(boxes.Last().buttons, std::vector{MessageButton::Ok});
    EXPECT_EQ(boxes.Last().placement, MessagePlacement::CenterOnScreen);
    EXPECT_FALSE(settings.ReadBool(QStringLiteral("DialogDisplay"), QStringLiteral("K"), true));

    // The box text carries no stack field, and without a source field the log line holds only the
    // version and line number before the text.
    ReportException("", "fMain.cpp", 9, std::runtime_error("x"));
    EXPECT_EQ(boxes.Last().text, "Exception caught: fMain.cpp:9; x");
    // No source field in the log lines.
    EXPECT_EQ(AfterTime(Lines().last()), "(1.2.3.4:00000) Exception caught: fMain.cpp:9; x");

    SetDialogsBuild(DialogsBuild::Dellmoor);
    // A quiet Dellmoor call logs just the question.
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("quiet q"), nullptr, QString(), false, true));
    EXPECT_EQ(TextOf(Lines().last()), "quiet q");
}
