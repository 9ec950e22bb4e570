#pragma once
// A sample gauge: a bar filled to a percentage, in a foreground colour on a
// background colour of the owner's choice, the percentage written on it.
#include <QColor>
#include <QProgressBar>

namespace platform {

class Gauge : public QProgressBar {
public:
    explicit Gauge(QWidget *parent = nullptr);

    void SetColours(const QColor &fore, const QColor &back);
    QColor ForeColour() const { return fore_; }
    QColor BackColour() const { return back_; }

private:
    QColor fore_, back_;
};

} // namespace platform
