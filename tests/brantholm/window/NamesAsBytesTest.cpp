// A survey in a folder whose name is not valid UTF-8, through the window:
// the folder is remembered as the data folder (also across a close and the
// next start), the DXF export writes into it, the spreadsheet export's file
// dialog opens in it and saves there, and printing into a PDF file writes the
// file the print dialog proposes there.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fDxf.h"
#include "platform/FileNames.h"
#include "platform/ui/FolderDialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window_test {
namespace {

bool IsFile(const QByteArray &name)
{
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

class NamesAsBytesWindow : public WindowFixture {
protected:
    void TearDown() override
    {
        // A name that is no UTF-8 is beyond the temporary folder's own removal.
        if (!Folder.isEmpty()) {
            if (DIR *files = ::opendir(Folder.constData())) {
                while (const dirent *file = ::readdir(files))
                    ::unlink((Folder + "/" + file->d_name).constData());
                ::closedir(files);
            }
            ::rmdir(Folder.constData());
        }
        WindowFixture::TearDown();
    }

    // A generated survey in the folder "lat\xe9 gui", opened and processed:
    // its result window.
    TGridForm *OpenInFolder()
    {
        const QString generated = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
        EXPECT_FALSE(generated.isEmpty());
        Folder = QFile::encodeName(Dir.path()) + "/lat\xe9 gui";
        EXPECT_EQ(std::rename(QFile::encodeName(Dir.file(QStringLiteral("gen"))).constData(), Folder.constData()), 0);
        DthName = QFileInfo(generated).fileName();
        const QString depthFile = platform::FileNameFromBytes(Folder + "/" + QFile::encodeName(DthName));
        Step = [] {
            if (auto *dialog = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()))
                dialog->ButtonOKClick();
        };
        EXPECT_EQ(Open(depthFile), 0);
        EXPECT_EQ(GridForms().size(), 1u);
        EXPECT_EQ(Main->DataDirectory, platform::FileNameFromBytes(Folder) + QStringLiteral("/"));
        Messages.Clear();
        return GridForms().empty() ? nullptr : GridForms()[0];
    }

    QByteArray Folder;
    QString DthName;
};

TEST_F(NamesAsBytesWindow, ASurveyFolderWhoseNameIsNotUtf8)
{
    TGridForm *opened = OpenInFolder();
    ASSERT_TRUE(opened);
    TGridForm &form = *opened;
    const QByteArray &folder = Folder;
    const QByteArray hole = QFile::encodeName(Main->Holes->At(form.HoleIndex()).HoleName);

    // DXF.
    TExportDXFForm &dxf = *Main->ExportDXFForm;
    QTimer::singleShot(0, &dxf, [&dxf] {
        dxf.ButtonExport->click();
        if (dxf.isVisible()) // not written: the dialog stays open
            dxf.ButtonCancel->click();
    });
    Main->ActionExportDXF->setEnabled(true);
    Main->ActionExportDXF->trigger();
    for (const platform::MessageRequest &box : Messages.Shown())
        ADD_FAILURE() << box.text.toStdString();
    Messages.Clear();
    EXPECT_TRUE(IsFile(folder + "/" + hole + ".dxf"));

    // The spreadsheet export's dialog opens in the survey's folder, and the
    // file it proposes is written there.
    QString openedIn;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<platform::FolderDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        watch.stop();
        openedIn = dialog->Shown();
        if (platform::FileNameBytes(openedIn) == folder)
            dialog->accept();
        else
            dialog->reject();
    });
    watch.start();
    form.ButtonExportExcelClick();
    watch.stop();
    EXPECT_EQ(platform::FileNameBytes(openedIn), folder);
    for (const platform::MessageRequest &box : Messages.Shown())
        ADD_FAILURE() << box.text.toStdString();
    EXPECT_TRUE(IsFile(folder + "/" + hole + ".xls"));

    // Remembered across a close and the next start, by the bytes of its name.
    RestartMain();
    EXPECT_EQ(platform::FileNameBytes(Main->DataDirectory), folder + "/");
}

TEST_F(NamesAsBytesWindow, PrintingToAPdfFileInTheSurveysFolder)
{
    TGridForm *opened = OpenInFolder();
    ASSERT_TRUE(opened);
    const QByteArray hole = QFile::encodeName(Main->Holes->At(opened->HoleIndex()).HoleName);
    Main->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(opened->parentWidget()));
    // No print queue: the printer is a PDF file, which the dialog proposes.
    Main->Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Main->Printer->setOutputFormat(QPrinter::PdfFormat);
    Main->PrinterAvailable = true;

    // The dialog's Print button is pressed as it comes; a box of its own (it
    // refuses the name) is recorded, closed, and the dialog cancelled. The
    // file line shows the folder by text that names its bytes back.
    int dialogs = 0;
    QStringList refusals;
    QString shownFile;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            refusals.append(box->text());
            box->reject();
        } else if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            if (refusals.isEmpty() && dialogs == 0) {
                ++dialogs;
                if (auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
                    shownFile = line->text();
                // Clicked from the event loop: a question it asks is
                // answered by this handler's next run.
                auto *buttons = dialog->findChild<QDialogButtonBox *>();
                if (buttons && buttons->button(QDialogButtonBox::Ok))
                    QTimer::singleShot(0, buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click);
                else
                    dialog->accept();
            } else if (!refusals.isEmpty()) {
                dialog->reject(); // the click is pending until a box refused it
            }
        }
    });
    answer.start();
    Main->ActionPrintExecute();
    answer.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shownFile, Dir.path() + QStringLiteral("/lat\\xE9 gui/") + QString::fromLatin1(hole)
                             + QStringLiteral(".pdf"));
    for (const platform::MessageRequest &box : Messages.Shown())
        ADD_FAILURE() << box.text.toStdString();

    // The grid's printout is there, a PDF file, under the folder's own name.
    const QByteArray pdf = Folder + "/" + hole + ".pdf";
    ASSERT_TRUE(IsFile(pdf));
    QFile file;
    std::FILE *stream = std::fopen(pdf.constData(), "rb");
    ASSERT_TRUE(stream);
    ASSERT_TRUE(file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.contains("/Type /Page") || bytes.contains("/Type/Page"));
    EXPECT_GT(bytes.size(), 1000);

    // Its heading shows the folder as every place spells such a name: the
    // byte's escape, neither "?", U+FFFD nor the look-alike "é".
    const QString readable = Dir.file(QStringLiteral("printed.pdf"));
    QFile copy(readable);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    const QString heading = PdfText(readable, 1);
    EXPECT_TRUE(heading.contains(QStringLiteral("/lat\\xE9 gui/") + QString::fromLatin1(hole) +
                                 QStringLiteral(" (printed at ")))
        << heading.toStdString();

    // Printed again, the file is there: the question names it by the
    // folder's name too, and No prints nothing.
    dialogs = 0;
    refusals.clear();
    answer.start();
    Main->ActionPrintExecute();
    answer.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(refusals, QStringList{shownFile + QStringLiteral(" already exists.\nDo you want to overwrite it?")});
    QFile again;
    std::FILE *kept = std::fopen(pdf.constData(), "rb");
    ASSERT_TRUE(kept);
    ASSERT_TRUE(again.open(kept, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(again.readAll(), bytes);
}

// The result window's title names the folder as every place spells such a
// name, the byte's escape ("lat\xE9 gui", never the look-alike "laté gui"),
// and so does the Window menu.
TEST_F(NamesAsBytesWindow, TheTitleShowsTheFolderByItsBytesEscape)
{
    TGridForm *opened = OpenInFolder();
    ASSERT_TRUE(opened);
    const QString hole = Main->Holes->At(opened->HoleIndex()).HoleName;
    const QString title = opened->windowTitle();
    EXPECT_TRUE(title.endsWith(QStringLiteral("/lat\\xE9 gui/") + hole)) << title.toStdString();
    EXPECT_FALSE(title.contains(QLatin1Char('?')));
    EXPECT_FALSE(title.contains(QChar(0xFFFD)));
    for (const QChar c : title)
        EXPECT_FALSE(c.isSurrogate()) << title.toStdString();
    // The files are still found by the folder's own name.
    EXPECT_EQ(platform::FileNameBytes(opened->Grid.TxtFileName), Folder + "/" + QFile::encodeName(hole) + ".txt");
}

} // namespace
} // namespace window_test
