// The main window's printing actions: each runs the printer setup dialog
// and, when the user confirms it, prints from the active result window. A
// system without any print queue still prints: into a PDF file chosen in the
// same dialog.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>

namespace {

// The active result window, held so that a window closed while the dialog
// is open is not printed from.
QPointer<QWidget> ActiveResultWidget(const QMdiArea &area)
{
    QMdiSubWindow *active = area.activeSubWindow();
    return active && ResultWindowOf(active->widget()) ? active->widget() : nullptr;
}

} // namespace

void TBrantholm::vSelectPrinter(const QString &name)
{
    PrinterName.clear();
    QPrinterInfo chosen = QPrinterInfo::printerInfo(name);
    if (chosen.isNull()) {
        // An older setting holds the printer's place in the list.
        bool isIndex = false;
        const int index = name.toInt(&isIndex);
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        chosen = isIndex && index >= 0 && index < printers.size() ? printers[index] : QPrinterInfo::defaultPrinter();
    }
    if (!chosen.isNull()) {
        Printer = std::make_unique<QPrinter>(chosen, QPrinter::HighResolution);
        if (chosen.printerName() == name)
            PrinterName = name;
    } else {
        Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer->setOutputFormat(QPrinter::PdfFormat);
    }
    PrinterAvailable = Printer->isValid();
}

bool TBrantholm::RunPrinterSetupDialog()
{
    if (!Printer)
        return false;
    // The file printed into, by its own name.
    QString file = PrintFolder ? PrintFolder->Chosen(Printer->outputFileName()) : Printer->outputFileName();
    // Printing into a file: the hole's name in the data folder is proposed.
    if (Printer->outputFormat() == QPrinter::PdfFormat && file.isEmpty()) {
        QString stem = QStringLiteral("print");
        if (const TResultWindow *window = ActiveResultWindow(); window && Holes)
            stem = SafeFileStem(Holes->At(window->HoleIndex()).HoleName);
        QString folder = DataDirectory.isEmpty() ? QDir::homePath() : DataDirectory;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        file = folder + stem + QStringLiteral(".pdf");
    }
    // The dialog and the printer reach a folder whose name is no UTF-8 by
    // the name of the folder held open (kept until the next dialog).
    PrintFolder = std::make_unique<platform::DialogFolder>(file, false);
    if (PrintFolder->Shown() != Printer->outputFileName())
        Printer->setOutputFileName(PrintFolder->Shown());
    QPrintDialog dialog(Printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialogProcessForm"));
    dialog.setProperty("HelpContext", 10);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The printer chosen is kept by its name; a file is no printer to keep.
    PrinterName = Printer->outputFileName().isEmpty() ? Printer->printerName() : QString();
    return true;
}

void TBrantholm::ActionPrintExecute()
{
    try {
        const QPointer<QWidget> window = ActiveResultWidget(*MdiArea);
        if (!window || !PrinterAvailable || !Printer)
            return;
        Printer->setPageOrientation(QPageLayout::Landscape);
        if (RunPrinterSetupDialog() && window)
            ResultWindowOf(window)->vPrintCurrentPage();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionPrintAllExecute()
{
    try {
        const QPointer<QWidget> window = ActiveResultWidget(*MdiArea);
        if (!window || !PrinterAvailable || !Printer)
            return;
        if (RunPrinterSetupDialog() && window)
            ResultWindowOf(window)->vPrintAll();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionPrintSetupExecute()
{
    try {
        if (PrinterAvailable)
            RunPrinterSetupDialog();
    }
    VORTREL_CATCH("TBrantholm")
}
