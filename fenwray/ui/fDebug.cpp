/*
 * Builds the loader's separate debug window: two read-only fixed-font text areas stacked above a
 * status bar. InsertAtCaret is the only way text is written into them.
 */
#include "fenwray/ui/fDebug.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// With no wrapping and both scroll bars always shown, a long run of echoed characters scrolls
// sideways instead of breaking across lines.
QPlainTextEdit *Memo(QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    memo->setFont(font);
    return memo;
}

} // namespace

// Qt::Window makes the form its own top-level window even when it has a parent.
TDebugForm::TDebugForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Debug only - Not normally visible to clients"));
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    EchoMemo = Memo(this);
    MessageMemo = Memo(this);
    StatusBar = new QStatusBar(this);
    // The stretch factors of 3 and 1 give the echo area three quarters of any spare height.
    layout->addWidget(EchoMemo, 3);
    layout->addWidget(MessageMemo, 1);
    layout->addWidget(StatusBar);
}

// The cursor is edited as a copy and then set back, so the caret ends up after the inserted text
// and the next call continues from there.
void TDebugForm::InsertAtCaret(QPlainTextEdit *memo, const QString &text)
{
    QTextCursor cursor = memo->textCursor();
    cursor.insertText(text);
    memo->setTextCursor(cursor);
}
