// The data folder's choice (the setup form's Browse) reaches every folder:
// one whose name is not UTF-8 is listed as it reads (its byte 0xE9 as
// Windows-1252's "é"), and picked in the list or typed as it reads it is
// taken by the bytes of its name, which the setup form's field shows by its
// escape and its OK takes; a typed folder that is not there is taken
// once the operator agrees that it be made.
#include "platform/FileNames.h"
#include "platform/ScriptedMessageService.h"
#include "platform/ui/FolderDialog.h"
#include "tests/corvell/CorvellProgram.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvell_test::Program;

bool IsFolder(const QByteArray &name)
{
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST(CorvellFolderChoice, ReachesAFolderWhoseNameIsNotUtf8AndMakesATypedOneWhenAgreed)
{
    testing_support::TempDir root;
    const QByteArray surveys = QFile::encodeName(root.path()) + "/surveys";
    const QByteArray latin = surveys + "/lat\xe9 gui";
    ASSERT_EQ(::mkdir(surveys.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(latin.constData(), 0700), 0);
    // Its byte that is no UTF-8 reads as its escape, as everywhere else.
    const QString shownLatin = QStringLiteral("lat\\xE9 gui");

    struct Case {
        const char *name;
        bool pick;           // the line of "lat\xE9 gui" picked in the list, else `typed` typed
        const char *typed;   // UTF-8
        platform::MessageButton answer; // to "Create it?", where asked
        QByteArray taken;    // the data folder after the choice
        int asked;           // questions
    };
    const Case cases[] = {
        {"picked in the list", true, "", platform::MessageButton::Yes, latin + "/", 0},
        {"typed as it reads", false, "lat\\xE9 gui", platform::MessageButton::Yes, latin + "/", 0},
        {"typed by its whole name", false, "", platform::MessageButton::Yes, latin + "/", 0},
        {"a new one, made", false, "neu", platform::MessageButton::Yes, surveys + "/neu/", 1},
        {"a new one, refused", false, "alt", platform::MessageButton::No, surveys + "/", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMessageService boxes;
        Program program(root);
        program.setup->DataDirMemo->setPlainText(platform::FileNameFromBytes(surveys + "/"));
        QStringList listed;
        QStringList otherDialogs;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            answer.stop();
            auto *dialog = qobject_cast<platform::FolderDialog *>(modal);
            if (!dialog) {
                otherDialogs << QString::fromLatin1(modal->metaObject()->className());
                modal->close();
                return;
            }
            for (int i = 0; i < dialog->FolderList->count(); ++i)
                listed << dialog->FolderList->item(i)->text();
            if (c.pick) {
                const QList<QListWidgetItem *> lines = dialog->FolderList->findItems(shownLatin, Qt::MatchExactly);
                if (!lines.isEmpty())
                    dialog->FolderList->setCurrentItem(lines.front());
            } else {
                dialog->FolderEdit->setText(*c.typed ? QString::fromUtf8(c.typed)
                                                     : root.path() + QStringLiteral("/surveys/") + shownLatin);
            }
            if (c.asked)
                boxes.Answer(c.answer);
            dialog->accept();
            if (dialog->isVisible()) // not taken: the operator cancels
                dialog->reject();
        });
        answer.start();
        program.setup->DataDirBrowseButtonClick();
        answer.stop();
        EXPECT_TRUE(otherDialogs.isEmpty()) << otherDialogs.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(listed.contains(shownLatin)) << listed.join(QLatin1Char('|')).toStdString();
        // The field shows the folder by the escape that names its bytes back,
        // and OK takes those bytes.
        const QString field = program.setup->DataDirMemo->toPlainText();
        if (c.taken.startsWith(latin)) {
            EXPECT_EQ(field.toStdString(), (root.path() + QStringLiteral("/surveys/") + shownLatin + u'/').toStdString());
        }
        program.setup->OKButtonClick();
        EXPECT_EQ(platform::FileNameBytes(program.window->Settings.DataDirectory), c.taken);
        EXPECT_TRUE(IsFolder(c.taken));
        EXPECT_EQ(static_cast<int>(boxes.Count()), c.asked);
        if (c.asked) {
            EXPECT_TRUE(boxes.Last().text.contains(QString::fromUtf8(c.typed))) << boxes.Last().text.toStdString();
        }
    }
    EXPECT_FALSE(IsFolder(surveys + "/alt"));
    // A name that is no UTF-8 is beyond the temporary folder's own removal.
    ::rmdir(latin.constData());
}

} // namespace
