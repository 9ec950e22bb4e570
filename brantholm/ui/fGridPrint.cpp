// The result window's printouts: the grid as a job of its own, and the plan
// and profile charts, one to a page, each under a heading that names the
// results and the time of printing.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/export/Printlayout.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridPrint.h"
#include "platform/ui/PrintedFile.h"
#include "platform/ui/PrinterCaps.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QPainter>
#include <QPrinter>
#include <QTabWidget>
#include <QXYSeries>
#include <vector>

namespace {

QString PrintedAt(const QString &caption)
{
    return PrintedAtTitle(caption, static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()));
}

// A printer that writes a file takes the charts' job into a file of its own
// beside the grid's ("name-charts.pdf"), so the second job of Print all does
// not overwrite the first; a real printer is left as it is.
class TSecondJobFile {
public:
    explicit TSecondJobFile(QPrinter &printer)
        : Printer(printer)
        , Saved(printer.outputFileName())
    {
        if (Saved.isEmpty())
            return;
        const QString suffix =
            platform::SuffixOf(Saved).isEmpty() ? QString() : QStringLiteral(".") + platform::SuffixOf(Saved);
        Printer.setOutputFileName(platform::FolderOf(Saved) + QStringLiteral("/") + platform::StemOf(Saved) +
                                  QStringLiteral("-charts") + suffix);
    }
    ~TSecondJobFile()
    {
        if (!Saved.isEmpty())
            Printer.setOutputFileName(Saved);
    }
    TSecondJobFile(const TSecondJobFile &) = delete;
    TSecondJobFile &operator=(const TSecondJobFile &) = delete;

private:
    QPrinter &Printer;
    QString Saved;
};

// A printer that writes a file: the job's file is put in place once whole;
// when it is not, the failure is said and the earlier file stays.
void FinishPrintedFile(platform::PrintedFile &file, bool quiet)
{
    QString reason;
    if (!file.Finish(&reason))
        ShowErrorAt(QStringLiteral("Could not print into file ") + file.Target() + QStringLiteral(": ") + reason +
                        QStringLiteral(". The earlier file of that name, if any, is left as it was."),
                    QStringLiteral(__FILE_NAME__), __LINE__, quiet);
}

} // namespace

bool TGridForm::ColourPrintout(QPrinter &printer) const
{
    const platform::PrinterColourCaps caps = platform::ColourCaps(printer);
    return IsColourPrintout(caps.ColourPlanes, caps.BitsPerPixel, caps.Colours,
                            Main.SetupForm && Main.SetupForm->CheckForceBWPrinting->isChecked());
}

void TGridForm::vPrintCurrentPage()
{
    try {
        QPrinter *printer = Main.Printer.get();
        if (!printer)
            return;
        const bool colour = ColourPrintout(*printer);
        printer->setDocName(Main.Holes->At(Grid.HoleIndex).HoleName + QStringLiteral(" print job 0"));
        QWidget *page = PageControlResults->currentWidget();
        if (page == TabGrid) {
            vPrintGrid();
            return;
        }
        QChartView *chart = page == TabNS ? ChartNS : page == TabEW ? ChartEW : page == TabPlan ? ChartPlan : nullptr;
        // The location page has nothing to print: no empty document is sent.
        if (!chart)
            return;
        platform::PrintedFile file(*printer, Main.PrintFolder.get());
        {
            QPainter painter;
            if (painter.begin(printer))
                vPrintChart(colour, chart, *printer, painter);
        }
        FinishPrintedFile(file, Main.QuietMode());
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::vPrintAll()
{
    try {
        QPrinter *printer = Main.Printer.get();
        if (!printer)
            return;
        const bool colour = ColourPrintout(*printer);
        const QString hole = Main.Holes->At(Grid.HoleIndex).HoleName;
        printer->setDocName(hole);
        vPrintGrid();

        // Every chart is shown once so that it has its size and axes.
        QWidget *before = PageControlResults->currentWidget();
        for (QWidget *page : {TabNS, TabEW, TabPlan}) {
            PageControlResults->setCurrentWidget(page);
            TabChartShow();
        }
        PageControlResults->setCurrentWidget(before);

        printer->setDocName(hole);
        const TSecondJobFile second(*printer);
        platform::PrintedFile file(*printer, Main.PrintFolder.get());
        {
            QPainter painter;
            if (painter.begin(printer)) {
                vPrintChart(colour, ChartNS, *printer, painter);
                printer->newPage();
                vPrintChart(colour, ChartEW, *printer, painter);
                printer->newPage();
                vPrintChart(colour, ChartPlan, *printer, painter);
            }
        }
        FinishPrintedFile(file, Main.QuietMode());
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::vPrintGrid()
{
    try {
        QPrinter *printer = Main.Printer.get();
        if (!printer)
            return;
        platform::GridPrintSettings settings;
        settings.JobName = QStringLiteral("Gyro survey ") + Main.Holes->At(Grid.HoleIndex).HoleName;
        settings.TitleText = PrintedAt(windowTitle());
        settings.PrintGraphics = true;
        settings.FitToPageWidth = Main.SetupForm && Main.SetupForm->CheckShrinkWidth->isChecked();
        platform::PrintedFile file(*printer, Main.PrintFolder.get());
        platform::PrintGrid(*GridResult, *printer, settings);
        FinishPrintedFile(file, Main.QuietMode());
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::vPrintChart(bool keepColour, QChartView *chart, QPrinter &printer, QPainter &painter)
{
    struct SeriesLook {
        QXYSeries *Series;
        QPen Pen;
        QBrush Brush;
    };
    std::vector<SeriesLook> changed;
    try {
        if (!keepColour)
            for (QAbstractSeries *series : chart->chart()->series())
                if (auto *xy = qobject_cast<QXYSeries *>(series)) {
                    changed.push_back({xy, xy->pen(), xy->brush()});
                    QPen pen = xy->pen();
                    pen.setColor(Qt::black);
                    xy->setPen(pen);
                    xy->setBrush(Qt::black);
                }
        QFont font = painter.font();
        font.setPointSize(10);
        painter.setFont(font);
        // Set through another pen: the default pen alone would not reach a
        // printer that ran a job before (it keeps that job's last pen).
        painter.setPen(Qt::NoPen);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(200, 200 + painter.fontMetrics().ascent()), PrintedAt(windowTitle()));
        const TPrintRect rect = ChartPrintRect(printer.width(), printer.height(), chart->width(), chart->height());
        chart->render(&painter, QRectF(QPointF(rect.Left, rect.Top), QPointF(rect.Right, rect.Bottom)));
    }
    VORTREL_CATCH("TGridForm")
    for (const SeriesLook &look : changed) {
        look.Series->setPen(look.Pen);
        look.Series->setBrush(look.Brush);
    }
}
