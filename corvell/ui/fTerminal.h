#pragma once
// "Terminal Window": talking to the tool by hand. Typed characters and Ctrl
// codes go to the port, everything the tool sends is appended while the
// window shows, and three buttons switch the line rate.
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
    void ShowPortStatus();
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

    TCorvellMainForm *main_;
    bool placed_ = false; // centred on the screen at the first showing
};

extern TTerminalForm *TerminalForm;
