#pragma once
// Two text panes the survey readers (upper) and the fits (lower) append lines
// to while the Setup form's "Display debug window" is on.
#include <QWidget>

class QPlainTextEdit;
class QStatusBar;

class TDebugForm : public QWidget {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget *owner);

    QPlainTextEdit *MemoDebug = nullptr;
    QPlainTextEdit *MemoResult = nullptr;
    QStatusBar *StatusBar = nullptr;
};
