#pragma once
// The per-hole progress window: what is being processed, a bar over the
// whole survey (holes and intervals done) and the time left. Closing it, or
// its Cancel button, is how the user cancels the processing of a hole: IsOpen
// turns false and hole processing stops before its next interval, abandoning
// that hole (no half results are kept).
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// Progress over a survey: hole `number` (from 1) of `count`, `done` of the
// hole's `total` intervals, with the time passed since the first hole began.
// No widgets and no clock of its own: the times are given.
class TProgressEstimate {
public:
    void StartHole(int number, int count);
    void Interval(int done, int total, qint64 elapsedMs);
    int Hole() const { return HoleNumber; }
    int Holes() const { return HoleCount; }
    int IntervalsDone() const { return Done; }
    int IntervalsTotal() const { return Total; }
    // Of 1000 over the whole survey.
    int Permille() const;
    // Milliseconds still to go at the pace so far; -1 while unknown.
    qint64 RemainingMs() const;
    // "Hole 2 of 3, interval 5 of 20, about 1 min 20 s left".
    QString Text() const;

private:
    int HoleNumber = 1;
    int HoleCount = 1;
    int Done = 0;
    int Total = 0;
    qint64 Elapsed = 0;
};

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget *owner);

    QLabel *ProgressImage = nullptr;
    QLabel *LabelStatus = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *LabelProgress = nullptr;
    QPushButton *ButtonCancel = nullptr;
    bool IsOpen = false;

    // "Processing interval " + first + "-" + second (numbers from 1).
    void ShowInterval(int firstStation, int secondStation);
    // The bar and the line under it.
    void ShowProgress(const TProgressEstimate &estimate);
    // Shows one step of the processing in the status line.
    void ShowStatus(const QString &text);

signals:
    // A step of the processing was shown.
    void StatusShown(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
