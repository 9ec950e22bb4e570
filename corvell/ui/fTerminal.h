#pragma once
// "Terminal Window": talking to the tool by hand. Typed characters and Ctrl
// codes go to the port, everything the tool sends is appended while the
// window shows, and three buttons switch the line rate.
//
// Only while nothing else uses the tool: while a survey runs or an exchange
// does, the window stays open but sends nothing (its rate buttons are off,
// typed keys go nowhere) and its status bar says why; closed meanwhile it
// leaves the port to that work.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TCorvellMainForm;

class TTerminalForm : public QWidget {
    Q_OBJECT
public:
    explicit TTerminalForm(TCorvellMainForm *main);

    QPushButton *ClearButton = nullptr, *Button1200 = nullptr, *Button9600 = nullptr, *Button38400 = nullptr,
                *CopyButton = nullptr;
    QLabel *Label1 = nullptr;
    QPlainTextEdit *TerminalMemo = nullptr;
    QStatusBar *TerminalStatusBar = nullptr;
    // A control code went out when its key went down; its key's release
    // sends nothing more.
    bool CtrlCodeSent = false;

    void ClearButtonClick();
    void SetRate(int32_t baud);
    void SetTerminalBaud();
    // The status bar: the port and rate while the port is open, that it is
    // closed otherwise.
    void ShowPortStatus();
    // The window as the tool's state allows it (the main window's idle
    // handler keeps it so): the rate buttons, and the status bar with the
    // port or the reason the terminal is off.
    void ShowState();
    void CopyButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Key handlers of the memo; true when the key was taken.
    bool TerminalMemoKeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool TerminalMemoKeyUp(int key, Qt::KeyboardModifiers modifiers);
    bool TerminalMemoKeyPress(const QString &text);
    // Why the terminal may not reach the tool now ("" when it may).
    QString Off() const;

    TCorvellMainForm *main_;
    bool placed_ = false; // centred on the screen at the first showing
};

extern TTerminalForm *TerminalForm;
