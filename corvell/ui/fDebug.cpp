#include "corvell/ui/fDebug.h"

#include "corvell/ui/fMain.h"
#include "platform/ui/ScreenPlacement.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

TDebugForm *DebugForm = nullptr;

TDebugForm::TDebugForm(TCorvellMainForm *main) : QWidget(main, Qt::Window), main_(main)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Debug Information"));
    resize(832, 481);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    ProgressMemo = new QPlainTextEdit(this);
    ProgressMemo->setObjectName(QStringLiteral("ProgressMemo"));
    ProgressMemo->setReadOnly(true);
    ProgressMemo->setEnabled(false);
    ProgressMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ProgressMemo->setFont(fixed);
    ProgressMemo->setPlainText(QStringLiteral("List of status messages generated:\n") + QString(34, QLatin1Char('=')));

    DebugMemo = new QTextEdit(this);
    DebugMemo->setObjectName(QStringLiteral("DebugMemo"));
    DebugMemo->setReadOnly(true);
    DebugMemo->setLineWrapMode(QTextEdit::NoWrap);
    DebugMemo->setFont(fixed);
    DebugMemo->setPlainText(QStringLiteral("The quick brown fox jumps over the lazy dog. 1234567890") + QChar(27)
                            + QStringLiteral("\nSerial Data\n") + QString(11, QLatin1Char('=')));

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(ProgressMemo);
    splitter->addWidget(DebugMemo);
    splitter->setHandleWidth(3);
    splitter->setSizes({125, 353});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

void TDebugForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous() && !placed_) {
        placed_ = true;
        platform::FitOnWorkArea(this);
        platform::CentreOnScreen(this);
    }
    QWidget::showEvent(event);
    if (MainFormAlive && main_)
        main_->DebugShowing = true;
}

void TDebugForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (MainFormAlive && main_) {
        main_->DebugShowing = false;
        main_->ToolsDebugItem->setChecked(false);
    }
}
