#include "platform/ui/BorderIcons.h"

#include "platform/ui/ScreenPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QStatusBar>
#include <QWidget>

namespace platform {
namespace {

// Fixes the window's size as it shows, before the window system maps it:
// only then are its layout and its status bars complete. A size the
// screen's work area cannot hold is made to fit it (FitOnWorkArea).
class FixedSize : public QObject {
public:
    explicit FixedSize(QWidget *window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::Show)
            Fix();
        return false;
    }

private:
    void Fix()
    {
        // Put in a scroll area to fit a smaller screen: its size is fixed there.
        if (ScrollsToFit(window_))
            return;
        if (auto *dialog = qobject_cast<QDialog *>(window_))
            dialog->setSizeGripEnabled(false);
        for (QStatusBar *bar : window_->findChildren<QStatusBar *>())
            bar->setSizeGripEnabled(false);
        if (QLayout *layout = window_->layout()) {
            layout->setSizeConstraint(QLayout::SetFixedSize);
            layout->activate();
        } else if (window_->minimumSize() != window_->maximumSize())
            window_->setFixedSize(window_->size());
        // Larger than the screen's work area at its scale: it fits it, every
        // control reachable.
        FitOnWorkArea(window_);
    }

    QWidget *window_;
};

} // namespace

void SetBorderIcons(QWidget *window, Qt::WindowType type, Qt::WindowFlags buttons)
{
    window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | buttons);
}

void SetFixedBorder(QWidget *window, Qt::WindowType type, Qt::WindowFlags buttons)
{
    SetBorderIcons(window, type, buttons);
    if (QLayout *layout = window->layout()) // laid out already: fixed from now on
        layout->setSizeConstraint(QLayout::SetFixedSize);
    new FixedSize(window);
}

} // namespace platform
