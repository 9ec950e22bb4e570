// What the processing program shows beyond its forms' contents: the
// program's icon in the frame of a result window, and numbers of the Setup
// and DXF forms in the user's format. Offscreen, and once more on a real X
// server with a window manager (label "xserver"), where the main window's
// icon is also read as the window manager reads it.
#include "WindowFixture.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fDxf.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "platform/Settings.h"
#include "tests/support/ProgramIcon.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QValueAxis>
#include <QStatusBar>
#include <QMdiSubWindow>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

using window_test::WindowFixture;

QImage IconImage(const QIcon &icon, int size) { return icon.pixmap(size).toImage(); }

class BrantholmVisuals : public WindowFixture {};

// A result window's frame shows the program's icon, not the style's stand-in
// (Qt's logo) of a window that has none; so does the main window's entry on
// the window manager.
TEST_F(BrantholmVisuals, AResultWindowShowsTheProgramsIcon)
{
    ShowMain();
    const QString depthFile = testing_support::GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    ASSERT_EQ(OpenWithPreselections(depthFile), 0);
    ASSERT_FALSE(GridForms().empty());
    auto *frame = qobject_cast<QMdiSubWindow *>(GridForms()[0]->parentWidget());
    ASSERT_NE(frame, nullptr);
    const QIcon shown = frame->windowIcon();
    ASSERT_FALSE(shown.isNull());
    const QIcon standIn = frame->style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, frame);
    for (int size : {16, 32}) {
        EXPECT_NE(IconImage(shown, size), IconImage(standIn, size)) << size;
    }
    // The program's own icon, the one its desktop entry shows.
    EXPECT_TRUE(testing_support::IsProgramsDrawing(shown, QStringLiteral("brantholm")));
    if (testing_support::OnXServer()) {
        const QString icon = testing_support::XProperty(Main.get(), "_NET_WM_ICON");
        EXPECT_TRUE(icon.contains(QStringLiteral("32 x 32"))) << icon.left(200).toStdString();
    }
}

// F1 that cannot show the help file says once, in a box, which is missing:
// the help file (the viewer is not started on a page of its own), or a
// viewer for it (no xchm in PATH, and no desktop handler either).
TEST_F(BrantholmVisuals, F1WithoutTheHelpFileOrAViewerSaysWhichIsMissing)
{
    ShowMain();
    const QString helpFile = TempFilesPath + QStringLiteral("Vortrel.chm");
    QFile::remove(helpFile);
    QDir(Dir.path()).mkpath(QStringLiteral("bin"));
    const QString started = Dir.file(QStringLiteral("started"));
    Dir.write(QStringLiteral("bin/xchm"), QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(started).toUtf8());
    QFile::setPermissions(Dir.file(QStringLiteral("bin/xchm")), QFile::ReadOwner | QFile::ExeOwner);
    const auto pressF1 = [this] {
        Messages.Clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(Main->statusBar(), &press);
        return Messages.Count() == 1 ? Messages.Last().text : QStringLiteral("%1 boxes").arg(Messages.Count());
    };
    {
        testing_support::ScopedEnvironment path("PATH", Dir.file(QStringLiteral("bin")));
        EXPECT_EQ(pressF1(), QStringLiteral("Cannot show help: the help file ") + helpFile +
                                 QStringLiteral(" is missing."));
        EXPECT_FALSE(QFile::exists(started));
    }
    Dir.write(QStringLiteral("Vortrel.chm"), "help");
    QFile::copy(Dir.file(QStringLiteral("Vortrel.chm")), helpFile);
    {
        testing_support::ScopedEnvironment path("PATH", Dir.file(QStringLiteral("no viewer here")));
        EXPECT_EQ(pressF1(), QStringLiteral("Cannot show help: no help viewer is installed (xchm) to show ") +
                                 helpFile + QStringLiteral("."));
    }
    // Both there: the viewer shows the file, and no box.
    {
        testing_support::ScopedEnvironment path("PATH", Dir.file(QStringLiteral("bin")));
        EXPECT_EQ(pressF1(), QStringLiteral("0 boxes"));
        EXPECT_TRUE(testing_support::WaitUntil([&] { return QFile::exists(started); }));
    }
    QFile::remove(helpFile);
}

// In a German locale the Setup form's dogleg limit and the DXF form's text
// size show a decimal comma; both are read back right and stored with a
// decimal point.
class BrantholmVisualsInGerman : public WindowFixture {
protected:
    void SetUp() override
    {
        platform::Settings stored(platform::Settings::RegistryKeyFile(CommonSettingsKey()));
        stored.WriteString(QStringLiteral("ProcessParameters"), QStringLiteral("Dogleg"), QStringLiteral("0.26"));
        stored.WriteString(QStringLiteral("DXF"), QStringLiteral("TextSize"), QStringLiteral("2.5"));
        WindowFixture::SetUp();
    }
    testing_support::ScopedLocale German{QLocale(QLocale::German, QLocale::Germany)};
};

TEST_F(BrantholmVisualsInGerman, SetupAndDxfNumbersShowTheUsersDecimalSeparator)
{
    ShowMain();
    Main->ActionSetupExecute();
    ASSERT_TRUE(Main->SetupForm->isVisible());
    EXPECT_EQ(Main->SetupForm->EditDoglegLimit->text(), QStringLiteral("0,26"));
    Main->ExportDXFForm->show();
    EXPECT_EQ(Main->ExportDXFForm->EditTextSize->text(), QStringLiteral("2,5"));
    // A limit that is no number is put back as the user writes it.
    Main->SetupForm->EditDoglegLimit->setText(QStringLiteral("abc"));
    Main->SetupForm->ButtonOKClick();
    EXPECT_EQ(Main->SetupForm->EditDoglegLimit->text(), QStringLiteral("0,26"));
    // Too small a text size becomes the least one, as the user writes it.
    Main->ExportDXFForm->EditTextSize->setText(QStringLiteral("0,01"));
    Main->ExportDXFForm->EditTextSizeChange();
    EXPECT_EQ(Main->ExportDXFForm->EditTextSize->text(), QStringLiteral("0,1"));
    Main->ExportDXFForm->EditTextSize->setText(QStringLiteral("2,5"));
    Main->ExportDXFForm->hide();
    Main->SetupForm->ButtonOKClick();
    EXPECT_FALSE(Main->SetupForm->isVisible());
    Main->close();
    platform::Settings stored(platform::Settings::RegistryKeyFile(CommonSettingsKey()));
    EXPECT_EQ(stored.ReadString(QStringLiteral("ProcessParameters"), QStringLiteral("Dogleg"), QString()),
              QStringLiteral("0.26"));
    EXPECT_EQ(stored.ReadString(QStringLiteral("DXF"), QStringLiteral("TextSize"), QString()), QStringLiteral("2.5"));
}

// The numbers on a chart's axes as drawn.
QStringList AxisNumbers(QChartView *view)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9.,]+$"));
    QStringList numbers;
    for (QGraphicsItem *item : view->scene()->items())
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item); text && text->isVisible())
            if (number.match(text->toPlainText()).hasMatch())
                numbers.append(text->toPlainText());
    return numbers;
}

// Processing in a German locale: the azimuth reference dialog's list, the
// toolface and declination information after each hole and the charts'
// axes show decimal commas.
TEST_F(BrantholmVisualsInGerman, ProcessingShowsDecimalCommas)
{
    ShowMain();
    const QString depthFile = testing_support::GenerateSurvey(QStringLiteral("multi-hole"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    // Each hole's list offers its sighted reading: "ddd,d (station n) - Sighted reading".
    static const QRegularExpression listed(QStringLiteral("^([0-9]{3},[0-9]) \\(station ([0-9]+)\\) - Sighted reading$"));
    int dialogs = 0;
    Step = [&] {
        if (auto *select = qobject_cast<TSelectHoleForm *>(QApplication::activeModalWidget())) {
            select->accept();
        } else if (auto *azimuth = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget())) {
            ++dialogs;
            const int last = azimuth->CheckListAzimuth->count() - 1;
            const QString text = azimuth->CheckListAzimuth->item(last)->text();
            const QRegularExpressionMatch match = listed.match(text);
            EXPECT_TRUE(match.hasMatch()) << text.toStdString();
            if (match.hasMatch()) {
                const double shown = QLocale().toDouble(match.captured(1));
                const int station = match.captured(2).toInt() - 1;
                EXPECT_NEAR(shown, Main->StaticStations->At(station).ReferenceAngle * Main->AngleFactor, 0.05 + 1e-9)
                    << text.toStdString();
            }
            azimuth->ButtonOKClick();
        }
    };
    ASSERT_EQ(Open(depthFile), 0);
    EXPECT_EQ(dialogs, 3);

    // "Primary toolface offset used is 1,23 deg" and so on, for each hole.
    static const QRegularExpression information(
        QStringLiteral("^Primary toolface offset used is -?[0-9]+,[0-9]{2} deg\\n"
                       "Secondary toolface offset used is -?[0-9]+,[0-9]{2} deg\\n"
                       "Magnetic declination used is -?[0-9]+,[0-9]{2} deg\\n"));
    int informations = 0;
    for (const platform::MessageRequest &box : Messages.Shown()) {
        if (!box.text.startsWith(QStringLiteral("Primary toolface")))
            continue;
        ++informations;
        EXPECT_TRUE(information.match(box.text).hasMatch()) << box.text.toStdString();
    }
    EXPECT_EQ(informations, 3);

    // The charts' axes: each chart brought to the front, its axes given a
    // range whose marks have a fraction.
    ASSERT_FALSE(GridForms().empty());
    TGridForm &form = *GridForms()[0];
    for (QChartView *view : {form.ChartNS, form.ChartEW, form.ChartPlan}) {
        form.PageControlResults->setCurrentWidget(view->parentWidget());
        for (QAbstractAxis *axis : view->chart()->axes())
            qobject_cast<QValueAxis *>(axis)->setRange(0.5, 2.0);
        QStringList numbers;
        ASSERT_TRUE(testing_support::WaitUntil([&] {
            numbers = AxisNumbers(view);
            return numbers.contains(QStringLiteral("0,50")) && numbers.contains(QStringLiteral("2,00"));
        })) << numbers.join(QLatin1Char(' ')).toStdString();
        for (const QString &shown : numbers)
            EXPECT_FALSE(shown.contains(QLatin1Char('.'))) << shown.toStdString();
    }
}

} // namespace
