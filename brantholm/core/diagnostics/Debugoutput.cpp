// The debug file, the breakout file, the shared writer and the interval dumps.
#include "brantholm/core/diagnostics/Debugoutput.h"

#include "brantholm/core/fit/Fitstate.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Holefilenames.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/Dialogs.h"
#include "platform/FileReplace.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

// Logs the text tagged with this source file's name and line, passing MaxLogSize.
#define DEBUG_LOG(text) LogToFile((text), QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize)
// Shows an error tagged with this file's name and line, passing the quiet flag through.
#define DEBUG_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))

namespace {
// 180 / pi: multiplying radians by this gives degrees.
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// A line of 80 asterisks ended by a newline.
QByteArray Separator()
{
    return QByteArray(80, '*') + '\n';
}
} // namespace

QByteArray FormatC(const char *format, ...)
{
    // The C locale is made once and kept. Switching the calling thread to it keeps '.' as the
    // decimal point whatever the user's locale, and the previous locale is restored before
    // returning.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, format);
    // The first vsnprintf call consumes args, so a copy is kept for the second call, which does
    // the writing.
    va_list again;
    va_copy(again, args);
    // With a null buffer, vsnprintf only returns the length the text needs.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    QByteArray text;
    // A zero or negative length gives an empty result.
    if (length > 0) {
        text.resize(length);
        // Passing length + 1 lets vsnprintf write its terminator into the byte that QByteArray
        // keeps past its size.
        std::vsnprintf(text.data(), static_cast<size_t>(length) + 1, format, again);
    }
    va_end(again);
    va_end(args);
    uselocale(previous);
    return text;
}

QString DebugFileName(const QString &dataDirectory, const QString &surveyBase, int outputFileNumber)
{
    // The directory is joined as given, so it must end with its separator. Number 2 gives
    // <dir><survey>_DEBUG2.txt; 0 or below gives <dir><survey>_DEBUG.txt.
    return dataDirectory + surveyBase + QStringLiteral("_DEBUG") +
           (outputFileNumber > 0 ? QString::number(outputFileNumber) : QString()) + QStringLiteral(".txt");
}

QString HoleOutputFileName(const QString &dataDirectory, const QString &holeName, const char *tag,
                           int outputFileNumber)
{
    // The tag _BREAKOUT with number 2 gives _BREAKOUT_2.txt; without a number it gives
    // _BREAKOUT.txt.
    const QString suffix = QString::fromLatin1(tag) +
                           (outputFileNumber > 0 ? QStringLiteral("_%1").arg(outputFileNumber) : QString()) +
                           QStringLiteral(".txt");
    return ResultFilePath(dataDirectory, holeName, suffix);
}

// ---- one file ---------------------------------------------------------------------------

TDiagnosticFile::TDiagnosticFile() = default;

TDiagnosticFile::~TDiagnosticFile()
{
    // Commits whatever was written and reports a failure just as an explicit Close does.
    Close();
}

bool TDiagnosticFile::Open(const QString &path, const QString &what, bool quiet)
{
    // A file that is still open is committed first, and then all state left from it is reset.
    Close();
    What = what;
    Quiet = quiet;
    WriteFailure.clear();
    OpenFailureReason.clear();
    Pending.clear();
    auto file = std::make_unique<platform::ReplacingFile>(path);
    // The ReplacingFile object is made even for an empty path, but Create is tried only when a
    // name is given.
    if (path.isEmpty() || !file->Create()) {
        OpenFailureReason = path.isEmpty() ? QStringLiteral("the file has no name") : file->Reason();
        // LostAny is set here and in Close and is never cleared in this file.
        LostAny = true;
        return false;
    }
    File = std::move(file);
    // If the file is still open at exit, it is closed and so committed; Close removes this work
    // first.
    ExitWorkKey = AddExitWork([this] { Close(); });
    return true;
}

void TDiagnosticFile::Write(const QByteArray &text)
{
    // Nothing more is kept once a write has failed, because Close then discards the file.
    if (!File || !WriteFailure.isEmpty())
        return;
    QByteArray bytes = text;
    // Line ends are written as CR LF.
    bytes.replace("\n", "\r\n");
    Pending += bytes;
    // Text waits in Pending until kPendingBytes are held.
    if (Pending.size() >= kPendingBytes)
        Flush();
}

// Writes what is held; the first failure is kept with the system's reason.
void TDiagnosticFile::Flush()
{
    // Pending is dropped even when nothing could be written, so held text never carries over.
    if (File && WriteFailure.isEmpty())
        if (const int error = platform::WriteWhole(File->handle(), Pending); error != 0)
            WriteFailure = QString::fromLocal8Bit(std::strerror(error));
    Pending.clear();
}

bool TDiagnosticFile::Close()
{
    // The exit work is removed first, so that it cannot call Close on this object again.
    if (ExitWorkKey) {
        RemoveExitWork(ExitWorkKey);
        ExitWorkKey = 0;
    }
    if (!File)
        return true;
    Flush();
    // File is moved out, so a later Write or Close sees no file.
    const std::unique_ptr<platform::ReplacingFile> file = std::move(File);
    QString reason = WriteFailure;
    // Commit is tried only when no write has failed, and its reason becomes the one reported.
    if (reason.isEmpty() && !file->Commit())
        reason = file->Reason();
    if (reason.isEmpty())
        return true;
    // On any failure the new content is discarded and the earlier file keeps its content.
    file->Discard();
    LostAny = true;
    ShowErrorAt(QStringLiteral("Could not write ") + What + QLatin1Char(' ') + file->Target() + QStringLiteral(": ") +
                    reason + QStringLiteral(". The earlier file of that name, if any, is left as it was."),
                QStringLiteral(__FILE_NAME__), __LINE__, Quiet);
    return false;
}

// ---- files and writer -------------------------------------------------------------------

TDebugOutput::TDebugOutput(const TProcessSwitches &switches, const TDiagnosticOptions &options)
    : Switches(switches)
    , Options(options)
{
}

bool TDebugOutput::DebugOutputOn() const
{
    // Both the Setup switch and the options must allow file output.
    return Switches.CheckEnableDebugOutput && Options.FileOutputEnabled;
}

int TDebugOutput::iOpenDebugFile(const QString &dataDirectory, const QString &surveyBase)
{
    // Returns 0 when output is off or the file opened, 1 when it could not be created, and -1
    // through the catch macro when an exception is taken.
    try {
        // The file is closed first, so switching debug output off closes the previous survey's
        // file.
        DebugFile.Close();
        if (!DebugOutputOn())
            return 0;
        const QString name = DebugFileName(dataDirectory, surveyBase, Options.OutputFileNumber);
        DEBUG_LOG(QStringLiteral("*** Open debug file ") + name);
        if (!DebugFile.Open(name, QStringLiteral("debug data file"), QuietMode)) {
            DEBUG_ERROR_AT(QStringLiteral("Could not open debug data file ") + name + QStringLiteral(": ")
                               + DebugFile.OpenFailure(),
                           QuietMode);
            return 1;
        }
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

void TDebugOutput::vOpenBreakoutFile(const QString &dataDirectory, const QString &holeName)
{
    try {
        // The file is closed first, as with the debug file; an open failure is only reported,
        // since nothing is returned.
        BreakoutFile.Close();
        if (!DebugOutputOn())
            return;
        const QString name = HoleOutputFileName(dataDirectory, holeName, "_BREAKOUT", Options.OutputFileNumber);
        DEBUG_LOG(QStringLiteral("*** Open breakout file ") + name);
        if (!BreakoutFile.Open(name, QStringLiteral("breakout data file"), QuietMode))
            DEBUG_ERROR_AT(QStringLiteral("Could not open breakout data file ") + name + QStringLiteral(": ")
                               + BreakoutFile.OpenFailure(),
                           QuietMode);
    }
    VORTREL_CATCH("TBrantholm", return)
}

// Debugging output switched off while a survey is processed stops the writing at once.
void TDebugOutput::vWriteDebug(const QByteArray &text)
{
    // The switch is read on each call; the file itself stays open until the next open or exit.
    if (Switches.CheckEnableDebugOutput)
        DebugFile.Write(text);
}

void TDebugOutput::vWriteBreakout(const QByteArray &text)
{
    if (Switches.CheckEnableDebugOutput)
        BreakoutFile.Write(text);
}

void TDebugOutput::vWriteDebugSeparator()
{
    vWriteDebug(Separator());
}

void TDebugOutput::vEmit(const QByteArray &line)
{
    // The window gets the line without a newline, while the file gets one, which Write turns into
    // CR LF.
    if (Switches.CheckDisplayDebugWindow && ResultMemo)
        ResultMemo(QString::fromLatin1(line));
    if (Switches.CheckEnableDebugOutput)
        DebugFile.Write(line + '\n');
}

// ---- interval dumps ---------------------------------------------------------------------

void TDebugOutput::vDebugIntervalHeader(int startStation, int endStation, const TFitState &state)
{
    try {
        // Shows the interval's station numbers, then its index range, duration and time origin.
        const QByteArray header =
            FormatC("Shot interval: %i-%i (index %i-%i), spread: %.1lf, base zero time %.1lf ", startStation,
                    endStation, state.FirstInterval, state.LastInterval, state.IntervalDuration,
                    state.IntervalTimeOrigin);
        if (Switches.CheckDisplayDebugWindow && ResultMemo) {
            ResultMemo(QString(80, QLatin1Char('*')));
            ResultMemo(QString::fromLatin1(header));
        }
        // The header is framed by a blank line and three separator lines, the middle one titled
        // (17 characters plus 63 asterisks = 80).
        if (Switches.CheckEnableDebugOutput)
            DebugFile.Write("\n" + Separator() + "*** NEW INTERVAL " + QByteArray(63, '*') + "\n" + Separator() +
                            header + '\n');
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TDebugOutput::vDebugOffsetsAndSlopes(const TFitState &state)
{
    try {
        const double *offset = state.IntervalGyroOffset;
        const double *slope = state.IntervalGyroSlope;
        switch (state.InstrumentType) {
        case INSTRUMENT_R4: {
            // Without an end station, the late offset shows the early one.
            const double *late = state.IntervalEnd ? state.IntervalEnd->GyroAverage : offset;
            vEmit("R4 Offsets and slopes:");
            vEmit(FormatC("  Early offset: (%12.1lf %12.1lf %12.1lf)", offset[0], offset[1], offset[2]));
            vEmit(FormatC("  Later offset: (%12.1lf %12.1lf %12.1lf)", late[0], late[1], late[2]));
            vEmit(FormatC("  Slopes:       (%12.5lf %12.5f %12.5lf)", slope[0], slope[1], slope[2]));
            break;
        }
        case INSTRUMENT_R7:
        case INSTRUMENT_R8:
        case INSTRUMENT_R9: {
            const bool r9 = state.InstrumentType == INSTRUMENT_R9;
            const int channels = r9 ? 7 : 6;
            // The first value follows the bracket without the blank.
            const auto row = [channels](const char *title, const char *format, const double *values) {
                QByteArray line(title);
                for (int k = 0; k < channels; ++k)
                    line += FormatC(k == 0 ? format + 1 : format, values[k]);
                return line + ')';
            };
            // The late offset is the fitted line at the interval's end: offset 100, slope 0.5 and
            // duration 60 give 130.
            double late[FIT_CHANNELS];
            for (int k = 0; k < channels; ++k)
                late[k] = slope[k] * state.IntervalDuration + offset[k];
            vEmit(r9 ? "R9 Offsets and slopes:" : "R7/R8 Offsets and slopes:");
            vEmit(row("Offset Early: (", " %12.2lf", offset));
            vEmit(row("Offset Late:  (", " %12.2lf", late));
            vEmit(row("Slopes:       (", " %12.5lf", slope));
            break;
        }
        // An unknown instrument type ends the program with code 112.
        default:
            DEBUG_ERROR_AT(QStringLiteral("Invalid data revision number - Internal error"), QuietMode);
            ProgramExit(112);
            break;
        }
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TDebugOutput::vDebugIntervalResult(const TFitState &state)
{
    try {
        // The separator is written even when the stations below are missing.
        if (Switches.CheckEnableDebugOutput)
            vWriteDebugSeparator();
        const ResultType *a = state.IntervalStart;
        const ResultType *b = state.IntervalEnd;
        // Without both end stations, only the separator is written.
        if (!a || !b)
            return;
        vEmit(FormatC("STATION: %.1lf - %.1lf:", a->Depth, b->Depth));
        vEmit("      Time        Depth      Dip    M-Az.    ToolG     Temp");
        const auto station = [this](int number, const ResultType &s) {
            // Angles are shown in degrees, and the temperature with the options' scale and offset
            // applied.
            return FormatC("  %d: %9lu %8.1lf %8.1lf %8.1lf %8.1lf %8.1lf", number, static_cast<unsigned long>(s.Time),
                           s.Depth, s.Inclination * RADIANS_TO_DEGREES, s.MagAzimuth * RADIANS_TO_DEGREES,
                           s.GravToolface * RADIANS_TO_DEGREES,
                           s.Temperature * Options.TemperatureScale + Options.TemperatureOffset);
        };
        vEmit(station(1, *a));
        vEmit(station(2, *b));
        vEmit(FormatC("  Rotation (loc):       %+9.6lfdeg (%+9.6lf %+9.6lf %+9.6lf)",
                      state.IntervalRotationAngle * RADIANS_TO_DEGREES, state.IntervalRotationAxis[0],
                      state.IntervalRotationAxis[1], state.IntervalRotationAxis[2]));
        // Values are separated by spaces and use %lf's default of six decimals.
        const auto values = [](const char *title, const double *v, int count) {
            QByteArray line(title);
            for (int k = 0; k < count; ++k)
                line += FormatC(k == 0 ? "%lf" : " %lf", v[k]);
            return line;
        };
        switch (state.InstrumentType) {
        case INSTRUMENT_R4:
            // R4 shows three channels; R7 and R8 show six, and R9 shows seven.
            vEmit(values("  Scale:  ", state.FittedGyroScale, 3));
            vEmit(values("  Offset: ", state.IntervalGyroCurve, 3));
            break;
        case INSTRUMENT_R7:
        case INSTRUMENT_R8:
        case INSTRUMENT_R9: {
            const int channels = state.InstrumentType == INSTRUMENT_R9 ? 7 : 6;
            vEmit(values("  Scale: ", state.FittedGyroScale, channels));
            vEmit(values("Offset : ", state.IntervalGyroCurve, channels));
            break;
        }
        default:
            DEBUG_ERROR_AT(QStringLiteral("Invalid data revision number - Internal error"), QuietMode);
            ProgramExit(112);
            break;
        }
    }
    VORTREL_CATCH("TBrantholm", return)
}
