/*
 * Makes a centred percentage bar from 0 to 100, black on white until the owner's colours come; the
 * colours live in a style sheet, and while disabled the bar shows no figure.
 */
#include "platform/ui/Gauge.h"

namespace platform {

Gauge::Gauge(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    SetColours(Qt::black, Qt::white);
}

void Gauge::SetColours(const QColor &fore, const QColor &back)
{
    // Unchanged colours keep the sheet as it is; fore_ and back_ start as invalid colours, so the
    // constructor's call always sets one.
    if (fore == fore_ && back == back_)
        return;
    fore_ = fore;
    back_ = back;
    // A style sheet paints the same colours under every widget style.
    setStyleSheet(QStringLiteral("QProgressBar { background-color: %2; border: 1px solid gray; }"
                                 "QProgressBar::chunk { background-color: %1; }"
                                 "QProgressBar:disabled { background-color: palette(button); }"
                                 "QProgressBar::chunk:disabled { background-color: transparent; }")
                      .arg(fore.name(), back.name()));
}

QString Gauge::text() const { return isEnabled() ? QProgressBar::text() : QString(); }

} // namespace platform
