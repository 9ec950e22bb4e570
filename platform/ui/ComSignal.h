#pragma once
// The receive indicator of the serial port component: a small lamp that
// lights when characters arrive on the port it is bound to and goes dark
// again a moment (the duration) after the last of them.
#include <QTimer>
#include <QWidget>

namespace platform {

class ComSignal : public QWidget {
public:
    explicit ComSignal(QWidget *parent = nullptr);

    // How long the lamp stays lit after characters arrived, in ms.
    void SetDuration(int ms) { dark_.setInterval(ms); }
    bool Lit() const { return lit_; }
    // Characters arrived.
    void Signal();

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Show(bool lit);

    QTimer dark_;
    bool lit_ = false;
};

} // namespace platform
