#pragma once
// The azimuth reference dialog: a reference reading of the survey or a manual
// surface azimuth, a station to pick in the grid (with the angle typed here),
// a station to pick as magnetic reference, or a tie-in to a shallower survey.
//
// It shows and edits a TAzimuthChoice; its outcome (TAzimuthForm result codes
// of Referencecontroller.h) is the dialog's result. What the outcome does to
// the hole is left to the result window's reference controller.
#include "brantholm/core/hole/Referencecontroller.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

class TAzimuthForm : public QDialog {
    Q_OBJECT
public:
    explicit TAzimuthForm(QWidget *owner);

    // Shows `choice` (list, check states, override box and text) with the
    // unit texts; the tie-in check needs zero-depth insertion switched on.
    void Load(const TAzimuthChoice &choice, const QString &angleUnit, const QString &depthUnit,
              bool insertZeroDepth, bool quiet);
    // The list's check states and the override box as they stand now.
    void Store(TAzimuthChoice &choice) const;
    TTieIn TieIn() const;
    int ReferenceType() const;

    // Handlers (also driven by tests).
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonResetClick();
    void ReferenceRadioGroupClick(int item);
    void AzimuthCheckListClickCheck(int item);

    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QPushButton *ButtonReset = nullptr;
    QGroupBox *ReferenceRadioGroup = nullptr;
    QButtonGroup *ReferenceButtons = nullptr;
    QTabWidget *AzimuthPage = nullptr;
    QListWidget *CheckListAzimuth = nullptr;
    QCheckBox *CheckOverrideAz = nullptr;
    QLineEdit *EditOverrideAz = nullptr;
    QLineEdit *EditTieInDepth = nullptr;
    QLineEdit *EditTieInAzimuth = nullptr;
    QLineEdit *EditTieInEasting = nullptr;
    QLineEdit *EditTieInNorthing = nullptr;
    QLineEdit *EditTieInElevation = nullptr;
    QLabel *LableUnit[7] = {};
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QStatusBar *StatusBar = nullptr;

    // Escape and the close box: Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    // Space in the list ticks the current line.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowChoice();
    void FormShow();

    TAzimuthChoice Choice;
    bool InsertZeroDepth = false;
    bool QuietMode = false;
    bool Filling = false;
    // The arrows made a line current since the last tick (a click ticks the
    // line it makes current; the keyboard moves and ticks apart).
    bool MovedSinceTick = false;
    bool ShownOverrideChecked = false;
    QString ShownOverrideText;
    int ShownCheckedItem = -1;
};

// The main window's one azimuth form (created on first use as its child).
TAzimuthForm *AzimuthFormOf(QWidget *mainWindow);
