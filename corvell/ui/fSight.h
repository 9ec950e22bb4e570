#pragma once
// The toolface sight form: the operator chooses the alignment (primary or
// secondary) and then the direction the sighting scope or reference mark
// faces, looking down the instrument axis. While a survey runs the choice
// becomes a sight record in the depth/time file; without a survey it starts
// the toolface reference measurement. One showing takes one direction.
#include "corvell/ui/FormExchange.h"

#include <QDialog>
#include <functional>

class QAction;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;

// Sight angles (radians) of the four directions.
inline constexpr double kSightUp = 0.0;
inline constexpr double kSightRight = 1.5707963267948966;
inline constexpr double kSightDown = 3.141592653589793;
inline constexpr double kSightLeft = 4.71238898038469;

class TSightForm : public QDialog {
    Q_OBJECT
public:
    explicit TSightForm(QWidget *parent = nullptr);

    // What the form asks of the program; each may be empty.
    std::function<bool()> SurveyRunning;
    // A sight record of the running survey (alignment, sight angle): false
    // when the survey is paused and nothing was recorded (the form stays).
    std::function<bool(int, double)> RecordDuringSurvey;
    // The toolface reference measurement: true when it failed or was cancelled.
    std::function<bool(int, double)> MeasureOutsideSurvey;
    // The main window's status line and cursor.
    std::function<void(const QString &)> SetStatus;
    std::function<void(bool)> SetBusyCursor;

    QPlainTextEdit *Memo1;
    QLabel *Label6;
    QLabel *Label5;
    QButtonGroup *AlignmentRadio;
    QRadioButton *PrimaryRadio;
    QRadioButton *SecondaryRadio;
    QAction *ActionUp, *ActionRight, *ActionDown, *ActionLeft;
    QToolButton *DownButton, *RightButton, *LeftButton, *UpButton;
    QPushButton *CancelButton;
    QStatusBar *SightStatusBar;
    QProgressBar *ProgressBar;

    double SightAngle = 0;
    bool Busy = false;

    // -1 while no alignment is chosen.
    int AlignmentIndex() const;
    // One step of ProgressBar (the measurement's steps fill it).
    void StepProgress();

    // A close while the measurement talks to the tool asks first (TFormExchange).
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TFormExchange exchange_{*this};

    void AlignmentRadioClick();
    void TakeDirection(QAction *direction, double angle);
    void vSaveToolface();
    void SetDirectionsEnabled(bool enabled);
};
