/*
 * Makes Escape in a dialog click a given Cancel-kind button. An event filter, owned by the dialog,
 * sees the dialog's key presses before the dialog's own Escape handling and clicks the button
 * instead.
 */
#include "platform/ui/CancelButton.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

namespace platform {
namespace {

class EscapeFilter : public QObject {
public:
    EscapeFilter(QDialog *dialog, QAbstractButton *cancel) : QObject(dialog), dialog_(dialog), cancel_(cancel)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != dialog_ || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        // Escape counts bare or with the keypad modifier only; any other modifier, or a button
        // already destroyed (the QPointer reads null), lets the dialog handle the key as before.
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !cancel_)
            return false;
        cancel_->click();
        // Returning true eats the key, so QDialog's own Escape does not also reject the dialog.
        return true;
    }

private:
    QDialog *dialog_;
    QPointer<QAbstractButton> cancel_;
};

} // namespace

void EscapeClicks(QDialog *dialog, QAbstractButton *cancel) { new EscapeFilter(dialog, cancel); }

} // namespace platform
