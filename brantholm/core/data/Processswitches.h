#pragma once
// The processing switches of the Setup form as plain values. The form edits
// one instance; hole processing, the interval fits and their costs read it
// whenever they need a switch, so a change acts on the next processing step.
// Batch mode and the tests use the defaults below (the values in force at a
// start with expert mode off).
#include <QString>

struct TProcessSwitches {
    // Fit method: 0 block, 1 stepwise, 2 hybrid (stepwise, then block when
    // the stepwise result is a small rotation of poor quality).
    int ExpertProcessingMethod = 0;
    // Dogleg penalty in the fit costs, with its limit in display angle units
    // per display length unit.
    bool CheckDogleg = false;
    double EditDoglegLimit = 0.26;
    // Quadratic (non-linear) gyro offset drift in the fits of R4, and of R7,
    // R8 and R9 data; the limit keeps the drift from reversing in an interval.
    bool CheckNonLinearR4 = true;
    bool CheckNonLinearR7R9 = false;
    bool CheckLimitNonLinear = true;
    // Sensitivity weighting of the stepwise fit's cost.
    bool CheckStepwiseWeighting = true;
    // Station math without the z accelerometer.
    bool CheckBoxIgnoreZ = false;
    // A zero-depth copy of the collar station when the hole has none.
    bool CheckInsertZeroDepthShot = true;
    // Diagnostic output: the debug and breakout files, the debug window, the
    // semi-processed files (full or simplified).
    bool CheckEnableDebugOutput = false;
    bool CheckDisplayDebugWindow = false;
    bool CheckOutputSemiProcessedData = false;
    bool CheckOutputSimpleSemi = false;
    // Display units: lengths and angles are stored in metres and radians and
    // shown multiplied by these factors.
    double DepthFactor = 1.0;
    double AngleFactor = 57.29577951308232;
    // The name of the angle unit shown ("deg" or "gons").
    QString AngleUnitText = QStringLiteral("deg");
};
