#include "corvell/ui/fTerminal.h"

#include "corvell/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

TTerminalForm *TerminalForm = nullptr;

namespace {
const char kOwner[] = "TTerminalForm";
const QString kSource = QStringLiteral("fTerminal");
} // namespace

TTerminalForm::TTerminalForm(TCorvellMainForm *main) : QWidget(main, Qt::Window), main_(main)
{
    setObjectName(QStringLiteral("TerminalForm"));
    setWindowTitle(QStringLiteral("Terminal Window"));
    resize(687, 573);
    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    ClearButton = button(QStringLiteral("ClearButton"), QStringLiteral("Clear"));
    Button1200 = button(QStringLiteral("Button1200"), QStringLiteral("1200 baud"));
    Button9600 = button(QStringLiteral("Button9600"), QStringLiteral("9600 baud"));
    Button38400 = button(QStringLiteral("Button38400"), QStringLiteral("38400 baud"));
    CopyButton = button(QStringLiteral("CopyButton"), QStringLiteral("Copy All"));
    Label1 = new QLabel(QStringLiteral("To enter CTRL characters, use CTRL-SHIFT-<char>"), this);
    bar->addWidget(Label1);

    TerminalMemo = new QPlainTextEdit(this);
    TerminalMemo->setObjectName(QStringLiteral("TerminalMemo"));
    TerminalMemo->setReadOnly(true);
    TerminalMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TerminalMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TerminalMemo->setStyleSheet(QStringLiteral("background: black; color: lime;"));
    TerminalMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    TerminalMemo->setPlainText(QStringLiteral("Enter commands here"));
    TerminalMemo->installEventFilter(this);

    TerminalStatusBar = new QStatusBar(this);
    TerminalStatusBar->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(TerminalMemo, 1);
    layout->addWidget(TerminalStatusBar);

    connect(ClearButton, &QPushButton::clicked, this, &TTerminalForm::ClearButtonClick);
    connect(Button1200, &QPushButton::clicked, this, [this] { SetRate(1200); });
    connect(Button9600, &QPushButton::clicked, this, [this] { SetRate(9600); });
    connect(Button38400, &QPushButton::clicked, this, [this] { SetRate(38400); });
    connect(CopyButton, &QPushButton::clicked, this, &TTerminalForm::CopyButtonClick);
}

void TTerminalForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous() && !placed_) {
        placed_ = true;
        platform::FitOnWorkArea(this);
        platform::CentreOnScreen(this);
    }
    QWidget::showEvent(event);
    try {
        if (main_)
            main_->TerminalShowing = true;
        ShowState();
        TerminalMemo->setFocus();
        CtrlCodeSent = false;
    }
    VORTREL_CATCH(kOwner)
}

void TTerminalForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    try {
        if (!MainFormAlive || !main_)
            return;
        // The port is the terminal's to close only when nothing else uses it.
        if (FormSerial && Off().isEmpty())
            FormSerial->CloseComm();
        main_->TerminalShowing = false;
    }
    VORTREL_CATCH(kOwner)
}

QString TTerminalForm::Off() const { return main_ ? main_->ToolInUse() : QString(); }

void TTerminalForm::ShowPortStatus()
{
    if (!FormSerial)
        return;
    QString text;
    if (FormSerial->PortOpen)
        text = FormSerial->PortDevice + QStringLiteral(", ") + QString::number(FormSerial->BaudRate);
    else if (FormSerial->PortDevice.isEmpty())
        text = QStringLiteral("The port is closed.");
    else
        text = QStringLiteral("The port ") + FormSerial->PortDevice + QStringLiteral(" is closed.");
    if (TerminalStatusBar->currentMessage() != text)
        TerminalStatusBar->showMessage(text);
}

void TTerminalForm::ShowState()
{
    const QString off = Off();
    for (QPushButton *rate : {Button1200, Button9600, Button38400})
        rate->setEnabled(off.isEmpty());
    if (off.isEmpty()) {
        ShowPortStatus();
        return;
    }
    const QString text = off + QStringLiteral(" The terminal sends nothing to the tool meanwhile.");
    if (TerminalStatusBar->currentMessage() != text)
        TerminalStatusBar->showMessage(text);
}

void TTerminalForm::ClearButtonClick()
{
    try {
        TerminalMemo->clear();
        TerminalMemo->setFocus();
    }
    VORTREL_CATCH(kOwner)
}

void TTerminalForm::SetRate(int32_t baud)
{
    try {
        // Reopening the port would cut whatever else uses it.
        if (!FormSerial || !Off().isEmpty())
            return;
        FormSerial->BaudRate = baud;
        SetTerminalBaud();
    }
    VORTREL_CATCH(kOwner)
}

void TTerminalForm::SetTerminalBaud()
{
    if (FormSerial->ChangeBaud() != 0) {
        QApplication::restoreOverrideCursor();
        ShowErrorAt(QStringLiteral("Cannot change baud rate - aborting"), kSource, __LINE__, false);
        close();
        return;
    }
    ShowState();
    TerminalMemo->setFocus();
}

void TTerminalForm::CopyButtonClick()
{
    try {
        const bool all = !TerminalMemo->textCursor().hasSelection();
        if (all)
            TerminalMemo->selectAll();
        TerminalMemo->copy();
        if (all)
            TerminalMemo->moveCursor(QTextCursor::End);
    }
    VORTREL_CATCH(kOwner)
}

bool TTerminalForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != TerminalMemo)
        return QWidget::eventFilter(watched, event);
    try {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !Off().isEmpty()) {
            // Off: keys reach nothing but the memo's own copying.
            auto *key = static_cast<QKeyEvent *>(event);
            return !(key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll));
        }
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (TerminalMemoKeyDown(key->key(), key->modifiers()))
                return true;
            // Copying a selection with the keyboard stays the memo's own.
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
                return false;
            return TerminalMemoKeyPress(key->text());
        }
        if (event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && TerminalMemoKeyUp(key->key(), key->modifiers()))
                return true;
        }
    }
    VORTREL_CATCH(kOwner, return true)
    return QWidget::eventFilter(watched, event);
}

namespace {

// The Windows key number of a key held with Ctrl that stands for a control
// code: the letters 65 to 90, the keypad's digits 1 to 9 (97 to 105) and
// operator keys * + - . / (106, 107, 109 to 111), the function keys F1 to F11
// (112 to 122); 0 for any other key.
int ControlKeyNumber(int key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 65;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F11)
        return key - Qt::Key_F1 + 112;
    if (!(modifiers & Qt::KeypadModifier))
        return 0;
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return key - Qt::Key_1 + 97;
    switch (key) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
    }
}

} // namespace

bool TTerminalForm::TerminalMemoKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return false;
    const int number = ControlKeyNumber(key, modifiers);
    if (number >= 65 && number <= 90)
        FormSerial->WriteByte(static_cast<char>(number - 64));
    else if (number >= 97 && number <= 122)
        FormSerial->WriteByte(static_cast<char>(number - 96));
    else
        return false;
    CtrlCodeSent = true;
    return true;
}

bool TTerminalForm::TerminalMemoKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier) || key < Qt::Key_A || key > Qt::Key_Z)
        return false;
    // The code went out when its key went down; a letter that went down
    // before Ctrl did sends it now.
    if (CtrlCodeSent)
        CtrlCodeSent = false;
    else
        FormSerial->WriteByte(static_cast<char>(key - Qt::Key_A + 1));
    return true;
}

bool TTerminalForm::TerminalMemoKeyPress(const QString &text)
{
    // A key that is no control code: whatever code is still pending had its
    // key come up without Ctrl. The character is sent all the same.
    CtrlCodeSent = false;
    // A typed character goes to the tool as it is: its commands are mostly
    // single characters; Enter sends a carriage return.
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() != 1 || text.at(0).unicode() > 0xFF)
        return false;
    FormSerial->WriteByte(bytes.at(0));
    return true;
}
