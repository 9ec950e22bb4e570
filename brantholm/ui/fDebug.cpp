/*
 * Builds a separate top-level window holding two read-only monospace panes in a vertical splitter
 * above a status bar; it only lays them out, and other code writes the text.
 */
#include "brantholm/ui/fDebug.h"

#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The panes take no focus and never wrap, so long lines scroll sideways; both scroll bars always
// show.
QPlainTextEdit *Memo(const char *name, QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    memo->setFont(font);
    memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: lime; }"));
    return memo;
}

} // namespace

// Qt::Window makes the owned widget its own top-level window.
TDebugForm::TDebugForm(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Debugging information"));
    resize(900, 700);
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    MemoDebug = Memo("MemoDebug", splitter);
    MemoResult = Memo("MemoResult", splitter);
    splitter->addWidget(MemoDebug);
    splitter->addWidget(MemoResult);
    // Stretch 1 gives the splitter all the spare height.
    layout->addWidget(splitter, 1);
    StatusBar = new QStatusBar(this);
    layout->addWidget(StatusBar);
}
