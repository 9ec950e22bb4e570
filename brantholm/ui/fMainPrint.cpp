// The main window's printing actions: each runs the printer setup dialog
// and, when the user confirms it, prints from the active result window.
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The active result window, held so that a window closed while the dialog
// is open is not printed from.
QPointer<QWidget> ActiveResultWidget(const QMdiArea &area)
{
    QMdiSubWindow *active = area.activeSubWindow();
    return active && ResultWindowOf(active->widget()) ? active->widget() : nullptr;
}

} // namespace

bool TBrantholm::RunPrinterSetupDialog()
{
    if (!Printer)
        return false;
    QPrintDialog dialog(Printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialogProcessForm"));
    dialog.setProperty("HelpContext", 10);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The printer chosen is kept by its place in the system's list.
    if (Printer->outputFileName().isEmpty())
        PrinterIndex = static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(Printer->printerName()));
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
