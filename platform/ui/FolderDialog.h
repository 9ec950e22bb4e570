#pragma once
// The choice of a folder, every folder reachable. Qt's file dialogs list and
// reach folders by their decoded names: a folder whose name is no UTF-8
// ("lat\xe9 gui") is missing from their list and "not found" when typed
// (DialogFolder, FileDialogs.h, helps only the folder they start in). This
// dialog lists the folders in the one it shows by the bytes of their names
// (FileNames.h) and shows each as a person reads it (ShownFileName: the byte
// that is no UTF-8 as its Windows-1252 character); a name typed as it is
// shown reaches the folder of that name.
//
// The folder box holds the folder OK takes: the folder shown, the one picked
// in the list (a double click goes into it, or up by "..", and Enter takes
// it) or one typed (a name without '/' at the start is in the folder shown).
// A typed folder that is not there is taken when `ConfirmNew` agrees (the
// caller makes it); without `ConfirmNew`, or when it says no, the dialog
// stays.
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

    // Shows `folder` (its own name, every byte kept) and lists the folders in it.
    void Enter(const QString &folder);
    // The folder shown, its own name.
    QString Shown() const { return shown_; }
    // The folder the dialog was accepted with, its own name.
    QString Chosen() const { return chosen_; }
    // The folder the box names, its own name: each part as it is there, or
    // the folder in its place whose name reads as the part.
    QString Named() const;

    std::function<bool(const QString &folder)> ConfirmNew;

    QLineEdit *FolderEdit = nullptr;
    QListWidget *FolderList = nullptr;

    void accept() override;

private:
    // The folder of a list line, its own name.
    QString FolderOf(const QListWidgetItem *item) const;

    QString shown_;
    QString chosen_;
};

// The folder chosen in a FolderDialog opened on `start`; "" when cancelled.
QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start,
                     std::function<bool(const QString &folder)> confirmNew);

} // namespace platform
