#pragma once
// The on-screen numeric keypad for tablet computers in the field: it types
// into whichever edit box last had the focus (the main window's CurrentEdit)
// and no other control has had it since. None of its buttons takes the focus,
// so the edit box keeps it. While a modal form shows, the keypad's window is
// that form's transient, so that the form's modality lets its clicks through.
#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// What the keypad uses of the main window.
struct TKeypadHost {
    QPointer<QLineEdit> CurrentEdit; // the edit box typed into; may be empty
    bool KeypadShowing = false;
    bool AutoKeypad = false;
    bool MainFormAlive = true;       // cleared first when the main window closes
    QPointer<QWidget> MainWindow;    // the keypad opens at its left edge, 45 px below its top
    std::function<void()> ReleaseKeyboardButton;
    std::function<void(QKeyEvent *)> EditKeyUp; // the main window's arrow-key handler
};

// A focus-out of an edit box that means the focus went on to another
// control. A focus leaving with its window (another window activated, a
// popup) keeps the edit box the keypad types into.
bool FocusLeavesControl(const QEvent *event);

class TKeyPadForm : public QDialog {
public:
    explicit TKeyPadForm(TKeypadHost &host, QWidget *parent = nullptr);

    QPushButton *Calc[10];
    QPushButton *CalcDecimal;
    QPushButton *CalcChangeSign;
    QPushButton *EraseBtn;
    QPushButton *ButtonClose;
    QLabel *LabelAuto;

    void CalcClick(QPushButton *key);
    void CalcChangeSignClick();
    void EraseBtnClick();
    // The keypad goes with `window`, the window of the edit box it types into
    // now, so that a modal form lets its clicks through.
    void ServeWindow(QWidget *window);
    // The keys look as they act: enabled while there is an edit box to type
    // into that takes typing (not disabled, as the depth box is during a
    // reading).
    void UpdateKeys();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void vClosed();
    // The edit box typed into: CurrentEdit while it is on screen and enabled.
    QLineEdit *Target() const;
    // The keypad's window becomes a transient of its owner's.
    void FollowOwner();
    TKeypadHost &host_;
    QPointer<QWidget> owner_; // the window the keypad serves (its parent's until served)
};
