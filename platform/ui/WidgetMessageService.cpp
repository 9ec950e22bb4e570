#include "platform/ui/WidgetMessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <map>

namespace platform {
namespace {

QMessageBox::Icon IconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton StandardOf(MessageButton button)
{
    switch (button) {
    case MessageButton::Ok:
        return QMessageBox::Ok;
    case MessageButton::Cancel:
        return QMessageBox::Cancel;
    case MessageButton::Yes:
        return QMessageBox::Yes;
    case MessageButton::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// The main window the framework would centre a dialog on.
QWidget *MainWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active->window();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isModal())
            return w;
    return nullptr;
}

} // namespace

MessageReply WidgetMessageService::Show(const MessageRequest &request)
{
    QWidget *parent = request.placement == MessagePlacement::CenterOnMainWindow ? MainWindow() : nullptr;
    QMessageBox box(IconOf(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
    std::map<QAbstractButton *, MessageButton> buttons;
    for (MessageButton b : request.buttons) {
        QPushButton *button = box.addButton(StandardOf(b));
        buttons[button] = b;
        if (b == request.defaultButton)
            box.setDefaultButton(button);
    }
    if (request.buttons.size() == 1)
        box.setEscapeButton(box.buttons().constFirst());
    QCheckBox *check = nullptr;
    if (request.checkBox) {
        check = new QCheckBox(DoNotShowAgainText());
        box.setCheckBox(check);
    }
    if (request.placement == MessagePlacement::CenterOnScreen) {
        box.adjustSize();
        if (const QScreen *screen = QApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    if (request.foreground) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    box.exec();
    MessageReply reply;
    const auto pressed = buttons.find(box.clickedButton());
    // Closed without a button (Escape, window close): the last button, the
    // one that declines (No, Cancel; OK when it is alone).
    reply.button = pressed != buttons.end() ? pressed->second : request.buttons.back();
    reply.checked = check && check->isChecked();
    return reply;
}

} // namespace platform
