/*
 * Reads a survey design, a small INI-like text of one [survey] section and one [hole NAME] section
 * per hole, into a Design, and supplies the tables the rest of the simulator shares: generation
 * names, default revisions and sampling rates, the damage names ApplyDamage handles, the hole-name
 * rules and the help text. ParseDesign first checks each line's syntax and value ranges in a local
 * Design. It then checks the survey as a whole: holes, stations, hole count, rate and data format.
 * It copies the result to the caller only when all of these pass. The small parse helpers below
 * take trimmed text and report failure by returning false rather than by setting a default.
 */
#include "toolsim/survey/Design.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>

namespace toolsim {

namespace {

// std::from_chars neither skips blanks nor accepts a leading '+', so the text is trimmed and one
// '+' removed first. The whole text must be used up: "1.5x" gives false even though "1.5" would
// convert, and blank text gives false.
bool parseDouble(const QByteArray &text, double *out)
{
    QByteArray t = text.trimmed();
    if (t.startsWith('+'))
        t.remove(0, 1);
    if (t.isEmpty())
        return false;
    const auto r = std::from_chars(t.constData(), t.constData() + t.size(), *out);
    return r.ec == std::errc() && r.ptr == t.constData() + t.size();
}

// simplified() folds any run of blanks into one space, so "1000  2000\t150" splits into 3 parts. A
// wrong count fails before any conversion: blank text splits into one empty part, which fails both
// the count and parseDouble.
bool parseNumbers(const QByteArray &text, int count, double *out)
{
    const QList<QByteArray> parts = text.simplified().split(' ');
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!parseDouble(parts[i], &out[i]))
            return false;
    return true;
}

// Case-insensitive: "Yes", "ON" and "1" give true; "no", "Off" and "0" give false. Any other word
// fails and leaves *out as it was.
bool parseBool(const QByteArray &text, bool *out)
{
    const QByteArray t = text.trimmed().toLower();
    if (t == "yes" || t == "on" || t == "true" || t == "1")
        *out = true;
    else if (t == "no" || t == "off" || t == "false" || t == "0")
        *out = false;
    else
        return false;
    return true;
}

// Matches the upper-cased text against GenerationName of each listed generation, so "r7" gives
// Generation::R7. A name outside the list, such as "R5", fails.
bool parseGeneration(const QByteArray &text, Generation *out)
{
    const QByteArray t = text.trimmed().toUpper();
    const Generation all[] = {Generation::R4, Generation::R6, Generation::R7, Generation::R8, Generation::R9};
    for (Generation g : all)
        if (t == GenerationName(g)) {
            *out = g;
            return true;
        }
    return false;
}

// A plain number is taken as seconds since 1970 and cut to whole seconds (12.7 gives 12). Any
// other text must be "yyyy-MM-dd HH:mm:ss", read as UTC. "2025-12-14 09:00:00" fails parseDouble
// because conversion stops at the first '-', and then parses as a date. Both paths reject times
// that do not fit in 32 bits.
bool parseStart(const QByteArray &text, uint32_t *out)
{
    double seconds = 0;
    if (parseDouble(text, &seconds) && seconds >= 0 && seconds < 4294967296.0) {
        *out = uint32_t(seconds);
        return true;
    }
    QDateTime when = QDateTime::fromString(QString::fromLatin1(text.trimmed()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return false;
    when.setTimeZone(QTimeZone::utc());
    const qint64 s = when.toSecsSinceEpoch();
    if (s < 0 || s > 4294967295LL)
        return false;
    *out = uint32_t(s);
    return true;
}

} // namespace

// Every generation has its own name. The return after the switch covers values outside the
// enumeration, which get the R4 name.
const char *GenerationName(Generation g)
{
    switch (g) {
    case Generation::R4: return "R4";
    case Generation::R6: return "R6";
    case Generation::R7: return "R7";
    case Generation::R8: return "R8";
    case Generation::R9: return "R9";
    }
    return "R4";
}

// Used when a design gives no revision, or revision 0, so that the ":FW" line still carries one
// (WriteDepthTimeFile takes this when design.revision is 0).
int DefaultRevision(Generation g)
{
    switch (g) {
    case Generation::R4: return 4;
    case Generation::R6: return 6;
    case Generation::R7: return 7;
    case Generation::R8:
    case Generation::R9: return 8; // the newest tools still report revision 8
    }
    return 4;
}

int DefaultRate(Generation g)
{
    // These are the only rates ParseDesign accepts for R4/R6 (20) and R7 (10), and one of the
    // accepted rates for R8 and R9.
    return g == Generation::R4 || g == Generation::R6 ? 20 : 10;
}

QList<QByteArray> DamageNames()
{
    // Each name here is one ApplyDamage handles, and the design's "damage" key accepts only these
    // names or "none".
    return {"truncated-data", "garbled-record", "unknown-header", "missing-data", "bad-calibration", "binary-header"};
}

// Returns an empty string when the name is acceptable, otherwise the message to show. The name is
// checked after trimming. The length limit holds both in characters and in UTF-8 bytes, so 17
// copies of 'é' (17 characters, 34 bytes) are refused.
QString HoleNameRuleProblem(const QString &rawName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty() || name.size() > 32 || name.toUtf8().size() > 32)
        return QStringLiteral("Hole name is blank or too long (maximum 32 UFT-8 characters).");
    for (const QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("Please change hole name.\nHole name contains control characters.");
    // The list includes '.', so a name such as "A.1" is refused.
    const QString reserved = QStringLiteral("\\/:*`'?\"<>|!#^%$.");
    for (const QChar c : name)
        if (reserved.contains(c))
            return QStringLiteral("Please change hole name.\nHole name contains illegal or reserved characters from this list: ")
                   + reserved;
    // The comparison is case-insensitive and covers the whole name only: "com1" is refused, while
    // "COM10" and "CON1" pass.
    static const char *devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char *device : devices)
        if (name.toUpper() == QLatin1String(device))
            return QStringLiteral("Hole name is invalid because it is a reserved Windows name. Please try another name.");
    return {};
}

// What a depth/time file holds (its layout's ranges; five decimals): depths
// from 0 to below 20 km, collar easting and northing within 100000 km and
// elevations within 100 km, directions within one turn either way and
// toolface offsets within two (in degrees here). A design beyond them would
// write lines no reader takes.
constexpr double kDeepest = 19999.99999 + 0.000005;
constexpr double kMostGridCoordinate = 1e8;
constexpr double kMostElevation = 1e5;
constexpr double kMostTurn = 360.0;
constexpr double kMostToolfaceOffset = 720.0;

// Fills a local Design and copies it to *design only on success, so a failed parse leaves the
// caller's design unchanged. Each error message names the line where parsing stopped. Whole-survey
// errors found after the last line (no holes, a hole without a station, too many holes, rate and
// format) set *error without a line number, except the no-hole case, which reports the last line.
bool ParseDesign(const QByteArray &text, Design *design, QString *error)
{
    Design d;
    enum { None, Survey, Hole } section = None;
    // Every line is counted, including blank and comment lines, so the reported number is the line
    // in the file.
    int lineNumber = 0;
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("Design line %1: %2").arg(lineNumber).arg(why);
        return false;
    };
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        ++lineNumber;
        // The '#' is cut off before anything else, so a value or a hole name cannot contain '#'.
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return fail(QStringLiteral("a section title ends with ']'"));
            const QByteArray title = line.mid(1, line.size() - 2).trimmed();
            // Section titles are matched case-insensitively, but the hole name keeps the case it
            // was written in: "[Hole A1]" names hole "A1". "[hole]" alone has no space after
            // "hole", so it is an unknown section.
            if (title.toLower() == "survey") {
                section = Survey;
            } else if (title.toLower().startsWith("hole ")) {
                DesignHole hole;
                hole.name = QString::fromUtf8(title.mid(5)).trimmed();
                const QString problem = HoleNameRuleProblem(hole.name);
                if (!problem.isEmpty())
                    return fail(problem);
                // Names are compared exactly, so "A1" and "a1" are two different holes.
                for (const DesignHole &other : d.holes)
                    if (other.name == hole.name)
                        return fail(QStringLiteral("hole %1 is designed twice").arg(hole.name));
                d.holes.push_back(hole);
                section = Hole;
            } else {
                return fail(QStringLiteral("unknown section [%1]").arg(QString::fromUtf8(title)));
            }
            continue;
        }
        const int eq = line.indexOf('=');
        // -1 means there is no '=' at all, and 0 means the key is empty, as in "= 5".
        if (eq <= 0)
            return fail(QStringLiteral("expected key = value"));
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        // Scratch values for keys that are converted or range-checked before being stored. They
        // are zeroed on every line.
        double n[4] = {0, 0, 0, 0};
        bool ok = true;
        if (section == Survey) {
            if (key == "generation")
                ok = parseGeneration(value, &d.generation);
            else if (key == "rate")
                ok = parseDouble(value, &n[0]) && n[0] >= 1 && (d.rate = int(n[0])) > 0;
            else if (key == "serial")
                ok = !value.isEmpty() && value.size() <= 8 && !value.contains(' ') && (d.serial = value, true);
            else if (key == "firmware")
                ok = parseDouble(value, &d.firmware);
            else if (key == "revision")
                ok = parseDouble(value, &n[0]) && n[0] >= 0 && (d.revision = int(n[0]), true);
            else if (key == "format")
                ok = parseDouble(value, &d.dataFormat);
            else if (key == "format_switch")
                ok = parseDouble(value, &d.formatSwitch) && d.formatSwitch > 0;
            else if (key == "start")
                ok = parseStart(value, &d.start);
            else if (key == "timezone")
                ok = !value.isEmpty() && (d.timeZone = value, true);
            else if (key == "latitude")
                ok = parseDouble(value, &n[0]) && std::fabs(n[0]) <= 90 && (d.latitude = n[0] * kDegree, true);
            else if (key == "earthrate")
                ok = parseBool(value, &d.earthRate);
            else if (key == "field")
                ok = parseDouble(value, &d.totalField) && d.totalField > 0;
            else if (key == "dip")
                ok = parseDouble(value, &n[0]) && std::fabs(n[0]) < 90 && (d.dip = n[0] * kDegree, true);
            else if (key == "temperature")
                ok = parseDouble(value, &d.temperature);
            else if (key == "gradient")
                ok = parseDouble(value, &d.gradient);
            else if (key == "speed")
                ok = parseDouble(value, &d.speed) && d.speed > 0;
            else if (key == "turnrate")
                ok = parseDouble(value, &n[0]) && n[0] > 0 && (d.turnRate = n[0] * kDegree, true);
            else if (key == "seed")
                ok = parseDouble(value, &n[0]) && n[0] >= 0 && (d.seed = uint64_t(n[0]), true);
            else if (key == "accel_noise")
                ok = parseDouble(value, &d.accelNoise) && d.accelNoise >= 0;
            else if (key == "mag_noise")
                ok = parseDouble(value, &d.magNoise) && d.magNoise >= 0;
            else if (key == "gyro_noise")
                ok = parseDouble(value, &n[0]) && n[0] >= 0 && (d.gyroNoise = n[0] * kDegree, true);
            else if (key == "gyro_drift")
                ok = parseDouble(value, &n[0]) && (d.gyroDrift = n[0] * kDegree, true);
            else if (key == "toolface_offset")
                ok = parseDouble(value, &n[0]) && std::fabs(n[0]) <= kMostToolfaceOffset
                     && (d.toolfaceOffset = n[0] * kDegree, true);
            else if (key == "toolface_offset2")
                ok = parseDouble(value, &n[0]) && std::fabs(n[0]) <= kMostToolfaceOffset
                     && (d.toolfaceOffset2 = n[0] * kDegree, true);
            else if (key == "battery")
                ok = parseDouble(value, &d.battery) && d.battery > 0;
            else if (key == "r_convention")
                ok = parseBool(value, &d.rConvention);
            else if (key == "calibration")
                ok = (value == "ideal" && (d.calibration = CalibrationStyle::Ideal, true))
                     || (value == "typical" && (d.calibration = CalibrationStyle::Typical, true));
            else if (key == "damage")
                ok = (value == "none" && (d.damage.clear(), true))
                     || (DamageNames().contains(value) && (d.damage = value, true));
            else
                return fail(QStringLiteral("unknown survey key %1").arg(QString::fromUtf8(key)));
        } else if (section == Hole) {
            // A [hole] title always pushes a hole before section becomes Hole, so back() is the
            // hole of the current section.
            DesignHole &hole = d.holes.back();
            DesignEvent event;
            if (key == "collar") {
                ok = parseNumbers(value, 3, n) && std::fabs(n[0]) <= kMostGridCoordinate
                     && std::fabs(n[1]) <= kMostGridCoordinate && std::fabs(n[2]) <= kMostElevation;
                // On a range failure the numbers are still stored, but the "invalid value" failure
                // below returns before the design is used.
                hole.collar = {n[0], n[1], n[2]};
            } else if (key == "declination") {
                ok = parseDouble(value, &n[0]) && std::fabs(n[0]) <= kMostTurn;
                hole.declination = n[0] * kDegree;
            } else if (key == "gap") {
                ok = parseDouble(value, &hole.gapSeconds) && hole.gapSeconds >= 0;
            } else if (key == "station") {
                // Depth must lie in [0, kDeepest) and inclination in [0, 180] degrees. Azimuth and
                // toolface take any value.
                ok = parseNumbers(value, 4, n) && n[0] >= 0 && n[0] < kDeepest && n[1] >= 0 && n[1] <= 180;
                event.kind = DesignEvent::Station;
                event.depth = n[0];
                event.inclination = n[1] * kDegree;
                event.azimuth = n[2] * kDegree;
                event.toolface = n[3] * kDegree;
                hole.events.push_back(event);
            } else if (key == "pause") {
                ok = parseDouble(value, &event.seconds) && event.seconds >= 0;
                event.kind = DesignEvent::Pause;
                hole.events.push_back(event);
            } else if (key == "reference" || key == "sight") {
                const QList<QByteArray> parts = value.simplified().split(' ');
                event.kind = key == "reference" ? DesignEvent::Reference : DesignEvent::Sight;
                // The tag is upper-cased, so "am" is taken as AM. At most one number may follow
                // it, and that number must be within one turn either way.
                event.tag = parts.value(0).toUpper();
                const QList<QByteArray> tags = event.kind == DesignEvent::Reference
                                                   ? QList<QByteArray> {"AM", "AG", "AS", "AU"}
                                                   : QList<QByteArray> {"TF", "TS"};
                ok = tags.contains(event.tag) && parts.size() <= 2;
                if (ok && parts.size() == 2) {
                    ok = parseDouble(parts[1], &n[0]) && std::fabs(n[0]) <= kMostTurn;
                    event.value = n[0] * kDegree;
                    event.hasValue = true;
                }
                if (ok && event.kind == DesignEvent::Sight && !event.hasValue)
                    ok = false; // a sight names its scope position
                // The event is pushed before ok is checked; a failed event is followed by the
                // "invalid value" return, which drops the whole local design.
                hole.events.push_back(event);
            } else {
                return fail(QStringLiteral("unknown hole key %1").arg(QString::fromUtf8(key)));
            }
            // A sight may come before the hole's first station (taken there, in
            // the running gear at the collar); every other event needs a station.
            if (ok && event.kind != DesignEvent::Station && event.kind != DesignEvent::Sight && key != "collar"
                && key != "declination" && key != "gap") {
                // This check covers pause and reference events. The event just pushed is itself
                // neither a station nor a sight, so only earlier events can pass the check. For
                // example, "pause = 60" as a hole's first key fails with "pause before the hole's
                // first station".
                bool stationBefore = false;
                for (const DesignEvent &e : hole.events)
                    stationBefore = stationBefore || e.kind == DesignEvent::Station;
                if (!stationBefore)
                    return fail(QStringLiteral("%1 before the hole's first station").arg(QString::fromUtf8(key)));
            }
        } else {
            // Keys before the first section title land here.
            return fail(QStringLiteral("key outside a section"));
        }
        if (!ok)
            return fail(QStringLiteral("invalid value for %1: %2").arg(QString::fromUtf8(key), QString::fromUtf8(value)));
    }
    // lineNumber now holds the count of lines, so the message points past the last line.
    if (d.holes.empty())
        return fail(QStringLiteral("the design has no [hole ...] section"));
    for (const DesignHole &hole : d.holes) {
        bool hasStation = false;
        for (const DesignEvent &e : hole.events)
            hasStation = hasStation || e.kind == DesignEvent::Station;
        if (!hasStation) {
            *error = QStringLiteral("Hole %1 has no station").arg(hole.name);
            return false;
        }
    }
    // The limit is checked only after every hole has been read and checked for stations.
    if (d.holes.size() > 50) {
        *error = QStringLiteral("A survey holds at most 50 holes");
        return false;
    }
    // The "rate" key refuses values below 1, so d.rate is still 0 here only when no rate was
    // given.
    if (d.rate == 0)
        d.rate = DefaultRate(d.generation);
    const bool rateOk = [&] {
        switch (d.generation) {
        case Generation::R4:
        case Generation::R6: return d.rate == 20;
        case Generation::R7: return d.rate == 10;
        // For example, an R8 design with rate = 20 fails with "Sampling rate 20 Hz is not one of
        // the R8 rates", while the same rate passes for R9.
        case Generation::R8: return QList<int> {10, 50, 62, 100, 242, 470}.contains(d.rate);
        case Generation::R9: return QList<int> {10, 20, 50, 62, 100, 120, 240, 242, 470, 480}.contains(d.rate);
        }
        return false;
    }();
    if (!rateOk) {
        *error = QStringLiteral("Sampling rate %1 Hz is not one of the %2 rates").arg(d.rate).arg(GenerationName(d.generation));
        return false;
    }
    // A format left at 0 becomes 2.5 for R4/R6 and 1.0 for R7-R9. The checks below then test the
    // format as the survey will use it.
    if (d.dataFormat == 0)
        d.dataFormat = (d.generation == Generation::R4 || d.generation == Generation::R6) ? 2.5 : 1.0;
    // The comparisons are exact, but every spelling of these decimals ("2.50", "+3") converts to
    // the same double.
    if ((d.generation == Generation::R4 || d.generation == Generation::R6) && d.dataFormat != 2.0
        && d.dataFormat != 2.5 && d.dataFormat != 3.0) {
        *error = QStringLiteral("R4 data format must be 2.0, 2.5 or 3.0");
        return false;
    }
    // format_switch refuses 0 and below, so a switch of 0 is the design's way of never switching.
    if (d.formatSwitch > 0 && (d.dataFormat != 3.0 || d.generation != Generation::R4)) {
        *error = QStringLiteral("format_switch needs an R4 survey of data format 3.0");
        return false;
    }
    // R4 may use format 2.0; R6 may use 2.5 or 3.0 only.
    if (d.generation == Generation::R6 && d.dataFormat == 2.0) {
        *error = QStringLiteral("The one-sample R4 layout (format 2.0) cannot hold R6 reading counts");
        return false;
    }
    *design = d;
    return true;
}

// The rates, defaults and key ranges written here repeat those in ParseDesign, DefaultRate and
// DefaultRevision, so the help changes only when its text is edited too.
QString DesignHelp()
{
    return QStringLiteral(R"(Design file format (text; '#' starts a comment; angles in degrees, lengths in metres):

  [survey]                     tool and site (every key optional)
  generation = R4              R4, R6, R7, R8 or R9
  rate = 10                    samples per second: R4/R6 20; R7 10; R8 10, 50, 62, 100, 242, 470;
                               R9 10, 20, 50, 62, 100, 120, 240, 242, 470, 480
  serial = QX400123            tool serial number, at most 8 characters
  firmware = 1.500             firmware version (":FW" line)
  revision = 4                 hardware revision written in ":FW" (default: R4 4, R6 6, R7 7, R8/R9 8)
  format = 2.5                 data format version: R4/R6 2.0 (one sum per record, R4 only),
                               2.5 or 3.0 (180-byte records); R7-R9 header version (default 1.0)
  format_switch = 0            R4 format 3.0 only: seconds after the first shot from which the tool
                               writes one-sum records marked '%' (the older layout); 0 = never
  start = 2025-12-14 09:00:00  survey start in UTC (or seconds since 1970); the first shot is
                               the next multiple of 5 s
  timezone = UTC0              time-zone rules of the field computer, TZ syntax ("CET-1CEST,M3.5.0,M10.5.0/3")
  latitude = 45                site latitude (earth rotation seen by the gyros)
  earthrate = yes              include the earth's rotation in the gyro channels
  field = 50000                total magnetic field, nT
  dip = 60                     magnetic dip, positive downwards
  temperature = 20             temperature at the collar, degrees C
  gradient = 0.02              temperature gradient, degrees C per metre of depth
  speed = 0.5                  running speed between stations, m/s
  turnrate = 10                fastest rotation of the tool, degrees/s
  seed = 1                     random seed (calibration errors, noise); same seed, same files
  accel_noise = 0              accelerometer noise, g (standard deviation of a static reading,
                               the tool's average over a 5-s block; white, so an R7-R9 packet's
                               reading over its sample period has sqrt(5 s x rate) times as much)
  mag_noise = 0                magnetometer noise, nT (standard deviation of a static reading)
  gyro_noise = 0               gyro noise, degrees/s over a 0.1-s sample (white: a sample over
                               t seconds has sqrt(0.1 s / t) times as much)
  gyro_drift = 0               gyro offset drift, degrees/s per hour
  toolface_offset = 0          pre-survey primary toolface offset ("TV")
  toolface_offset2 = 0         pre-survey secondary toolface offset ("TW")
  battery = 12.0               battery voltage
  r_convention = no            calibration with the "R" axis convention (y and z negated)
  calibration = typical        typical (small errors and higher-order terms) or ideal
  damage = none                none, truncated-data, garbled-record, unknown-header, missing-data,
                               bad-calibration or binary-header (files for error tests)

  [hole A1]                    one section per hole, in survey order; the first is the master hole
  collar = 1000 2000 150       easting northing elevation
  declination = 12.5           magnetic declination, east positive
  gap = 60                     seconds to move from the previous hole
  station = 0 0 0 0            a static reading: depth inclination azimuth toolface ("DG");
                               inclination from vertically down (0 = straight down, 90 = horizontal)
  pause = 60                   a pause at the last station: "PS" reading, wait, "PE" reading
  reference = AM               azimuth reference at the last station: AM (magnetic), AG (gyro),
                               AS (sighted) or AU (known, no reading), optionally with its azimuth
                               (default: the designed azimuth; for AS the azimuth seen through
                               the scope, i.e. of the tool's x axis less the primary toolface
                               offset of the "TV" line or of the last TF sight)
  sight = TF 90                toolface sight at the last station: TF or TS and the scope position;
                               before the hole's first station: taken there, just before it

Events are taken in order; the tool moves between stations along the shortest rotation, stays
still from one 5-s block before each reading to two blocks after it, and readings fall on the
5-s shot grid. Azimuths are true (grid) azimuths; toolface is the gravity toolface.
)");
}

} // namespace toolsim
