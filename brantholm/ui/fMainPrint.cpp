// The main window's printing actions: each runs the printer setup dialog
// and, when the user confirms it, prints from the active result window. A
// system without any print queue still prints: into a PDF file chosen in the
// same dialog.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <unistd.h>

namespace {

// The active result window, held so that a window closed while the dialog
// is open is not printed from.
QPointer<QWidget> ActiveResultWidget(const QMdiArea &area)
{
    QMdiSubWindow *active = area.activeSubWindow();
    return active && ResultWindowOf(active->widget()) ? active->widget() : nullptr;
}

// The dialog's file line shows `readable`, the `file` by its folder's own
// name as a person reads it, where Qt and the printer reach it by `reached`
// (the folder held open). Qt's own check of the file at the Print button (a
// folder, not writable, already there) would look for the readable name and
// not find its folder: while the line holds it, the same check is made here
// on the file itself and says the readable name, and the printer is given
// the name that reaches the file. Any other name goes to Qt's check.
void ShowFileByItsName(QPrintDialog &dialog, const QString &file, const QString &readable, const QString &reached)
{
    auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    if (readable == reached || !line || !buttons)
        return;
    QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, line, file, readable, reached] {
        if (!line->isEnabled() || line->text() != readable) {
            QMetaObject::invokeMethod(&dialog, "_q_checkFields");
            return;
        }
        const auto text = [](const char *source) { return QCoreApplication::translate("QPrintDialog", source); };
        const bool exists = platform::FileExists(file);
        QString refusal;
        if (platform::FolderExists(file))
            refusal = text("%1 is a directory.\nPlease choose a different file name.");
        else if (::access(platform::FileNameBytes(exists ? file : platform::FolderOf(file)).constData(), W_OK) != 0)
            refusal = text("File %1 is not writable.\nPlease choose a different file name.");
        if (!refusal.isEmpty()) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), refusal.arg(readable));
            return;
        }
        if (exists
            && QMessageBox::question(&dialog, dialog.windowTitle(),
                                     text("%1 already exists.\nDo you want to overwrite it?").arg(readable),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        line->setText(reached);
        dialog.accept();
    });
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
        QString folder = DataDirectory.isEmpty() ? platform::HomeFolder() : DataDirectory;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        file = folder + stem + QStringLiteral(".pdf");
    }
    // The dialog and the printer reach a folder whose name is no UTF-8 by
    // the name of the folder held open (kept until the next dialog).
    // The dialog shows the file by the folder's own name.
    PrintFolder = std::make_unique<platform::DialogFolder>(file, false);
    const QString readable = PrintFolder->Shown() == file ? file : platform::ShownFileName(file);
    if (readable != Printer->outputFileName())
        Printer->setOutputFileName(readable);
    QPrintDialog dialog(Printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialogProcessForm"));
    dialog.setProperty("HelpContext", 10);
    ShowFileByItsName(dialog, file, readable, PrintFolder->Shown());
    const int answer = dialog.exec();
    if (Printer->outputFileName() == readable && readable != PrintFolder->Shown())
        Printer->setOutputFileName(PrintFolder->Shown());
    if (answer != QDialog::Accepted)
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
