#include "platform/ui/WidgetMessageService.h"

#include "platform/ui/KeyRepeat.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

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

// Room beside the text for the icon, its spacing and the box's margins.
constexpr int kBesideTheText = 120;

// As the system's boxes are, a box is as wide as the longest line of its
// text, so that the text's own line breaks are its only ones (a QMessageBox
// alone wraps every line at half the screen's width). Only a line wider than
// a QMessageBox lets itself be (the screen's width on a small screen, else
// the screen less 480 pixels and at most 1000) is still wrapped.
void FitWidthToLines(QMessageBox &box, const QString &text)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetricsF metrics(label->font());
    qreal widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int screen = box.screen() ? box.screen()->availableGeometry().width() : 1024;
    const int widestBox = screen <= 1024 ? screen : std::min(screen - 480, 1000);
    label->setMinimumWidth(std::min(static_cast<int>(std::ceil(widest)) + 1, widestBox - kBesideTheText));
}

// While a box is up, it takes only keys pressed and released on it: a key
// held down from before it showed (the space bar that took a reading and
// opened the box) repeats and comes up on it without answering it.
// Repeated presses and releases are dropped (IsKeyRepeat: also those the
// window system hands over as fresh ones), and so is a release whose press
// the box has not seen; a press of its own acts as ever (Enter, Esc and the
// buttons' letters act on the press, the space bar on the release).
class KeysPressedOnTheBox : public QObject {
public:
    explicit KeysPressedOnTheBox(QWidget *box) : box_(box) { qApp->installEventFilter(this); }
    ~KeysPressedOnTheBox() override { qApp->removeEventFilter(this); }
    KeysPressedOnTheBox(const KeysPressedOnTheBox &) = delete;
    KeysPressedOnTheBox &operator=(const KeysPressedOnTheBox &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != box_)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool repeat = IsKeyRepeat(key);
        if (type == QEvent::ShortcutOverride) {
            // A repeat is no shortcut (a button's mnemonic) either: claimed
            // here, it comes as a key press, which is dropped below.
            if (!repeat)
                return false;
            key->accept();
            return true;
        }
        if (repeat)
            return true;
        if (type == QEvent::KeyPress) {
            pressed_.insert(key->key());
            return false;
        }
        return pressed_.erase(key->key()) == 0;
    }

private:
    QWidget *box_;
    std::set<int> pressed_;
};

} // namespace

MessageReply WidgetMessageService::Show(const MessageRequest &request)
{
    QWidget *parent = request.placement == MessagePlacement::CenterOnMainWindow ? MainWindow() : nullptr;
    QMessageBox box(IconOf(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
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
    FitWidthToLines(box, request.text);
    // Centred once laid out, as it shows.
    CentreWhenShown(&box, parent);
    if (request.foreground) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    {
        const KeysPressedOnTheBox guard(&box);
        box.exec();
    }
    MessageReply reply;
    const auto pressed = buttons.find(box.clickedButton());
    // Closed without a button (Escape, window close): the last button, the
    // one that declines (No, Cancel; OK when it is alone).
    reply.button = pressed != buttons.end() ? pressed->second : request.buttons.back();
    reply.checked = check && check->isChecked();
    return reply;
}

} // namespace platform
