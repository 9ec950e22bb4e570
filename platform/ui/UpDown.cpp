/*
 * Builds two stacked arrow buttons and keeps the position itself: each click, auto-repeated ones
 * included, goes through Step, which moves by one, wraps or stops at an end, and then emits
 * Clicked.
 */
#include "platform/ui/UpDown.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

UpDown::UpDown(int minimum, int maximum, bool wrap, QWidget *parent)
    : QWidget(parent), Minimum(minimum), Maximum(maximum), Wrap(wrap), Value(minimum)
{
    auto *layout = new QVBoxLayout(this);
    // Zero margins and spacing stack the two 11-pixel arrows flush against each other.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ButtonUp = new QToolButton(this);
    ButtonUp->setArrowType(Qt::UpArrow);
    // Holding an arrow down repeats its click, so each repeat steps once more and emits once more.
    ButtonUp->setAutoRepeat(true);
    ButtonDown = new QToolButton(this);
    ButtonDown->setArrowType(Qt::DownArrow);
    ButtonDown->setAutoRepeat(true);
    for (QToolButton *button : {ButtonUp, ButtonDown}) {
        button->setFixedHeight(11);
        layout->addWidget(button);
    }
    connect(ButtonUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(ButtonDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::SetPosition(int position)
{
    Value = std::clamp(position, Minimum, Maximum);
}

void UpDown::Step(int delta)
{
    // Example with a range of 0 to 9: Step(1) at 9 gives 10, past Maximum, so the position becomes
    // 0 with Wrap and stays 9 without it.
    const int next = Value + delta;
    if (next > Maximum)
        Value = Wrap ? Minimum : Maximum;
    else if (next < Minimum)
        Value = Wrap ? Maximum : Minimum;
    else
        Value = next;
    emit Clicked(Value);
}

} // namespace platform
