#pragma once
// The modal choice of the holes to process when a survey holds more than one.
#include <QDialog>
#include <QStringList>
#include <vector>

class QListWidget;
class QPushButton;

class TSelectHoleForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectHoleForm(QWidget *owner);

    QListWidget *CheckListHoles = nullptr;
    QPushButton *ButtonAll = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    bool SelectAllMode = false;

    // Replaces the list with `names`, each checked as `checked` says.
    void Fill(const QStringList &names, const std::vector<bool> &checked);
    std::vector<bool> CheckedStates() const;

    // "Select all" (some hole unchecked) or "Deselect all".
    void CheckListHolesClick();
    void ButtonAllClick();
};
