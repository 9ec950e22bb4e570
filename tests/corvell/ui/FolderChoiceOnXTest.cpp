// The data folder's choice (the setup form's Browse) on a real X server with
// a window manager, driven by keys given through XTEST (xdotool): the folder
// picked is the folder taken, by the bytes of its name, among look-alikes
// ("laté" in UTF-8 and "lat\xe9", an "é" composed two ways) and names with a
// blank at their end; Enter on a line goes into its folder and OK takes the
// folder shown; "~" is the home folder; a folder the settings cannot keep
// (a line feed in its name), one that cannot be read or entered, and a loop
// of symbolic links are refused at once, each said as what it is, and the
// data folder stays as it was; a typed name that spells two folders ("a\\b":
// the folder of that very name, and "a\b" its escape spells) is asked about
// by the lines that tell them apart, and typed as one of those lines is that
// folder; so is a line that is also another folder's very name ("lat\xE9",
// the line of "lat\xe9" and the name of the folder of those characters,
// whose line is "lat\\xE9"). (Elsewhere these tests skip.)
#include "platform/FileNames.h"
#include "platform/NameLines.h"
#include "platform/ScriptedMessageService.h"
#include "platform/ui/FolderDialog.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WithoutPermissionOverride.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvell_test::Program;
using testing_support::WaitUntil;

bool IsFolder(const QByteArray &name)
{
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Keys pressed and let go on the X server, to the window that has the focus.
void Keys(const QStringList &keys)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys), 0);
}

void Type(const QString &text)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--"), text}), 0);
}

// The row of the line of the folder named `name` (its bytes).
int RowOf(const QListWidget *list, const QByteArray &name)
{
    for (int row = 0; row < list->count(); ++row)
        if (platform::FileNameBytes(list->item(row)->data(Qt::UserRole).toString()) == name)
            return row;
    return -1;
}

TEST(CorvellFolderChoiceOnX, TheFolderPickedIsTheFolderTakenAndOneThatCannotBeIsSaidAsWhatItIs)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    testing_support::TempDir root;
    const QByteArray base = QFile::encodeName(root.path());
    const QByteArray surveys = base + "/surveys";
    const QByteArray home = base + "/home";
    const testing_support::ScopedEnvironment homeFolder("HOME", root.path() + QStringLiteral("/home"));
    for (const QByteArray &folder : {surveys, home})
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray utf8 = "lat\xc3\xa9";       // "laté" in UTF-8
    const QByteArray latin = "lat\xe9";          // as a Windows stick holds it
    const QByteArray escape = "lat\\xE9";       // the characters of its escape
    const QByteArray composed = "caf\xc3\xa9";   // "café", é as one character
    const QByteArray decomposed = "cafe\xcc\x81"; // e and an accent
    for (const QByteArray &name : {utf8, latin, escape, composed, decomposed, QByteArray("tr "), QByteArray("lf\n"),
                                   QByteArray("a\\b"), QByteArray("a\\\\b"),
                                   QByteArray("locked"), QByteArray("unreadable"), QByteArray("closed")})
        ASSERT_EQ(::mkdir((surveys + '/' + name).constData(), 0700), 0) << name.constData();
    const auto mode = [&](const char *name, mode_t bits) { return ::chmod((surveys + '/' + name).constData(), bits); };
    ASSERT_EQ(mode("locked", 0), 0);
    ASSERT_EQ(mode("unreadable", 0300), 0); // entered, not read
    ASSERT_EQ(mode("closed", 0600), 0);     // read, not entered
    const auto restore = qScopeGuard([&] {
        for (const char *name : {"locked", "unreadable", "closed"})
            mode(name, 0700);
        // Names that are no UTF-8 are beyond the temporary folder's own removal.
        ::rmdir((surveys + '/' + latin).constData());
    });
    ASSERT_EQ(::symlink("loop", (surveys + "/loop").constData()), 0);
    // Folder permissions hold for this test's thread even when it runs as root.
    const testing_support::WithoutPermissionOverride asUser;
    ASSERT_TRUE(::geteuid() != 0 || asUser.Active()) << "cannot lower root's permission override";

    enum class Act { Pick, PickAndEnter, Type };
    struct Case {
        const char *name;
        Act act;
        QByteArray target;  // the line picked (a name in surveys/), or the text typed (UTF-8)
        QByteArray taken;   // the data folder afterwards
        const char *said;   // the boxes' texts hold this, in order ("" for none)
        platform::MessageButton answer; // to "Create it?", where asked
    };
    const Case cases[] = {
        {"UTF-8 of a look-alike pair", Act::PickAndEnter, utf8, surveys + '/' + utf8 + '/', "", {}},
        {"no UTF-8 of a look-alike pair", Act::PickAndEnter, latin, surveys + '/' + latin + '/', "", {}},
        {"the characters of its escape", Act::PickAndEnter, escape, surveys + '/' + escape + '/', "", {}},
        {"no UTF-8 typed as its line shows it", Act::Type, "lat\\xE9", surveys + '/' + latin + '/', "", {}},
        {"the characters of its escape as their line shows them", Act::Type, "lat\\\\xE9",
         surveys + '/' + escape + '/', "", {}},
        {"é as one character", Act::PickAndEnter, composed, surveys + '/' + composed + '/', "", {}},
        {"é as two", Act::Pick, decomposed, surveys + '/' + decomposed + '/', "", {}},
        {"a blank at the end", Act::Pick, "tr ", surveys + "/tr /", "", {}},
        {"a line feed at the end", Act::PickAndEnter, "lf\n", surveys + '/',
         "cannot be the data directory: its name holds a line feed, which the settings cannot keep.", {}},
        {"no permission at all", Act::PickAndEnter, "locked", surveys + '/', "/locked cannot be read: Permission denied.",
         {}},
        {"no permission to read", Act::Pick, "unreadable", surveys + '/',
         "/unreadable cannot be read: Permission denied.", {}},
        {"no permission to enter", Act::Pick, "closed", surveys + '/', "/closed cannot be entered: Permission denied.",
         {}},
        {"a loop of symbolic links", Act::Type, "loop", surveys + '/',
         "/loop cannot be reached: its symbolic links lead round in a loop.", {}},
        {"a name that spells two folders", Act::Type, "a\\\\b", surveys + '/',
         "a\\\\b reads as more than one name: a\\b, a\\\\\\\\b.", {}},
        {"a backslash as its line shows it", Act::Type, "a\\b", surveys + "/a\\b/", "", {}},
        {"a name of two backslashes as its line shows it", Act::Type, "a\\\\\\\\b", surveys + "/a\\\\b/", "", {}},
        {"the home folder", Act::Type, "~", home + '/', "", {}},
        {"a new folder in the home folder", Act::Type, "~/neu", home + "/neu/", "/home/neu does not exist. Create it?",
         platform::MessageButton::Yes},
    };

    QHash<QByteArray, QString> lineOf; // the list's line of each folder in surveys/
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        program.setup->DataDirMemo->setPlainText(platform::FileNameFromBytes(surveys + '/'));
        QStringList lines;
        bool acted = false;
        const testing_support::ShowAnswerer<platform::FolderDialog> drive([&](platform::FolderDialog *dialog) {
            // A failed step leaves no dialog behind to hang the test.
            const auto leave = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog && dialog->FolderEdit->hasFocus(); }));
            for (int row = 0; row < dialog->FolderList->count(); ++row) {
                const QListWidgetItem *item = dialog->FolderList->item(row);
                lines << item->text();
                lineOf[platform::FileNameBytes(item->data(Qt::UserRole).toString())] = item->text();
            }
            const QString shownFolder = dialog->Shown();
            if (c.act == Act::Type) {
                Keys({QStringLiteral("ctrl+a")});
                Type(QString::fromUtf8(c.target));
                ASSERT_TRUE(WaitUntil([&] { return dialog->FolderEdit->text() == QString::fromUtf8(c.target); }));
            } else {
                // Into the list, onto the line, and (Enter) into its folder.
                Keys({QStringLiteral("Tab")});
                ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->hasFocus(); }));
                const int row = RowOf(dialog->FolderList, c.target);
                ASSERT_GE(row, 0);
                Keys({QStringLiteral("Home")});
                ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->currentRow() == 0; }));
                for (int down = 0; down < row; ++down)
                    Keys({QStringLiteral("Down")});
                ASSERT_TRUE(WaitUntil([&] { return dialog->FolderList->currentRow() == row; }));
                if (c.act == Act::PickAndEnter) {
                    Keys({QStringLiteral("Return")});
                    const QString into = platform::FileNameFromBytes(surveys + '/' + c.target);
                    const bool refused = c.target == "locked";
                    ASSERT_TRUE(WaitUntil([&] { return refused ? boxes.Count() > 0 : dialog->Shown() == into; }));
                    EXPECT_TRUE(dialog->isVisible()); // Enter went in, took nothing
                    EXPECT_EQ(dialog->Shown(), refused ? shownFolder : into);
                    EXPECT_TRUE(dialog->FolderList->hasFocus());
                }
                // Back in the box, which names the folder picked, Enter is OK.
                Keys({QStringLiteral("shift+Tab")});
                ASSERT_TRUE(WaitUntil([&] { return dialog->FolderEdit->hasFocus(); }));
            }
            const size_t before = boxes.Count();
            if (c.answer == platform::MessageButton::Yes)
                boxes.Answer(c.answer);
            Keys({QStringLiteral("Return")}); // OK
            ASSERT_TRUE(WaitUntil([&] { return !dialog->isVisible() || boxes.Count() > before; }));
            acted = true;
            if (dialog->isVisible()) {
                // Refused: the dialog stays, and Escape leaves it.
                Keys({QStringLiteral("Escape")});
                ASSERT_TRUE(WaitUntil([&] { return !dialog->isVisible(); }));
            }
        });
        program.setup->DataDirBrowseButtonClick();
        EXPECT_TRUE(acted);
        // Look-alikes are told apart in the list.
        EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size()) << lines.join(u'|').toStdString();
        EXPECT_FALSE(lines.join(u'|').contains(QLatin1Char('\n')));
        // The field names the folder by text that leads back to its bytes.
        const QString field = program.setup->DataDirMemo->toPlainText();
        EXPECT_EQ(platform::FileNameFromBytes(field.toUtf8()), field) << "a byte of no UTF-8 in the field";
        EXPECT_EQ(platform::FileNameBytes(platform::NameOfFieldText(field)), c.taken);
        EXPECT_TRUE(IsFolder(c.taken));
        const QStringList texts = boxes.Texts();
        if (*c.said) {
            ASSERT_FALSE(texts.isEmpty());
            for (const QString &text : texts)
                EXPECT_TRUE(text.contains(QString::fromUtf8(c.said))) << text.toStdString();
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
        }
    }
    // Each as it reads; look-alikes each in a form of its own; a line feed
    // breaks no line.
    EXPECT_EQ(lineOf.value(utf8), QString::fromUtf8(utf8));
    EXPECT_EQ(lineOf.value(latin), QStringLiteral("lat\\xE9"));
    EXPECT_EQ(lineOf.value(escape), QStringLiteral("lat\\\\xE9"));
    EXPECT_EQ(lineOf.value(composed), QString::fromUtf8(composed));
    EXPECT_EQ(lineOf.value(decomposed), QStringLiteral("cafe\\u0301"));
    EXPECT_EQ(lineOf.value("lf\n"), QStringLiteral("lf\\n"));
    EXPECT_EQ(lineOf.value("tr "), QStringLiteral("tr "));
    EXPECT_EQ(lineOf.value("a\\b"), QStringLiteral("a\\b"));
    EXPECT_EQ(lineOf.value("a\\\\b"), QStringLiteral("a\\\\\\\\b"));
    // Nothing made that was not asked for: no "tr", no "lf", no "~".
    for (const QByteArray &made : {surveys + "/tr", surveys + "/lf", surveys + "/~", surveys + "/~/neu"})
        EXPECT_FALSE(IsFolder(made)) << made.constData();
    EXPECT_TRUE(program.Close());
}

} // namespace
