#pragma once
// The choice of a folder, or of a file to open or to save, every folder and
// file reachable: the suite's one file dialog. Qt's file dialogs list and
// reach folders by their decoded names: a folder whose name is no UTF-8
// ("lat\xe9 gui") is missing from their list, "not found" when typed, and
// kept in their state by a name that means nothing the next time. This
// dialog lists the folders (and, choosing a file, the files of its filter
// after them, folders with a closing '/') in the one it shows by the bytes
// of their names (FileNames.h), each as a person reads it and look-alikes
// ("laté" in UTF-8 and "lat\xe9", "tr" and "tr ") told apart (NameLines.h).
// It keeps no state of its own: it opens where its caller says.
//
// The folder box holds the folder OK takes: the folder shown, the one picked
// in the list, or one typed. Enter or a double click on a line goes into its
// folder (".." up). The box shows a folder as the lists show its parts, and
// that text always leads back to the folder itself, by the bytes of its
// name. Typed, a part is the folder of that name, else the one whose line or
// reading it is ("laté gui" for "lat\xe9 gui"), in the folder shown when the
// text does not start with '/'; "~" and "~/..." are the home folder. Nothing
// typed is trimmed: "tr " is not "tr".
//
// Choosing a file, the box names the file OK takes, or a folder OK goes
// into; Enter or a double click on a file's line takes it. A file to open
// is one that is there; a file to save is taken in a folder that is there,
// and one of its name that is there is replaced only when the user agrees.
//
// Choosing a folder, OK (and Enter in the box) takes a folder that is there
// and can be read and entered. One that cannot (no permission, a loop of symbolic links, a file)
// is said as what it is and the dialog stays, as when `Refusal` names why
// the caller cannot keep the folder. A typed folder that is not there is
// taken when `ConfirmNew` agrees (the caller makes it); without `ConfirmNew`,
// or when it says no, the dialog stays.
#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace platform {

// What the dialog chooses.
enum class Choice { Folder, FileToOpen, FileToSave };

class FolderDialog : public QDialog {
    Q_OBJECT
public:
    // `start`: the folder it opens in, or a file (proposed, or the one
    // chosen before) in that folder. `filter` (choosing a file): the kinds
    // of file listed, as Qt's dialogs take them ("Survey files (*.dth)",
    // several apart by ";;").
    FolderDialog(QWidget *parent, const QString &caption, const QString &start, Choice choice = Choice::Folder,
                 const QString &filter = {});

    // Shows `folder` (its own name, every byte kept) and lists the folders in
    // it; a folder that cannot be read or entered is said, and not shown.
    bool Enter(const QString &folder);
    // The folder shown, its own name.
    QString Shown() const { return shown_; }
    // The folder or file the dialog was accepted with, its own name.
    QString Chosen() const { return chosen_; }
    // The folder or file the box names, its own name; "" when its text reads
    // as more than one.
    QString Named() const;
    // `name` as the box shows it.
    QString TextOf(const QString &name) const;

    // Choosing a file to save: whether one of its name that is there is
    // replaced only when the user agrees (else the caller asks).
    bool AskToReplace = true;

    std::function<bool(const QString &folder)> ConfirmNew;
    // The message that says why the caller cannot take `folder`, "" when it can.
    std::function<QString(const QString &folder)> Refusal;

    QLineEdit *FolderEdit = nullptr;
    QListWidget *FolderList = nullptr;
    QComboBox *FileTypes = nullptr; // choosing a file: the kinds listed

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The folder or file of a list line, its own name.
    QString NameOf(const QListWidgetItem *item) const;
    bool IsFolderLine(const QListWidgetItem *item) const;
    // Goes into the folder of a line, or takes its file.
    void Activate(QListWidgetItem *item);
    // Whether a file of `name` is of the kind the filter lists.
    bool Listed(const QString &name) const;
    void Say(const QString &text);
    bool TakeFile(const QString &file);

    Choice choice_;
    QString shown_;
    QString chosen_;
};

// The folder chosen in a FolderDialog opened on `start`; "" when cancelled.
QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start,
                     std::function<bool(const QString &folder)> confirmNew,
                     std::function<QString(const QString &folder)> refusal = {});

// The file chosen in a FolderDialog: one to open, `start` a folder or a
// file in the folder it opens in; one to save, `proposal` the name it
// proposes. "" when cancelled.
QString ChooseFileToOpen(QWidget *parent, const QString &caption, const QString &start, const QString &filter);
QString ChooseFileToSave(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter);

} // namespace platform
