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
#include "platform/NameLines.h"
#include "platform/ui/FolderDialog.h"

#include <QAbstractButton>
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

// The dialog's file line shows the file as text that names its bytes back
// (platform::NameText: "lat\xE9", never the look-alike "laté"), and the
// line, edited or not, is read the same way (platform::NameOfText): the file
// printed into is the one of the folder whose bytes the user picked. Qt's
// own check at the Print button (a folder, not writable, already there) and
// its browse button would decode the name and reach another folder: the
// check is made here on the file itself, said by its text; the browse
// button opens the suite's own file dialog. The printer is then given the
// name that reaches the file (`held`: its folder held open).
void TakeFileByItsBytes(QPrintDialog &dialog, const QString &folder, std::unique_ptr<platform::DialogFolder> &held)
{
    auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    if (!line || !buttons)
        return;
    const auto text = [](const char *source) { return QCoreApplication::translate("QPrintDialog", source); };
    if (auto *browse = dialog.findChild<QAbstractButton *>(QStringLiteral("fileBrowser"))) {
        QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, line, folder, text] {
            const QString proposal = platform::NameOfText(line->text(), folder).value_or(folder);
            platform::FolderDialog files(&dialog, text("Print To File ..."), proposal, platform::Choice::FileToSave,
                                         QStringLiteral("PDF files (*.pdf);;All files (*)"));
            files.AskToReplace = false; // the Print button asks
            if (files.exec() == QDialog::Accepted)
                line->setText(platform::NameText(files.Chosen()));
        });
    }
    QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, line, folder, &held, text] {
        if (!line->isEnabled()) {
            QMetaObject::invokeMethod(&dialog, "_q_checkFields");
            return;
        }
        QStringList candidates;
        const std::optional<QString> named = platform::NameOfText(line->text(), folder, &candidates);
        QString refusal;
        if (!named)
            refusal = QStringLiteral("%1 reads as more than one name: ") + candidates.join(QStringLiteral(", "))
                + QStringLiteral(".\nPlease type the one meant as its folder lists it.");
        const QString file = named.value_or(QString());
        const bool exists = named && platform::FileExists(file);
        if (named && platform::FolderExists(file))
            refusal = text("%1 is a directory.\nPlease choose a different file name.");
        else if (named && ::access(platform::FileNameBytes(exists ? file : platform::FolderOf(file)).constData(), W_OK) != 0)
            refusal = text("File %1 is not writable.\nPlease choose a different file name.");
        const QString shown = named ? platform::NameText(file) : line->text();
        if (!refusal.isEmpty()) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), refusal.arg(shown));
            return;
        }
        if (exists
            && QMessageBox::question(&dialog, dialog.windowTitle(),
                                     text("%1 already exists.\nDo you want to overwrite it?").arg(shown),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        held = std::make_unique<platform::DialogFolder>(file, false);
        line->setText(held->Shown());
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
    // The dialog shows the file by text that names its bytes back; the
    // printer reaches it by the name of its folder held open (kept until the
    // next dialog).
    const QString shown = file.isEmpty() ? file : platform::NameText(file);
    if (shown != Printer->outputFileName())
        Printer->setOutputFileName(shown);
    QPrintDialog dialog(Printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialogProcessForm"));
    dialog.setProperty("HelpContext", 10);
    std::unique_ptr<platform::DialogFolder> held;
    TakeFileByItsBytes(dialog, platform::FolderOf(file), held);
    const int answer = dialog.exec();
    if (held)
        PrintFolder = std::move(held);
    else if (Printer->outputFileName() == shown)
        PrintFolder = std::make_unique<platform::DialogFolder>(file, false);
    if (Printer->outputFileName() == shown && PrintFolder->Shown() != shown)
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
