/*
 * Loads the fit tuning into the process-wide ProcessParameters: it picks a template name from
 * instrument type, setup family and decimal separator, finds it in the common data folder or the
 * shipped folder, and copies its bytes over the working "ProcessParam.ini" with retries. It then
 * reads every key from the template itself, never from the working copy. Command-line weight
 * overrides are applied afterwards with vApplyFitWeightOverrides, since every load resets all
 * values to their defaults first.
 */
#include "brantholm/core/read/Processparam.h"

#include "brantholm/core/data/ProcessHooks.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/InputFile.h"
#include "platform/Settings.h"

#include <QFile>
#include <QLocale>
#include <cstdlib>

// Written by each successful load and by vApplyFitWeightOverrides; a failed copy leaves it as the
// previous load set it.
TProcessParameters ProcessParameters;

namespace {
// Limit for both the copy loop and the open loop of vLoadProcessParameterFile.
constexpr int PARAMETER_FILE_ATTEMPTS = 16;

void PauseBeforeRetry()
{
    // The pause is drawn from 100 to 299 on each call, so instances retrying together do not stay
    // in step.
    ProgramSleep(100 + std::rand() % 200);
}

// The common data folder's copy wins whenever its name is taken or no shipped folder is given;
// otherwise a slash is added if needed, so "/opt/app" gives "/opt/app/CommonCopy/" + name.
QString TemplateSource(const TProcessParamLoad &load, const QString &name)
{
    const QString common = load.TempFilesPath + QStringLiteral("CommonCopy/") + name;
    if (platform::NameTaken(common) || load.ShippedFolder.isEmpty()) // a link to nowhere is there, yet unreadable
        return common;
    QString shipped = load.ShippedFolder;
    if (!shipped.endsWith(QLatin1Char('/')))
        shipped += QLatin1Char('/');
    return shipped + QStringLiteral("CommonCopy/") + name;
}

// Reads the whole file: "" when it was read, else why not; `lasting` when
// the file is not one of its kind, which no later attempt changes.
QString ReadWholeFile(const QString &path, QByteArray &out, bool *lasting)
{
    QFile file(path);
    QString reason;
    int error = 0;
    // An open that fails without an error code counts as lasting and stops the retries; one with a
    // code may be retried.
    if (!OpenInputFile(file, PROCESSING_PARAMETER_FILE, &reason, &error)) {
        *lasting = error == 0;
        return reason;
    }
    out = file.readAll();
    // A read error after a good open is never lasting, so the caller tries again.
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}
} // namespace

// For example, type 104, mining and ',' give "ProcessMiningComma_R9.ini"; any separator but ','
// gives "Decim", and any type but 102 to 104 gives "_R4.ini".
QString ProcessParameterTemplateName(int instrumentType, bool zeroAngleHorizontal, QChar decimalSeparator)
{
    QString name = zeroAngleHorizontal ? QStringLiteral("ProcessMining") : QStringLiteral("ProcessOilGas");
    name += decimalSeparator == QLatin1Char(',') ? QStringLiteral("Comma") : QStringLiteral("Decim");
    switch (instrumentType) {
    case 102:
    case 103:
        name += QStringLiteral("_R7.ini");
        break;
    case 104:
        name += QStringLiteral("_R9.ini");
        break;
    default:
        name += QStringLiteral("_R4.ini");
        break;
    }
    return name;
}

QChar UserDecimalSeparator()
{
    // A German locale formats 1.1 as "1,1" and yields ','; a format with neither mark falls back
    // to '.'.
    const QString text = QLocale::system().toString(1.1);
    for (const QChar c : text)
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            return c;
    return QLatin1Char('.');
}

void ReadProcessParameters(const QString &iniPath, TProcessParameters &p)
{
    // Every load starts from the defaults: a key the file lacks never keeps
    // the value an earlier load read from another template.
    p = TProcessParameters{};
    const platform::Settings ini(iniPath);
    // The current field value is passed as the fallback, so a missing key keeps the default set by
    // the reset above.
    const auto real = [&ini](const char *section, const char *key, double &into) {
        into = ini.ReadFloat(QLatin1String(section), QLatin1String(key), into);
    };
    real("InitialEstimator", "InitialEstimatorStep", p.InitialEstimatorStep);
    real("InitialEstimator", "InitialEstimatorDotProductThreshold", p.InitialEstimatorDotProductThreshold);
    p.MaxAmIterations = ini.ReadInteger(QStringLiteral("ProcessParameters"), QStringLiteral("MaxAmIterations"),
                                        p.MaxAmIterations);
    real("ProcessParameters", "AmTolerance", p.AmTolerance);
    real("Process0", "VecFactorR4", p.VecFactorR4);
    real("Process0", "RotFactorR4", p.RotFactorR4);
    real("Process0", "ScaleFactorR4", p.ScaleFactorR4);
    real("Process0", "OffsetFactorR4", p.OffsetFactorR4);
    real("Process0", "VecFactorR7", p.VecFactorR7);
    real("Process0", "RotFactorR7", p.RotFactorR7);
    real("Process0", "ScaleFactorR7", p.ScaleFactorR7);
    real("Process0", "OffsetFactorR7", p.OffsetFactorR7);
    real("Process0", "VecFactorR9", p.VecFactorR9);
    real("Process0", "RotFactorR9", p.RotFactorR9);
    real("Process0", "ScaleFactorR9", p.ScaleFactorR9);
    real("Process0", "OffsetFactorR9", p.OffsetFactorR9);
    real("Dogleg", "Default", p.DoglegDefault);
    p.DoglegEnableDefault =
        ini.ReadBool(QStringLiteral("Dogleg"), QStringLiteral("EnableDefault"), p.DoglegEnableDefault);
    real("ProcessParameters", "GyroDoglegScale", p.GyroDoglegScale);
    real("ProcessParameters", "GyroDoglegPow", p.GyroDoglegPow);
    real("Process0", "AccelPow", p.AccelPow);
    real("Process0", "AccelScale", p.AccelScale);
    real("Process0", "GyroRotPow", p.GyroRotPow);
    real("Process0", "GyroRotScale", p.GyroRotScale);
    real("Process0", "GyroScalePow", p.GyroScalePow);
    real("Process0", "GyroScaleScale", p.GyroScaleScale);
    real("Process1", "AccelPow", p.Process1AccelPow);
    real("Process1", "AccelScale", p.Process1AccelScale);
    real("Process1", "GyroScalePow", p.Process1GyroScalePow);
    real("Process1", "GyroScaleScale", p.Process1GyroScaleScale);
    real("Process2", "HybridDoglegThreshold", p.HybridDoglegThreshold);
    real("Process2", "HybridQualityThreshold", p.HybridQualityThreshold);
}

bool vLoadProcessParameterFile(int instrumentType, const TProcessParamLoad &load)
{
    try {
        // A separator given by the caller overrides the locale, which changes which template is
        // chosen.
        const QChar separator = load.DecimalSeparator.isNull() ? UserDecimalSeparator() : load.DecimalSeparator;
        const QString source =
            TemplateSource(load, ProcessParameterTemplateName(instrumentType, load.ZeroAngleHorizontal, separator));
        const QString destination = load.TempFilesPath + QStringLiteral("ProcessParam.ini");

        // The copy goes through a temporary file and a rename, so a second
        // instance loading at the same moment never reads half a file. A
        // working copy that is no regular file (a named pipe, a device or a
        // link to one) is never replaced: the values come from the template,
        // as they always do, and the copy is left as it is.
        QString refusal;
        // An empty result from ReplaceTarget means the working copy must not be replaced;
        // `refusal` then holds the reason shown later.
        const bool replaceable = !platform::ReplaceTarget(destination, &refusal).isEmpty();
        QByteArray copied;
        bool copiedOk = false;
        QString readProblem;
        bool lasting = false;
        // Stops at the first success, at a lasting read failure, or after 16 attempts. Each
        // attempt rereads the template, so `copied` always holds the latest read.
        for (int attempt = 0; attempt < PARAMETER_FILE_ATTEMPTS && !copiedOk && !lasting; ++attempt) {
            if (load.DebugWrite)
                load.DebugWrite(QStringLiteral("Copy source parameter file %1 to %2\n").arg(source, destination).toLocal8Bit());
            readProblem = ReadWholeFile(source, copied, &lasting);
            // When the working copy is not replaceable, a good read of the template is enough to
            // count as copied.
            copiedOk = readProblem.isEmpty() && (!replaceable || platform::ReplaceFile(destination, copied));
            if (!copiedOk && !lasting)
                PauseBeforeRetry();
        }
        // ProcessParameters is not touched on this path. The read reason is appended only when the
        // read failed, so a failed replace shows just the two paths.
        if (!copiedOk) {
            ShowError(QStringLiteral("Error copying appropriate processing parameter file. Results of processing may be "
                                     "incorrect. Source ") +
                          source + QStringLiteral(" & destination ") + destination
                          + (readProblem.isEmpty() ? QString() : QStringLiteral("\n") + source + QStringLiteral(": ") + readProblem),
                      load.QuietMode);
            return false;
        }
        // Values still come from the template, which was read without error above.
        if (!replaceable) {
            ReportOwnFileRefused(destination, QStringLiteral("The processing parameter file %1 cannot be written: %2. "
                                                             "The parameters are read from the template; the file is "
                                                             "left unchanged.")
                                                  .arg(destination, refusal));
            ReadProcessParameters(source, ProcessParameters);
            return true;
        }

        bool opened = false;
        // The working copy is only opened to check that it can be; it closes when `working` leaves
        // scope each round.
        for (int attempt = 0; attempt < PARAMETER_FILE_ATTEMPTS && !opened; ++attempt) {
            QFile working(destination);
            QString reason;
            opened = OpenInputFile(working, PROCESSING_PARAMETER_FILE, &reason);
            if (!opened)
                PauseBeforeRetry();
        }
        if (!opened) {
            ShowError(QStringLiteral("Error openning processing parameter file. ") + source, load.QuietMode);
            // Ends the program with exit code 111; the return that follows is reached only if
            // ProgramExit returns.
            ProgramExit(111);
            return false;
        }
        // The values are read from the template this load copied, which holds the
        // same bytes as the working copy: another instance may have replaced the
        // working copy since with its own generation's template.
        ReadProcessParameters(source, ProcessParameters);
        return true;
    }
    VORTREL_CATCH("TBrantholm", return false)
}

// The targets follow the order of the switches "ap", "as", "rp", "rs", "sp", "ss". Entries whose
// `has` is false keep the loaded value, and a later load wipes every override.
void vApplyFitWeightOverrides(const bool has[FIT_WEIGHT_OVERRIDE_COUNT], const double values[FIT_WEIGHT_OVERRIDE_COUNT])
{
    double *targets[FIT_WEIGHT_OVERRIDE_COUNT] = {
        &ProcessParameters.AccelPow,   &ProcessParameters.AccelScale,   &ProcessParameters.GyroRotPow,
        &ProcessParameters.GyroRotScale, &ProcessParameters.GyroScalePow, &ProcessParameters.GyroScaleScale};
    for (int i = 0; i < FIT_WEIGHT_OVERRIDE_COUNT; ++i)
        if (has[i])
            *targets[i] = values[i];
}
