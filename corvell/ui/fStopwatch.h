#pragma once
// The stopwatch form: a large countdown to the survey's first shot, so that
// the operator can start a hand stopwatch when the tool's clock starts. The
// shot clock writes the countdown every second and closes the form once the
// first shot is 2 s past (ShowTick); the operator may close it earlier.
#include "corvell/core/ShotClock.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TStopwatchForm : public QDialog {
public:
    // `survey`: the main window's survey members (StopwatchShowing);
    // `mainFormAlive`: cleared first when the main window closes.
    TStopwatchForm(TShotClockState &survey, const bool &mainFormAlive, QWidget *parent = nullptr);

    QLabel *Label4;
    QLabel *StopwatchClockLabel;
    QPlainTextEdit *MemoInfo;

    // What the shot clock's tick shows of the countdown.
    void ShowTick(const TClockDisplay &display);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    TShotClockState &survey_;
    const bool &mainFormAlive_;
};
