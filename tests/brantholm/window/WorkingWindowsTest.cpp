// The windows of a multi-hole survey as a processor works with them: the
// progress bar while holes are processed (and its Cancel), result windows
// opened maximised with every tool bar button showing and cascaded on request,
// every column wide enough, the Window menu's list of them, and
// printing into a PDF file on a machine without a print queue.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fProgress.h"
#include "brantholm/ui/fSelectHole.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace window_test {
namespace {

struct Seen {
    int Value;
    QString Text;
};

// Hooks every progress window as it is shown: `changed` runs at each move of its bar.
class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(std::function<void(TProgressForm &)> changed) : Changed(std::move(changed))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *form = qobject_cast<TProgressForm *>(object)) {
                ++Shown;
                QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, form,
                                 [this, form](int) { Changed(*form); });
            }
        return false;
    }
    int Shown = 0;
    std::function<void(TProgressForm &)> Changed;
};

class WorkingWindows : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        Survey = GenerateSurvey(QStringLiteral("multi-hole"), Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(Survey.isEmpty());
        Main->resize(1600, 1000);
        Main->show();
    }

    QString Survey;
};

TEST_F(WorkingWindows, ProgressBarCountsHolesAndIntervalsWithTimeLeft)
{
    std::vector<Seen> seen;
    ProgressWatch watch([&seen](TProgressForm &form) { seen.push_back({form.ProgressBar->value(), form.LabelProgress->text()}); });
    ASSERT_EQ(OpenWithPreselections(Survey), 0);
    EXPECT_EQ(watch.Shown, 3);
    ASSERT_GE(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].Value, seen[i - 1].Value) << seen[i].Text.toStdString();
    EXPECT_GT(seen.front().Value, 0);
    EXPECT_LT(seen.back().Value, 1000);
    EXPECT_GT(seen.back().Value, 667); // into the last of three holes
    EXPECT_TRUE(seen.front().Text.startsWith(QStringLiteral("Hole 1 of 3, interval 2 of "))) << seen.front().Text.toStdString();
    EXPECT_TRUE(seen.back().Text.startsWith(QStringLiteral("Hole 3 of 3, interval "))) << seen.back().Text.toStdString();
    for (const Seen &s : seen)
        EXPECT_TRUE(s.Text.endsWith(QStringLiteral(" left"))) << s.Text.toStdString();
    EXPECT_EQ(GridForms().size(), 3u);
}

TEST_F(WorkingWindows, CancelStopsTheHoleBetweenIntervalsAndKeepsNoHalfResult)
{
    int cancelled = 0;
    ProgressWatch watch([&cancelled](TProgressForm &form) {
        // The first hole is cancelled at its first reported step.
        if (form.LabelProgress->text().startsWith(QStringLiteral("Hole 1 of 3")) && cancelled++ == 0)
            form.ButtonCancel->click();
    });
    OpenWithPreselections(Survey);
    EXPECT_EQ(cancelled, 1);
    for (TGridForm *form : GridForms())
        EXPECT_FALSE(form->windowTitle().endsWith(QStringLiteral("North-1"))) << form->windowTitle().toStdString();
    EXPECT_LE(GridForms().size(), 2u);
}

TEST_F(WorkingWindows, ResultWindowsOpenMaximisedCascadeOnRequestAndColumnsFitTheirValues)
{
    // A main window where a result window at three quarters of it shows its
    // grid's buttons only behind the tool bar's extension, a maximised one all.
    Main->resize(1000, 700);
    ASSERT_EQ(OpenWithPreselections(Survey), 0);
    QApplication::processEvents();
    const QList<QMdiSubWindow *> frames = Main->MdiArea->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(frames.size(), 3);
    const QRect area = Main->MdiArea->viewport()->rect();
    // The last one opened is in front, maximised; each one is when it is chosen.
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), frames.back());
    for (TGridForm *form : GridForms()) {
        auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        Main->MdiArea->setActiveSubWindow(frame);
        QApplication::processEvents();
        SCOPED_TRACE(frame->windowTitle().toStdString());
        EXPECT_TRUE(frame->isMaximized());
        EXPECT_EQ(frame->geometry(), area);
        // Every button of the grid's tool bar shows, none behind the extension.
        QToolBar &bar = *form->ToolBarGrid;
        const auto *extension = bar.findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(extension == nullptr || !extension->isVisible());
        for (QToolButton *button : bar.findChildren<QToolButton *>()) {
            if (button == extension)
                continue;
            EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
            EXPECT_TRUE(bar.rect().contains(button->geometry())) << button->text().toStdString();
        }
        for (const char *name : {"ButtonDisplayRawData", "ButtonShowPause", "ButtonShowSecondary", "ButtonExportExcel",
                                 "ButtonExport"})
            EXPECT_NE(bar.findChild<QToolButton *>(QString::fromLatin1(name)), nullptr) << name;
    }

    // The Window menu's cascade: each window one title bar further down and
    // further right, every title showing.
    Main->WindowCascadeMenuClick();
    QApplication::processEvents();
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(frames[i]->isMaximized());
        EXPECT_TRUE(frames[i]->isVisible());
        EXPECT_TRUE(area.contains(frames[i]->geometry()));
        if (i > 0) {
            EXPECT_GE(frames[i]->y() - frames[i - 1]->y(), 16);
            EXPECT_GT(frames[i]->x(), frames[i - 1]->x());
        }
    }

    for (TGridForm *form : GridForms()) {
        QTableView &grid = *form->GridResult;
        const QFontMetrics cells(grid.font());
        const QFontMetrics header(grid.horizontalHeader()->font());
        for (int c = 0; c < grid.model()->columnCount(); ++c) {
            if (grid.isColumnHidden(c))
                continue;
            int widest = header.horizontalAdvance(grid.model()->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < grid.model()->rowCount(); ++r)
                widest = std::max(widest, cells.horizontalAdvance(grid.model()->index(r, c).data().toString()));
            EXPECT_GE(grid.columnWidth(c), widest) << "column " << c;
        }
    }
}

TEST_F(WorkingWindows, WindowMenuListsTheResultWindows)
{
    ASSERT_EQ(OpenWithPreselections(Survey), 0);
    auto *menu = Main->findChild<QMenu *>(QStringLiteral("WindowMenu"));
    ASSERT_NE(menu, nullptr);
    for (int pass = 0; pass < 2; ++pass) { // listed afresh, never twice
        emit menu->aboutToShow();
        std::vector<QAction *> entries;
        for (QAction *action : menu->actions())
            if (action->property("ResultWindowEntry").toBool() && !action->isSeparator())
                entries.push_back(action);
        const QList<QMdiSubWindow *> frames = Main->MdiArea->subWindowList(QMdiArea::CreationOrder);
        ASSERT_EQ(entries.size(), 3u);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_TRUE(entries[i]->text().endsWith(frames[static_cast<qsizetype>(i)]->windowTitle()));
            EXPECT_EQ(entries[i]->isChecked(), frames[static_cast<qsizetype>(i)] == Main->MdiArea->activeSubWindow());
        }
        entries[static_cast<size_t>(pass)]->trigger();
        EXPECT_EQ(Main->MdiArea->activeSubWindow(), frames[pass]);
    }
}

TEST_F(WorkingWindows, PrintWithoutAPrintQueueGoesToAPdfFile)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has print queues";
    ASSERT_EQ(OpenWithPreselections(Survey), 0);
    Main->IdleStep();
    ASSERT_TRUE(Main->PrinterAvailable);
    EXPECT_TRUE(Main->ActionPrint->isEnabled());
    EXPECT_TRUE(Main->ActionPrintAll->isEnabled());
    EXPECT_TRUE(Main->ActionPrintSetup->isEnabled());

    QMdiSubWindow *active = Main->MdiArea->activeSubWindow();
    ASSERT_NE(active, nullptr);
    auto *form = qobject_cast<TGridForm *>(active->widget());
    ASSERT_NE(form, nullptr);
    const QString hole = Main->Holes->At(form->HoleIndex()).HoleName;
    int dialogs = 0;
    QTimer::singleShot(0, [&dialogs] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->accept();
        }
    });
    Main->ActionPrint->trigger();
    EXPECT_EQ(dialogs, 1);
    const QString pdf = Main->Printer->outputFileName();
    EXPECT_EQ(QFileInfo(pdf).fileName(), hole + QStringLiteral(".pdf"));
    EXPECT_EQ(QFileInfo(pdf).absolutePath() + QLatin1Char('/'), Main->DataDirectory);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_EQ(info.exitCode(), 0) << pdf.toStdString();
    EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(hole));
    // A file is no printer to keep: the default (here: a PDF file) stays chosen.
    EXPECT_TRUE(Main->PrinterName.isEmpty());
}

} // namespace
} // namespace window_test
