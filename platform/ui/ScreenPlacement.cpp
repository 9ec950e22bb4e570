#include "platform/ui/ScreenPlacement.h"

#include "platform/ui/FrameExtents.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QMarginsF>
#include <QRectF>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {
namespace {

// The frame Qt knows the window to have: none before the window manager has
// framed it (whole pixels of Qt's scale, rounded).
QMarginsF KnownFrame(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMarginsF(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                     frame.bottom() - inner.bottom());
}

// The frame the window manager tells, in Qt's pixels (it tells device pixels).
std::optional<QMarginsF> ToldFrame(QWidget *window)
{
    const std::optional<QMargins> told = WindowManagerFrame(window);
    if (!told)
        return std::nullopt;
    return QMarginsF(*told) / window->devicePixelRatioF();
}

// The window's frame, in Qt's pixels: the one the window manager tells (of
// the frame it draws while the window shows, else of the one it will draw);
// where none tells, the one Qt knows while the window shows, else the frame
// of another window of the program that shows.
QMarginsF ExpectedFrame(QWidget *window)
{
    if (const std::optional<QMarginsF> told = ToldFrame(window))
        return *told;
    QMarginsF margins = KnownFrame(window);
    const QWindow *handle = window->windowHandle();
    if (handle && handle->isExposed() && !margins.isNull())
        return margins;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !(margins = KnownFrame(other)).isNull())
            return margins;
    return {};
}

// The window's frame on the screen as it will stand, in Qt's pixels.
QRectF FrameOf(QWidget *window, const QMarginsF &margins) { return QRectF(window->geometry()).marginsAdded(margins); }

// Puts the window itself at `position`, whatever frame Qt takes it to have
// (its move places the frame it knows of, none or a stale one).
void MoveClient(QWidget *window, const QPointF &position)
{
    window->move(position.toPoint() - (window->geometry().topLeft() - window->pos()));
}

// Puts the window's frame, of `margins`, with its top left corner at `topLeft`.
void PlaceFrame(QWidget *window, const QPointF &topLeft, const QMarginsF &margins)
{
    MoveClient(window, topLeft + QPointF(margins.left(), margins.top()));
}

void Centre(QWidget *window, const QWidget *over, int raise)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRectF work = screen->availableGeometry();
    const QMarginsF margins = ExpectedFrame(window);
    QRectF frame = FrameOf(window, margins);
    if (over && over->isVisible()) {
        // (Asking for its frame creates no window: it shows.)
        auto *shown = const_cast<QWidget *>(over);
        frame.moveCenter(FrameOf(shown, ExpectedFrame(shown)).center());
    } else {
        frame.moveCenter(work.center());
    }
    frame.translate(0, -raise);
    // Wholly on the work area when it fits, its top left corner on it always.
    const qreal left = std::max(work.left(), std::min(frame.left(), work.right() - frame.width()));
    const qreal top = std::max(work.top(), std::min(frame.top(), work.bottom() - frame.height()));
    PlaceFrame(window, QPointF(left, top), margins);
}

// Centres its window as the window maps: the window's own show event (its
// size final) has passed then, and nothing shows yet.
class CentreAtShowing : public QObject {
public:
    CentreAtShowing(QWidget *window, const QWidget *over) : QObject(window), window_(window), over_(over)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (watched == window_) {
            // Its native window is there now (made anew when the window's
            // kind changed): its show follows this one.
            if (QWindow *handle = window_->windowHandle())
                handle->installEventFilter(this);
        } else if (watched == window_->windowHandle()) {
            // At the size that what its show handling set needs.
            if (QLayout *layout = window_->layout())
                layout->activate();
            Centre(window_, over_, 0);
        }
        return false;
    }

private:
    QWidget *window_;
    QPointer<const QWidget> over_;
};

// The name of the scroll area FitOnWorkArea puts a window's contents in.
const char kFitScroll[] = "WorkAreaScroll";

QScrollArea *NewFitScroll(QWidget *contents)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(kFitScroll));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Never smaller than it is laid out for: what does not fit is scrolled to.
    contents->setMinimumSize(contents->sizeHint().expandedTo(contents->minimumSizeHint()));
    scroll->setWidget(contents);
    return scroll;
}

// Puts the window's contents in a scroll area: a main window's central
// widget, another window's layout with the controls it holds. False when
// there is nothing to put there (no layout).
bool ScrollContents(QWidget *window)
{
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QWidget *central = main->centralWidget();
        if (!central)
            return false;
        main->takeCentralWidget();
        main->setCentralWidget(NewFitScroll(central));
        return true;
    }
    QLayout *layout = window->layout();
    if (!layout)
        return false;
    auto *contents = new QWidget;
    const QList<QWidget *> children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    contents->setLayout(layout); // takes the layout over from the window
    for (QWidget *child : children) {
        if (child->isWindow())
            continue;
        const bool hidden = child->isHidden();
        child->setParent(contents);
        if (!hidden)
            child->show();
    }
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(NewFitScroll(contents));
    return true;
}

} // namespace

bool ScrollsToFit(const QWidget *window)
{
    return window && window->findChild<QScrollArea *>(QLatin1String(kFitScroll)) != nullptr;
}

void FitOnWorkArea(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window || ScrollsToFit(window))
        return;
    if (QLayout *layout = window->layout())
        layout->activate();
    const QMarginsF margins = ExpectedFrame(window);
    const QSizeF work = screen->availableGeometry().size();
    // A pixel to spare: a frame of odd device pixels around a scaled window
    // stands half a pixel of Qt's off wherever the window is put.
    const QSize room(int(std::floor(work.width() - margins.left() - margins.right())) - 1,
                     int(std::floor(work.height() - margins.top() - margins.bottom())) - 1);
    const QSize size = window->size();
    if (size.width() <= room.width() && size.height() <= room.height())
        return;
    const bool fixed = window->minimumSize() == window->maximumSize();
    if (!fixed) {
        const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
        const QSize smaller = size.boundedTo(room).expandedTo(least);
        window->resize(smaller);
        if (smaller.width() <= room.width() && smaller.height() <= room.height())
            return;
    }
    if (!ScrollContents(window))
        return;
    // Room for the scroll bar across a side that is scrolled, where the
    // other side has it.
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    QSize fits = size.boundedTo(room);
    if (size.height() > room.height())
        fits.setWidth(std::min(size.width() + bar, room.width()));
    if (size.width() > room.width())
        fits.setHeight(std::min(size.height() + bar, room.height()));
    if (fixed) {
        if (QLayout *layout = window->layout())
            layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        window->setFixedSize(fits);
    } else {
        window->setMinimumSize(QSize(0, 0));
        window->resize(fits);
    }
}

void KeepOnWorkArea(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRectF work = screen->availableGeometry();
    const QMarginsF margins = ExpectedFrame(window);
    const QRectF frame = FrameOf(window, margins);
    const qreal left = std::max(work.left(), std::min(frame.left(), work.right() - frame.width()));
    const qreal top = std::max(work.top(), std::min(frame.top(), work.bottom() - frame.height()));
    if (QPointF(left, top) == frame.topLeft())
        return;
    // The window stands on whole pixels of Qt's, its frame maybe on halves:
    // of the whole places nearest, one that keeps the frame on the work area.
    const auto whole = [](qreal client, qreal before, qreal extent, qreal low, qreal high) {
        for (const qreal at : {std::round(client), std::floor(client), std::ceil(client)})
            if (at - before >= low - 0.01 && at - before + extent <= high + 0.01)
                return at;
        return std::round(client);
    };
    MoveClient(window, QPointF(whole(left + margins.left(), margins.left(), frame.width(), work.left(), work.right()),
                               whole(top + margins.top(), margins.top(), frame.height(), work.top(), work.bottom())));
}

void HoldPlaceForResize(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle || handle->isExposed() || !window->isVisible())
        return;
    const QPoint place = window->geometry().topLeft();
    if (handle->position() != place)
        handle->setPosition(place);
}

void CentreOnScreen(QWidget *window, int raise) { Centre(window, nullptr, raise); }

void CentreOnWindow(QWidget *window, const QWidget *over) { Centre(window, over, 0); }

void CentreWhenShown(QWidget *window, const QWidget *over) { new CentreAtShowing(window, over); }

void MoveFrameTo(QWidget *window, const QPoint &topLeft) { PlaceFrame(window, topLeft, ExpectedFrame(window)); }

QSize RoomySize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() - QSize(100, 100) : QSize(700, 500);
}

void FitWorkArea(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QSizeF work = screen->availableGeometry().size();
    const QSizeF frame = FrameOf(window, ExpectedFrame(window)).size();
    const QSize roomy = RoomySize();
    window->resize(frame.width() > work.width() ? roomy.width() : window->width(),
                   frame.height() > work.height() ? roomy.height() : window->height());
}

void BringOntoScreen(QWidget *window, std::optional<QSize> size)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary || !window)
        return;
    const QRectF frame = FrameOf(window, ExpectedFrame(window));
    const QPoint corner = frame.topLeft().toPoint();
    const QScreen *at = QGuiApplication::screenAt(corner);
    bool misplaced = !at || at != QGuiApplication::screenAt(corner + QPoint(40, 40));
    if (!misplaced) {
        const QRectF bounds = at->geometry();
        misplaced = frame.right() > bounds.right() || frame.bottom() > bounds.bottom();
    }
    if (!misplaced)
        return;
    window->setWindowState(Qt::WindowNoState);
    if (size)
        window->resize(*size);
    MoveFrameTo(window, primary->availableGeometry().topLeft());
}

} // namespace platform
