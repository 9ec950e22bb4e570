/*
 * Turns the program's arguments into a TCommandLine and builds the texts around a run: the usage,
 * the reason for an exit code, the log file name and the quoted command line. ParseCommandLine
 * resets its target, then sends each argument either to the survey file name, as
 * IsSurveyFileArgument decides, or through ApplySwitch, which matches the two-letter code and
 * reads the value into the survey, process or file-number fields. The first refused switch stops
 * the parse, and SwitchProblem then rebuilds the reason, checking length, range, known code and
 * letter case in that order. FileValueProblem serves both, so a value the depth/time file's line
 * rules would refuse is refused here with the same reason.
 */
#include "brantholm/ui/fMainCommandLine.h"

#include "lib/common/DepthValues.h"
#include "lib/common/Utils.h"
#include "platform/FileNames.h"

#include <cmath>

namespace {

// Degrees to radians (pi/180), so a typed 90 becomes about 1.5708.
constexpr double kDegreesToRadians = 0.017453292519943295;

bool IsSurveyFileArgument(const QString &argument)
{
    // Anything not starting with '/' is a file name, relative or not.
    if (!argument.startsWith(QLatin1Char('/')))
        return true;
    // A leading '/' means an absolute path only when another '/' follows or the file exists: "/QP"
    // stays a switch, while "/data/a.dth" is a file name even before it exists.
    return argument.indexOf(QLatin1Char('/'), 1) >= 0 || platform::RegularFileExists(argument);
}

bool ToReal(const QString &text, double &value) { return TextToFloat(text, &value); }

// The switches that give a value of the depth/time file: the file's tag
// whose range rule holds for it, and the factor from the typed unit
// (degrees, metres) to the file's (radians, metres).
const struct {
    const char *code;
    const char *tag;
    double scale;
} kFileValueSwitches[] = {
    {"AS", "AS", kDegreesToRadians}, {"AU", "AU", kDegreesToRadians}, {"MD", "MD", kDegreesToRadians},
    {"TV", "TV", kDegreesToRadians}, {"TW", "TW", kDegreesToRadians}, {"WX", "WX", 1.0},
    {"WY", "WY", 1.0},              {"WZ", "WZ", 1.0},              {"DS", "DG", 1.0},
    {"DE", "DG", 1.0},
};

// Why the typed `value` of switch `code` is no value its depth/time line can
// hold ("" when it can, or when the switch gives no such value).
QString FileValueProblem(const QString &code, const QString &value)
{
    double real = 0;
    // Only the entry of `code` counts, and a value that is no number gives "" here so that the
    // caller's own parse reports it; for "/MD10" the line rule of tag "MD" sees 10 × pi/180 ≈
    // 0.1745.
    for (const auto &known : kFileValueSwitches)
        if (code == QLatin1String(known.code) && ToReal(value, real))
            return LineValueProblem(known.tag, real * known.scale);
    return {};
}

bool ToInteger(const QString &text, int &value)
{
    bool ok = false;
    // Base 10 after trimming, so " 12 " reads 12 and "0x1F" fails; `value` keeps its old content
    // on failure.
    const int number = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = number;
    return ok;
}

// One switch; false when it is bad.
bool ApplySwitch(const QString &code, const QString &value, qint64 processId, TCommandLine &c)
{
    double real = 0;
    // Shared reader for the number switches: the value must parse and pass the depth/time line
    // rule before the target takes it scaled and its Has flag is set; otherwise nothing is written
    // and the switch is refused.
    const auto realInto = [&](double &target, bool &flag, double scale) {
        if (!ToReal(value, real) || !FileValueProblem(code, value).isEmpty())
            return false;
        target = real * scale;
        flag = true;
        return true;
    };
    if (code == QLatin1String("AS"))
        return realInto(c.Process.SightedAzimuth, c.Process.HasSightedAzimuth, kDegreesToRadians);
    if (code == QLatin1String("AU"))
        return realInto(c.Process.UserAzimuth, c.Process.HasUserAzimuth, kDegreesToRadians);
    // The value after "CF" and after "QP" is not read, and both always succeed.
    if (code == QLatin1String("CF")) {
        c.Survey.HasCalibrationOverride = true;
        return true;
    }
    if (code == QLatin1String("DE"))
        return realInto(c.Survey.DepthEnd, c.Survey.HasDepthEnd, 1.0);
    if (code == QLatin1String("DS"))
        return realInto(c.Survey.DepthStart, c.Survey.HasDepthStart, 1.0);
    // Never refused: text that is no whole number means 0 and turns file output off; a negative
    // number takes the process id, so "/FS-1" under process 4321 numbers the files 4321.
    if (code == QLatin1String("FS")) {
        int number = 0;
        if (!ToInteger(value, number))
            number = 0;
        if (number < 0)
            number = static_cast<int>(processId);
        c.OutputFileNumber = number;
        c.FileOutputEnabled = number != 0;
        return true;
    }
    if (code == QLatin1String("LF")) {
        // The size limit keeps the cast to int defined, and a NaN fails it too because the
        // comparison is false; truncation goes toward zero, so "-3.7" gives -3 and thus the
        // process id, while "-0.5" gives 0.
        if (!ToReal(value, real) || !(std::fabs(real) < 2147483648.0))
            return false;
        const int number = static_cast<int>(std::trunc(real));
        c.LogFileNumber = number < 0 ? static_cast<int>(processId) : number;
        return true;
    }
    if (code == QLatin1String("MD"))
        return realInto(c.Survey.DeclinationOverride, c.Survey.HasDeclinationOverride, kDegreesToRadians);
    if (code == QLatin1String("QP")) {
        c.Survey.QuietMode = true;
        return true;
    }
    // Only checked to be a number; nothing is stored.
    if (code == QLatin1String("SA"))
        return ToReal(value, real);
    if (code == QLatin1String("TV"))
        return realInto(c.Survey.PrimaryOffsetOverride, c.Survey.HasPrimaryOffsetOverride, kDegreesToRadians);
    if (code == QLatin1String("TW"))
        return realInto(c.Survey.SecondaryOffsetOverride, c.Survey.HasSecondaryOffsetOverride, kDegreesToRadians);
    // The three axes share HasCollarOverride, so "/WX5" alone sets it while WY and WZ keep what
    // the reset options hold.
    for (int axis = 0; axis < 3; ++axis) {
        static const char *const kCollar[3] = {"WX", "WY", "WZ"};
        if (code == QLatin1String(kCollar[axis]))
            return realInto(c.Survey.CollarOverride[axis], c.Survey.HasCollarOverride, 1.0);
    }
    if (code == QLatin1String("ZD")) {
        int number = 0;
        if (!ToInteger(value, number))
            return false;
        c.Process.HasZeroDepthOverride = true;
        // Any nonzero whole number means insert: "/ZD5" stores 1.
        c.Process.ZeroDepthValue = number != 0 ? 1 : 0;
        return true;
    }
    // Lower-case codes; the position in this list is the index into the six fit weight overrides.
    static const char *const kWeights[6] = {"ap", "as", "rp", "rs", "sp", "ss"};
    for (int i = 0; i < 6; ++i)
        if (code == QLatin1String(kWeights[i]))
            return realInto(c.Survey.FitWeightOverrides[i], c.Survey.HasFitWeightOverrides[i], 1.0);
    // Never refused; a value without a usable '|' gives an empty list while HasHoleList is still
    // set.
    if (code == QLatin1String("sn")) {
        c.Survey.HasHoleList = true;
        c.Survey.HoleList = ParseHoleList(value);
        return true;
    }
    // An unknown code, including a known one typed in the wrong case.
    return false;
}

} // namespace

QStringList ParseHoleList(const QString &value)
{
    // With "|A|B|" the last '|' is at 4, so mid(1, 3) gives "A|B", split into A and B; a last '|'
    // at position 0 or none at all leaves nothing.
    const qsizetype last = value.lastIndexOf(QLatin1Char('|'));
    const QString names = last > 0 ? value.mid(1, last - 1) : QString();
    if (names.isEmpty())
        return {};
    // Empty names between adjacent bars stay in the list: "|A||B|" gives A, "" and B.
    return names.split(QLatin1Char('|'));
}

namespace {
// The switches by their two letters, and what their value must be.
const struct {
    const char *code;
    const char *value; // nullptr: none is read
} kSwitches[] = {
    {"QP", nullptr}, {"CF", nullptr}, {"FS", nullptr}, {"sn", nullptr},  {"AS", "a number"}, {"AU", "a number"},
    {"DE", "a number"}, {"DS", "a number"}, {"LF", "a number below 2147483648 in size"}, {"MD", "a number"}, {"SA", "a number"},
    {"TV", "a number"}, {"TW", "a number"}, {"WX", "a number"}, {"WY", "a number"}, {"WZ", "a number"},
    {"ZD", "a whole number"}, {"ap", "a number"}, {"as", "a number"}, {"rp", "a number"}, {"rs", "a number"},
    {"sp", "a number"}, {"ss", "a number"},
};

// What is wrong with a switch argument ApplySwitch refused.
QString SwitchProblem(const QString &argument)
{
    // ParseCommandLine also sends arguments shorter than three characters here, which ApplySwitch
    // never saw.
    if (argument.size() < 3)
        return QStringLiteral("\"%1\" is too short: a switch is '/' and two letters, then its value").arg(argument);
    const QString code = argument.mid(1, 2);
    const QString value = argument.mid(3);
    // A number the depth/time file could not hold, refused for the reason
    // its line would be.
    if (const QString range = FileValueProblem(code, value); !range.isEmpty())
        return QStringLiteral("the value of \"/%1\" is refused (%2): \"%3\"").arg(code, range, value);
    // Reached for a known code whose value failed its form or size check, e.g. "/LF3e10"; the
    // entries without a value text never get here because ApplySwitch never refuses those codes.
    for (const auto &known : kSwitches)
        if (code == QLatin1String(known.code)) {
            // A number typed with '.' where the locale groups digits with it
            // is said as the forms say it.
            const QString invalid = InvalidFloatText(value);
            // Only the ambiguity part of InvalidFloatText's reason is appended, after "it", so the
            // message reads "... is none: it is ambiguous: ..."; any other reason it gives is
            // dropped.
            const qsizetype ambiguous = invalid.indexOf(QLatin1String(" is ambiguous: "));
            return QStringLiteral("the value of \"/%1\" must be %2, and \"%3\" is none")
                       .arg(code, QLatin1String(known.value), value) +
                   (ambiguous > 0 ? QStringLiteral(": it") + invalid.mid(ambiguous) : QString());
        }
    QString hint;
    // When several entries match without case, the last one wins, so "/As" suggests "/as" rather
    // than "/AS".
    for (const auto &known : kSwitches)
        if (code.compare(QLatin1String(known.code), Qt::CaseInsensitive) == 0)
            hint = QStringLiteral(" (the letters' case counts: did you mean \"/%1\"?)").arg(QLatin1String(known.code));
    return QStringLiteral("\"/%1\" is no switch%2; brantholm --help lists them").arg(code, hint);
}
} // namespace

bool ParseCommandLine(const QStringList &arguments, qint64 processId, TCommandLine &into, QString *problem)
{
    // Reset first, so a failed parse leaves only what came before the bad argument.
    into = TCommandLine{};
    for (const QString &argument : arguments) {
        // A later survey argument replaces an earlier one; a repeated switch likewise overwrites
        // its earlier value.
        if (IsSurveyFileArgument(argument)) {
            into.FileArgument = argument;
            into.HasFileArgument = true;
            continue;
        }
        // The code is the two characters after '/' and the value is everything after them:
        // "/MD-3.5" gives "MD" and "-3.5".
        if (argument.size() < 3 || !ApplySwitch(argument.mid(1, 2), argument.mid(3), processId, into)) {
            if (problem)
                *problem = SwitchProblem(argument);
            return false;
        }
    }
    return true;
}

bool CommandLineAsksBatch(const QStringList &arguments)
{
    // Reads only the code, so "/QPanything" counts, just as ParseCommandLine accepts it; a "QP"
    // that comes after a bad switch is also found here.
    for (const QString &argument : arguments)
        if (!IsSurveyFileArgument(argument) && argument.mid(1, 2) == QLatin1String("QP"))
            return true;
    return false;
}

QString LogFileNameFor(int logFileNumber)
{
    QString name = QStringLiteral("BrantholmLog");
    // 0 gives "BrantholmLog.txt", 7 gives "BrantholmLog7.txt".
    if (logFileNumber != 0)
        name += QString::number(logFileNumber);
    return name + QStringLiteral(".txt");
}

QString WholeCommandLine(const QString &program, const QStringList &arguments)
{
    QStringList parts{program};
    parts += arguments;
    // Only a space brings the quotes: "C:/My Data/a.dth" is wrapped, while a tab or a quote inside
    // a part is left as it is.
    for (QString &part : parts)
        if (part.contains(QLatin1Char(' ')))
            part = QLatin1Char('"') + part + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

QString UsageText()
{
    // Keep this text in step with ApplySwitch, IsSurveyFileArgument and the kReasons table below.
    return QStringLiteral(
        "Usage: brantholm [switches] [survey.dth]\n"
        "       brantholm /QP [switches] survey.dth\n"
        "\n"
        "Opens a gyro survey (depth/time file .dth with its survey data file .sry)\n"
        "and processes it; with /QP it runs without any window, saves every hole's\n"
        "result files beside the survey and ends with an exit code.\n"
        "\n"
        "The survey is any argument that does not begin with '/', or an absolute\n"
        "path that names an existing file or holds a further '/'. Every other\n"
        "argument beginning with '/' is a switch: two letters (case matters)\n"
        "followed directly by its value. Angles in degrees, lengths in metres.\n"
        "\n"
        "  /QP            batch mode: process, save, exit\n"
        "  /sn|A|B|       process only the holes named A and B (a survey of one\n"
        "                 hole processes its hole whatever the list names)\n"
        "  /CF            take the calibration from the calibration folder\n"
        "  /MDdeg         magnetic declination of every hole\n"
        "  /TVdeg /TWdeg  primary and secondary toolface offset\n"
        "  /AUdeg         user azimuth for the collar reference\n"
        "  /ASdeg         azimuth of sighted references\n"
        "  /WXm /WYm /WZm collar easting, northing, elevation of every hole\n"
        "  /DSm /DEm      skip depth shots shallower / deeper than this\n"
        "  /ZDn           zero-depth station: 1 insert, 0 leave out\n"
        "  /FSn           number of the debug and semi-processed files (0: none,\n"
        "                 negative: the process id)\n"
        "  /LFn           number appended to the log file name\n"
        "  /SAx           accepted, no effect\n"
        "  /apx /asx /rpx /rsx /spx /ssx   fit weight overrides\n"
        "  --help, -h, /? this text;  --version  the program version\n"
        "\n"
        "Exit codes:\n"
        "  0    processed and saved (or help and version shown)\n"
        "  101  bad command line          102  /QP without a survey\n"
        "  104, 106  system error opening the depth/time or survey data file\n"
        "  107  forms not created         108  fit memory not allocated\n"
        "  109  invalid interval or reference data\n"
        "  110  a reference that needs the user was reached in batch mode\n"
        "  111  settings or processing parameter file not opened\n"
        "  112  unrecognised instrument data revision\n"
        "  113  not every chosen hole was processed and saved\n"
        "  114  results saved, but the survey files are damaged\n"
        "  115  results saved, but processed without the processing parameter template\n"
        "  201  survey files not readable 202  no station data\n"
        "  203  no usable calibration for the tool\n"
        "  204  /CF and no calibration file   205  hole selection cancelled\n"
        "  207  debug, breakout or semi-processed file not opened or not written\n"
        "  255  unexpected failure opening the survey\n");
}

QString BatchExitReason(int code)
{
    static const struct {
        int code;
        const char *text;
    } kReasons[] = {
        {101, "bad command line"},
        {102, "batch mode without a survey file name"},
        {104, "unexpected system error opening the depth/time file"},
        {106, "unexpected system error opening the survey data file"},
        {107, "the program's forms could not be created"},
        {108, "fit memory could not be allocated"},
        {109, "invalid interval or reference data"},
        {110, "a reference case that needs the user was reached; the holes finished before it were saved"},
        {111, "the settings key or the processing parameter file could not be opened"},
        {112, "unrecognised instrument data revision"},
        {113, "not every hole chosen for processing was processed and had its result files written"},
        {114, "results saved, but the survey files are damaged: lines refused, stations without data, damaged survey data or results that are no numbers (see above)"},
        {115, "results saved, but processed without the processing parameter template (see above): they may be incorrect"},
        {201, "the survey files could not be opened or read"},
        {202, "the survey holds no station data"},
        {203, "no usable calibration for the tool (neither in the depth/time file nor in the calibration folder, or the one found was refused: see above)"},
        {204, "the calibration file was asked for and there is none that can be used"},
        {205, "hole selection cancelled"},
        {207, "a debug, breakout or semi-processed output file could not be opened or written (see above)"},
        {255, "an unexpected failure while opening the survey (see the log)"},
    };
    // Only the low byte is looked up, so 357 reads as 101 and -1 as 255.
    const int status = code & 0xFF; // what the process reports (-1 is 255)
    for (const auto &reason : kReasons)
        if (reason.code == status)
            return QStringLiteral("brantholm: exit code %1: %2").arg(status).arg(QLatin1String(reason.text));
    // A code outside the table, such as 1, still gets a generic line.
    return QStringLiteral("brantholm: exit code %1: processing ended early (see the log)").arg(status);
}
