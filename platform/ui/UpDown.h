#pragma once
// The up and down arrows beside a number edit: a position within a range.
// An arrow click steps it (wrapping round to the other end when asked) and
// announces the new position, which the owner shows in the edit beside it;
// setting the position from code clamps it into the range and announces nothing.
#include <QWidget>

class QToolButton;

namespace platform {

class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(int minimum, int maximum, bool wrap, QWidget *parent = nullptr);

    int Position() const { return Value; }
    void SetPosition(int position);
    // What an arrow click does: one step up (+1) or down (-1).
    void Step(int delta);

    QToolButton *ButtonUp = nullptr;
    QToolButton *ButtonDown = nullptr;

signals:
    void Clicked(int position);

private:
    int Minimum;
    int Maximum;
    bool Wrap;
    int Value;
};

} // namespace platform
