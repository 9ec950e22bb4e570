#pragma once
// Qt's print dialog and printer for names that are not valid UTF-8 (the
// suite's file dialogs are its own: FolderDialog.h). Qt decodes the names
// it reaches the system by: a folder whose name is no UTF-8 ("lat\xe9
// gui") is not there for it. While a DialogFolder lives, such a folder is
// held open and shown to the dialog as /proc/self/fd/<n>, a name the dialog
// can show and the system leads into the folder; a name the dialog gives
// back under it is turned into the folder's own name (FileNames.h) again.
// Folders Qt can reach by their name are given to the dialog as they are.
#include <QString>

namespace platform {

class DialogFolder {
public:
    // `start`: the folder the dialog opens in, or (`isFolder` false) a file
    // name in that folder, such as a save dialog's proposal.
    DialogFolder(const QString &start, bool isFolder);
    ~DialogFolder();
    DialogFolder(const DialogFolder &) = delete;
    DialogFolder &operator=(const DialogFolder &) = delete;

    // `start` as the dialog is given it.
    QString Shown() const { return shown_; }
    // A name the dialog gave back, as the system knows it.
    QString Chosen(const QString &name) const;

private:
    QString folder_; // the folder's own name, without a closing '/'
    QString alias_;  // the name the dialog sees it by; "" when it needs none
    QString shown_;
    int fd_ = -1;
};

} // namespace platform
