#pragma once
// The per-hole progress window. Closing it is how the user cancels the
// processing of a hole: IsOpen turns false and hole processing stops before
// its next interval.
#include <QDialog>

class QLabel;

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget *owner);

    QLabel *ProgressImage = nullptr;
    QLabel *LabelStatus = nullptr;
    bool IsOpen = false;

    // "Processing interval " + first + "-" + second (numbers from 1).
    void ShowInterval(int firstStation, int secondStation);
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
