#pragma once
// The choice of a folder, every folder reachable. Qt's file dialogs list and
// reach folders by their decoded names: a folder whose name is no UTF-8
// ("lat\xe9 gui") is missing from their list and "not found" when typed
// (DialogFolder, FileDialogs.h, helps only the folder they start in). This
// dialog lists the folders in the one it shows by the bytes of their names
// (FileNames.h), each as a person reads it and look-alikes ("laté" in UTF-8
// and "lat\xe9", "tr" and "tr ") told apart (NameLines.h).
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
// OK (and Enter in the box) takes a folder that is there and can be read and
// entered. One that cannot (no permission, a loop of symbolic links, a file)
// is said as what it is and the dialog stays, as when `Refusal` names why
// the caller cannot keep the folder. A typed folder that is not there is
// taken when `ConfirmNew` agrees (the caller makes it); without `ConfirmNew`,
// or when it says no, the dialog stays.
#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace platform {

class FolderDialog : public QDialog {
    Q_OBJECT
public:
    FolderDialog(QWidget *parent, const QString &caption, const QString &start);

    // Shows `folder` (its own name, every byte kept) and lists the folders in
    // it; a folder that cannot be read or entered is said, and not shown.
    bool Enter(const QString &folder);
    // The folder shown, its own name.
    QString Shown() const { return shown_; }
    // The folder the dialog was accepted with, its own name.
    QString Chosen() const { return chosen_; }
    // The folder the box names, its own name; "" when its text reads as more
    // than one folder.
    QString Named() const;
    // `folder` as the box shows it.
    QString TextOf(const QString &folder) const;

    std::function<bool(const QString &folder)> ConfirmNew;
    // The message that says why the caller cannot take `folder`, "" when it can.
    std::function<QString(const QString &folder)> Refusal;

    QLineEdit *FolderEdit = nullptr;
    QListWidget *FolderList = nullptr;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The folder of a list line, its own name.
    QString FolderOf(const QListWidgetItem *item) const;
    void Say(const QString &text);

    QString shown_;
    QString chosen_;
};

// The folder chosen in a FolderDialog opened on `start`; "" when cancelled.
QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start,
                     std::function<bool(const QString &folder)> confirmNew,
                     std::function<QString(const QString &folder)> refusal = {});

} // namespace platform
