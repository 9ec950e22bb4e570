// The main window started as the program starts it (offscreen): its forms,
// the splash, the settings read at start and written at close.
#include "WindowFixture.h"
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fProgress.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "platform/Settings.h"
#include "lib/common/ui/Logo.h"
#include "support/BorderIcons.h"
#include "support/OwnFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QStyle>
#include <QToolTip>
#include <QScreen>

using namespace ui_test;

TEST(MainWindow, StartsWithItsFormsAndTheSplashAndWritesTheFirstStartValues)
{
    platform::ScriptedMessageService boxes;
    std::optional<int> code = 0;
    auto window = CreateWindow({}, &code);
    ASSERT_FALSE(code.has_value());

    // The long-lived forms, found by their controls' names.
    ASSERT_NE(window->SetupForm, nullptr);
    ASSERT_NE(window->DebugForm, nullptr);
    ASSERT_NE(window->SelectHoleForm, nullptr);
    EXPECT_EQ(window->AboutForm, nullptr); // created for the version values, then freed
    EXPECT_FALSE(window->SetupForm->isVisible());
    EXPECT_NE(window->findChild<QTabWidget *>("PageControlSetup"), nullptr);
    EXPECT_NE(window->findChild<QPlainTextEdit *>("MemoDebug"), nullptr);
    EXPECT_NE(window->findChild<QWidget *>("CheckListHoles"), nullptr);
    EXPECT_NE(window->findChild<QAction *>("ActionOpen"), nullptr);
    EXPECT_EQ(window->windowTitle(), "Vortrel® Data Processing Software");
    // Hints: shown after 50 ms of rest, for 10 s, on yellow.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 50);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(255, 255, 0));
    {
        QWidget hinted;
        hinted.setToolTip(QStringLiteral("hint"));
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(&hinted, &event);
        EXPECT_EQ(hinted.toolTipDuration(), 10000);
    }
    EXPECT_EQ(window->findChild<QAction *>("ActionExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(window->findChild<QAction *>("ActionEditCut")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_FALSE(ProgramVersionText.isEmpty());
    EXPECT_NE(window->PackedProgramVersion, 0);

    // An empty key: the version values and the corrected temperature unit
    // are written at start, the rest only at close.
    EXPECT_EQ(StoredValue("Version", "ProcessGeneralVersion"), "3");
    EXPECT_EQ(StoredValue("Version", "INI_Process"), QString::number(window->PackedProgramVersion));
    EXPECT_EQ(StoredValue("Units", "Temperature"), "°C");
    EXPECT_EQ(StoredValue("Units", "Depth"), "");
    EXPECT_EQ(window->DepthUnitText, "m");
    EXPECT_EQ(window->SetupForm->LabelDogleg->text(), "deg/m");
    EXPECT_EQ(window->Columns.ColumnDisplayFormats[3], "#0.00"); // "HighRes" defaults on

    // First showing: the splash (a modal About form), recorded as it shows;
    // it closes itself.
    int splashShown = 0;
    QString splashVersion, splashLoad, splashMemory, behindVersion;
    bool debugBehind = true;
    {
        const testing_support::ShowWatcher<TAboutForm> splash([&](TAboutForm *form) {
            if (!window->SplashMode)
                return;
            ++splashShown;
            splashVersion = form->LabelVersion->text();
            splashLoad = form->LabelFreeRes->text();
            splashMemory = form->LabelPhysMem->text();
            // The main window behind it: its version comes after the splash.
            behindVersion = window->StatusPanelVersion->text();
            debugBehind = window->LabelDebug->isVisible();
        });
        window->show();
        ASSERT_TRUE(WaitUntil([&] { return splashShown > 0 && window->AboutForm == nullptr; }));
    }
    EXPECT_EQ(splashShown, 1);
    EXPECT_EQ(splashVersion, ProgramVersionText);
    EXPECT_TRUE(splashLoad.endsWith(" %"));
    EXPECT_TRUE(splashMemory.endsWith(" kBytes"));
    EXPECT_EQ(window->StatusPanelVersion->text(), "v" + ProgramVersionText);
    EXPECT_EQ(behindVersion, "N/A");
    EXPECT_FALSE(debugBehind);
    EXPECT_TRUE(window->LabelDragAndDrop->isVisible());
    EXPECT_FALSE(window->LabelDebug->isVisible());
    window->close();
}

TEST(MainWindow, SettingsWrittenAtCloseAreReadBackAtTheNextStart)
{
    platform::ScriptedMessageService boxes;
    {
        auto window = CreateWindow({});
        TSetupForm &setup = *window->SetupForm;
        setup.show();
        setup.ComboDepthUnit->setCurrentIndex(1);
        setup.ComboAngleUnit->setCurrentIndex(1);
        setup.CheckBoxExpert->setChecked(true);
        setup.CheckNonLinearR7R9->setChecked(true);
        setup.CheckDogleg->setChecked(true);
        setup.EditDoglegLimit->setText("0.5");
        setup.SetProcessingMethod(2);
        setup.CheckDisplayDebugWindow->setChecked(true);
        setup.ButtonOKClick();
        EXPECT_FALSE(setup.isVisible());
        EXPECT_TRUE(window->DebugForm->isVisible());
        window->DataDirectory = "/srv/surveys/";
        window->setGeometry(40, 50, 640, 480);
        window->close();
    }
    EXPECT_EQ(StoredValue("Units", "Depth"), "ft");
    EXPECT_EQ(StoredValue("ProcessParameters", "Method"), "2");
    EXPECT_EQ(StoredValue("ProcessPosition", "Width"), "640");

    auto again = CreateWindow({});
    TSetupForm &setup = *again->SetupForm;
    EXPECT_EQ(setup.ComboDepthUnit->currentText(), "ft");
    EXPECT_DOUBLE_EQ(again->DepthFactor, 3.280839895013123);
    EXPECT_DOUBLE_EQ(again->AngleFactor, 63.66197723675813);
    EXPECT_EQ(again->FullCircle, 400);
    EXPECT_EQ(again->AngleUnitText, "gons");
    EXPECT_TRUE(setup.CheckBoxExpert->isChecked());
    EXPECT_TRUE(!setup.GroupBoxExpertMisc->isHidden());
    EXPECT_TRUE(setup.CheckNonLinearR7R9->isChecked());
    EXPECT_TRUE(again->Switches.CheckNonLinearR7R9);
    EXPECT_TRUE(again->Switches.CheckDogleg);
    EXPECT_DOUBLE_EQ(again->Switches.EditDoglegLimit, 0.5);
    EXPECT_EQ(setup.EditDoglegLimit->text(), "0.5");
    EXPECT_EQ(setup.ProcessingMethod(), 0); // the method starts at block every time
    EXPECT_TRUE(again->DebugForm->isVisible());
    EXPECT_EQ(again->DataDirectory, "/srv/surveys/");
    ASSERT_TRUE(ShowPastSplash(*again));
    EXPECT_EQ(again->geometry().width(), 640);
}

TEST(MainWindow, StoredValuesOutsideTheirChoicesAreCorrected)
{
    platform::ScriptedMessageService boxes;
    StoreValue("Units", "Depth", "yards");
    StoreValue("Display", "Expert", "0");
    StoreValue("ProcessParameters", "NonLinearOffsetR7R9", "1");
    StoreValue("ProcessParameters", "Dogleg", "0.3");
    {
        // Batch mode reads but writes nothing back.
        std::optional<int> code;
        CreateWindow({"/QP"}, &code);
        EXPECT_EQ(code, 102);
        EXPECT_EQ(StoredValue("Units", "Depth"), "yards");
        EXPECT_EQ(StoredValue("Version", "ProcessGeneralVersion"), "");
    }
    auto window = CreateWindow({});
    EXPECT_EQ(window->SetupForm->ComboDepthUnit->currentText(), "m");
    EXPECT_EQ(StoredValue("Units", "Depth"), "m");
    // Expert mode off: the expert boxes take their safe values whatever is stored.
    EXPECT_FALSE(window->SetupForm->CheckNonLinearR7R9->isChecked());
    EXPECT_EQ(window->SetupForm->EditDoglegLimit->text(), "0.3");
    // An invalid dogleg limit at close: two boxes, then the defaults are stored.
    window->SetupForm->EditDoglegLimit->setText("x");
    boxes.Clear();
    window->close();
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Shown()[1].text, "Bad value in Setup|Processing|Dogleg. Disabling dogleg control.");
    EXPECT_EQ(StoredValue("ProcessParameters", "Dogleg"), "0.26");
    EXPECT_EQ(StoredValue("ProcessParameters", "DoglegEnabled"), "0");
    EXPECT_EQ(StoredValue("ProcessParameters", "NonLinearOffsetR7R9"), "0");
}

TEST(MainWindow, BadCommandLineShowsItsBoxUnlessBatch)
{
    platform::ScriptedMessageService boxes;
    std::optional<int> code;
    CreateWindow({"survey.dth", "/qp"}, &code);
    EXPECT_EQ(code, 101);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.startsWith("Bad command line: /opt/vortrel/brantholm survey.dth /qp"))
        << boxes.Last().text.toStdString();

    boxes.Clear();
    CreateWindow({"/QP", "/X"}, &code);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(MainWindow, AStoredPositionOnNoScreenMovesTheWindowToThePrimaryScreen)
{
    platform::ScriptedMessageService boxes;
    StoreValue("ProcessPosition", "Left", "-5000");
    StoreValue("ProcessPosition", "Top", "-5000");
    StoreValue("ProcessPosition", "State", "2");
    auto window = CreateWindow({});
    ASSERT_TRUE(ShowPastSplash(*window));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_FALSE(window->isMaximized());
    // The window's frame at the work area's corner (the window's own place, as
    // the stored Left and Top are).
    EXPECT_EQ(window->frameGeometry().topLeft(), work.topLeft());
    EXPECT_EQ(window->geometry().size(), QSize(work.width() - 100, work.height() - 100));
}

// The splash and the About form stand centred on the main window, where its
// stored place puts it, and show the maker's logo.
TEST(MainWindow, SplashAndAboutShowTheLogoCentredOnTheMainWindow)
{
    platform::ScriptedMessageService boxes;
    for (const auto &[name, value] : {std::pair {"Left", "90"}, {"Top", "70"}, {"Width", "640"}, {"Height", "480"}})
        StoreValue("ProcessPosition", name, value);
    auto window = CreateWindow({});
    const QImage logo = LogoPicture(QStringLiteral("LOGO_216X70")).toImage();
    ASSERT_FALSE(logo.isNull());
    struct Seen {
        bool splash = false;
        QPoint centre;
        QImage logo;
    };
    std::vector<Seen> seen;
    const auto record = [&](TAboutForm *form) {
        seen.push_back({window->SplashMode, form->frameGeometry().center(), form->AboutLogo->pixmap().toImage()});
    };
    {
        const testing_support::ShowAnswerer<TAboutForm> splash(record);
        window->show();
        ASSERT_TRUE(WaitUntil([&] { return !seen.empty() && window->AboutForm == nullptr; }));
    }
    {
        const testing_support::ShowAnswerer<TAboutForm> about([&](TAboutForm *form) {
            record(form);
            form->close();
        });
        window->ActionAbout->trigger();
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].splash);
    EXPECT_FALSE(seen[1].splash);
    EXPECT_EQ(window->geometry().topLeft(), QPoint(90, 70));
    const QPoint centre = window->frameGeometry().center();
    for (const Seen &form : seen) {
        SCOPED_TRACE(form.splash ? "splash" : "about");
        EXPECT_LE((form.centre - centre).manhattanLength(), 2) << form.centre.x() << "," << form.centre.y();
        EXPECT_EQ(form.logo, logo);
    }
}

TEST(MainWindow, ItsDialogsHaveTheSystemMenuAndTheCloseBoxOnly)
{
    platform::ScriptedMessageService boxes;
    auto window = CreateWindow({});
    // The forms made when they are used, owned by the main window as then.
    new TAboutForm(window.get());
    new TProgressForm(window.get());
    new TAzimuthForm(window.get());
    const QSet<QString> captions = testing_support::ExpectDialogsWithSystemMenuOnly(*window);
    for (const char *caption : {"System Setup", "Export Data in DXF", "Select holes to process",
                                "About the software...", "Progress...", "Azimuth Reference Entry"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
}

// A settings file that is a folder is a key that cannot be opened: the window
// says which file and why in a box and ends with 111; batch mode says it on
// standard error only. A file that can be read but not written is read: the
// program starts on what it holds, and no box speaks of it.
TEST(MainWindow, ASettingsFileThatIsAFolderEndsWith111AndOneThatCannotBeWrittenIsRead)
{
    const QString file = SettingsFile();
    QFile::remove(file);
    for (const testing_support::UnwritableFile &form : testing_support::UnwritableFileForms()) {
        SCOPED_TRACE(form.What);
        const QString reason = testing_support::MakeUnwritableFile(form, file);
        if (reason.isEmpty()) {
            ADD_FAILURE() << "cannot make it";
            continue;
        }
        const bool folder = form.Made == testing_support::UnwritableFile::Folder;
        const QString text = "Cannot open program registry key. Please contact Tarnwick Tools Corporation (" + file
                             + ": the settings file cannot be written: " + reason + ")";
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(batch ? "batch" : "window");
            platform::ScriptedMessageService boxes;
            std::optional<int> code;
            const auto window = CreateWindow(batch ? QStringList{"/QP", "survey.dth"} : QStringList{}, &code);
            if (folder) {
                EXPECT_EQ(code, 111);
                ASSERT_EQ(boxes.Count(), batch ? 0u : 1u);
                if (!batch) {
                    EXPECT_EQ(boxes.Last().text, text);
                }
                continue;
            }
            EXPECT_NE(code, 111);
            if (!batch) {
                EXPECT_FALSE(code.has_value());
                EXPECT_EQ(window->SetupForm->ComboDepthUnit->currentText(), QStringLiteral("ft"));
            }
            for (const auto &box : boxes.Shown())
                EXPECT_FALSE(box.text.contains(file)) << box.text.toStdString();
        }
        testing_support::ReleaseUnwritableFile(file);
        if (!folder) {
            EXPECT_TRUE(platform::Settings(file).UpdateFile()); // what the runs held goes in, not into later tests
        }
        QDir(file).removeRecursively();
        QDir(testing_support::LockedFolderOf(file)).removeRecursively();
        QFile::remove(file);
    }
}
