// A survey in a folder whose name is not valid UTF-8, through the window:
// the folder is remembered as the data folder (also across a close and the
// next start), the DXF export writes into it and the spreadsheet export's
// file dialog opens in it and saves there.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fDxf.h"
#include "platform/FileNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window_test {
namespace {

using NamesAsBytesWindow = WindowFixture;

bool IsFile(const QByteArray &name)
{
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

TEST_F(NamesAsBytesWindow, ASurveyFolderWhoseNameIsNotUtf8)
{
    const QString generated = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(generated.isEmpty());
    const QByteArray folder = QFile::encodeName(Dir.path()) + "/lat\xe9 gui";
    ASSERT_EQ(std::rename(QFile::encodeName(Dir.file(QStringLiteral("gen"))).constData(), folder.constData()), 0);
    const QString dthName = QFileInfo(generated).fileName();
    const QString depthFile = platform::FileNameFromBytes(folder + "/" + QFile::encodeName(dthName));
    const auto cleanUp = qScopeGuard([&] {
        // A name that is no UTF-8 is beyond the temporary folder's own removal.
        if (DIR *files = ::opendir(folder.constData())) {
            while (const dirent *file = ::readdir(files))
                ::unlink((folder + "/" + file->d_name).constData());
            ::closedir(files);
        }
        ::rmdir(folder.constData());
    });

    Step = [] {
        if (auto *dialog = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()))
            dialog->ButtonOKClick();
    };
    ASSERT_EQ(Open(depthFile), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    EXPECT_EQ(Main->DataDirectory, platform::FileNameFromBytes(folder) + QStringLiteral("/"));
    Messages.Clear();
    TGridForm &form = *GridForms()[0];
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
    QStringList listed;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        watch.stop();
        listed = dialog->directory().entryList(QDir::Files);
        if (listed.contains(dthName))
            static_cast<QDialog *>(dialog)->accept();
        else
            dialog->reject();
    });
    watch.start();
    form.ButtonExportExcelClick();
    watch.stop();
    EXPECT_TRUE(listed.contains(dthName)) << listed.join(QLatin1Char(' ')).toStdString();
    for (const platform::MessageRequest &box : Messages.Shown())
        ADD_FAILURE() << box.text.toStdString();
    EXPECT_TRUE(IsFile(folder + "/" + hole + ".xls"));

    // Remembered across a close and the next start, by the bytes of its name.
    RestartMain();
    EXPECT_EQ(platform::FileNameBytes(Main->DataDirectory), folder + "/");
}

} // namespace
} // namespace window_test
