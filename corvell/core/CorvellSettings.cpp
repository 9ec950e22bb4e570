/*
 * Reads and writes the control program's settings in its two keys through platform::Settings, in
 * named sections and values. ReadCorvellSettings fills a TCorvellSettings from both keys, corrects
 * out-of-range values and writes some of them back at once. WriteCorvellSettings stores the struct
 * again and uses TNotWritten to collect every value that failed. The smaller Write and Read
 * routines handle single groups that are saved outside the full save: the port, the collar values
 * and the per-tool toolface references. Small helpers turn stored numbers and texts into what the
 * edits show and back.
 */
#include "corvell/core/CorvellSettings.h"

#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Calib.h"
#include "lib/common/Utils.h"
#include "platform/Folders.h"

#include <QHash>
#include <QLocale>
#include <cmath>
#include <QStringList>
#include <limits>

using platform::Settings;

namespace {

// Section names shared by reading and writing; a value is found again only if both sides use the
// same section and value name.
const QString kVersion = QStringLiteral("Version");
const QString kUnits = QStringLiteral("Units");
const QString kDirectories = QStringLiteral("Directories");
const QString kPosition = QStringLiteral("SurveyPosition");
const QString kComm = QStringLiteral("COMM");
const QString kSetup = QStringLiteral("Setup");
const QString kSticky = QStringLiteral("StickySurvey");
const QString kDownload = QStringLiteral("Download");
const QString kIniCorvell = QStringLiteral("INI_Corvell");

constexpr int32_t kDefaultBaud = 9600;
constexpr int16_t kDefaultFirmwareMessageRate = 10;

// Log lines are filed under "fMain" with the caller's line number, within MaxLogSize.
void Log(const QString &text, unsigned line) { LogToFile(text, QStringLiteral("fMain"), line, MaxLogSize); }

// Writes `value` when the key has no such value yet.
void WriteIntegerWhenMissing(Settings &key, const QString &section, const QString &name, int32_t value)
{
    // An existing value is never overwritten, so a version value keeps what the first start wrote.
    if (!key.ValueExists(section, name))
        key.WriteInteger(section, name, value);
}

// The item that equals the stored text, letter case ignored; a text that is no
// item selects item 0, which is written back at once.
int ReadUnit(Settings &key, const QString &name, const QStringList &items)
{
    // Example with DepthUnitItems: stored "FT" matches "ft" and gives 1; stored "yd" matches
    // nothing, so "m" is written and 0 returned. A missing value reads as items[0] and matches at
    // once, so items must not be empty.
    const QString stored = key.ReadString(kUnits, name, items[0]);
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(stored, Qt::CaseInsensitive) == 0)
            return i;
    key.WriteString(kUnits, name, items[0]);
    return 0;
}

// A baud rate that is no item becomes 9600, written back at once.
int32_t ReadBaud(Settings &key)
{
    const int32_t stored = key.ReadInteger(kComm, QStringLiteral("Baud"), kDefaultBaud);
    // The stored number's decimal text is compared exactly with the item texts: 9600 gives "9600"
    // and matches, while 38400 gives "38400", which is not "38400 ".
    if (BaudItems().contains(QString::number(stored)))
        return stored;
    key.WriteInteger(kComm, QStringLiteral("Baud"), kDefaultBaud);
    return kDefaultBaud;
}

// A port is a device path; anything else (a port number, say) is no port.
QString ReadPort(const Settings &key)
{
    // Blanks are trimmed first: " /dev/ttyUSB0 " is kept as "/dev/ttyUSB0", and "3" becomes "".
    const QString stored = key.ReadString(kComm, QStringLiteral("Port"), QString()).trimmed();
    return stored.startsWith(QLatin1Char('/')) ? stored : QString();
}

// The program starts counted so far plus this one; a count out of the 16-bit
// range starts again at 1.
int16_t CountExecution(Settings &key)
{
    // Stored 5 gives 6. Stored 32767 fails the strict test and gives 1, and so does any negative
    // value, so the count stays within 1 .. 32767.
    const int32_t stored = key.ReadInteger(kSetup, QStringLiteral("ExecutionCount"), 0);
    const int16_t count =
        stored >= 0 && stored < std::numeric_limits<int16_t>::max() ? static_cast<int16_t>(stored + 1) : int16_t{1};
    // Written at every read, so each call to ReadCorvellSettings counts one more start.
    key.WriteInteger(kSetup, QStringLiteral("ExecutionCount"), count);
    return count;
}

// The divisor of the firmware notice test: 1 .. 32767, else the default.
int16_t ReadFirmwareMessageRate(const Settings &key)
{
    // Examples: 0, -3 or 40000 give 10; 25 gives 25. Nothing is written back here.
    const int32_t stored = key.ReadInteger(kSetup, QStringLiteral("FirmwareMessageRate"), kDefaultFirmwareMessageRate);
    return stored >= 1 && stored <= std::numeric_limits<int16_t>::max() ? static_cast<int16_t>(stored)
                                                                       : kDefaultFirmwareMessageRate;
}

// Times are unsigned 32-bit values kept in 32-bit integers.
uint32_t ReadTime(const Settings &key, const QString &section, const QString &name, uint32_t fallback)
{
    // Both ways use the same cast, so a time above the int32 range, such as 3000000000, is stored
    // as a negative integer and reads back as the same unsigned value.
    return static_cast<uint32_t>(key.ReadInteger(section, name, static_cast<int32_t>(fallback)));
}

bool WriteTime(Settings &key, const QString &section, const QString &name, uint32_t time)
{
    return key.WriteInteger(section, name, static_cast<int32_t>(time));
}

// ("ToolfaceOffset", 0, "A12") gives "ToolfaceOffsetPri_A12"; any alignment other than 0 gives
// "Sec_", so callers check the range first.
QString ToolfaceName(const char *what, int alignment, const QString &serial)
{
    return QLatin1String(what) + (alignment == 0 ? QStringLiteral("Pri_") : QStringLiteral("Sec_")) + serial;
}

} // namespace

bool OpenCorvellSettingsKeys(std::unique_ptr<Settings> &commonIni, std::unique_ptr<Settings> &surveyIni)
{
    // Both keys are opened even when the first fails, so neither pointer is left stale; the result
    // is false if either is null.
    commonIni = Settings::OpenRegistryKey(CommonGyroProgramKey());
    surveyIni = Settings::OpenRegistryKey(SurveyGyroProgramKey());
    return commonIni && surveyIni;
}

QStringList DepthUnitItems() { return {QStringLiteral("m"), QStringLiteral("ft")}; }
QStringList AngleUnitItems() { return {QStringLiteral("deg"), QStringLiteral("gons")}; }
QStringList TempUnitItems() { return {QStringLiteral("°C"), QStringLiteral("°F")}; }
// The second item ends in a blank, so a stored 38400 matches no item and the
// next start talks to the tool at 9600, the rate it wakes at.
QStringList BaudItems() { return {QStringLiteral("9600"), QStringLiteral("38400 ")}; }

// Index 0 gives 1 (metres); any other index gives the feet-per-metre factor. Angles work the same
// way: index 0 is degrees per radian, any other is gons per radian.
double DepthFactorOf(int depthUnitIndex) { return depthUnitIndex == 0 ? 1.0 : 3.280839895013123; }
double AngleFactorOf(int angleUnitIndex) { return angleUnitIndex == 0 ? 57.29577951308232 : 63.66197723675813; }

TCorvellSettings ReadCorvellSettings(Settings &commonIni, Settings &surveyIni, const TCorvellSettingsStart &start)
{
    TCorvellSettings s;

    WriteIntegerWhenMissing(commonIni, kVersion, QStringLiteral("SurveyGeneralVersion"), 3);
    WriteIntegerWhenMissing(surveyIni, kVersion, QStringLiteral("SurveyParameterVersion"), 3);
    // Presence is tested in the common key only; when it is missing, both keys get the packed
    // version, and any value the survey key already held is replaced.
    if (!commonIni.ValueExists(kVersion, kIniCorvell)) {
        commonIni.WriteInteger(kVersion, kIniCorvell, start.PackedVersion);
        surveyIni.WriteInteger(kVersion, kIniCorvell, start.PackedVersion);
    }

    s.PortDevice = ReadPort(surveyIni);
    s.BaudRate = ReadBaud(surveyIni);

    s.DepthUnitIndex = ReadUnit(commonIni, QStringLiteral("Depth"), DepthUnitItems());
    s.AngleUnitIndex = ReadUnit(commonIni, QStringLiteral("Angle"), AngleUnitItems());
    s.TempUnitIndex = ReadUnit(commonIni, QStringLiteral("Temperature"), TempUnitItems());

    // The trailing slash is added here, so callers can append file names directly.
    s.DataDirectory = platform::WithTrailingSlash(
        commonIni.ReadPath(kDirectories, QStringLiteral("Data"), start.DefaultDataFolder));
    Log(QStringLiteral("Data path: ") + s.DataDirectory, __LINE__);

    s.AutoKeyboard = surveyIni.ReadBool(kSetup, QStringLiteral("AutoKeyboard"), true);
    // The stored float is turned into the edit's text at once; WriteCorvellSettings parses it back
    // with LowMemoryThresholdHours.
    s.LowMemoryThreshold = LowMemoryThresholdText(surveyIni.ReadFloat(kSetup, QStringLiteral("LowMemoryThreshold"), 3.0));
    s.UseStopWatch = surveyIni.ReadBool(kSetup, QStringLiteral("UseStopWatch"), true);
    s.SamplingRateIndex = surveyIni.ReadInteger(kSetup, QStringLiteral("SamplingRateIndex"), 0);
    // An index outside the combo box, such as 12 or -1, falls back to the first item. It is
    // written back only at the next full save.
    if (s.SamplingRateIndex < 0 || s.SamplingRateIndex >= kSamplingRateCount)
        s.SamplingRateIndex = 0;
    s.ShowHints = surveyIni.ReadBool(kSetup, QStringLiteral("ShowHints"), true);
    s.FirmwareMessageRate = ReadFirmwareMessageRate(surveyIni);
    s.ExecutionCount = CountExecution(surveyIni);

    s.UseTimeStampName = surveyIni.ReadBool(kSticky, QStringLiteral("TimeStamp"), false);
    s.LastHole = surveyIni.ReadString(kSticky, QStringLiteral("LastHole"), QString());
    // A stored "10.5" is shown with the user's decimal separator; text that is not a number is
    // kept as it is.
    s.Increment = IncrementText(surveyIni.ReadString(kSticky, QStringLiteral("Increment"), QStringLiteral("10")));
    s.CollarX = surveyIni.ReadFloat(kSticky, QStringLiteral("CollarX"), 0.0);
    s.CollarY = surveyIni.ReadFloat(kSticky, QStringLiteral("CollarY"), 0.0);
    s.CollarZ = surveyIni.ReadFloat(kSticky, QStringLiteral("CollarZ"), 0.0);
    s.Declination = surveyIni.ReadFloat(kSticky, QStringLiteral("Declination"), 0.0);
    s.DeclinationTime = ReadTime(surveyIni, kSticky, QStringLiteral("DeclinationTime"), start.Now);
    // A stored 0 is treated as missing, so the declination time is then the start time.
    if (s.DeclinationTime == 0)
        s.DeclinationTime = start.Now;

    s.HighSpeed = surveyIni.ReadBool(kDownload, QStringLiteral("HighSpeed"), true);
    s.Binary = surveyIni.ReadBool(kDownload, QStringLiteral("Binary"), false);

    // When no position section exists, Left and Top keep their defaults of 20 and HasPosition is
    // false.
    s.HasPosition = ReadWindowPlace(commonIni, &s.Left, &s.Top);
    return s;
}

bool ReadWindowPlace(const platform::Settings &commonIni, int32_t *left, int32_t *top)
{
    // Without the section, both outputs are left untouched.
    if (!commonIni.SectionExists(kPosition))
        return false;
    *top = commonIni.ReadInteger(kPosition, QStringLiteral("Top"), 20);
    *left = commonIni.ReadInteger(kPosition, QStringLiteral("Left"), 20);
    return true;
}

namespace {

// The values a save could not write, named with their files.
class TNotWritten {
public:
    // Notes the value unless `written`; gives `written`.
    bool Note(bool written, const Settings &key, const QString &section, const QString &name)
    {
        // operator[] creates an empty list the first time a file fails. An empty list therefore
        // marks the file's first failure, and the file is added to files_ only once.
        if (!written) {
            QStringList &names = byFile_[key.FilePath()];
            if (names.isEmpty())
                files_.append(key.FilePath());
            names.append(section + QLatin1Char('/') + name);
        }
        return written;
    }
    bool IsEmpty() const { return files_.isEmpty(); }
    // "file: Section/Name, ...; file: ..."
    QString Text() const
    {
        // Files come from files_, so they appear in the order of their first failure rather than
        // in QHash order.
        QStringList parts;
        for (const QString &file : files_)
            parts.append(file + QStringLiteral(": ") + byFile_.value(file).join(QStringLiteral(", ")));
        return parts.join(QStringLiteral("; "));
    }

private:
    // files_ holds the order; byFile_ holds each file's "Section/Name" entries in the order they
    // failed.
    QStringList files_;
    QHash<QString, QStringList> byFile_;
};

// The collar values, each written whatever became of the one before.
void WriteCollarValues(Settings &surveyIni, double collarX, double collarY, double collarZ, double declination,
                       uint32_t declinationTime, TNotWritten &notes)
{
    // Each write is attempted even after an earlier one fails; Note only records the failure.
    const auto real = [&](const QString &name, double value) {
        notes.Note(surveyIni.WriteFloat(kSticky, name, value), surveyIni, kSticky, name);
    };
    real(QStringLiteral("CollarX"), collarX);
    real(QStringLiteral("CollarY"), collarY);
    real(QStringLiteral("CollarZ"), collarZ);
    real(QStringLiteral("Declination"), declination);
    const QString time = QStringLiteral("DeclinationTime");
    // The time goes through WriteTime, so it is stored as the same 32-bit pattern that ReadTime
    // expects.
    notes.Note(WriteTime(surveyIni, kSticky, time, declinationTime), surveyIni, kSticky, time);
}

} // namespace

bool WriteCorvellSettings(Settings &commonIni, Settings &surveyIni, const TCorvellSettings &s)
{
    // Every value is written whatever became of the ones before; those not
    // written are named with their files.
    TNotWritten notes;
    // One lambda for each value type; each tries its write and records a failure under the key's
    // file.
    const auto text = [&](Settings &key, const QString &section, const QString &name, const QString &value) {
        notes.Note(key.WriteString(section, name, value), key, section, name);
    };
    const auto path = [&](Settings &key, const QString &section, const QString &name, const QString &value) {
        notes.Note(key.WritePath(section, name, value), key, section, name);
    };
    const auto integer = [&](Settings &key, const QString &section, const QString &name, int32_t value) {
        notes.Note(key.WriteInteger(section, name, value), key, section, name);
    };
    const auto truth = [&](Settings &key, const QString &section, const QString &name, bool value) {
        notes.Note(key.WriteBool(section, name, value), key, section, name);
    };

    text(surveyIni, kComm, QStringLiteral("Port"), s.PortDevice);
    integer(surveyIni, kComm, QStringLiteral("Baud"), s.BaudRate);

    text(commonIni, kUnits, QStringLiteral("Depth"), s.DepthUnitText());
    text(commonIni, kUnits, QStringLiteral("Angle"), s.AngleUnitText());
    text(commonIni, kUnits, QStringLiteral("Temperature"), s.TempUnitText());

    path(commonIni, kDirectories, QStringLiteral("Data"), s.DataDirectory);

    truth(surveyIni, kSticky, QStringLiteral("TimeStamp"), s.UseTimeStampName);
    text(surveyIni, kSticky, QStringLiteral("LastHole"), s.LastHole);
    // A number is stored as every real is, a text that is no number as it is.
    const QString incrementName = QStringLiteral("Increment");
    // "12.5" is parsed and stored as a float; "abc" is stored as the raw text. IncrementText turns
    // both forms back into edit text when reading.
    double increment = 0;
    const bool incrementWritten = TextToFloat(s.Increment.trimmed(), &increment)
                                      ? surveyIni.WriteFloat(kSticky, incrementName, increment)
                                      : surveyIni.WriteString(kSticky, incrementName, s.Increment);
    notes.Note(incrementWritten, surveyIni, kSticky, incrementName);
    WriteCollarValues(surveyIni, s.CollarX, s.CollarY, s.CollarZ, s.Declination, s.DeclinationTime, notes);

    truth(surveyIni, kDownload, QStringLiteral("HighSpeed"), s.HighSpeed);
    truth(surveyIni, kDownload, QStringLiteral("Binary"), s.Binary);

    integer(commonIni, kPosition, QStringLiteral("Top"), s.Top);
    integer(commonIni, kPosition, QStringLiteral("Left"), s.Left);
    // Size is written only in the normal state, so a minimised or maximised close keeps the size
    // stored at the last normal close.
    if (s.WindowState == kWindowNormal) {
        integer(commonIni, kPosition, QStringLiteral("Height"), s.Height);
        integer(commonIni, kPosition, QStringLiteral("Width"), s.Width);
    }
    integer(commonIni, kPosition, QStringLiteral("State"), s.WindowState);

    truth(surveyIni, kSetup, QStringLiteral("AutoKeyboard"), s.AutoKeyboard);
    // A threshold that is no number keeps the stored one.
    double threshold = 0;
    const QString thresholdName = QStringLiteral("LowMemoryThreshold");
    // The && short-circuits: for non-numeric text, WriteFloat is never called and the name is
    // recorded as not written, so the stored threshold remains and appears in the failure text.
    notes.Note(LowMemoryThresholdHours(s.LowMemoryThreshold, &threshold)
                   && surveyIni.WriteFloat(kSetup, thresholdName, threshold),
               surveyIni, kSetup, thresholdName);
    truth(surveyIni, kSetup, QStringLiteral("UseStopWatch"), s.UseStopWatch);
    integer(surveyIni, kSetup, QStringLiteral("SamplingRateIndex"), s.SamplingRateIndex);
    truth(surveyIni, kSetup, QStringLiteral("ShowHints"), s.ShowHints);

    if (notes.IsEmpty())
        return true;
    const QString failure = QStringLiteral("Error saving .INI information. Not written: ") + notes.Text();
    ReportSettingsNotWritten(failure, QStringLiteral("fMain"), __LINE__);
    return false;
}

bool WritePortSetting(Settings &surveyIni, const QString &portDevice)
{
    return surveyIni.WriteString(kComm, QStringLiteral("Port"), portDevice);
}

bool WriteCollarSettings(Settings &surveyIni, double collarX, double collarY, double collarZ, double declination,
                         uint32_t declinationTime)
{
    // A fresh collector, so the result reflects only these five values and nothing is reported.
    TNotWritten notes;
    WriteCollarValues(surveyIni, collarX, collarY, collarZ, declination, declinationTime, notes);
    return notes.IsEmpty();
}

TToolfaceReference ReadToolfaceReference(const Settings &surveyIni, const QString &serial, int alignment,
                                         uint32_t now)
{
    TToolfaceReference reference;
    // Time is set before the checks, so a bad alignment or serial gives offset 0 and time now.
    reference.Time = now;
    if (alignment < 0 || alignment > 1 || !IsValidCalibrationSerial(serial))
        return reference;
    reference.Offset = surveyIni.ReadFloat(kSticky, ToolfaceName("ToolfaceOffset", alignment, serial), 0.0);
    reference.Time = ReadTime(surveyIni, kSticky, ToolfaceName("ToolfaceTime", alignment, serial), now);
    return reference;
}

bool WriteToolfaceReference(Settings &surveyIni, const QString &serial, int alignment,
                            const TToolfaceReference &reference)
{
    if (alignment < 0 || alignment > 1 || !IsValidCalibrationSerial(serial))
        return false;
    // The offset result is held back so the time is still written when the offset fails; the
    // result is true only if both were written.
    const bool ok = surveyIni.WriteFloat(kSticky, ToolfaceName("ToolfaceOffset", alignment, serial), reference.Offset);
    return WriteTime(surveyIni, kSticky, ToolfaceName("ToolfaceTime", alignment, serial), reference.Time) && ok;
}

void ShowAllQuestions(Settings *commonIni, Settings *surveyIni)
{
    const QString section = QString::fromLatin1(DialogDisplaySection());
    // Null keys are skipped, and a section is erased only when present.
    for (Settings *key : {commonIni, surveyIni})
        if (key && key->SectionExists(section))
            key->EraseSection(section);
    // The message is shown whether or not anything was erased.
    ShowInformation(QStringLiteral("All questions, confirmations, and information dialogs will be displayed."),
                    nullptr, QString(), false);
}

bool LowMemoryThresholdHours(const QString &text, double *hours) { return TextToFloat(text.trimmed(), hours); }

QString LowMemoryThresholdText(double hours) { return FloatToText(hours, 'g', QLocale::FloatingPointShortest); }

QString IncrementText(const QString &stored)
{
    // The C locale with RejectGroupSeparator turns "1,000" away, so it is returned as stored text.
    // "12.50" becomes FloatToText(12.5). A non-finite result also keeps the stored text.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(stored.trimmed(), &ok);
    return ok && std::isfinite(value) ? FloatToText(value) : stored;
}
