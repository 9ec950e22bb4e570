/*
 * Carries out the shared start-up sequence and small helpers that Utils.h declares. ProgramStartAt
 * sets the global folders, starts the log, runs the one-time migration copy through
 * CopyCalibrationAndLogFiles and CopyMatchingFiles, and picks the default data folder. The
 * per-build texts come from StartupProfileOf. Most public routines run their body through Guarded,
 * so under the build's exception rule a thrown exception becomes a fixed failure value. Number
 * checking comes in two families: locale-aware reading and writing (TextToFloat, FloatToText,
 * InvalidFloatText) used by ValidateEdit, and the C-locale whole-text checks IsValidFloat and
 * IsValidInteger.
 */
#include "lib/common/Utils.h"
#include "platform/Text.h"

#include "Version.h"
#include "platform/EditField.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"

#include <QFile>
#include <QStringList>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <locale.h>
#include <memory>

// Empty until ProgramStartAt sets it from the program folder with a trailing slash.
QString ProgramPath;
// 96 stands until InitScreenMetrics measures a screen, so ScaleX and ScaleY start at 1.0.
int32_t DpiX = 96;
int32_t DpiY = 96;
int32_t ScreenWidth = 0;
int32_t ScreenHeight = 0;
double ScaleX = 1.0;
double ScaleY = 1.0;

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

// Runs a routine under the build's exception rule (see Dialogs.cpp).
template <class Result, class Body>
Result Guarded(Result failure, Body body)
{
    // When the profile says routines do not catch, the body runs bare and any exception reaches
    // the caller; otherwise it is caught and `failure` is returned.
    if (!CurrentDialogsProfile().routinesCatch)
        return body();
    try {
        return body();
    }
    VORTREL_CATCH("", return failure)
}

// The second set reuses this one's start line and registry key with shorter texts, and the third
// reuses the second's texts with its own start line and key. Namespace-scope constants in one file
// are built in order, so each may read the one above it.
const StartupProfile kNewer{
    QStringLiteral("***** Program Start (程序启动) *****"),
    QStringLiteral("Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\"),
    QStringLiteral("Please report to Tarnwick Tools Corporation"),
    QStringLiteral("Must be positive: (greater than zero)"),
    QStringLiteral("Must be non-negative: (greater than or equal to zero)"),
    QStringLiteral("Must be non-positive (less than or equal to zero): "),
    QStringLiteral("Must be negative (less than zero): "),
};
const StartupProfile kCorvell{
    kNewer.startLine,
    kNewer.copyDoneKey,
    QStringLiteral("Please report to manufacturer."),
    QStringLiteral("Must be positive: "),
    QStringLiteral("Must be non-negative: "),
    QStringLiteral("Must be non-positive: "),
    QStringLiteral("Must be negative: "),
};
const StartupProfile kOlder{
    QStringLiteral("***** Program Start *****"),
    QStringLiteral("Software\\Tarnwick\\Vortrel\\"),
    kCorvell.reportTo,
    kCorvell.mustBePositive,
    kCorvell.mustBeNonNegative,
    kCorvell.mustBeNonPositive,
    kCorvell.mustBeNegative,
};

void LogStart(const QString &text) { LogToFile(text, QString(), 0, MaxLogSize); }

// The message of a migration copy's result (empty for 0).
QString CopyResultMessage(int result)
{
    // The result is an OR of the two bits, so 3 (both) gets its own mixed message. MigrateOnce
    // shows only nonzero results, so the empty default is never shown.
    const QString nl = QStringLiteral("\n");
    switch (result) {
    case kFilesCopied:
        return QStringLiteral("Calibration and log files copied to") + nl + TempFilesPath + nl
            + QStringLiteral("as part of functional improvement for late-version operating systems.");
    case kCopyFailed:
        return QStringLiteral("Encountered problems copying calibration and log files to") + nl + TempFilesPath + nl
            + StartupProfileOf(CurrentDialogsBuild()).reportTo;
    case kFilesCopied | kCopyFailed:
        return QStringLiteral("Some calibration and log files moved (or copied) to") + nl + TempFilesPath + nl
            + QStringLiteral("(as part of functional improvement for late-version operating systems),") + nl
            + QStringLiteral("but problems were encountered moving/copying files, so not all files were transferred.");
    default:
        return {};
    }
}

// The one-time migration copy, recorded in "CompatibilityFileCopyDone".
void MigrateOnce(bool quiet)
{
    // The key may be null; both the done check and the flag write then skip, so the copy runs
    // again at every start.
    std::unique_ptr<platform::Settings> key =
        platform::Settings::OpenRegistryKey(StartupProfileOf(CurrentDialogsBuild()).copyDoneKey);
    ReportSettingsRefused(key.get(), quiet);
    if (key && key->ReadInteger(QString(), CompatibilityFileCopyDoneValue(), 0) != 0)
        return;
    // Nothing in the target is overwritten. When TempFilesPath fell back to ProgramPath, both
    // folders are the same, the copy returns 0 and no message appears.
    const int result = CopyCalibrationAndLogFiles(ProgramPath, TempFilesPath, false);
    if (result != 0)
        ShowInformation(CopyResultMessage(result), nullptr, QString(), quiet);
    // The flag is written only when no copy failed, so a partial failure repeats the migration at
    // the next start. A run that found nothing to copy (0) also sets it.
    if ((result & kCopyFailed) == 0 && key)
        key->WriteInteger(QString(), CompatibilityFileCopyDoneValue(), 1);
}

QString DefaultDataFolder()
{
    QString folder;
    const QString desktop = platform::CommonDesktopFolder();
    if (!desktop.isEmpty()) {
        folder = desktop + QStringLiteral("Gyro Data/");
    } else {
        const QString documents = platform::CommonDocumentsFolder();
        if (!documents.isEmpty())
            folder = documents + QStringLiteral("Tarnwick/Vortrel/");
    }
    if (folder.isEmpty() || !platform::EnsureFolder(folder))
        return ProgramPath;
    return folder;
}

QString Cleaned(const QString &folder)
{
    // An empty name is the current folder, as for QDir.
    return platform::AbsoluteFileName(folder.isEmpty() ? QStringLiteral(".") : folder);
}

// The C locale for strtod, whatever LC_NUMERIC says.
locale_t CLocale()
{
    // Made once on first use and never freed; every later strtod_l and strtoll_l call shares it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The text as the whole-text checks see it: cut to 99 characters when it has
// 100 or more, in 8 bits (anything outside Latin-1 ends the number there).
QByteArray CheckedBytes(const QString &text)
{
    // A longer text is judged by its first 99 characters only. toLatin1 turns a character outside
    // Latin-1 into '?', where the parse stops and the end-of-text test fails.
    return (text.size() >= 100 ? text.left(99) : text).toLatin1();
}

void ShowValidateError(const QString &caption, const QString &text)
{
    platform::MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = platform::MessageIcon::Error;
    platform::ShowMessage(request);
}

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Shifts the year to begin in March, so a leap day falls last. era counts 400-year cycles of
    // 146097 days, rounding down for negative years. Trace for 1970-01-01: year 1969, era 4, yoe
    // 369, doy 306, doe 135080. Then 4*146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // Month 3 maps to 0 and January to 10. (153*m+2)/5 gives the days before that month in the
    // March-based year: 306 for January.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

const StartupProfile &StartupProfileOf(DialogsBuild build)
{
    // Two builds fall through explicitly to the older texts, and so does any value outside the
    // switch.
    switch (build) {
    case DialogsBuild::Brantholm:
        return kNewer;
    case DialogsBuild::Corvell:
        return kCorvell;
    case DialogsBuild::Fenwray:
    case DialogsBuild::Dellmoor:
        break;
    }
    return kOlder;
}

void ProgramStart(const QString &logFileName, QString &defaultDataFolder, bool quiet)
{
    ProgramStartAt(platform::ProgramFolder(), logFileName, defaultDataFolder, quiet);
}

void ProgramStartAt(const QString &programFolder, const QString &logFileName, QString &defaultDataFolder, bool quiet)
{
    // Guarded needs a result type; the lambda's 0 is discarded.
    Guarded(0, [&] {
        ProgramPath = platform::WithTrailingSlash(programFolder);
        TempFilesPath = ProgramPath;
        const QString appData = platform::CommonAppDataFolder();
        if (!appData.isEmpty() && platform::EnsureFolder(appData + QStringLiteral("Tarnwick/Vortrel/")))
            TempFilesPath = appData + QStringLiteral("Tarnwick/Vortrel/");
        // Set before the first LogStart, with MaxLogSize, because LogStart writes to this file
        // under that cap.
        LogFilePath = TempFilesPath + logFileName;
        MaxLogSize = CurrentDialogsProfile().maxLogSize;
        LogStart(StartupProfileOf(CurrentDialogsBuild()).startLine);
        LogStart(QStringLiteral("Program path: ") + ProgramPath);
        LogStart(QStringLiteral("Temporary files path: ") + TempFilesPath);
        ReportQtSettingsRefused(quiet);
        ReportSettingsProblems();
        MigrateOnce(quiet);
        defaultDataFolder = DefaultDataFolder();
        return 0;
    });
}

namespace {

// Whether the two names lead to the same file (by the bytes of the names).
bool SameFile(const QString &a, const QString &b)
{
    // stat follows symbolic links, so a name reached through a link matches its target. Either
    // name failing stat gives false.
    struct stat first {};
    struct stat second {};
    return ::stat(platform::FileNameBytes(a).constData(), &first) == 0
           && ::stat(platform::FileNameBytes(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

} // namespace

int CopyCalibrationAndLogFiles(const QString &fromFolder, const QString &toFolder, bool overwrite)
{
    return Guarded(0, [&] {
        const QString from = Cleaned(fromFolder);
        const QString to = Cleaned(toFolder);
        // A case-insensitive name compare catches "/data" against "/DATA" without touching the
        // disk. When the source exists, device and inode equality catches other spellings of one
        // folder.
        if (from.compare(to, Qt::CaseInsensitive) == 0
            || (platform::FileExists(from) && SameFile(from, to)))
            return 0;
        int result = 0;
        // The patterns run in this order and their bits are OR-ed. The raw folder names are passed
        // on, not the cleaned ones.
        for (const char *pattern : {"*.cal", "*.calb", "*.bin", "*log.txt"})
            result |= CopyMatchingFiles(fromFolder, toFolder, QString::fromLatin1(pattern), overwrite);
        return result;
    });
}

int CopyMatchingFiles(const QString &fromFolder, const QString &toFolder, const QString &pattern, bool overwrite)
{
    return Guarded(0, [&] {
        // fromWildcard anchors the pattern to the whole name, so "*log.txt" matches "synclog.txt"
        // but not "log.txt.bak".
        const QRegularExpression match = QRegularExpression::fromWildcard(pattern);
        int result = 0;
        QStringList names = platform::FileNamesIn(fromFolder);
        // Sorting fixes the copy order, whatever order the folder listing gives.
        names.sort();
        for (const QString &name : names) {
            if (!match.match(name).hasMatch())
                continue;
            const QString source = platform::WithTrailingSlash(fromFolder) + name;
            const QString target = platform::WithTrailingSlash(toFolder) + name;
            // A skipped existing target sets neither bit.
            if (platform::FileExists(target) && !overwrite)
                continue;
            // By the bytes of the names: a folder named in no UTF-8 is reached too.
            QFile in;
            // O_NONBLOCK keeps the open from waiting on a special file such as a FIFO. O_CLOEXEC
            // keeps the descriptor out of child processes.
            const int fd = ::open(platform::FileNameBytes(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const bool copied = fd >= 0 && in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
                                && platform::ReplaceFile(target, in.readAll());
            // Once QFile has taken the descriptor with AutoCloseHandle, it closes it itself; only
            // a descriptor QFile never took is closed here.
            if (fd >= 0 && !in.isOpen())
                ::close(fd);
            // Each matching file sets exactly one bit, so a mix of successes and failures gives 3.
            result |= copied ? kFilesCopied : kCopyFailed;
        }
        return result;
    });
}

int32_t PackProgramVersion(unsigned major, unsigned minor, unsigned build)
{
    // Example: 2.5.300 packs to 0x0205012C. A major of 128 or more sets the sign bit and gives a
    // negative result; a build above 65535 is cut to its low 16 bits.
    return static_cast<int32_t>(((major & 0xFFu) << 24) | ((minor & 0xFFu) << 16) | (build & 0xFFFFu));
}

int32_t GetProgramVersion(QString *versionText)
{
    if (versionText)
        *versionText = QStringLiteral("%1.%2.%3.%4")
                           .arg(VORTREL_VERSION_MAJOR)
                           .arg(VORTREL_VERSION_MINOR)
                           .arg(VORTREL_VERSION_RELEASE)
                           .arg(VORTREL_VERSION_BUILD);
    // The release number appears only in the text; the packed value holds major, minor and build.
    return PackProgramVersion(VORTREL_VERSION_MAJOR, VORTREL_VERSION_MINOR, VORTREL_VERSION_BUILD);
}

QString GetWindowsVersion()
{
    return QSysInfo::kernelType() + QStringLiteral(" Version ") + QSysInfo::kernelVersion() + QStringLiteral(" (")
        + QSysInfo::prettyProductName() + QLatin1Char(')');
}

bool IsWow64()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    // Any architecture name containing "64" counts, so x86_64 and arm64 do but i386 does not.
    return arch.contains(QLatin1String("64"));
}

bool TextToFloat(const QString &text, double *value)
{
    // `grouping` is the default locale, which accepts group separators. `user` is a copy that
    // rejects them, and it is tried first.
    const QLocale grouping;
    QLocale user = grouping;
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = user.toDouble(text, &ok);
    // Example where '.' groups digits: "1,5" reads 1.5 in the first pass. "1.234" fails the first
    // pass, is accepted as grouped 1234, and is refused. Text the grouped reading also fails goes
    // on to the C locale.
    if (!ok) {
        // Where '.' groups digits, "1.234" is 1234 to the user: read with a
        // decimal point it would be a thousand times off, so it is no number.
        if (grouping.groupSeparator() == QLatin1String(".")) {
            grouping.toDouble(text, &ok);
            if (ok)
                return false;
        }
        v = QLocale::c().toDouble(text, &ok);
    }
    // On failure *value is left untouched.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString FloatToText(double value, char format, int precision)
{
    QLocale user;
    // Without group separators, a written 1234.5 is read back by TextToFloat's first,
    // separator-rejecting pass.
    user.setNumberOptions(QLocale::OmitGroupSeparator);
    return user.toString(value, format, precision);
}

QString InvalidFloatText(const QString &text)
{
    const QString message = QStringLiteral("Invalid floating point number: ") + text;
    const QLocale grouping;
    if (grouping.groupSeparator() != QLatin1String("."))
        return message;
    bool grouped = false;
    // Only text the grouped reading accepts gets the ambiguity note. The C reading is added when
    // it differs, so "1.234" is offered as 1234 or 1.234, each written with the locale's decimal
    // separator. The same list fills both placeholders.
    const double asGrouped = grouping.toDouble(text, &grouped);
    if (!grouped || !std::isfinite(asGrouped))
        return message;
    QStringList meanings{FloatToText(asGrouped)};
    bool decimal = false;
    const double asDecimal = QLocale::c().toDouble(text, &decimal);
    if (decimal && std::isfinite(asDecimal) && asDecimal != asGrouped)
        meanings.append(FloatToText(asDecimal));
    return message + QStringLiteral(" is ambiguous: '.' groups digits in this system's number format, so it may "
                                    "mean %1. Type the number without '.': %2.")
                         .arg(meanings.join(QStringLiteral(" or ")), meanings.join(QStringLiteral(" or ")));
}

bool ValidateEdit(platform::EditField &edit, uint8_t mode)
{
    return Guarded(false, [&] {
        // The trimmed text is written back before any check, so even a refused edit keeps the
        // trimmed form.
        const QString text = platform::TrimControls(edit.text());
        edit.setText(text);

        const QString error = QStringLiteral("ERROR");
        double value = 0;
        // A mode with both type bits or neither (0x03, 0x00) falls to the default and reports a
        // program error.
        switch (mode & 0x0F) {
        case kValidateFloat:
            if (!TextToFloat(text, &value)) {
                ShowValidateError(error, InvalidFloatText(text));
                return false;
            }
            break;
        case kValidateInteger: {
            bool ok = false;
            // Widening the int to double lets one sign check below serve both types.
            value = text.toInt(&ok, 10);
            if (!ok) {
                ShowValidateError(error, QStringLiteral("Invalid integer: ") + text);
                return false;
            }
            break;
        }
        default:
            ShowValidateError(QStringLiteral("PROGRAM ERROR"), QStringLiteral("Invalid validate call - type"));
            return false;
        }

        const StartupProfile &texts = StartupProfileOf(CurrentDialogsBuild());
        QString broken;
        // The high nibble picks one sign rule. A combination such as 0x30, or no rule bit, matches
        // no case and imposes nothing.
        switch (mode & 0xF0) {
        case kValidatePositive:
            if (value <= 0)
                broken = texts.mustBePositive;
            break;
        case kValidateNonNegative:
            if (value < 0)
                broken = texts.mustBeNonNegative;
            break;
        case kValidateNonPositive:
            if (value > 0)
                broken = texts.mustBeNonPositive;
            break;
        case kValidateNegative:
            if (value >= 0)
                broken = texts.mustBeNegative;
            break;
        default:
            break;
        }
        if (!broken.isEmpty()) {
            ShowValidateError(error, broken + text);
            return false;
        }
        return true;
    });
}

int32_t CalendarToUtcSeconds(const std::tm &t)
{
    return Guarded(int32_t{0}, [&] {
        // Carry the month into the year first, then sum the rest linearly.
        int64_t month = t.tm_mon;
        int64_t year = int64_t{t.tm_year} + 1900 + month / 12;
        month %= 12;
        if (month < 0) {
            month += 12;
            --year;
        }
        const int64_t days = DaysFromCivil(year, month + 1, 1) + (int64_t{t.tm_mday} - 1);
        const int64_t seconds =
            days * 86400 + int64_t{t.tm_hour} * 3600 + int64_t{t.tm_min} * 60 + int64_t{t.tm_sec};
        // The sums are done in int64, so large field values cannot overflow before this range
        // test.
        if (seconds < 0 || seconds > INT32_MAX)
            return int32_t{-1};
        return static_cast<int32_t>(seconds);
    });
}

void InitScreenMetrics()
{
    Guarded(0, [] {
        DpiX = DpiY = 96;
        // Without a QGuiApplication (a console or test run), no screen is asked for. DPI resets to
        // 96, and the screen sizes keep their earlier values.
        const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            ? QGuiApplication::primaryScreen()
            : nullptr;
        if (screen) {
            DpiX = static_cast<int32_t>(std::lround(screen->logicalDotsPerInchX()));
            DpiY = static_cast<int32_t>(std::lround(screen->logicalDotsPerInchY()));
            ScreenWidth = screen->geometry().width();
            ScreenHeight = screen->geometry().height();
        }
        // A screen reporting a DPI of zero or less falls back to 96 on both axes, so a scale never
        // becomes zero. A screen at 144 DPI gives a scale of 1.5.
        if (DpiX <= 0 || DpiY <= 0)
            DpiX = DpiY = 96;
        ScaleX = DpiX / 96.0;
        ScaleY = DpiY / 96.0;
        return 0;
    });
}

bool IsValidFloat(const QString &text)
{
    return Guarded(false, [&] {
        const QByteArray bytes = CheckedBytes(text);
        if (bytes.isEmpty())
            return false;
        const char *begin = bytes.constData();
        char *end = nullptr;
        // strtod_l skips leading white space, and the end test needs the parse to reach the last
        // byte. So " 1.5" is valid and "1.5 " is not.
        const double value = strtod_l(begin, &end, CLocale());
        return end != begin && end == begin + bytes.size() && std::isfinite(value);
    });
}

bool IsValidInteger(const QString &text)
{
    return Guarded(false, [&] {
        const QByteArray bytes = CheckedBytes(text);
        if (bytes.isEmpty())
            return false;
        const char *begin = bytes.constData();
        char *end = nullptr;
        // Parsed as long long so that values just past int32 fail the range test. On long long
        // overflow strtoll_l returns LLONG_MAX or LLONG_MIN, which that test also refuses.
        const long long value = strtoll_l(begin, &end, 10, CLocale());
        return end != begin && end == begin + bytes.size() && value >= INT32_MIN
            && value <= INT32_MAX;
    });
}
