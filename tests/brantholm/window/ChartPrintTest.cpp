// A processed hole's charts laid out for equal scales, and its printouts on
// a PDF printer: the grid's job, a chart page, Print all, black-and-white
// charts, and the main window's print actions with their setup dialog.
#include "WindowFixture.h"

#include "brantholm/core/export/Chartscale.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fSetup.h"
#include "support/FileSizeLimit.h"
#include "support/StoppedChild.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace window_test {
namespace {

int PdfPages(const QString &file)
{
    for (const QString &line : RunTool(QStringLiteral("pdfinfo"), {file}).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

QString PdfTitle(const QString &file)
{
    for (const QString &line : RunTool(QStringLiteral("pdfinfo"), {file}).split('\n'))
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    return {};
}

// Pixels of the chart colour (red) on the first page.
int RedPixels(const QString &file, const QString &folder)
{
    const QString prefix = folder + QStringLiteral("/page");
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
                                      QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                      QStringLiteral("-png"), QStringLiteral("-singlefile"), file, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    return red;
}

TAxisRange AxisRange(QChartView *view, Qt::Orientation orientation)
{
    auto *axis = qobject_cast<QValueAxis *>(view->chart()->axes(orientation).front());
    return {axis->min(), axis->max()};
}

double Span(const TAxisRange &r) { return r.Maximum - r.Minimum; }

class ChartsAndPrinting : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        const QString depthFile = GenerateSurvey(QStringLiteral("multi-hole"), Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty());
        ASSERT_EQ(OpenWithPreselections(depthFile), 0);
        ASSERT_FALSE(GridForms().empty());
        Form = GridForms().front();
        Main->resize(1200, 900);
        Main->show();
        Main->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(Form->parentWidget()));
        Form->parentWidget()->showMaximized();
        QApplication::processEvents();

        Main->Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Main->Printer->setOutputFormat(QPrinter::PdfFormat);
        Main->Printer->setOutputFileName(Output);
        Main->Printer->setColorMode(QPrinter::Color);
        Main->PrinterAvailable = true;
        Main->SetupForm->CheckForceBWPrinting->setChecked(false);
        // The idle step enables the print actions for the printer.
        Main->IdleStep();
    }

    void ShowPage(QWidget *page)
    {
        Form->PageControlResults->setCurrentWidget(page);
        QApplication::processEvents();
    }

    // Answers the printer setup dialog when it shows: accept or reject.
    void AnswerPrintDialog(bool accept)
    {
        QTimer::singleShot(0, [this, accept] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            DialogsSeen++;
            accept ? dialog->accept() : dialog->reject();
        });
    }

    TGridForm *Form = nullptr;
    const QString Output = Dir.file(QStringLiteral("out.pdf"));
    const QString ChartsOutput = Dir.file(QStringLiteral("out-charts.pdf"));
    int DialogsSeen = 0;
};

TEST_F(ChartsAndPrinting, EqualScalesFromTheActiveChart)
{
    const TChartExtremes data = ChartExtremes(Form->Grid);
    ASSERT_GT(Span(data.Elevation), 0);
    Main->SetupForm->CheckEqualScales->setChecked(true);

    // Plan: one length per pixel both ways, centred on the data, the larger extent 10 % wider.
    ShowPage(Form->TabPlan);
    QRectF area = Form->ChartPlan->chart()->plotArea();
    ASSERT_GT(area.width(), 0);
    Form->TabChartShow();
    TAxisRange bottom = AxisRange(Form->ChartPlan, Qt::Horizontal);
    TAxisRange left = AxisRange(Form->ChartPlan, Qt::Vertical);
    EXPECT_NEAR(Span(bottom) / area.width(), Span(left) / area.height(), 1e-9);
    EXPECT_NEAR(bottom.Minimum + bottom.Maximum, data.Easting.Minimum + data.Easting.Maximum, 1e-6);
    EXPECT_NEAR(left.Minimum + left.Maximum, data.Northing.Minimum + data.Northing.Maximum, 1e-6);
    EXPECT_NEAR(std::min(Span(bottom) / Span(data.Easting), Span(left) / Span(data.Northing)), 1.1, 1e-9);

    // Profiles with variable vertical scale: the elevation fills the height on its own.
    Main->SetupForm->CheckPermitVariableVerticalScale->setChecked(true);
    ShowPage(Form->TabNS);
    area = Form->ChartNS->chart()->plotArea();
    Form->TabChartShow();
    EXPECT_NEAR(Span(AxisRange(Form->ChartNS, Qt::Vertical)), 1.1 * Span(data.Elevation), 1e-6);
    EXPECT_EQ(AxisRange(Form->ChartEW, Qt::Vertical), AxisRange(Form->ChartNS, Qt::Vertical));

    // Without it both profiles take one length per pixel across and up.
    Main->SetupForm->CheckPermitVariableVerticalScale->setChecked(false);
    Form->TabChartShow();
    for (QChartView *view : {Form->ChartNS, Form->ChartEW})
        EXPECT_NEAR(Span(AxisRange(view, Qt::Horizontal)) / area.width(),
                    Span(AxisRange(view, Qt::Vertical)) / area.height(), 1e-9);

    // A resized chart is laid out again once the resize timer runs out: axes
    // spoilt before the resize come back to equal scales.
    auto *spoilt = qobject_cast<QValueAxis *>(Form->ChartNS->chart()->axes(Qt::Horizontal).front());
    spoilt->setRange(-1, 1);
    Main->resize(1000, 800);
    ASSERT_TRUE(testing_support::WaitUntil([this] {
        return AxisRange(Form->ChartNS, Qt::Horizontal) != (TAxisRange{-1, 1}) && !Form->TimerResize->isActive();
    }));
    // The new range changes the axis labels and with them the plot area a
    // little, so the scales agree to the labels' share of the width.
    area = Form->ChartNS->chart()->plotArea();
    EXPECT_NEAR(Span(AxisRange(Form->ChartNS, Qt::Horizontal)) / area.width()
                    / (Span(AxisRange(Form->ChartNS, Qt::Vertical)) / area.height()),
                1.0, 0.01);

    // Equal scales off: the axes are not touched.
    Main->SetupForm->CheckEqualScales->setChecked(false);
    qobject_cast<QValueAxis *>(Form->ChartNS->chart()->axes(Qt::Horizontal).front())->setRange(-1, 1);
    Form->TabChartShow();
    EXPECT_EQ(AxisRange(Form->ChartNS, Qt::Horizontal), (TAxisRange{-1, 1}));
    EXPECT_FALSE(Form->TimerResize->isActive());
}

TEST_F(ChartsAndPrinting, PrintFromTheGridAndFromAChartPage)
{
    const QString hole = Main->Holes->At(Form->HoleIndex()).HoleName;

    // The grid: its own job, named after the hole, the caption and time on top.
    Main->SetupForm->CheckShrinkWidth->setChecked(true);
    ShowPage(Form->TabGrid);
    Form->vPrintCurrentPage();
    ASSERT_TRUE(QFileInfo::exists(Output));
    EXPECT_EQ(PdfTitle(Output), QStringLiteral("Gyro survey ") + hole);
    const int shrunk = PdfPages(Output);
    EXPECT_GE(shrunk, 1);
    const QString text = PdfText(Output, 1);
    EXPECT_TRUE(text.contains(Form->windowTitle() + QStringLiteral(" (printed at "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1/%1").arg(shrunk)));
    EXPECT_EQ(Main->Printer->pageLayout().orientation(), QPageLayout::Landscape);
    // Without shrinking, the columns that do not fit take further pages,
    // each starting with the station column.
    Main->SetupForm->CheckShrinkWidth->setChecked(false);
    QFile::remove(Output);
    Form->vPrintGrid();
    const int wide = PdfPages(Output);
    EXPECT_GT(wide, shrunk);
    const QString last = PdfText(Output, wide);
    EXPECT_TRUE(last.contains(QStringLiteral("%1/%1").arg(wide)));
    EXPECT_TRUE(last.contains(QStringLiteral("Station")));

    // A chart page: one page with the heading and the chart.
    QFile::remove(Output);
    ShowPage(Form->TabPlan);
    Form->vPrintCurrentPage();
    EXPECT_EQ(PdfPages(Output), 1);
    EXPECT_EQ(PdfTitle(Output), hole + QStringLiteral(" print job 0"));
    const QString chart = PdfText(Output);
    EXPECT_TRUE(chart.contains(Form->windowTitle() + QStringLiteral(" (printed at ")));
    EXPECT_TRUE(chart.contains(QStringLiteral("Gyro plan view (") + hole + QStringLiteral(")")));

    // The location page prints nothing.
    QFile::remove(Output);
    ShowPage(Form->TabLocation);
    Form->vPrintCurrentPage();
    EXPECT_FALSE(QFileInfo::exists(Output));
}

TEST_F(ChartsAndPrinting, PrintAllIsTheGridThenThreeChartPages)
{
    ShowPage(Form->TabEW);
    Form->vPrintAll();
    EXPECT_EQ(Form->PageControlResults->currentWidget(), Form->TabEW);
    EXPECT_GE(PdfPages(Output), 1);
    EXPECT_TRUE(PdfText(Output, 1).contains(QStringLiteral("(printed at ")));
    ASSERT_EQ(PdfPages(ChartsOutput), 3);
    EXPECT_EQ(PdfTitle(ChartsOutput), Main->Holes->At(Form->HoleIndex()).HoleName);
    // (The PDF sets "fi" as one ligature.)
    EXPECT_TRUE(PdfText(ChartsOutput, 1).contains(QStringLiteral("Gyro north-south pro")));
    EXPECT_TRUE(PdfText(ChartsOutput, 2).contains(QStringLiteral("Gyro east-west pro")));
    EXPECT_TRUE(PdfText(ChartsOutput, 3).contains(QStringLiteral("Gyro plan view")));
    // The printer keeps its own file name for the next job.
    EXPECT_EQ(Main->Printer->outputFileName(), Output);
}

// A printout into a file on a full disk leaves the earlier file of that name
// as it was, whole, and says so with the system's reason; each job of Print
// all alike.
TEST_F(ChartsAndPrinting, PrintingOnAFullDiskKeepsTheEarlierFileAndSaysWhy)
{
    // The earlier printouts, whole.
    ShowPage(Form->TabGrid);
    Form->vPrintAll();
    const QByteArray earlier = testing_support::ReadAll(Output);
    const QByteArray earlierCharts = testing_support::ReadAll(ChartsOutput);
    ASSERT_EQ(PdfPages(ChartsOutput), 3);
    ASSERT_GE(PdfPages(Output), 1);
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    const auto said = [&](const QString &file) {
        return QStringLiteral("Could not print into file ") + file + QStringLiteral(": ") + reason;
    };
    const struct {
        const char *what;
        QWidget *page;
        std::function<void()> print;
        QStringList files; // the files of the jobs, each said once
    } cases[] = {
        {"the grid page", Form->TabGrid, [this] { Form->vPrintCurrentPage(); }, {Output}},
        {"a chart page", Form->TabPlan, [this] { Form->vPrintCurrentPage(); }, {Output}},
        {"print all", Form->TabEW, [this] { Form->vPrintAll(); }, {Output, ChartsOutput}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShowPage(c.page);
        Messages.Clear();
        {
            // Room for less than a page.
            const testing_support::FileSizeLimit full(2048);
            ASSERT_TRUE(full.Active());
            c.print();
        }
        QStringList boxes;
        for (const platform::MessageRequest &box : Messages.Shown())
            boxes.append(box.text);
        ASSERT_EQ(boxes.size(), c.files.size()) << boxes.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < c.files.size(); ++i)
            EXPECT_TRUE(boxes[i].startsWith(said(c.files[i]))) << boxes[i].toStdString();
        EXPECT_EQ(testing_support::ReadAll(Output), earlier);
        EXPECT_EQ(testing_support::ReadAll(ChartsOutput), earlierCharts);
        // Nothing of the jobs is left beside the files.
        EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("out*")}, QDir::Files),
                  QStringList({QStringLiteral("out-charts.pdf"), QStringLiteral("out.pdf")}));
    }
    // With room again, the printer writes its file as before.
    ShowPage(Form->TabPlan);
    Messages.Clear();
    Form->vPrintCurrentPage();
    EXPECT_EQ(Messages.Count(), 0u);
    EXPECT_EQ(PdfPages(Output), 1);
}

// A print killed after its whole file was named beside the PDF and before
// it was renamed over it left that copy ("out.pdf.XXXXXX.printing"): the
// next print into the folder removes it. What may not be such a copy stays:
// one cut short, one with a second name, a person's own whole PDF named like
// a temporary file ("out.pdf.backup", "out.pdf.Mine01.printing": no print
// of ours, which names its creator), a person's copy of an earlier print
// under such a name ("out.pdf.backup.printing": a print in place no longer
// carries the mark its copy had), and the copy of a print still under way,
// which then puts it in place, without that mark.
TEST_F(ChartsAndPrinting, APrintKilledBeforePuttingItsFileInPlaceLeavesNoCopyAtTheNextPrint)
{
    ShowPage(Form->TabPlan);
    Form->vPrintCurrentPage();
    ASSERT_EQ(PdfPages(Output), 1);
    const auto copies = [this] {
        QStringList names =
            QDir(Dir.path()).entryList({QStringLiteral("out.pdf.*")}, QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    };
    // Each print stops itself once its copy is named, before it cuts the
    // copy's mark off and renames it.
    const auto print = [this] {
        return testing_support::SpawnChild({QByteArrayLiteral(PRINT_STOPPER_PATH), QFile::encodeName(Output)});
    };
    const QByteArray mark = "%Vortrel print copy, not yet in place\n";
    const QByteArray earlier = testing_support::ReadAll(Output);
    ASSERT_TRUE(testing_support::KillWhenStopped(print()));
    // The file in place is the earlier print, which never carries the mark.
    EXPECT_EQ(testing_support::ReadAll(Output), earlier);
    EXPECT_FALSE(earlier.endsWith(mark));
    const QStringList abandoned = copies();
    ASSERT_EQ(abandoned.size(), 1);
    const QByteArray whole = Dir.read(abandoned.front());
    ASSERT_TRUE(whole.startsWith("%PDF-") && whole.endsWith("%%EOF\n" + mark));
    // A print in place: a whole PDF of ours without the copy's mark.
    const QByteArray printed = testing_support::ReadAll(Output);
    ASSERT_TRUE(printed.contains("/Creator") && printed.trimmed().endsWith("%%EOF"));
    // Not surely an abandoned whole copy: cut short, or of a second name.
    Dir.write(QStringLiteral("out.pdf.Short1.printing"), whole.left(whole.size() / 2));
    Dir.write(QStringLiteral("out.pdf.backup"), whole);
    // A person's own whole PDF file named like a print's copy, of no print of ours.
    const QByteArray own = "%PDF-1.4\n% a person's own file\n%%EOF\n";
    Dir.write(QStringLiteral("out.pdf.Mine01.printing"), own);
    // A person's copy of the print in place, named like a print's copy.
    Dir.write(QStringLiteral("out.pdf.backup.printing"), printed);
    Dir.write(QStringLiteral("kept.pdf"), whole);
    ASSERT_EQ(::link(QFile::encodeName(Dir.file(QStringLiteral("kept.pdf"))).constData(),
                     QFile::encodeName(Dir.file(QStringLiteral("out.pdf.Linked.printing"))).constData()),
              0);
    const QStringList before = copies();
    const pid_t living = print();
    int status = 0;
    ASSERT_EQ(waitpid(living, &status, WUNTRACED), living);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    QStringList underWay = copies();
    for (const QString &name : before)
        underWay.removeAll(name);
    ASSERT_EQ(underWay.size(), 1);

    Messages.Clear();
    Form->vPrintCurrentPage();
    EXPECT_EQ(Messages.Count(), 0u);
    EXPECT_EQ(PdfPages(Output), 1);
    QStringList expected = {QStringLiteral("out.pdf.Linked.printing"), QStringLiteral("out.pdf.Mine01.printing"),
                            QStringLiteral("out.pdf.Short1.printing"),  QStringLiteral("out.pdf.backup"),
                            QStringLiteral("out.pdf.backup.printing"),  underWay.front()};
    expected.sort();
    EXPECT_EQ(copies().join(' ').toStdString(), expected.join(' ').toStdString());

    // The print under way goes on and puts its copy in place.
    const QByteArray itsCopy = Dir.read(underWay.front());
    ASSERT_EQ(kill(living, SIGCONT), 0);
    ASSERT_EQ(waitpid(living, &status, 0), living);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testing_support::ReadAll(Output) + mark, itsCopy);
    EXPECT_EQ(copies().join(' ').toStdString(), "out.pdf.Linked.printing out.pdf.Mine01.printing "
                                                "out.pdf.Short1.printing out.pdf.backup out.pdf.backup.printing");
    EXPECT_EQ(Dir.read(QStringLiteral("out.pdf.backup")), whole);
    EXPECT_EQ(Dir.read(QStringLiteral("out.pdf.Mine01.printing")), own);
    EXPECT_EQ(Dir.read(QStringLiteral("out.pdf.backup.printing")), printed);
}

TEST_F(ChartsAndPrinting, ChartsPrintInBlackWhenColourIsNotWanted)
{
    ShowPage(Form->TabNS);
    auto *series = qobject_cast<QLineSeries *>(Form->ChartNS->chart()->series().at(1));
    const QColor shown = series->color();

    Form->vPrintCurrentPage();
    EXPECT_GT(RedPixels(Output, Dir.path()), 0);

    Main->SetupForm->CheckForceBWPrinting->setChecked(true);
    QFile::remove(Output);
    Form->vPrintCurrentPage();
    EXPECT_EQ(RedPixels(Output, Dir.path()), 0);
    EXPECT_EQ(series->color(), shown);

    // A greyscale printer: the charts print black too, and keep their colours.
    Main->SetupForm->CheckForceBWPrinting->setChecked(false);
    Main->Printer->setColorMode(QPrinter::GrayScale);
    QFile::remove(Output);
    Form->vPrintCurrentPage();
    EXPECT_TRUE(QFileInfo::exists(Output));
    EXPECT_EQ(series->color(), shown);
}

TEST_F(ChartsAndPrinting, PrintActionsRunTheSetupDialogFirst)
{
    ShowPage(Form->TabPlan);
    Main->Printer->setPageOrientation(QPageLayout::Portrait);

    // Cancelled: nothing printed.
    AnswerPrintDialog(false);
    Main->ActionPrint->trigger();
    EXPECT_EQ(DialogsSeen, 1);
    EXPECT_FALSE(QFileInfo::exists(Output));
    // Print turns the printer to landscape, then prints the page shown.
    EXPECT_EQ(Main->Printer->pageLayout().orientation(), QPageLayout::Landscape);
    AnswerPrintDialog(true);
    Main->ActionPrint->trigger();
    EXPECT_EQ(DialogsSeen, 2);
    EXPECT_EQ(PdfPages(Output), 1);

    // Print all leaves the orientation as it is.
    QFile::remove(Output);
    Main->Printer->setPageOrientation(QPageLayout::Portrait);
    AnswerPrintDialog(true);
    Main->ActionPrintAll->trigger();
    EXPECT_EQ(DialogsSeen, 3);
    EXPECT_EQ(PdfPages(ChartsOutput), 3);

    // Printer Setup only shows the dialog.
    QFile::remove(Output);
    AnswerPrintDialog(true);
    Main->ActionPrintSetup->trigger();
    EXPECT_EQ(DialogsSeen, 4);
    EXPECT_FALSE(QFileInfo::exists(Output));

    // Without a printer nothing happens.
    Main->PrinterAvailable = false;
    Main->ActionPrint->trigger();
    Main->ActionPrintAll->trigger();
    EXPECT_EQ(DialogsSeen, 4);
    EXPECT_FALSE(QFileInfo::exists(Output));
}

} // namespace
} // namespace window_test
