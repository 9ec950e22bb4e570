#pragma once
// Tuning of the alignment fits, read from "ProcessParam.ini".
//
// Each load copies one of twelve shipped templates ("CommonCopy/" + family +
// separator + generation) over the working copy "ProcessParam.ini" in the
// common data folder and reads every key into the process-wide variables
// below. A key missing from the file takes its default, whatever an earlier
// load read. Reals are read in the
// file's own notation: the "Comma" templates write "0,025", the "Decim" ones
// "0.025".
#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>

// One variable per key, named after the key. [Dogleg] keys carry the section
// name in front; the four keys of [Process1] that [Process0] also has carry
// "Process1" in front.
struct TProcessParameters {
    // [InitialEstimator]
    double InitialEstimatorStep = 0.025;
    double InitialEstimatorDotProductThreshold = 0.03489949670250097;
    // [ProcessParameters]
    int32_t MaxAmIterations = 4000;
    double AmTolerance = 1e-10;
    // [Process0] start steps of the simplex per generation
    double VecFactorR4 = 0.1;
    double RotFactorR4 = 0.05;
    double ScaleFactorR4 = 0.1;
    double OffsetFactorR4 = 0.02;
    double VecFactorR7 = 0.5;
    double RotFactorR7 = 0.2;
    double ScaleFactorR7 = 50;
    double OffsetFactorR7 = 0.02;
    double VecFactorR9 = 0.5;
    double RotFactorR9 = 0.2;
    double ScaleFactorR9 = 13000;
    double OffsetFactorR9 = 5;
    // [Dogleg]
    double DoglegDefault = 0.08727;    // key "Default", rad per m
    bool DoglegEnableDefault = false;  // key "EnableDefault"
    // [ProcessParameters]
    double GyroDoglegScale = 2;
    double GyroDoglegPow = 10;
    // [Process0] cost terms of the per-generation fits
    double AccelPow = 10;
    double AccelScale = 1.6e7;
    double GyroRotPow = 4;
    double GyroRotScale = 30;
    double GyroScalePow = 8;
    double GyroScaleScale = 100;
    // [Process1] cost terms of the raw-gyro fit
    double Process1AccelPow = 10;
    double Process1AccelScale = 1.6e7;
    double Process1GyroScalePow = 8;
    double Process1GyroScaleScale = 100;
    // [Process2] hybrid method
    double HybridDoglegThreshold = 0.017453292519943295;
    double HybridQualityThreshold = 100000;
};

// The parameters in force for the whole program.
extern TProcessParameters ProcessParameters;

// Inputs of one load.
struct TProcessParamLoad {
    QString TempFilesPath;        // common data folder, with a trailing separator
    QString ShippedFolder;        // folder beside the program holding "CommonCopy/" (used when the
                                  // common data folder has no templates)
    bool ZeroAngleHorizontal = false; // setup: zero dip is horizontal (mining family)
    QChar DecimalSeparator;       // null: the user's locale decides
    bool QuietMode = false;
    // Receives "Copy source parameter file ..." lines when debug output is on.
    std::function<void(const QByteArray &)> DebugWrite;
};

// "ProcessMining"/"ProcessOilGas" + "Comma"/"Decim" + "_R4.ini"/"_R7.ini"/"_R9.ini".
QString ProcessParameterTemplateName(int instrumentType, bool zeroAngleHorizontal, QChar decimalSeparator);

// The first '.' or ',' of 1.1 formatted in the user's locale ('.' when neither).
QChar UserDecimalSeparator();

// Reads every key of the ini file at `iniPath` into `into`; keys not present take their defaults.
void ReadProcessParameters(const QString &iniPath, TProcessParameters &into);

// Chooses the template for `instrumentType` (101-104; -1 or 100 take R4), copies it
// over "ProcessParam.ini", reads it into ProcessParameters. A failed copy keeps the
// previous values after an error box; a working copy that cannot be opened ends the
// program with exit code 111. True when the template's values were read.
bool vLoadProcessParameterFile(int instrumentType, const TProcessParamLoad &load);

// Command-line overrides of the [Process0] weights, in the order of the switches
// "ap", "as", "rp", "rs", "sp", "ss".
inline constexpr int FIT_WEIGHT_OVERRIDE_COUNT = 6;
void vApplyFitWeightOverrides(const bool has[FIT_WEIGHT_OVERRIDE_COUNT],
                              const double values[FIT_WEIGHT_OVERRIDE_COUNT]);
