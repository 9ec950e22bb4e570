// Fuzzing the survey readers: the input is split into a depth/time file and a
// survey data file, which are opened as a survey in batch mode; R9 intervals
// are then read again. Nothing may crash, hang or end the program other than
// through the exit hook.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {
struct FuzzSetup {
    QTemporaryDir dir;
    FuzzSetup()
    {
        SetExitHook([](int) {});
        SetSleepFunction([](int) {});
        SetExceptionBoxesQuiet(true);
        QDir().mkpath(dir.filePath(QStringLiteral("CommonCopy")));
        for (const QString &name : QDir(QStringLiteral(READER_TEMPLATES_DIR)).entryList({QStringLiteral("*.ini")}))
            QFile::copy(QStringLiteral(READER_TEMPLATES_DIR "/") + name,
                        dir.filePath(QStringLiteral("CommonCopy/") + name));
        TempFilesPath = dir.path() + QLatin1Char('/');
    }
};

void WriteFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzSetup setup;
    if (size < 2)
        return 0;
    // The first two bytes say where the depth/time file ends.
    const size_t split = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8) | data[1]);
    const uint8_t *rest = data + 2;
    WriteFile(setup.dir.filePath(QStringLiteral("F.dth")), rest, split);
    WriteFile(setup.dir.filePath(QStringLiteral("F.sry")), rest + split, size - 2 - split);

    THoles holes;
    TStaticStation stations;
    TStationInterval intervals;
    TShotInterval shots;
    TCalib calib;
    TSurveyReaderHooks hooks;
    TSurveyReader reader(holes, stations, intervals, shots, calib, hooks);
    reader.Options.QuietMode = true;
    reader.iOpenSurvey(setup.dir.filePath(QStringLiteral("F.dth")));
    if (reader.InstrumentType == 104) {
        for (int i = 0; i < intervals.Count(); ++i) {
            const STATIC_STATION_INTERVAL_TYPE &interval = intervals.At(i);
            if (interval.StartStation >= 0 && interval.EndStation >= 0) {
                shots.ClearR9();
                reader.iRereadR9Interval(i);
            }
        }
    }
    return 0;
}
