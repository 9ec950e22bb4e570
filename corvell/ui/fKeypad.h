#pragma once
// The on-screen numeric keypad for tablet computers in the field: it types
// into whichever edit box last had the focus (the main window's CurrentEdit).
// None of its buttons takes the focus, so the edit box keeps it.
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

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void vClosed();
    TKeypadHost &host_;
};
