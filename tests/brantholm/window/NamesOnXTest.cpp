// A survey in a folder named in no UTF-8 ("lat\xe9", as a Windows stick
// holds it) beside its look-alike "laté" (UTF-8), through the dialogs on a
// real X server with a window manager, keys given through XTEST (elsewhere
// these tests skip):
//   - File > Open lists both folders, each by its own line, goes into the
//     one picked and opens the survey there; the result window's title
//     names the folder by its bytes' escape, and Qt's settings file keeps
//     no name that means nothing the next time (/proc/self/fd/n).
//   - The print dialog shows the file by text that names its bytes back;
//     a file name changed there is written into the folder picked, never
//     into the look-alike, whose file of that name stays as it was.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fSelectHole.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/ui/FolderDialog.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XInput.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window_test {
namespace {

using testing_support::KeysOnX;
using testing_support::TypeOnX;
using testing_support::WaitUntil;

QByteArray ReadBytes(const QByteArray &name)
{
    QFile file;
    std::FILE *stream = std::fopen(name.constData(), "rb");
    if (!stream || !file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return file.readAll();
}

void RemoveFolder(const QByteArray &folder)
{
    if (DIR *files = ::opendir(folder.constData())) {
        while (const dirent *file = ::readdir(files))
            ::unlink((folder + "/" + file->d_name).constData());
        ::closedir(files);
    }
    ::rmdir(folder.constData());
}

// The row of the line of `name` (its bytes) in the dialog's list.
int RowOf(const QListWidget *list, const QByteArray &name)
{
    for (int row = 0; row < list->count(); ++row)
        if (platform::FileNameBytes(list->item(row)->data(Qt::UserRole).toString()) == name)
            return row;
    return -1;
}

class BrantholmNamesOnX : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp(); // its tear-down runs in any case
        if (!testing_support::OnXServer())
            GTEST_SKIP() << "needs an X server with a window manager";
        // A generated survey in "lat\xe9", and the look-alike "laté" beside it.
        const QString generated = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(generated.isEmpty());
        Parent = QFile::encodeName(Dir.path());
        Latin = Parent + "/lat\xe9";
        Utf8 = Parent + "/lat\xc3\xa9";
        ASSERT_EQ(std::rename(QFile::encodeName(Dir.file(QStringLiteral("gen"))).constData(), Latin.constData()), 0);
        ASSERT_EQ(::mkdir(Utf8.constData(), 0700), 0);
        DthName = QFile::encodeName(generated.section(QLatin1Char('/'), -1));
    }

    void TearDown() override
    {
        // A name that is no UTF-8 is beyond the temporary folder's own removal.
        if (!Latin.isEmpty())
            RemoveFolder(Latin);
        WindowFixture::TearDown();
    }

    // Answers the hole selection and the azimuth dialog with their preselections.
    void TakePreselections()
    {
        Step = [] {
            if (auto *select = qobject_cast<TSelectHoleForm *>(QApplication::activeModalWidget()))
                select->accept();
            else if (auto *azimuth = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()))
                azimuth->ButtonOKClick();
        };
    }

    QByteArray Parent;
    QByteArray Latin;
    QByteArray Utf8;
    QByteArray DthName;
};

TEST_F(BrantholmNamesOnX, FileOpenReachesTheFolderNamedInNoUtf8)
{
    ShowMain();
    Main->DataDirectory = platform::FileNameFromBytes(Parent + "/");
    QStringList lines;
    bool opened = false;
    const testing_support::ShowAnswerer<platform::FolderDialog> drive([&](platform::FolderDialog *dialog) {
        const auto leave = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog && dialog->FolderEdit->hasFocus(); }));
        for (int row = 0; row < dialog->FolderList->count(); ++row)
            lines << dialog->FolderList->item(row)->text();
        // Into the list, onto the folder's line, and (Enter) into it.
        ASSERT_TRUE(KeysOnX({QStringLiteral("Tab")}));
        ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->hasFocus(); }));
        const int row = RowOf(dialog->FolderList, "lat\xe9");
        ASSERT_GE(row, 0);
        ASSERT_TRUE(KeysOnX({QStringLiteral("Home")}));
        ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->currentRow() == 0; }));
        for (int down = 0; down < row; ++down)
            ASSERT_TRUE(KeysOnX({QStringLiteral("Down")}));
        ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->currentRow() == row; }));
        ASSERT_TRUE(KeysOnX({QStringLiteral("Return")}));
        ASSERT_TRUE(WaitUntil([&] { return platform::FileNameBytes(dialog->Shown()) == Latin; }));
        // The survey's line, and Enter takes it.
        const int survey = RowOf(dialog->FolderList, DthName);
        ASSERT_GE(survey, 0);
        ASSERT_TRUE(KeysOnX({QStringLiteral("Home")}));
        ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->currentRow() == 0; }));
        for (int down = 0; down < survey; ++down)
            ASSERT_TRUE(KeysOnX({QStringLiteral("Down")}));
        ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->currentRow() == survey; }));
        TakePreselections();
        opened = true;
        ASSERT_TRUE(KeysOnX({QStringLiteral("Return")}));
    });
    Driver.start();
    Main->ActionOpenExecute();
    Driver.stop();
    Step = nullptr;
    ASSERT_TRUE(opened);
    EXPECT_TRUE(lines.contains(QStringLiteral("lat\\xE9/"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("lat\u00e9/"))) << lines.join(u'|').toStdString();
    ASSERT_EQ(GridForms().size(), 1u);
    EXPECT_EQ(platform::FileNameBytes(Main->DataDirectory), Latin + "/");
    // The title names the folder by its bytes, as the list did.
    const QString title = GridForms()[0]->windowTitle();
    EXPECT_TRUE(title.contains(QStringLiteral("/lat\\xE9/"))) << title.toStdString();
    // What Qt keeps of its dialogs names no descriptor of this run.
    const QString qtSettings = platform::QtSettingsFile();
    if (!qtSettings.isEmpty() && platform::FileExists(qtSettings)) {
        EXPECT_FALSE(ReadBytes(platform::FileNameBytes(qtSettings)).contains("/proc/self/fd"));
    }
    // No error (the processing's notice of its offsets comes as ever).
    for (const platform::MessageRequest &box : Messages.Shown())
        EXPECT_NE(box.icon, platform::MessageIcon::Error) << box.text.toStdString();
}

TEST_F(BrantholmNamesOnX, APrintGoesIntoTheFolderWhoseBytesWerePicked)
{
    ShowMain();
    TakePreselections();
    ASSERT_EQ(Open(platform::FileNameFromBytes(Latin + "/" + DthName)), 0);
    Step = nullptr;
    ASSERT_EQ(GridForms().size(), 1u);
    TGridForm *opened = GridForms()[0];
    const QByteArray hole = QFile::encodeName(Main->Holes->At(opened->HoleIndex()).HoleName);
    Main->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(opened->parentWidget()));
    // No print queue: the printer is a PDF file, which the dialog proposes.
    Main->Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Main->Printer->setOutputFormat(QPrinter::PdfFormat);
    Main->PrinterAvailable = true;
    // The look-alike folder holds a file of the name the user will type.
    const QByteArray theirs = "a file of the other folder's";
    {
        std::FILE *other = std::fopen((Utf8 + "/B2.pdf").constData(), "wb");
        ASSERT_TRUE(other);
        ASSERT_EQ(std::fwrite(theirs.constData(), 1, theirs.size(), other), size_t(theirs.size()));
        std::fclose(other);
    }
    Messages.Clear();

    QString shownFile;
    QStringList questions;
    const testing_support::ShowAnswerer<QMessageBox> refuse([&](QMessageBox *box) {
        questions << box->text();
        box->reject();
    });
    const testing_support::ShowAnswerer<QPrintDialog> drive([&](QPrintDialog *dialog) {
        const auto leave = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        ASSERT_TRUE(line);
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; }));
        shownFile = line->text();
        // Only the file name changed, by keys in the file line.
        ASSERT_TRUE(testing_support::ClickOnX(line));
        ASSERT_TRUE(WaitUntil([&] { return line->hasFocus(); }));
        ASSERT_TRUE(KeysOnX({QStringLiteral("End")}));
        QStringList erase;
        for (qsizetype i = 0; i < hole.size() + 4; ++i)
            erase << QStringLiteral("BackSpace");
        ASSERT_TRUE(KeysOnX(erase));
        ASSERT_TRUE(TypeOnX(QStringLiteral("B2.pdf")));
        ASSERT_TRUE(WaitUntil([&] { return line->text().endsWith(QStringLiteral("/B2.pdf")); }));
        ASSERT_TRUE(KeysOnX({QStringLiteral("Return")})); // Print
        ASSERT_TRUE(WaitUntil([&] { return !dialog->isVisible() || !questions.isEmpty(); }));
    });
    Main->ActionPrintExecute();
    EXPECT_EQ(shownFile, platform::FileNameFromBytes(Parent) + QStringLiteral("/lat\\xE9/")
                             + QString::fromLatin1(hole) + QStringLiteral(".pdf"));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
    EXPECT_EQ(ReadBytes(Utf8 + "/B2.pdf"), theirs);
    EXPECT_TRUE(ReadBytes(Latin + "/B2.pdf").startsWith("%PDF-"));
    for (const platform::MessageRequest &box : Messages.Shown())
        ADD_FAILURE() << box.text.toStdString();
}

} // namespace
} // namespace window_test
