#pragma once
// "Debug Information": the status messages of the main window (upper pane)
// and the serial traffic with the tool (lower pane). Hidden, never destroyed,
// between showings.
#include <QWidget>

class QPlainTextEdit;
class QTextEdit;
class TCorvellMainForm;

class TDebugForm : public QWidget {
    Q_OBJECT
public:
    explicit TDebugForm(TCorvellMainForm *main);

    QPlainTextEdit *ProgressMemo = nullptr;
    QTextEdit *DebugMemo = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TCorvellMainForm *main_;
    bool placed_ = false; // centred on the screen at the first showing
};

extern TDebugForm *DebugForm;
