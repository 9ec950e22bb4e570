#pragma once
// A sample gauge: a bar filled to a percentage, in a foreground colour on a
// background colour of the owner's choice, the percentage written on it.
// Disabled, it reads as such: an empty grey bar without a figure.
#include <QColor>
#include <QProgressBar>

namespace platform {

class Gauge : public QProgressBar {
public:
    explicit Gauge(QWidget *parent = nullptr);

    void SetColours(const QColor &fore, const QColor &back);
    QColor ForeColour() const { return fore_; }
    QColor BackColour() const { return back_; }
    QString text() const override;

private:
    QColor fore_, back_;
};

} // namespace platform
