#include "corvell/ui/fKeypad.h"

#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QWindow>

namespace {

QPushButton *Key(const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(48, 40);
    return button;
}

} // namespace

TKeyPadForm::TKeyPadForm(TKeypadHost &host, QWidget *parent)
    : QDialog(parent),
      host_(host)
{
    setWindowTitle(QStringLiteral("Keypad"));
    // A tool window that stays on top and never takes the focus from the edit box.
    platform::SetFixedBorder(this, Qt::Tool, Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *grid = new QGridLayout(this);
    for (int digit = 0; digit < 10; ++digit) {
        Calc[digit] = Key(QString::number(digit), this);
        Calc[digit]->setObjectName(QStringLiteral("Calc%1").arg(digit));
        connect(Calc[digit], &QPushButton::clicked, this, [this, digit] { CalcClick(Calc[digit]); });
    }
    for (int digit = 1; digit < 10; ++digit)
        grid->addWidget(Calc[digit], 2 - (digit - 1) / 3, (digit - 1) % 3);
    CalcDecimal = Key(QStringLiteral("."), this);
    CalcChangeSign = Key(QStringLiteral("+/-"), this);
    EraseBtn = Key(QStringLiteral("\u232B"), this);
    ButtonClose = Key(QStringLiteral("Close"), this);
    LabelAuto = new QLabel(QStringLiteral("Turn on automatic keyboard in setup."), this);
    grid->addWidget(Calc[0], 3, 0);
    grid->addWidget(CalcDecimal, 3, 1);
    grid->addWidget(CalcChangeSign, 3, 2);
    grid->addWidget(EraseBtn, 0, 3);
    grid->addWidget(ButtonClose, 3, 3);
    grid->addWidget(LabelAuto, 4, 0, 1, 4);
    connect(CalcDecimal, &QPushButton::clicked, this, [this] { CalcClick(CalcDecimal); });
    connect(CalcChangeSign, &QPushButton::clicked, this, [this] { CalcChangeSignClick(); });
    connect(EraseBtn, &QPushButton::clicked, this, [this] { EraseBtnClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
}

bool FocusLeavesControl(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

QLineEdit *TKeyPadForm::Target() const
{
    QLineEdit *edit = host_.CurrentEdit;
    return edit && edit->isVisible() && edit->isEnabled() ? edit : nullptr;
}

void TKeyPadForm::UpdateKeys()
{
    const bool typing = Target() != nullptr;
    for (QPushButton *key : Calc)
        key->setEnabled(typing);
    for (QPushButton *key : {CalcDecimal, CalcChangeSign, EraseBtn})
        key->setEnabled(typing);
}

void TKeyPadForm::ServeWindow(QWidget *window)
{
    if (!window || window == this || window == owner_)
        return;
    owner_ = window;
    FollowOwner();
    // Back with the main window once a form it went with is done.
    if (auto *form = qobject_cast<QDialog *>(window); form && window != host_.MainWindow)
        connect(form, &QDialog::finished, this, [this] { ServeWindow(host_.MainWindow); },
                Qt::SingleShotConnection);
}

void TKeyPadForm::FollowOwner()
{
    // A modal form blocks every window but its own and their transients. A
    // keypad not shown yet has no window: it follows when it shows.
    QWindow *own = windowHandle();
    QWindow *owner = owner_ ? owner_->windowHandle() : nullptr;
    if (own && owner && own->transientParent() != owner)
        own->setTransientParent(owner);
}

void TKeyPadForm::CalcClick(QPushButton *key)
{
    QLineEdit *edit = Target();
    if (!edit)
        return;
    if (edit->hasSelectedText())
        edit->del();
    // The edit box takes the character by its own rules (validator, maximum
    // length), as if it had been typed.
    const QString text = key->text().left(1);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    edit->setFocus();
}

void TKeyPadForm::CalcChangeSignClick()
{
    QLineEdit *edit = Target();
    if (!edit)
        return;
    const QString text = edit->text();
    edit->setText(text.startsWith(QLatin1Char('-')) ? text.mid(1) : QLatin1Char('-') + text);
    edit->end(false);
    edit->setFocus();
}

void TKeyPadForm::EraseBtnClick()
{
    QLineEdit *edit = Target();
    if (!edit)
        return;
    if (edit->hasSelectedText())
        edit->del();
    else if (edit->cursorPosition() > 0)
        edit->backspace();
    edit->setFocus();
}

void TKeyPadForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FollowOwner();
    if (host_.MainWindow) {
        // Frame under frame: before its first showing the keypad's is the
        // one the window manager will draw.
        const QRect frame = host_.MainWindow->frameGeometry();
        platform::MoveFrameTo(this, QPoint(frame.left(), frame.top() + 45));
    }
    host_.KeypadShowing = true;
    LabelAuto->setVisible(host_.AutoKeypad);
    if (QLineEdit *edit = host_.CurrentEdit)
        edit->selectAll(); // the first key replaces the text
    CalcDecimal->setText(QLocale().decimalPoint());
    UpdateKeys();
}

void TKeyPadForm::vClosed()
{
    if (!host_.MainFormAlive)
        return;
    host_.KeypadShowing = false;
    if (host_.ReleaseKeyboardButton)
        host_.ReleaseKeyboardButton();
}

void TKeyPadForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    vClosed();
}

void TKeyPadForm::keyReleaseEvent(QKeyEvent *event)
{
    if (host_.EditKeyUp)
        host_.EditKeyUp(event);
}
