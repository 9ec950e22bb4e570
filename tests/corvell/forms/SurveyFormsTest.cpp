// The survey start, collar and azimuth reference forms as real windows on the
// offscreen platform: values typed as the user's locale writes them (a German
// locale here: decimal commas), shown in that locale, written to the
// depth/time file and the settings in the C locale; Cancel and Close write
// nothing.
#include "corvell/ui/fAzimuth.h"
#include "corvell/ui/fCollar.h"
#include "corvell/ui/fStart.h"
#include "corvell/core/SurveyRecording.h"
#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "platform/TimeZone.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Start of the virtual clock in every test here; with the UTC zone the desk sets, the time-stamp
// names and the time fields of the expected file lines all come from it.
constexpr uint32_t kNow = 1797188700; // 2026-12-13 19:05:00 UTC
// Feet per metre: 1000 typed feet divided by it gives the 304.8 metres the collar test expects.
constexpr double kFeet = 3.280839895013123;
// Degrees per radian: 45 divided by it gives the 0.78540 written in the AU head checked at the end
// of the azimuth test.
constexpr double kDegrees = 57.29577951308232;

// A clock that starts at kNow and moves only when a test or the desk's pump changes now.
class VirtualClock : public TComputerClock {
public:
    uint32_t now = kNow;
    uint32_t Now() const override { return now; }
};

// Runs `dialog` modally; `answer` acts on it from inside its own loop.
template <typename D>
int RunModal(D &dialog, const std::function<void(D &)> &answer)
{
    // A zero-delay timer runs answer only after exec has started the dialog's own loop, so clicks
    // and keys reach a modal dialog that is really showing. The captured references stay valid
    // because exec does not return before the dialog closes.
    QTimer::singleShot(0, &dialog, [&] { answer(dialog); });
    return dialog.exec();
}

// Focusing and selecting everything makes the typed text replace what the edit held. An empty text
// is typed as a single Delete, which clears the selection.
void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// The field program's survey around a form: depth/time file with a header
// line, settings, shot clock and recorder on a virtual clock whose waits tick
// one second a pass.
struct SurveyDesk {
    // Sets a German default locale so the forms expect decimal commas, starts the depth file with
    // one header line at kNow, and marks the survey running with its shot clock started 100
    // seconds before kNow. Each pump while the recorder waits moves the clock one second and runs
    // the shot clock's timer, so a wait for the next shot ends in virtual time. The status, button
    // and beep hooks do nothing.
    SurveyDesk()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = dir.file(QStringLiteral("CorvellLog.txt"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        depthFile.DepthFilePath = dir.file(QStringLiteral("NORTH-1.dth"));
        depthFile.bAppendRecord(":SN QX800017 ", kNow);
        // Keeping the header's bytes lets Added return only what a form wrote afterwards.
        header = ReadAll(depthFile.DepthFilePath);
        survey.SurveyRunning = true;
        survey.FirstShotTime = int32_t(kNow - 100);
        survey.ShotClockStarted = true;
        shotClock.PumpMessages = [this] {
            ++clock.now;
            shotClock.ClockTimerTimer();
        };
        shotClock.SetStatus = [](const QString &) {};
        shotClock.SetRecordButtonPressed = [](bool) {};
        shotClock.Beep = [] {};
    }
    // Restores the C locale and clears the global log path, which points into this desk's
    // temporary folder.
    ~SurveyDesk()
    {
        QLocale::setDefault(QLocale::c());
        LogFilePath.clear();
    }
    QByteArray Added() const { return ReadAll(depthFile.DepthFilePath).mid(header.size()); }
    static QByteArray Line(const char *head, uint32_t t) { return head + depthfile::TimeComment(t) + "\r\n"; }

    // Declared first, the UTC zone is in force before any other member is built and lasts until
    // all are gone.
    platform::ScopedTimeZone zone{"UTC0"};
    TempDir dir;
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni{dir.file(QStringLiteral("SurveyGyroProgram.ini"))};
    VirtualClock clock;
    TShotClockState survey;
    TDepthFile depthFile;
    // The shot clock and recorder hold references to members declared above them, so this order
    // must stay.
    TShotClock shotClock{survey, depthFile, clock};
    platform::TextEditField depth{QStringLiteral("0")}, increment{QStringLiteral("10")};
    TSurveyRecorder recorder{survey, shotClock, depthFile, depth, increment, clock};
    QByteArray header;
};

} // namespace

// ---- survey start form ----

TEST(StartForm, WarnsOfNamesOverThirtyTwoCharactersOrBytes)
{
    platform::ScriptedMessageService boxes;
    TStartForm form;
    struct Case {
        QString name;
        bool tooLong;
    };
    // A name over 32 characters or over 32 UTF-8 bytes is too long. The two-byte and three-byte
    // characters show each limit on its own, and an empty name passes.
    const Case cases[] = {
        {QString(32, QLatin1Char('a')), false},
        {QString(33, QLatin1Char('a')), true},
        {QString(16, QChar(0x0416)), false},         // Cyrillic, 2 bytes each: 32 bytes
        {QString(17, QChar(0x0416)), true},          // 34 bytes
        {QString(11, QChar(0x4E2D)), true},          // CJK, 3 bytes each: 33 bytes in 11 characters
        {QStringLiteral("TestΔИڪഉᑍ中国日本"), false}, // 13 characters, 28 bytes
        {QString(), false},
    };
    form.show();
    for (const Case &c : cases) {
        // Setting the flag before each change shows whether that change cleared it.
        form.UseTimeStampName = true;
        form.HoleNameEdit->setText(c.name); // as pasted: every change is checked
        EXPECT_EQ(form.LabelHoleNameTooLong->isVisible(), c.tooLong) << c.name.toStdString();
        EXPECT_EQ(form.HoleNameEdit->text(), c.name); // the form never shortens the name
        EXPECT_TRUE(form.StartButton->isEnabled());
        // A change is the operator's own edit, unless the text runs over 32 characters.
        EXPECT_EQ(form.UseTimeStampName, c.name.size() > 32) << c.name.toStdString();
    }
    // The test-name button puts in a name of 28 UTF-8 bytes, under the limit, so the warning hides
    // again.
    form.TestNameButtonClick();
    EXPECT_EQ(form.HoleNameEdit->text().toUtf8().size(), 28);
    EXPECT_FALSE(form.LabelHoleNameTooLong->isVisible());
}

TEST(StartForm, TimeStampNameIsRenewedAtEveryShowingUntilTheOperatorTypes)
{
    platform::ScopedTimeZone zone{"UTC0"};
    platform::ScriptedMessageService boxes;
    VirtualClock clock;
    TStartForm form;
    // The form reads time through this hook, so the time-stamp name follows the virtual clock.
    form.Now = [&clock] { return clock.Now(); };
    form.DataDirectory = QStringLiteral("/data/");
    const auto start = [](TStartForm &f) { QTest::mouseClick(f.StartButton, Qt::LeftButton); };
    ASSERT_EQ(RunModal<TStartForm>(form, [](TStartForm &f) {
                  QTest::mouseClick(f.DefaultNameButton, Qt::LeftButton);
                  QTest::mouseClick(f.StartButton, Qt::LeftButton);
              }),
              QDialog::Accepted);
    // The default-name button builds the name from kNow in UTC, with '_' between hour and minute.
    EXPECT_EQ(form.HoleNameEdit->text(), QStringLiteral("2026-12-13 19_05"));
    EXPECT_TRUE(form.UseTimeStampName);

    // One minute on, the flag is still set, so showing the form again renews the name to the new
    // minute.
    clock.now += 60;
    ASSERT_EQ(RunModal<TStartForm>(form, start), QDialog::Accepted);
    EXPECT_EQ(form.HoleNameEdit->text(), QStringLiteral("2026-12-13 19_06"));

    // One letter typed: the name is the operator's now and stays.
    ASSERT_EQ(RunModal<TStartForm>(form, [](TStartForm &f) {
                  // Moving the caret to the end without selecting makes the key append "a" instead
                  // of replacing the selected name.
                  f.HoleNameEdit->end(false);
                  QTest::keyClick(f.HoleNameEdit, Qt::Key_A);
                  QTest::keyClick(f.HoleNameEdit, Qt::Key_Return); // Enter: the default button
              }),
              QDialog::Accepted);
    EXPECT_FALSE(form.UseTimeStampName);
    // Ten minutes on, the name the operator touched is not renewed.
    clock.now += 600;
    ASSERT_EQ(RunModal<TStartForm>(form, start), QDialog::Accepted);
    EXPECT_EQ(form.HoleNameEdit->text(), QStringLiteral("2026-12-13 19_06a"));

    // A name put in by the program is not the operator's edit.
    form.UseTimeStampName = true;
    form.SetHoleNameQuietly(QStringLiteral("NORTH-1"));
    EXPECT_TRUE(form.UseTimeStampName);
}

TEST(StartForm, StartCommitsTheChosenFolderAndCancelKeepsTheOldOne)
{
    platform::ScriptedMessageService boxes;
    TStartForm form;
    form.DataDirectory = QStringLiteral("/old/");
    form.PortDevice = QStringLiteral("/dev/pts/7");
    form.BrowseFolder = [](const QString &from) {
        EXPECT_EQ(from, QStringLiteral("/old/"));
        return QStringLiteral("/new/");
    };
    // Builds an answer that checks the form shows the old folder and port, then browses to /new/.
    // It checks that the memo shows the new folder, then presses the button chosen through a
    // member pointer.
    const auto browseThen = [](QPushButton *TStartForm::*button) {
        return [button](TStartForm &f) {
            EXPECT_EQ(f.DataDirMemo->toPlainText(), QStringLiteral("/old/"));
            EXPECT_EQ(f.SelectedComPortLabel->text(), QStringLiteral("/dev/pts/7"));
            QTest::mouseClick(f.Button1, Qt::LeftButton);
            EXPECT_EQ(f.DataDirMemo->toPlainText(), QStringLiteral("/new/"));
            QTest::mouseClick(f.*button, Qt::LeftButton);
        };
    };
    Type(form.HoleNameEdit, QStringLiteral("NORTH-1"));
    // Cancel after browsing rejects and leaves DataDirectory at /old/, so the browsed folder
    // counts only once Start is pressed.
    EXPECT_EQ(RunModal<TStartForm>(form, browseThen(&TStartForm::CancelButton)), QDialog::Rejected);
    EXPECT_EQ(form.DataDirectory, QStringLiteral("/old/"));
    EXPECT_EQ(form.HoleNameEdit->text(), QStringLiteral("NORTH-1")); // stays as typed
    // Escape rejects the dialog as Cancel does.
    EXPECT_EQ(RunModal<TStartForm>(form, [](TStartForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }),
              QDialog::Rejected);
    EXPECT_EQ(RunModal<TStartForm>(form, browseThen(&TStartForm::StartButton)), QDialog::Accepted);
    EXPECT_EQ(form.DataDirectory, QStringLiteral("/new/"));
    form.PortDevice.clear();
    RunModal<TStartForm>(form, [](TStartForm &f) { QTest::mouseClick(f.CancelButton, Qt::LeftButton); });
    EXPECT_EQ(form.SelectedComPortLabel->text(), QStringLiteral("(none)"));
}

// A data folder whose name is no UTF-8 ("lat\xe9" from a Windows stick,
// beside its look-alike "laté" in UTF-8) is shown by the escape that names
// its bytes back, and Start, the browse button and Cancel take those bytes.
TEST(StartForm, ADataFolderNamedInNoUtf8IsShownByItsEscapeAndTakenByItsBytes)
{
    platform::ScriptedMessageService boxes;
    TempDir temp;
    const QByteArray base = QFile::encodeName(temp.path());
    const QByteArray latin = base + "/lat\xe9";
    const QByteArray other = base + "/other \xe9";
    // Both the non-UTF-8 folder and its UTF-8 look-alike exist, so a name taken by its shown text
    // instead of its bytes would land in the wrong one.
    for (const QByteArray &folder : {latin, base + "/lat\xc3\xa9", other})
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const auto removeLatin = qScopeGuard([&] {
        for (const QByteArray &folder : {latin, other})
            ::rmdir(folder.constData()); // beyond the temporary folder's own removal
    });
    TStartForm form;
    // DataDirectory is built from the raw bytes, and FileNameBytes later turns it back into those
    // same bytes.
    form.DataDirectory = platform::FileNameFromBytes(latin + '/');
    QString browsedFrom;
    form.BrowseFolder = [&](const QString &from) {
        browsedFrom = from;
        return platform::FileNameFromBytes(other + '/');
    };
    Type(form.HoleNameEdit, QStringLiteral("NORTH-1"));
    QString shown;
    EXPECT_EQ(RunModal<TStartForm>(form, [&](TStartForm &f) {
                  shown = f.DataDirMemo->toPlainText();
                  QTest::mouseClick(f.StartButton, Qt::LeftButton);
              }),
              QDialog::Accepted);
    // The memo shows the byte that is no UTF-8 as the escape \xE9.
    EXPECT_EQ(shown.toStdString(), (temp.path() + QStringLiteral("/lat\\xE9/")).toStdString());
    EXPECT_EQ(platform::FileNameBytes(form.DataDirectory), latin + '/');
    EXPECT_EQ(RunModal<TStartForm>(form, [&](TStartForm &f) {
                  QTest::mouseClick(f.Button1, Qt::LeftButton);
                  shown = f.DataDirMemo->toPlainText();
                  QTest::mouseClick(f.StartButton, Qt::LeftButton);
              }),
              QDialog::Accepted);
    // Browsing starts from the old folder's bytes and returns the other one, whose escape shows in
    // the memo before Start.
    EXPECT_EQ(platform::FileNameBytes(browsedFrom), latin + '/');
    EXPECT_EQ(shown.toStdString(), (temp.path() + QStringLiteral("/other \\xE9/")).toStdString());
    EXPECT_EQ(platform::FileNameBytes(form.DataDirectory), other + '/');
}

// ---- collar form ----

TEST(CollarForm, StoresTypedValuesInMetresAndRadiansAndWritesThemWithOneTime)
{
    SurveyDesk desk;
    TCollarForm form(desk.recorder, desk.depthFile, desk.clock);
    // A depth factor of feet per metre makes the form take and show lengths in feet while the
    // recorder keeps metres.
    form.DepthFactor = kFeet;
    form.DepthUnitText = QStringLiteral("ft");
    form.SurveyIni = &desk.surveyIni;
    const int result = RunModal<TCollarForm>(form, [](TCollarForm &f) {
        EXPECT_EQ(f.LabelE->text(), QStringLiteral("ft"));
        EXPECT_EQ(f.LabelMD->text(), QStringLiteral("deg"));
        EXPECT_EQ(f.EastEdit->text(), QStringLiteral("0,00"));
        // The east value has no separator, the north one uses the German comma, and the
        // declination is typed in degrees.
        Type(f.EastEdit, QStringLiteral("1000"));
        Type(f.NorthEdit, QStringLiteral("2500,5"));
        Type(f.ElevationEdit, QStringLiteral(" -12.25 ")); // the C locale's point is taken too
        Type(f.DeclinationEdit, QStringLiteral("-12,5"));
        QTest::mouseClick(f.OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(desk.boxes.Shown().empty()) << desk.boxes.Texts().join('\n').toStdString();
    // 1000 ft / kFeet = 304.8 m, and the declination of -12.5 degrees is stored as -12.5 /
    // kDegrees radians.
    EXPECT_NEAR(desk.recorder.CollarX, 304.8, 1e-9);
    EXPECT_NEAR(desk.recorder.CollarY, 2500.5 / kFeet, 1e-9);
    EXPECT_NEAR(desk.recorder.CollarZ, -12.25 / kFeet, 1e-9);
    EXPECT_NEAR(desk.recorder.Declination, -12.5 / kDegrees, 1e-12);
    // The declination is stamped with the clock's time at OK.
    EXPECT_EQ(desk.recorder.DeclinationTime, kNow);
    const QString sticky = QStringLiteral("StickySurvey");
    EXPECT_NEAR(desk.surveyIni.ReadFloat(sticky, QStringLiteral("CollarX"), 0), 304.8, 1e-9);
    EXPECT_NEAR(desk.surveyIni.ReadFloat(sticky, QStringLiteral("Declination"), 0), -12.5 / kDegrees, 1e-12);
    EXPECT_EQ(desk.surveyIni.ReadInteger(sticky, QStringLiteral("DeclinationTime"), 0), int32_t(kNow));
    // All four lines carry the one time kNow and C-locale values to five places: 2500.5 ft is
    // 762.15240 m, -12.25 ft is -3.73380 m and -12.5 degrees is -0.21817 radians.
    EXPECT_EQ(desk.Added(), SurveyDesk::Line("WX 1797188700 304.80000 ", kNow)
                                + SurveyDesk::Line("WY 1797188700 762.15240 ", kNow)
                                + SurveyDesk::Line("WZ 1797188700 -3.73380 ", kNow)
                                + SurveyDesk::Line("MD 1797188700     -0.21817 ", kNow));

    // Recall shows the stored values in the display units and the user's locale.
    RunModal<TCollarForm>(form, [](TCollarForm &f) {
        Type(f.EastEdit, QStringLiteral("7"));
        // Recall replaces the typed 7 with the stored metres turned back into feet, shown with two
        // decimals and a comma.
        QTest::mouseClick(f.RecallButton, Qt::LeftButton);
        EXPECT_EQ(f.EastEdit->text(), QStringLiteral("1000,00"));
        EXPECT_EQ(f.NorthEdit->text(), QStringLiteral("2500,50"));
        EXPECT_EQ(f.ElevationEdit->text(), QStringLiteral("-12,25"));
        EXPECT_EQ(f.DeclinationEdit->text(), QStringLiteral("-12,50"));
        QTest::mouseClick(f.CancelButton, Qt::LeftButton);
    });
}

TEST(CollarForm, ShownValuesOfFourDigitsAreTakenBackUnchanged)
{
    SurveyDesk desk;
    desk.recorder.CollarX = 12345.678;
    TCollarForm form(desk.recorder, desk.depthFile, desk.clock);
    RunModal<TCollarForm>(form, [](TCollarForm &f) {
        // OK reads back the rounded 12345.68 as shown, not the original 12345.678.
        EXPECT_EQ(f.EastEdit->text(), QStringLiteral("12345,68")); // no group separator to trip over
        QTest::mouseClick(f.OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(desk.boxes.Shown().empty()) << desk.boxes.Texts().join('\n').toStdString();
    EXPECT_NEAR(desk.recorder.CollarX, 12345.68, 1e-9);
}

TEST(CollarForm, CancelAndInvalidEntriesStoreAndWriteNothing)
{
    SurveyDesk desk;
    desk.recorder.CollarX = 5;
    TCollarForm form(desk.recorder, desk.depthFile, desk.clock);
    form.SurveyIni = &desk.surveyIni;
    struct Case {
        const char *east, *declination;
        QStringList boxes;
        bool cancel;
    };
    // An empty east, a degree sign, and "1.000,5", where '.' groups digits in German, each give
    // their own box followed by the general one. The last case is Cancel, which shows nothing.
    const Case cases[] = {
        {"", "0", {QStringLiteral("Invalid floating point number: "), QStringLiteral("Invalid numbers. Please try again.")}, false},
        {"1000", "12,5°", {QStringLiteral("Invalid floating point number: 12,5°"), QStringLiteral("Invalid numbers. Please try again.")}, false},
        {"1.000,5", "0", {QStringLiteral("Invalid floating point number: 1.000,5 is ambiguous: '.' groups digits in this system's "
                                           "number format, so it may mean 1000,5. Type the number without '.': 1000,5."),
                            QStringLiteral("Invalid numbers. Please try again.")}, false},
        {"1000", "3", {}, true},
    };
    for (const Case &c : cases) {
        // Clearing the recorded boxes each pass leaves Texts holding only this case's boxes.
        desk.boxes.Clear();
        const int result = RunModal<TCollarForm>(form, [&c](TCollarForm &f) {
            Type(f.EastEdit, QString::fromUtf8(c.east));
            Type(f.DeclinationEdit, QString::fromUtf8(c.declination));
            QTest::mouseClick(c.cancel ? f.CancelButton : f.OKButton, Qt::LeftButton);
        });
        // OK accepts either way, so it is the boxes, the untouched CollarX of 5, the empty file
        // tail and the missing settings key that show nothing was taken.
        EXPECT_EQ(result, c.cancel ? QDialog::Rejected : QDialog::Accepted) << c.east; // OK closes in any case
        EXPECT_EQ(desk.boxes.Texts(), c.boxes) << c.east << " got: " << desk.boxes.Texts().join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(desk.recorder.CollarX, 5.0);
        EXPECT_TRUE(desk.Added().isEmpty());
        EXPECT_FALSE(desk.surveyIni.ValueExists(QStringLiteral("StickySurvey"), QStringLiteral("CollarX")));
    }
}

TEST(CollarForm, AFileThatCannotBeOpenedKeepsTheValuesAndSaysSo)
{
    SurveyDesk desk;
    // A path inside a folder that does not exist, so the depth file cannot be opened.
    desk.depthFile.DepthFilePath = desk.dir.file(QStringLiteral("gone/NORTH-1.dth"));
    TCollarForm form(desk.recorder, desk.depthFile, desk.clock);
    form.SurveyIni = &desk.surveyIni;
    RunModal<TCollarForm>(form, [](TCollarForm &f) {
        Type(f.EastEdit, QStringLiteral("10"));
        QTest::mouseClick(f.OKButton, Qt::LeftButton);
    });
    ASSERT_EQ(desk.boxes.Count(), 1u);
    EXPECT_TRUE(desk.boxes.Last().text.startsWith(QStringLiteral("Could not open and save to depth file.")));
    // The new east value is still kept in the recorder and the settings; only the file write
    // fails, with one box.
    EXPECT_EQ(desk.recorder.CollarX, 10.0);
    EXPECT_EQ(desk.surveyIni.ReadFloat(QStringLiteral("StickySurvey"), QStringLiteral("CollarX"), 0), 10.0);
}

// ---- azimuth reference form ----

TEST(AzimuthForm, WritesEachReferenceKindWithItsTimeAndAngle)
{
    struct Case {
        int index;
        const char *typed;
        QByteArray tag;
        bool reading;   // taken at the next shot after the guard band
        double radians; // written
    };
    // Choice 1 is written at once at kNow, while choices 0, 2 and 3 wait for a reading. The angle
    // is typed with a comma or a point, and choice 3 writes 0 though 77 was typed.
    const Case cases[] = {
        {1, "45", "AU", false, 45 / kDegrees},
        {0, "123,456", "AS", true, 123.456 / kDegrees},
        {2, "10.5", "AG", true, 10.5 / kDegrees},
        {3, "77", "AM", true, 0.0},
    };
    for (const Case &c : cases) {
        SurveyDesk desk;
        // Recording any reference clears this flag, as checked after each case.
        desk.recorder.NoCollarReference = true;
        TAzimuthForm form(desk.recorder, desk.shotClock, desk.survey, desk.depthFile, desk.clock);
        bool inProgress = false;
        // The status hook notes whether a record was in progress at any status change, so a wait
        // for a reading shows up even though RecordInProgress is false again afterwards.
        desk.shotClock.SetStatus = [&](const QString &) { inProgress = inProgress || desk.recorder.RecordInProgress; };
        const int result = RunModal<TAzimuthForm>(form, [&c](TAzimuthForm &f) {
            EXPECT_TRUE(f.AzItems[0]->isChecked());
            EXPECT_EQ(f.LabelAngleUnit->text(), QStringLiteral("deg"));
            QTest::mouseClick(f.AzItems[c.index], Qt::LeftButton);
            Type(f.AzManualEdit, QString::fromUtf8(c.typed));
            QTest::mouseClick(f.RecordAzButton, Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(desk.boxes.Shown().empty()) << desk.boxes.Texts().join('\n').toStdString();
        // 19:05:00 is a shot; the guard band of the next one starts at 19:05:02.
        const uint32_t t = c.reading ? kNow + 5 : kNow;
        EXPECT_EQ(desk.Added(), SurveyDesk::Line(depthfile::TimedRecordHead(c.tag.constData(), t, c.radians), t))
            << c.tag.constData();
        // Only a wait for a reading moves the virtual clock, through the desk's pump.
        EXPECT_EQ(desk.clock.now > kNow, c.reading) << c.tag.constData();
        EXPECT_EQ(inProgress, c.reading);
        EXPECT_FALSE(desk.recorder.RecordInProgress);
        EXPECT_FALSE(desk.recorder.NoCollarReference);
    }
    // The head holds the tag, the time, and the angle in radians to five places, right-aligned
    // after the time.
    EXPECT_EQ(depthfile::TimedRecordHead("AU", kNow, 45 / kDegrees), QByteArray("AU 1797188700      0.78540 "));
}

TEST(AzimuthForm, ANegativeOrInvalidAngleIsRecordedAsZero)
{
    for (const char *typed : {"-10", "abc"}) {
        SurveyDesk desk;
        TAzimuthForm form(desk.recorder, desk.shotClock, desk.survey, desk.depthFile, desk.clock);
        RunModal<TAzimuthForm>(form, [typed](TAzimuthForm &f) {
            QTest::mouseClick(f.AzItems[1], Qt::LeftButton);
            Type(f.AzManualEdit, QString::fromUtf8(typed));
            QTest::mouseClick(f.RecordAzButton, Qt::LeftButton);
        });
        // typed is a char pointer, so it is compared as a std::string; comparing the pointer with
        // a literal would compare addresses.
        const QString expected = std::string(typed) == "-10" ? QStringLiteral("Must be non-negative: -10")
                                                             : QStringLiteral("Invalid floating point number: abc");
        // A negative angle and a non-number each give one box and reset the edit to 0. Each still
        // writes an AU line with angle zero at kNow, with no wait, since choice 1 records at once.
        EXPECT_EQ(desk.boxes.Texts(), QStringList{expected});
        EXPECT_EQ(form.AzManualEdit->text(), QStringLiteral("0"));
        EXPECT_EQ(desk.Added(), SurveyDesk::Line("AU 1797188700      0.00000 ", kNow));
    }
}

TEST(AzimuthForm, OpensAtTheFirstChoiceKeepsTheLastAngleAndCloseWritesNothing)
{
    SurveyDesk desk;
    desk.recorder.NoCollarReference = true;
    TAzimuthForm form(desk.recorder, desk.shotClock, desk.survey, desk.depthFile, desk.clock);
    // The unit caption comes from AngleUnitText when the form shows.
    form.AngleUnitText = QStringLiteral("gons");
    const int closed = RunModal<TAzimuthForm>(form, [](TAzimuthForm &f) {
        QTest::mouseClick(f.AzItems[2], Qt::LeftButton);
        Type(f.AzManualEdit, QStringLiteral("33"));
        QTest::mouseClick(f.CloseBtn, Qt::LeftButton);
    });
    // Close rejects without writing. On the next showing the choice is back at the first item
    // while the typed 33 stays.
    EXPECT_EQ(closed, QDialog::Rejected);
    RunModal<TAzimuthForm>(form, [](TAzimuthForm &f) {
        EXPECT_TRUE(f.AzItems[0]->isChecked());
        EXPECT_EQ(f.AzManualEdit->text(), QStringLiteral("33"));
        EXPECT_EQ(f.LabelAngleUnit->text(), QStringLiteral("gons"));
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    // Neither Close nor Escape wrote a line, cleared the collar flag or showed a box.
    EXPECT_TRUE(desk.Added().isEmpty());
    EXPECT_TRUE(desk.recorder.NoCollarReference);
    EXPECT_TRUE(desk.boxes.Shown().empty());
}
