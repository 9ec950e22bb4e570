// The editor's window on the offscreen platform: start-up with the settings
// file and the command line, edits through the in-place editors, saving,
// units, and the close question.
#include "dellmoor/ui/DepthGridModel.h"
#include "dellmoor/ui/fAbout.h"
#include "dellmoor/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/Logo.h"
#include "platform/ScriptedMessageService.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"
#include "platform/TimeZone.h"
#include "platform/ui/WidgetMessageService.h"
#include "tests/support/BorderIcons.h"
#include "tests/support/ProgramIcon.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using testing_support::ReadAll;
using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

// Drives the editor's main window on the offscreen platform through its public members, actions
// and in-place editors, and checks what the grid model shows, what the settings file holds before
// and after a close, and what a save writes to disk. Each test of the fixture gets a fresh
// depth/time file in a temporary folder and no settings file, then calls Start with a command
// line; Start rebuilds the window and its about form and waits until the window has its settings
// file. Message boxes go to a scripted service that records their texts and gives preset answers,
// so no test blocks on a dialog. TearDown clears the modified flag before closing, so no close
// question is left open at the end of a test.
constexpr char kFile[] = ":SN QX1\r\n"
                         ":SW 1765699200 (z)\r\n"
                         "HN H1\r\n"
                         "DG 1765702800     12.34567 (a)\r\n"
                         "AG 1765702805      1.23456 (b)\r\n";

// Waits (pumping events) until `done`, at most a generous minute.
bool WaitFor(const std::function<bool()> &done)
{
    // Returns false once the minute has passed without `done`; callers wrap it in ASSERT or
    // EXPECT, so a hang becomes a failure rather than a stuck run.
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles pending events for at most 50 ms, so editors opening, focus moving and
        // queued closes all happen between the checks of `done`.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The view's delegate creates its editor asynchronously and gives it the focus, so this waits for
// the focus widget to be an `Editor`; qobject_cast yields null for any other widget type. On
// timeout it returns null, which every caller checks with ASSERT_NE before use.
template <typename Editor>
Editor *OpenEditor(TFormMain &window, int row, int column)
{
    const QModelIndex index = window.Model->index(row, column);
    window.DepthFileGrid->setCurrentIndex(index);
    window.DepthFileGrid->edit(index);
    Editor *editor = nullptr;
    WaitFor([&] {
        editor = qobject_cast<Editor *>(QApplication::focusWidget());
        return editor != nullptr;
    });
    return editor;
}

// The user's locale is German (decimal comma, '.' groups digits) while it lives.
struct ScopedGermanLocale {
    ScopedGermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Puts the earlier default back, so tests run after this one format numbers in their own
    // locale again.
    ~ScopedGermanLocale() { QLocale::setDefault(before); }
    // A member, so it is built before the constructor's body runs and holds the default locale
    // from before the German one is set.
    QLocale before;
};

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDialogsBuild(DialogsBuild::Dellmoor);
        // kFile gives the grid rows the tests index: a serial-number line and a stopwatch line
        // (rows 0 and 1, hidden), the hole name (row 2), a depth reading (row 3) and an angle
        // reading (row 4).
        dir.write(QStringLiteral("H1.dth"), kFile);
        // Removing the settings file makes every test start from a first start unless it writes
        // its own file before Start.
        QFile::remove(IniPath());
    }
    void TearDown() override
    {
        if (window) {
            // An edited grid makes close ask whether to discard the changes; clearing the flag
            // lets tests that leave edits behind close without that question.
            window->Grid.Modified = false;
            window->close();
        }
    }
    static QString IniPath()
    {
        QString data;
        // The settings path is built from TempFilesPath after ProgramStart has run with the log
        // file's name; the data path it hands back is not used here.
        ProgramStart(QStringLiteral("DellmoorLog.txt"), data, true);
        return TempFilesPath + QStringLiteral("DiraVivare.ini");
    }
    void Start(const QStringList &arguments)
    {
        about.reset(); // a child of the window
        // Only after the about form: destroying the window first would delete the form as its
        // child and leave `about` to delete it a second time.
        window.reset();
        window = std::make_unique<TFormMain>(arguments);
        about = std::make_unique<TAboutForm>(window.get());
        window->show();
        // The tests read units and grid rows right after Start, so it waits until SettingsFile is
        // set. An ASSERT in a helper returns only from the helper: a timeout is reported, but the
        // test body goes on.
        ASSERT_TRUE(WaitFor([this] { return window->SettingsFile != nullptr; }));
    }
    QString path() const { return dir.file(QStringLiteral("H1.dth")); }

    // With UTC as the local zone, local and UTC times read the same: 1765702800 shows as 09:00:00
    // in both the cell and the "(UTC ...)" comment.
    platform::ScopedTimeZone zone {"UTC0"};
    platform::ScriptedMessageService boxes;
    TempDir dir;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<TAboutForm> about;
};

} // namespace

TEST_F(EditorWindow, FirstStartWritesTheVersionValuesAndNoUnits)
{
    Start({});
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(window->Model->rowCount(), 0);
    EXPECT_TRUE(window->ActionFileOpen->isEnabled());
    EXPECT_FALSE(window->ActionFileSave->isEnabled());
    EXPECT_NE(window->PackedVersion, 0);
    platform::Settings ini(IniPath());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Version"), QStringLiteral("ParameterVersion"), 0), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Version"), QStringLiteral("INI_Edit"), 0), window->PackedVersion);
    // Units are not written at start; the close below writes the defaults "m" and "deg".
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Units"), QStringLiteral("Depth")));
    EXPECT_TRUE(window->DataDirectory.endsWith(QStringLiteral("Gyro Data/")));
    window->close();
    platform::Settings after(IniPath());
    EXPECT_EQ(after.ReadString(QStringLiteral("Units"), QStringLiteral("Depth"), {}), QStringLiteral("m"));
    EXPECT_EQ(after.ReadString(QStringLiteral("Units"), QStringLiteral("Angle"), {}), QStringLiteral("deg"));
    EXPECT_TRUE(ReadAll(LogFilePath).contains("Data path: "));
}

TEST_F(EditorWindow, UnitChoicesApplyAtTheNextStart)
{
    {
        platform::Settings ini(IniPath());
        // "metres" is not one of the unit names; the window shows "m" and rewrites the value as
        // "m" at start.
        ini.WriteString(QStringLiteral("Units"), QStringLiteral("Depth"), QStringLiteral("metres"));
    }
    Start({path()});
    EXPECT_EQ(window->ComboBoxDepthUnits->currentText(), QStringLiteral("m"));
    EXPECT_EQ(platform::Settings(IniPath()).ReadString(QStringLiteral("Units"), QStringLiteral("Depth"), {}),
              QStringLiteral("m"));
    EXPECT_EQ(window->Grid.DepthFactor, 1.0);
    boxes.Clear();
    // The user's choice is told to take effect later; the values stay in metres.
    window->ComboBoxDepthUnits->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, the signal for a user's choice, so the test emits
    // it itself; each of the two emissions gives one notice box.
    emit window->ComboBoxDepthUnits->activated(1);
    window->ComboBoxAngleUnits->setCurrentIndex(1);
    emit window->ComboBoxAngleUnits->activated(1);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Change will be applied next time program is executed."));
    EXPECT_EQ(window->Model->index(3, ColDepth).data().toString(), QStringLiteral("12.35"));
    window->close();

    boxes.Clear();
    Start({path()});
    EXPECT_EQ(boxes.Count(), 1u) << "only the open's notice, nothing for the units loaded";
    EXPECT_EQ(window->Grid.DepthFactor, FeetFactor);
    EXPECT_EQ(window->Grid.AngleFactor, GonFactor);
    // Index 1 is feet and gons: 12.34567 m / 0.3048 = 40.504 ft shows as 40.50, and 1.23456 rad ×
    // 200/π = 78.5945 gon shows as 78.59.
    EXPECT_EQ(window->Model->index(3, ColDepth).data().toString(), QStringLiteral("40.50"));
    EXPECT_EQ(window->Model->index(4, ColAngle).data().toString(), QStringLiteral("78.59"));
}

TEST_F(EditorWindow, TheDeepestDepthAFileMayHoldNeverShowsAsTheDepthItMayNot)
{
    // 19999.99999 m, the deepest depth a line may hold, would round to the
    // 20000.00 m no line may hold (in feet, to 65616.80 ft, 20000.00006 m): the
    // cell shows it cut at two decimals instead; other values round as ever.
    dir.write(QStringLiteral("H1.dth"), ":SN QX1\r\n"
                                        ":SW 1765699200 (z)\r\n"
                                        "HN H1\r\n"
                                        "DG 1765702800  19999.99999 (a)\r\n"
                                        "DG 1765702805  19999.99499 (b)\r\n"
                                        "DG 1765702810     12.34567 (c)\r\n");
    const struct {
        const char *unit;
        const char *deepest, *nextDeepest, *shallow;
    } cases[] = {
        {"m", "19999.99", "19999.99", "12.35"},
        {"ft", "65616.79", "65616.78", "40.50"},
    };
    // Units take effect only at start, so each pass writes the unit into the settings file before
    // Start replaces the previous window.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        {
            platform::Settings ini(IniPath());
            ini.WriteString(QStringLiteral("Units"), QStringLiteral("Depth"), QLatin1String(c.unit));
        }
        Start({path()});
        EXPECT_EQ(window->Model->index(3, ColDepth).data().toString(), QLatin1String(c.deepest));
        EXPECT_EQ(window->Model->index(4, ColDepth).data().toString(), QLatin1String(c.nextDeepest));
        // In feet, 19999.99499 m is 65616.781 ft and shows as 65616.78; 12.34567 m rounds to 40.50
        // as in the other tests.
        EXPECT_EQ(window->Model->index(5, ColDepth).data().toString(), QLatin1String(c.shallow));
        window->close();
    }
}

// Units written by hand (blanks around the '=', quotes, CR CR LF) are read as
// written: the grid shows feet and gons, and the close writes them back in
// their lines, which stay as they were (a value in quotes too).
TEST_F(EditorWindow, UnitsWrittenByHandAreReadAsWritten)
{
    // The Data value holds byte 0xE9 alone, which is no UTF-8, so the folder's name is compared
    // below by its bytes rather than as text.
    const QByteArray written = "[Units]\r\nDepth = ft\r\r\nAngle=\"gons\" \r\n[Directories]\r\nData = /data/lat\xe9 gui/\r\n";
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written);
    }
    Start({path()});
    EXPECT_EQ(window->ComboBoxDepthUnits->currentText(), QStringLiteral("ft"));
    EXPECT_EQ(window->ComboBoxAngleUnits->currentText(), QStringLiteral("gons"));
    EXPECT_EQ(window->Grid.DepthFactor, FeetFactor);
    EXPECT_EQ(window->Grid.AngleFactor, GonFactor);
    EXPECT_EQ(platform::FileNameBytes(window->DataDirectory), QByteArray("/data/lat\xe9 gui/"));
    window->close();
    const QByteArray after = ReadAll(IniPath());
    // The close writes the units back, yet the hand-written lines keep their blanks, quotes and CR
    // CR LF byte for byte.
    EXPECT_TRUE(after.contains("[Units]\r\nDepth = ft\r\r\nAngle=\"gons\" \r\n")) << after.constData();
    EXPECT_TRUE(after.contains("\r\nData = /data/lat\xe9 gui/\r\n")) << after.constData();
}

// Units and names in another letter case are taken as the other programs
// take them: the grid shows feet and gons, nothing is written back at start,
// and the close changes the lines that stand, adding no second section.
TEST_F(EditorWindow, UnitsAndNamesInAnotherLetterCaseAreTaken)
{
    const struct {
        QByteArray written, closed;
    } cases[] = {
        {"[Units]\nDepth=FT\nAngle=GONS\n", "[Units]\nDepth=ft\nAngle=gons\n"},
        {"[units]\ndepth=ft\nangle=gons\n", "[units]\ndepth=ft\nangle=gons\n"},
        {"[UNITS]\r\nDEPTH=FT\r\nANGLE=Gons\r\n", "[UNITS]\r\nDEPTH=ft\r\nANGLE=gons\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        {
            QFile file(IniPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.written);
        }
        Start({path()});
        EXPECT_EQ(window->ComboBoxDepthUnits->currentText(), QStringLiteral("ft"));
        EXPECT_EQ(window->ComboBoxAngleUnits->currentText(), QStringLiteral("gons"));
        EXPECT_EQ(window->Grid.DepthFactor, FeetFactor);
        EXPECT_EQ(window->Grid.AngleFactor, GonFactor);
        // Nothing is written at start: the file still begins with exactly the text written before
        // it.
        EXPECT_TRUE(ReadAll(IniPath()).startsWith(c.written)) << ReadAll(IniPath()).constData();
        window->close();
        const QByteArray after = ReadAll(IniPath());
        EXPECT_TRUE(after.startsWith(c.closed)) << after.constData();
        // Counted without letter case, so a second section added under another case would be
        // caught.
        EXPECT_EQ(after.toLower().count("[units]"), 1) << after.constData();
    }
}

// A settings file with a NUL byte in it is damaged: the editor starts on its
// defaults, leaves the file as it was, and its log says so, truly, and takes
// no NUL from it.
TEST_F(EditorWindow, ADamagedSettingsFileIsLeftAsItWasAndSaidTruly)
{
    const QByteArray damaged("[Units]\nDepth=ft\n[Directories]\nData=/data/a\0b/\n", 44);
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    Start({});
    // The defaults apply: "Depth=ft" in the damaged file is not taken.
    EXPECT_EQ(window->ComboBoxDepthUnits->currentText(), QStringLiteral("m"));
    window->close();
    EXPECT_EQ(ReadAll(IniPath()), damaged);
    const QByteArray log = ReadAll(LogFilePath);
    EXPECT_FALSE(log.contains('\0'));
    EXPECT_EQ(log.count("The settings file " + QFile::encodeName(IniPath())
                        + " cannot be used: it holds a NUL byte in line 4. The program uses its default settings "
                          "and leaves the file unchanged."),
              1)
        << log.constData();
}

// A settings file that is a folder keeps every setting from being kept: said
// once, truly (the editor runs on its defaults), in a box as well as in the
// log.
TEST_F(EditorWindow, ASettingsFileThatIsAFolderIsSaidOnceInABox)
{
    // The settings path is made a folder, so no settings can be read or written there.
    ASSERT_TRUE(QDir().mkpath(IniPath()));
    Start({});
    const QString text = QStringLiteral("The settings file ") + IniPath()
                         + QStringLiteral(" cannot be used: it is a directory. The program uses its default settings "
                                          "and leaves the file unchanged.");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, text);
    EXPECT_EQ(window->ComboBoxDepthUnits->currentText(), QStringLiteral("m"));
    window->close();
    EXPECT_EQ(ReadAll(LogFilePath).count(text.toUtf8()), 1);
    // SetUp's QFile::remove cannot remove a folder, so the test removes it itself to leave later
    // tests a usable settings path.
    EXPECT_TRUE(QDir(IniPath()).removeRecursively());
}

TEST_F(EditorWindow, TheFirstArgumentIsOpened)
{
    // Only the first argument is opened; "other.dth" does not exist and raises no box of its own.
    Start({path(), dir.file(QStringLiteral("other.dth"))});
    ASSERT_EQ(boxes.Count(), 1u);
    // The backups a save keeps, said as they are: nine, the oldest dropped.
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Please be careful making changes. There is currently no undo "
                                                "function,\nalthough each save keeps the file as it was as a "
                                                "backup; nine backups are kept\n(.dt1 the newest to .dt9 the "
                                                "oldest), and older versions are removed."));
    EXPECT_EQ(window->Model->rowCount(), 5);
    EXPECT_TRUE(window->DepthFileGrid->isRowHidden(0));
    EXPECT_TRUE(window->DepthFileGrid->isRowHidden(1));
    EXPECT_FALSE(window->DepthFileGrid->isRowHidden(2));
    // Every column from ColCode to ColComment is hidden on a file open.
    for (int column = ColCode; column <= ColComment; ++column)
        EXPECT_TRUE(window->DepthFileGrid->isColumnHidden(column));
    EXPECT_FALSE(window->ActionFileOpen->isEnabled());
    EXPECT_TRUE(window->ActionFileSave->isEnabled());
    // The stopwatch line's 1765699200 is one hour before the depth reading's 1765702800 (09:00
    // UTC), hence 08:00:00 here and 01:00:00 in the reading's stopwatch column.
    EXPECT_EQ(window->StatusPanel->text(),
              QStringLiteral("Stopwatch zero time is: 2025-12-14 08:00:00 (2025-12-14 08:00:00 UTC)"));
    EXPECT_EQ(window->Model->index(3, ColStopwatch).data().toString(), QStringLiteral("01:00:00"));
    EXPECT_EQ(window->Model->index(3, ColFunction).data().toString(), QStringLiteral("Static depth reading (shot)"));
    EXPECT_FALSE(window->Model->flags(window->Model->index(3, ColStation)) & Qt::ItemIsEditable);
    EXPECT_TRUE(window->Model->flags(window->Model->index(3, ColDepth)) & Qt::ItemIsEditable);
}

TEST_F(EditorWindow, FileOpenReadsTheChosenFile)
{
    Start({});
    QString folder;
    // ChooseDepthFile stands in for the file dialog: it is given the folder to start from, and an
    // empty result means nothing was chosen, which leaves the grid empty.
    window->ChooseDepthFile = [&](const QString &from) {
        folder = from;
        return QString();
    };
    window->ActionFileOpen->trigger();
    EXPECT_EQ(folder, window->DataDirectory);
    EXPECT_EQ(window->Model->rowCount(), 0);
    window->ChooseDepthFile = [this](const QString &) { return path(); };
    window->ActionFileOpen->trigger();
    EXPECT_EQ(window->Model->rowCount(), 5);
}

TEST_F(EditorWindow, InPlaceEditorsChangeTheGridAndTheSaveWritesIt)
{
    Start({path()});
    boxes.Clear();

    // A depth typed into the cell.
    auto *edit = OpenEditor<QLineEdit>(*window, 3, ColDepth);
    ASSERT_NE(edit, nullptr);
    // The cell shows 12.34567 at two decimals.
    EXPECT_EQ(edit->text(), QStringLiteral("12.35"));
    // Saving while the editor is open is refused.
    window->ActionFileSaveExecute();
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Please finish edit function before saving"));
    edit->setText(QStringLiteral("12.5"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    EXPECT_EQ(window->Grid.Rows[3].depth(), 12.5);
    EXPECT_TRUE(window->Grid.Modified);

    // An editor closed without a change leaves the file's value alone.
    edit = OpenEditor<QLineEdit>(*window, 4, ColAngle);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    // The editor shows 1.23, a rounded 1.23456; closing it unchanged must not write the rounded
    // value back or mark the row changed.
    EXPECT_FALSE(window->Grid.Rows[4].changed);

    // "Comment line" is refused and the list opens again; a reading is taken.
    boxes.Clear();
    auto *combo = OpenEditor<QComboBox>(*window, 4, ColFunction);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->objectName(), QStringLiteral("FunctionCombo"));
    EXPECT_EQ(combo->count(), FunctionCount);
    // Entry 0 is the comment line, which the editor refuses and then opens the list again, hence
    // the wait for both the box and an open editor.
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return boxes.Count() == 1 && window->DepthFileGrid->IsEditing(); }));
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Cannot create comments (used internally)."));
    combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    // Entry 8 is the sighted azimuth, as the check below shows.
    combo->setCurrentIndex(8);
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    EXPECT_EQ(window->Grid.Rows[4].code, TARGET_SIGHTED_AZIMUTH);

    // The UTC picker steps in plain clock time.
    auto *picker = OpenEditor<QDateTimeEdit>(*window, 3, ColUtcTime);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), QStringLiteral("DateTimePicker"));
    EXPECT_EQ(picker->dateTime(), QDateTime(QDate(2025, 12, 14), QTime(9, 0, 0), Qt::UTC));
    picker->setDateTime(QDateTime(QDate(2025, 12, 14), QTime(9, 30, 5), Qt::UTC));
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    // 09:30:05 UTC is 1765702800 + 1805 = 1765704605, and the stopwatch 1765704605 − 1765699200 =
    // 5405 s = 01:30:05.
    EXPECT_EQ(window->Grid.Rows[3].time(), 1765704605);
    EXPECT_EQ(window->Model->index(3, ColStopwatch).data().toString(), QStringLiteral("01:30:05"));

    window->ActionFileSave->trigger();
    EXPECT_FALSE(window->Grid.Modified);
    // Lines are split at LF, so each keeps its CR at the end.
    const QList<QByteArray> lines = ReadAll(path()).split('\n');
    // Changed lines are written anew: the number in five decimals in its field, then the local and
    // UTC times as comments; the angle row's code becomes AS with the new function.
    EXPECT_EQ(lines[3], QByteArray("DG 1765704605     12.50000 (2025-12-14 09:30:05) (UTC 2025-12-14 09:30:05)\r"));
    EXPECT_EQ(lines[4], QByteArray("AS 1765702805      1.23456 (2025-12-14 09:00:05) (UTC 2025-12-14 09:00:05)\r"));
    // The first backup holds the file exactly as it was before the save.
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("H1.dt1"))), QByteArray(kFile));
}

TEST_F(EditorWindow, ClosingWithChangesAsks)
{
    Start({path()});
    window->DepthFileGrid->selectRow(3);
    // The Yes answers the delete question; the later answers go to the close question.
    boxes.Answer(platform::MessageButton::Yes);
    window->ActionDelete->trigger();
    EXPECT_EQ(window->Model->rowCount(), 4);
    boxes.Clear();
    boxes.Answer(platform::MessageButton::No);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Changes not saved. Discard changes?"));
    EXPECT_TRUE(window->isVisible());
    boxes.Answer(platform::MessageButton::Yes);
    EXPECT_TRUE(window->close());
    // The deletion was never saved, so the file on disk is still kFile.
    EXPECT_EQ(ReadAll(path()), QByteArray(kFile));
}

// On a real X server with a window manager (run there by the "xserver"
// tests; elsewhere it skips): a second close of the window arrives while its
// close question shows, and the answer No keeps the window, unasked again.
TEST_F(EditorWindow, ACloseDuringTheCloseQuestionGoesWithItsAnswerOnX)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    Start({path()});
    window->DepthFileGrid->selectRow(3);
    boxes.Answer(platform::MessageButton::Yes);
    window->ActionDelete->trigger();
    ASSERT_TRUE(window->Grid.Modified);
    testing_support::ProgramServicesOnX services;
    bool secondCame = false;
    // While the close question is up, the handler sends a second close through the window manager;
    // the OR keeps secondCame true once any send succeeded.
    testing_support::AnswerBoxes answers([&](const QString &) {
        secondCame = secondCame || testing_support::CloseByWindowManager(window.get());
        return QMessageBox::No;
    });
    ASSERT_TRUE(testing_support::CloseByWindowManager(window.get()));
    EXPECT_TRUE(secondCame);
    ASSERT_TRUE(testing_support::RunQueued());
    // One question only: the close that came during the question asks nothing of its own.
    EXPECT_EQ(answers.texts.join(QStringLiteral(" | ")).toStdString(), "Changes not saved. Discard changes?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Grid.Modified);
}

TEST_F(EditorWindow, AboutFormShowsTheVersion)
{
    Start({});
    QString version;
    GetProgramVersion(&version);
    EXPECT_EQ(about->LabelVersion->text(), version);
    EXPECT_EQ(ProgramVersionText, version);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About the program..."));
    // The about form has only a system menu among its border icons and opens without blocking the
    // main window.
    EXPECT_TRUE(testing_support::HasSystemMenuOnly(about.get()));
    window->About1->trigger();
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    // The maker's logo, the one every program shows.
    const QImage logo = LogoPicture(QStringLiteral("LOGO_216X70")).toImage();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(about->AboutLogo->pixmap().toImage(), logo);
    // Every window of the program carries its own icon, the one its desktop
    // entry shows.
    for (QWidget *shown : {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(about.get())})
        EXPECT_TRUE(testing_support::IsProgramsDrawing(shown->windowIcon(), QStringLiteral("dellmoor")));
}

TEST_F(EditorWindow, DeleteRemovesExactlyTheRowsPickedWithCtrlClick)
{
    // Twelve depth readings, stations 1 to 12 in grid rows 0 to 11.
    QByteArray text;
    // Readings 5 s apart with depth i + 1, so station n's line carries "n.00000" and lies in row n
    // − 1.
    for (int i = 0; i < 12; ++i)
        text += QByteArrayLiteral("DG ") + QByteArray::number(1765702800 + 5 * i) + QByteArrayLiteral("  ")
            + QByteArray::number(i + 1) + QByteArrayLiteral(".00000 (t)\r\n");
    dir.write(QStringLiteral("H1.dth"), text);
    Start({path()});
    QWidget *cells = window->DepthFileGrid->viewport();
    const auto click = [&](int row, Qt::KeyboardModifiers keys) {
        // Clicks land in the centre of the row's function cell.
        const QRect cell = window->DepthFileGrid->visualRect(window->Model->index(row, ColFunction));
        QTest::mouseClick(cells, Qt::LeftButton, keys, cell.center());
    };
    click(7, Qt::NoModifier);     // station 8
    // Control adds row 11 to the selection without selecting rows 8 to 10, so exactly two rows are
    // picked.
    click(11, Qt::ControlModifier); // station 12, rows 9 to 11 between stay unselected

    boxes.Clear();
    boxes.Answer(platform::MessageButton::Yes);
    window->ActionDelete->trigger();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Are you sure you want to delete these 2 rows (station 8, station "
                                                "12)? Deletion cannot be undone."));
    window->ActionFileSave->trigger();
    const QList<QByteArray> lines = ReadAll(path()).split('\n');
    // Twelve lines less two are ten; splitting at the last LF adds one empty part.
    ASSERT_EQ(lines.size(), 11); // ten lines and the end
    for (const int gone : {8, 12})
        for (const QByteArray &line : lines)
            EXPECT_FALSE(line.contains(' ' + QByteArray::number(gone) + ".00000")) << line.constData();
    // Station 8 was at index 7; with it gone, station 9 moves up to index 7.
    EXPECT_TRUE(lines[7].contains(" 9.00000")); // station 9 follows station 7
}

TEST_F(EditorWindow, NumbersInAGermanLocaleAreShownUngroupedAndTypedEditsAreKeptOrRefusedAloud)
{
    const ScopedGermanLocale german;
    dir.write(QStringLiteral("H1.dth"), "HN H1\r\nDG 1765702800   1312.34000 (a)\r\n");
    Start({path()});
    // German shows a decimal comma and, as asked, no point grouping the thousands.
    EXPECT_EQ(window->Model->index(1, ColDepth).data().toString(), QStringLiteral("1312,34"));

    // The user changes the last digit of the value shown.
    auto *edit = OpenEditor<QLineEdit>(*window, 1, ColDepth);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1312,34"));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("9"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    // End, Backspace and "9" turn "1312,34" into "1312,39".
    EXPECT_EQ(window->Grid.Rows[1].depth(), 1312.39);

    // A value that cannot be read is refused with a message.
    boxes.Clear();
    edit = OpenEditor<QLineEdit>(*window, 1, ColDepth);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1.312,5x"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Invalid floating point number: 1.312,5x"));
    // The refused text leaves the depth typed before.
    EXPECT_EQ(window->Grid.Rows[1].depth(), 1312.39);

    window->ActionFileSave->trigger();
    EXPECT_TRUE(ReadAll(path()).contains("DG 1765702800   1312.39000 "));
}

TEST_F(EditorWindow, InAGermanLocaleTypedGroupedNumbersAreRefusedAndTheOthersRead)
{
    const ScopedGermanLocale german;
    dir.write(QStringLiteral("H1.dth"), "HN H1\r\nDG 1765702800     12.00000 (a)\r\n");
    Start({path()});
    struct Case {
        const char *typed;
        bool refused;
        double depth; // read; a refused text leaves the value before
    };
    // Only texts that read as German grouping are refused, as the cases show; "1.5" is taken as
    // 1.5. The depth of a refused case is unused.
    const Case cases[] = {
        {"1.234", true, 0}, // 1234 to the user: never taken as 1.234
        {"1.5", false, 1.5},
        {"12.345.678", true, 0},
        {"1,25", false, 1.25},
        {"1234", false, 1234},
    };
    for (const Case &c : cases) {
        boxes.Clear();
        // Taken before each edit, so a refused case is checked against the value the previous case
        // left.
        const std::optional<double> before = window->Grid.Rows[1].depth();
        auto *edit = OpenEditor<QLineEdit>(*window, 1, ColDepth);
        ASSERT_NE(edit, nullptr) << c.typed;
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); })) << c.typed;
        if (c.refused) {
            ASSERT_EQ(boxes.Count(), 1u) << c.typed;
            EXPECT_EQ(boxes.Last().text, QStringLiteral("Invalid floating point number: ") + QLatin1String(c.typed));
            EXPECT_EQ(window->Grid.Rows[1].depth(), before) << c.typed;
        } else {
            EXPECT_EQ(boxes.Count(), 0u) << c.typed;
            EXPECT_EQ(window->Grid.Rows[1].depth(), c.depth) << c.typed;
        }
    }
    window->ActionFileSave->trigger();
    // The last case leaves 1234, written with five decimals.
    EXPECT_TRUE(ReadAll(path()).contains("DG 1765702800   1234.00000 "));
}

TEST_F(EditorWindow, WhatIsNotADepthFileOnTheCommandLineIsRefusedWithoutWaiting)
{
    for (const SpecialFile &special : testing_support::SpecialFiles(DEPTH_TIME_FILE)) {
        SCOPED_TRACE(special.What);
        const QString file = dir.file(QStringLiteral("special.dth"));
        ASSERT_TRUE(MakeSpecialFile(special, DEPTH_TIME_FILE, file));
        boxes.Clear();
        // Start is not kept waiting by the special file: its refusal is the single box, and the
        // window stays ready to open another file.
        Start({file});
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Could not open depth file ") + file + QStringLiteral(": ")
                                         + special.Reason);
        EXPECT_EQ(window->Model->rowCount(), 0);
        EXPECT_TRUE(window->ActionFileOpen->isEnabled());
    }
}

TEST_F(EditorWindow, AFileOpenedThroughALinkIsSavedWhereTheLinkLeadsWithItsBackupsAndPermissions)
{
    // P1.dth in a folder of its own, readable by its group only, opened
    // through a link beside the others.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.file(QStringLiteral("real/P1.dth"));
    ASSERT_TRUE(QFile::copy(path(), target));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = dir.file(QStringLiteral("link.dth"));
    // The link's relative target is resolved from the link's own folder, so it leads to
    // real/P1.dth.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/P1.dth"), link));
    Start({link});
    // The model is changed directly rather than through an editor; the save is what this test is
    // about.
    ASSERT_TRUE(window->Model->setData(window->Model->index(3, ColDepth), 12.5, Qt::EditRole));
    ASSERT_TRUE(window->Grid.Modified);
    window->ActionFileSave->trigger();
    EXPECT_FALSE(window->Grid.Modified);

    // The save replaced the target, not the link: the link is still a link to the same file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_TRUE(ReadAll(target).contains("DG 1765702800     12.50000 "));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("real/P1.dt1"))), QByteArray(kFile));
    // The backup lies beside the real file, never beside the link.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("link.dt1"))));
    const QFileDevice::Permissions groupOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    const auto unixPermissions = [](const QString &file) {
        // The owner's bits appear twice in Qt's set (as owner and as user).
        return QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    // The new file and its backup both keep the target's mode, read and write for the owner and
    // read for the group.
    EXPECT_EQ(unixPermissions(target), groupOnly);
    EXPECT_EQ(unixPermissions(dir.file(QStringLiteral("real/P1.dt1"))), groupOnly);
}

TEST_F(EditorWindow, ASaveRefusedWhileTheFunctionListIsOpenLeavesTheListOpen)
{
    Start({path()});
    platform::WidgetMessageService widgets;
    // Real widget boxes replace the scripted ones for this scope, so the box truly takes the focus
    // from the open list.
    platform::ScopedMessageService realBoxes(&widgets);
    auto *combo = OpenEditor<QComboBox>(*window, 4, ColFunction);
    ASSERT_NE(combo, nullptr);
    QStringList shown;
    // The box is answered once it has taken the focus from the list.
    const testing_support::ShowAnswerer<QMessageBox> answer([&](QMessageBox *box) {
        shown << box->text();
        testing_support::WaitUntil([&] { return QApplication::focusWidget() != combo; });
        box->button(QMessageBox::Ok)->click();
    });
    // Ctrl+S is sent to the open list, as a user would press it while choosing.
    QTest::keyClick(combo, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(shown, QStringList {QStringLiteral("Please finish edit function before saving")});
    EXPECT_TRUE(window->DepthFileGrid->IsEditing());
    // The same list object still exists, so the edit was not ended by the refusal.
    EXPECT_EQ(window->findChild<QComboBox *>(QStringLiteral("FunctionCombo")), combo);
    // The list goes on where it was once the window is active again (as the
    // window manager makes it): a choice is taken into the row.
    window->activateWindow();
    // The list gets the focus back once the window is active, before a choice is made.
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == combo; }));
    combo->setCurrentIndex(8);
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window->DepthFileGrid->IsEditing(); }));
    EXPECT_EQ(window->Grid.Rows[4].code, TARGET_SIGHTED_AZIMUTH);
}
