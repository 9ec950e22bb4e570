#include "toolsim/check/CheckCommand.h"

#include "toolsim/files/NamedFile.h"

#include "platform/FileNames.h"
#include "platform/Folders.h"

#include <QMap>
#include <QStringDecoder>
#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

namespace toolsim {

namespace {

const char kUsage[] = R"(Usage: toolsim check --truth <survey.truth> --results <folder>

Reads the result file <hole>.csv of every hole of the truth file from the
folder and prints one line per hole: stations, depth range, bottom
coordinates of the gyro survey, worst fit quality (the lowest of the result
file's "Quality" column), and the largest errors against the truth: gyro
azimuth (stations inclined 3 degrees or more), gyro position and magnetic
position. A hole whose files hold no usable azimuth reference (no sighted
azimuth, and no known, magnetic or gyro azimuth where the hole is inclined
5 degrees or more) has its gyro azimuths turned by an unknown angle: its gyro
errors are not reported, and a note says why. Exit code 0 when every hole had
a readable result file, 1 when one is missing or has another column layout,
2 on bad arguments.

The result files name neither their depth unit nor their angle unit (the
program's settings), so both are read from the results themselves. The depth
unit from the depths: metres or feet, whichever of them meets the truth's
stations. Results in feet are converted to metres; a hole whose depths meet
no station in either unit has its errors not reported, and a note says so.
The angle unit from the inclination column ("Dip" or "Incl"), which holds the
truth's inclination I (from vertically down) as I - 90, 90 - I, I or 180 - I,
by the program's angle settings, in degrees or in gons: whichever unit, with
one of these forms for the whole hole, meets the truth's inclinations more
closely, and clearly so. Angles in gons are converted to degrees; a hole
whose inclinations cannot tell the unit has its gyro azimuth error not
reported, and a note says so.
)";

// Below this inclination the azimuth of the hole's axis is not a usable
// reference: a tenth of a degree of tilt error turns it by more than a degree.
constexpr double kNearVertical = 5.0;
// Azimuths are compared from this inclination on.
constexpr double kComparedInclination = 3.0;

struct TruthStation {
    QString tag;
    double depth = 0, inclination = 0, azimuth = 0, east = 0, north = 0, elevation = 0;
};

// Why the hole's gyro azimuths have no usable reference, or empty when they
// have one. A sighted azimuth ("AS") sights the tool's own axes and serves at
// any inclination; a known, magnetic or gyro azimuth ("AU", "AM", "AG") is
// the azimuth of the hole's axis and serves only where the hole is inclined.
QString MissingReference(const std::vector<TruthStation> &stations)
{
    int references = 0;
    for (const TruthStation &s : stations) {
        if (s.tag == QLatin1String("AS"))
            return {};
        if (s.tag == QLatin1String("AU") || s.tag == QLatin1String("AM") || s.tag == QLatin1String("AG")) {
            if (s.inclination >= kNearVertical)
                return {};
            ++references;
        }
    }
    if (references > 0)
        return QStringLiteral("its reference readings are taken within %1 degrees of vertical")
            .arg(kNearVertical);
    const auto location = std::find_if(stations.begin(), stations.end(),
                                       [](const TruthStation &s) { return s.tag == QLatin1String("DG"); });
    if (location != stations.end() && location->inclination < kNearVertical)
        return QStringLiteral("no reference reading, and the location shot is near vertical (%1 degrees)")
            .arg(location->inclination, 0, 'f', 1);
    return QStringLiteral("no reference reading");
}

// The result file's columns by position: the grid's columns 0 to 25 come
// first, in grid order. The gyro and the magnetic coordinates share their
// titles ("East", "North", "Elev."), so only the position tells them apart.
enum Column : int {
    kDepth = 2,
    kInclination = 3,
    kGyroAzimuth = 4,
    kGyroEast = 5,
    kGyroNorth = 6,
    kGyroElevation = 7,
    kMagEast = 14,
    kMagNorth = 15,
    kMagElevation = 16,
    kQuality = 21,
};

// The titles those positions carry in the header (blanks as '_').
const std::pair<Column, const char *> kTitles[] = {
    {kDepth, "Depth"},       {kGyroAzimuth, "Gyro_Az"}, {kGyroEast, "East"},        {kGyroNorth, "North"},
    {kGyroElevation, "Elev."}, {kMagEast, "East"},      {kMagNorth, "North"},       {kMagElevation, "Elev."},
    {kQuality, "Quality"},
};

// One row of a result file: its cells by position.
using Row = QStringList;

constexpr double kFeetPerMetre = 3.280839895013123;
// A result depth and a designed one are the same station within this (m).
constexpr double kSameDepth = 0.01;

// A cell of the tab-separated result file: a number, or a formula dividing
// a scaled integer ("=1234/100"); NaN for anything else ("N/A").
double CellValue(const QString &text)
{
    bool ok = false;
    if (text.startsWith(QLatin1Char('='))) {
        const QStringList parts = text.mid(1).split(QLatin1Char('/'));
        double a = 0, b = 0;
        bool okA = false, okB = false;
        if (parts.size() == 2) {
            a = parts[0].toDouble(&okA);
            b = parts[1].toDouble(&okB);
        }
        return okA && okB && b != 0 ? a / b : std::nan("");
    }
    const double value = text.toDouble(&ok);
    return ok ? value : std::nan("");
}

double Cell(const Row &row, Column column) { return CellValue(row.value(column).trimmed()); }

enum class ReadResult { Read, Missing, OtherLayout };

ReadResult ReadResults(const QString &path, std::vector<Row> &rows)
{
    QByteArray bytes;
    QString why;
    if (!ReadNamedFile(path, TABLE_FILE, &bytes, &why))
        return ReadResult::Missing;
    QStringDecoder decode(QStringDecoder::Utf16LE);
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return ReadResult::Missing;
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    for (const auto &[column, title] : kTitles)
        if (header.value(column) != QLatin1String(title))
            return ReadResult::OtherLayout;
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows.push_back(lines[i].split(QLatin1Char('\t')));
    return ReadResult::Read;
}

// The designed station at `depth` (m), or null.
const TruthStation *StationAt(const std::vector<TruthStation> &designed, double depth)
{
    const auto match = std::find_if(designed.begin(), designed.end(),
                                    [depth](const TruthStation &t) { return std::fabs(t.depth - depth) < kSameDepth; });
    return match == designed.end() ? nullptr : &*match;
}

// Metres per unit of the results' depths and coordinates: 1 when they are in
// metres, 1 / 3.28 in feet, 0 when they cannot be told. Told by the depths
// that meet a designed station in one unit and in no other (a depth of 0
// meets it in both).
double ResultUnit(const std::vector<Row> &rows, const std::vector<TruthStation> &designed)
{
    int metres = 0, feet = 0;
    for (const Row &row : rows) {
        const double depth = Cell(row, kDepth);
        if (std::isnan(depth))
            continue;
        const bool inMetres = StationAt(designed, depth) != nullptr;
        const bool inFeet = StationAt(designed, depth / kFeetPerMetre) != nullptr;
        metres += inMetres && !inFeet;
        feet += inFeet && !inMetres;
    }
    if (metres > feet)
        return 1;
    if (feet > metres)
        return 1 / kFeetPerMetre;
    return 0;
}

constexpr double kGonsPerDegree = 400.0 / 360.0;

// Units per degree of the results' angles: 1 when they are in degrees,
// 400 / 360 in gons, 0 when they cannot be told. Told by the inclinations of
// the rows that meet a designed station (depths in metres per unit `depthUnit`):
// the program writes the designed inclination I as I - 90, 90 - I, I or
// 180 - I (its angle settings, the same for every row) in its angle unit.
// Each unit is taken with the form that meets the truth best; the unit whose
// inclinations then lie closer to the truth's is the results'. Inclinations
// that read the same in both units (only vertical or horizontal stations)
// tell none, nor do ones that meet both units about as well.
double AngleUnit(const std::vector<Row> &rows, const std::vector<TruthStation> &designed, double depthUnit)
{
    // The inclination cell of each row that meets a designed station, with that station's inclination.
    std::vector<std::pair<double, double>> met;
    for (const Row &row : rows) {
        const double inclination = Cell(row, kInclination);
        const TruthStation *match = StationAt(designed, depthUnit * Cell(row, kDepth));
        if (!std::isnan(inclination) && match)
            met.emplace_back(inclination, match->inclination);
    }
    if (met.empty())
        return 0;
    using Form = double (*)(double);
    static const Form kForms[] = {
        [](double i) { return i - 90; },
        [](double i) { return 90 - i; },
        [](double i) { return i; },
        [](double i) { return 180 - i; },
    };
    // Per unit: the sum of squared differences (degrees) with the form that meets the truth best.
    const auto misfit = [&met](double unit) {
        double best = INFINITY;
        for (const Form form : kForms) {
            double sum = 0;
            for (const auto &[cell, truth] : met)
                sum += std::pow(cell / unit - form(truth), 2);
            best = std::min(best, sum);
        }
        return best;
    };
    // A unit is told only when it meets the truth clearly better: at most half
    // the other's root mean square difference. Near the vertical the units lie
    // close together, and an inclination a little off the truth would
    // otherwise pick the wrong one without a word.
    const double degrees = misfit(1);
    const double gons = misfit(kGonsPerDegree);
    if (4 * degrees < gons)
        return 1;
    if (4 * gons < degrees)
        return kGonsPerDegree;
    return 0;
}

// Distance of the coordinates in `row` (east, north, elevation columns, in
// units of `unit` metres) from the truth.
double PositionError(const Row &row, Column east, const TruthStation &truth, double unit)
{
    const double e = unit * Cell(row, east);
    const double n = unit * Cell(row, static_cast<Column>(east + 1));
    const double z = unit * Cell(row, static_cast<Column>(east + 2));
    if (std::isnan(e) || std::isnan(n) || std::isnan(z))
        return 0;
    return std::hypot(e - truth.east, n - truth.north, z - truth.elevation);
}

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

} // namespace

int RunCheckCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString truthPath, folder;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--truth") && i + 1 < args.size())
            truthPath = args[++i];
        else if (args[i] == QLatin1String("--results") && i + 1 < args.size())
            folder = args[++i];
        else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        } else {
            err << "toolsim check: unexpected argument " << args[i] << "\n" << kUsage;
            return 2;
        }
    }
    QByteArray truthText;
    QString why;
    if (truthPath.isEmpty() || folder.isEmpty() || !ReadNamedFile(truthPath, TABLE_FILE, &truthText, &why)) {
        err << "toolsim check: cannot read the truth file " << platform::ShownFileName(truthPath) << "\n" << kUsage;
        return 2;
    }
    QStringList holes;
    QMap<QString, std::vector<TruthStation>> truth;
    for (const QByteArray &truthLine : truthText.split('\n')) {
        const QStringList f = QString::fromUtf8(truthLine).trimmed().split(QLatin1Char('\t'));
        if (f.size() >= 2 && f[0] == QLatin1String("hole"))
            holes << f[1];
        if (f.size() >= 12 && f[0] == QLatin1String("station"))
            truth[f[1]].push_back({f[2], f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[8].toDouble(),
                                   f[9].toDouble(), f[10].toDouble()});
    }

    // Columns: hole, stations, depth range, gyro bottom, worst fit, then the
    // three errors under one title.
    const auto line = [](const QString &hole, const QString &stations, const QString &depths, const QString &bottom,
                         const QString &fit, const QString &errors) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6\n")
            .arg(hole, -12)
            .arg(stations, 8)
            .arg(depths, 15)
            .arg(bottom, 28)
            .arg(fit, 10)
            .arg(errors, 35);
    };
    const auto errorColumns = [](const QString &gyroAzimuth, const QString &gyroPosition, const QString &magPosition) {
        return QStringLiteral("%1 %2 %3").arg(gyroAzimuth, 12).arg(gyroPosition, 11).arg(magPosition, 10);
    };
    out << line({}, {}, {}, {}, {}, QStringLiteral("largest error against the truth"))
        << line(QStringLiteral("hole"), QStringLiteral("stations"), QStringLiteral("depth m"),
                QStringLiteral("gyro bottom E / N / elev. m"), QStringLiteral("worst fit"),
                errorColumns(QStringLiteral("gyro az deg"), QStringLiteral("gyro pos m"), QStringLiteral("mag pos m")));
    int missing = 0;
    QStringList notes;
    for (const QString &hole : holes) {
        std::vector<Row> rows;
        const ReadResult read = ReadResults(platform::WithTrailingSlash(folder) + hole + QStringLiteral(".csv"), rows);
        if (read != ReadResult::Read) {
            out << QStringLiteral("%1 %2\n")
                       .arg(hole, -12)
                       .arg(read == ReadResult::Missing ? QStringLiteral("no result file")
                                                        : QStringLiteral("result file of another column layout"));
            ++missing;
            continue;
        }
        const std::vector<TruthStation> &designed = truth[hole];
        const double told = ResultUnit(rows, designed);
        const double unit = told == 0 ? 1 : told; // depths shown as they are when not told
        const double angleUnit = told == 0 ? 0 : AngleUnit(rows, designed, unit);
        double top = INFINITY, bottom = -INFINITY, worstFit = INFINITY, azError = 0, gyroError = 0, magError = 0;
        bool noFit = false;
        const Row *deepest = nullptr;
        for (const Row &row : rows) {
            const double depth = unit * Cell(row, kDepth);
            if (std::isnan(depth))
                continue;
            top = std::min(top, depth);
            if (depth >= bottom) {
                bottom = depth;
                deepest = &row;
            }
            // The quality is -log10 of the fit's cost: the lowest is the worst.
            const double quality = Cell(row, kQuality);
            if (quality == -9999)
                noFit = true;
            else if (!std::isnan(quality))
                worstFit = std::min(worstFit, quality);
            const TruthStation *match = StationAt(designed, depth);
            if (!match)
                continue;
            const double az = Cell(row, kGyroAzimuth) / angleUnit;
            if (std::isfinite(az) && match->inclination >= kComparedInclination)
                azError = std::max(azError, std::fabs(std::remainder(az - match->azimuth, 360.0)));
            gyroError = std::max(gyroError, PositionError(row, kGyroEast, *match, unit));
            magError = std::max(magError, PositionError(row, kMagEast, *match, unit));
        }
        const QString bottomText = deepest ? QStringLiteral("%1 / %2 / %3")
                                                 .arg(Fixed(unit * Cell(*deepest, kGyroEast), 2))
                                                 .arg(Fixed(unit * Cell(*deepest, kGyroNorth), 2))
                                                 .arg(Fixed(unit * Cell(*deepest, kGyroElevation), 2))
                                           : QStringLiteral("-");
        const QString fit = noFit ? QStringLiteral("no fit") : std::isinf(worstFit) ? QStringLiteral("-") : Fixed(worstFit, 1);
        const QString missingReference = MissingReference(designed);
        QString errors;
        if (told == 0) {
            errors = QStringLiteral("%1").arg(QStringLiteral("depth unit unknown"), 35);
            notes << QStringLiteral("%1: the depth unit of its results cannot be told: no depth meets a station of the "
                                    "truth in metres or in feet.\n"
                                    "  Its errors are not reported.")
                         .arg(hole);
        } else if (missingReference.isEmpty()) {
            errors = errorColumns(angleUnit == 0 ? QStringLiteral("-") : Fixed(azError, 2), Fixed(gyroError, 2),
                                  Fixed(magError, 2));
            if (angleUnit == 0)
                notes << QStringLiteral("%1: the angle unit of its results cannot be told: no inclination tells degrees "
                                        "from gons.\n"
                                        "  Its gyro azimuth error is not reported.")
                             .arg(hole);
        } else {
            errors = QStringLiteral("%1 %2").arg(QStringLiteral("no usable reference"), 24).arg(Fixed(magError, 2), 10);
            notes << QStringLiteral("%1: no usable azimuth reference: %2.\n"
                                    "  Its gyro azimuths and positions are turned by an unknown angle, so their errors are not reported.")
                         .arg(hole, missingReference);
        }
        if (told != 0 && told != 1)
            notes << QStringLiteral("%1: its results are in feet; they are compared in metres.").arg(hole);
        if (angleUnit == kGonsPerDegree)
            notes << QStringLiteral("%1: its angles are in gons; they are compared in degrees.").arg(hole);
        out << line(hole, QString::number(rows.size()),
                    std::isinf(top) ? QStringLiteral("-") : Fixed(top, 2) + QStringLiteral(" - ") + Fixed(bottom, 2),
                    bottomText, fit, errors);
    }
    for (const QString &note : notes)
        out << note << '\n';
    out << "worst fit: the hole's lowest fit quality (the result files' \"Quality\" column): how well the turn between\n"
           "  two stations fits the gyro and accelerometer readings, as -log10 of the fit's remaining cost (a pure\n"
           "  number); higher is better: Brantholm marks 6 and above green, below 1 red.\n"
           "Errors: gyro = the path computed from the gyros, mag = from the magnetometers; azimuth in degrees\n"
           "  (stations inclined "
        << kComparedInclination << " degrees or more), station positions in metres.\n";
    return missing ? 1 : 0;
}

} // namespace toolsim
