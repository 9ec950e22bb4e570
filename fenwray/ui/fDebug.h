#pragma once
// The loader's debug window, shown only by Ctrl+Shift+I: what the dialogue
// waits for (status bar), its debug texts (lower memo) and every character
// received and sent (upper memo). The memos append at the caret and are never trimmed.
#include <QWidget>

class QPlainTextEdit;
class QStatusBar;

class TDebugForm : public QWidget {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget *parent = nullptr);

    // Inserts at the caret of a memo (replacing any selection there).
    static void InsertAtCaret(QPlainTextEdit *memo, const QString &text);

    QStatusBar *StatusBar = nullptr;
    QPlainTextEdit *EchoMemo = nullptr;
    QPlainTextEdit *MessageMemo = nullptr;
};
