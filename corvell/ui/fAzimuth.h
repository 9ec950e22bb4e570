#pragma once
// The azimuth reference form ("Azimuth Information"): how the processing
// will fix the hole's absolute azimuth. Record Now takes a static reading in
// the shot cycle when the choice needs one and appends one reference line to
// the depth/time file:
//   0 sight (scope, laser, GPS)       "AS" at the reading's shot, the angle
//   1 known borehole azimuth          "AU" at the current time, the angle
//   2 tilt along a known azimuth      "AG" at the reading's shot, the angle
//   3 tilt, magnetic azimuth          "AM" at the reading's shot, 0
// The angle is typed in the display angle unit and the user's locale (the C
// locale's point is taken too) and written in radians in the C locale.
#include <QDialog>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TComputerClock;
class TDepthFile;
class TShotClock;
struct TShotClockState;
class TSurveyRecorder;

class TAzimuthForm : public QDialog {
    Q_OBJECT
public:
    TAzimuthForm(TSurveyRecorder &recorder, TShotClock &shotClock, TShotClockState &survey, TDepthFile &depthFile,
                 const TComputerClock &clock, QWidget *parent = nullptr);

    QButtonGroup *AzGroup;
    QRadioButton *AzItems[4];
    QLineEdit *AzManualEdit;
    QLabel *LabelAngleUnit;
    QPushButton *RecordAzButton;
    QPushButton *CloseBtn;
    QLabel *StatusBar;

    double AngleFactor = 57.29577951308232;
    QString AngleUnitText = QStringLiteral("deg");
    std::function<void(bool busy)> SetBusyCursor;

    void FormShow();
    void RecordAzButtonClick();
    // Records the reference of the group's choice with the edit's angle.
    // False when the entered angle is refused (no line written).
    bool RecordReference(char letter);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TSurveyRecorder &recorder_;
    TShotClock &shotClock_;
    TShotClockState &survey_;
    TDepthFile &depthFile_;
    const TComputerClock &clock_;
};
