/*
 * Draws a round lamp that Signal lights and a single-shot timer darkens; each Signal restarts the
 * timer, so the lamp stays lit while characters keep arriving within the interval.
 */
#include "platform/ui/ComSignal.h"

#include <QPainter>

namespace platform {

ComSignal::ComSignal(QWidget *parent) : QWidget(parent)
{
    dark_.setSingleShot(true);
    // 50 ms until SetDuration says otherwise.
    dark_.setInterval(50);
    connect(&dark_, &QTimer::timeout, this, [this] { Show(false); });
}

void ComSignal::Signal()
{
    dark_.start();
    Show(true);
}

void ComSignal::Show(bool lit)
{
    // Repaints only on a change, so a burst of Signal calls costs one repaint.
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void ComSignal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(lit_ ? QColor(0x00, 0xFF, 0x00) : QColor(0x00, 0x60, 0x00));
    // The 2 leaves room for the 1-pixel pen: at the 14×14 size hint the circle is 12 across, inset
    // 1 on each side.
    const int side = std::min(width(), height()) - 2;
    painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace platform
