#include "toolsim/check/CheckCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <vector>

namespace toolsim {

namespace {

const char kUsage[] = R"(Usage: toolsim check --truth <survey.truth> --results <folder>

Reads the result file <hole>.csv of every hole of the truth file from the
folder and prints one line per hole: stations, depth range, bottom
coordinates, worst fit quality, and the largest gyro azimuth error (stations
inclined 3 degrees or more) and position error against the truth. Exit code 0
when every hole had a result file, 1 when one is missing, 2 on bad arguments.
)";

struct TruthStation {
    double depth = 0, inclination = 0, azimuth = 0, east = 0, north = 0, elevation = 0;
};

// One row of a result file: its columns by header title.
using Row = QMap<QString, QString>;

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

std::vector<Row> ReadResults(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode(QStringDecoder::Utf16LE);
    QString text = decode(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return {};
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    std::vector<Row> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        Row row;
        for (qsizetype c = 0; c < header.size() && c < cells.size(); ++c)
            row[header[c]] = cells[c].trimmed();
        rows.push_back(row);
    }
    return rows;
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
    QFile truthFile(truthPath);
    if (truthPath.isEmpty() || folder.isEmpty() || !truthFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err << "toolsim check: cannot read the truth file " << truthPath << "\n" << kUsage;
        return 2;
    }
    QStringList holes;
    QMap<QString, std::vector<TruthStation>> truth;
    while (!truthFile.atEnd()) {
        const QStringList f = QString::fromUtf8(truthFile.readLine()).trimmed().split(QLatin1Char('\t'));
        if (f.size() >= 2 && f[0] == QLatin1String("hole"))
            holes << f[1];
        if (f.size() >= 12 && f[0] == QLatin1String("station"))
            truth[f[1]].push_back({f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[8].toDouble(),
                                   f[9].toDouble(), f[10].toDouble()});
    }

    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("hole"), -12)
               .arg(QStringLiteral("stations"), 8)
               .arg(QStringLiteral("depth m"), 15)
               .arg(QStringLiteral("bottom E / N / elev. m"), 30)
               .arg(QStringLiteral("worst fit"), 10)
               .arg(QStringLiteral("max error az deg / pos m"), 25);
    int missing = 0;
    for (const QString &hole : holes) {
        const std::vector<Row> rows = ReadResults(QDir(folder).filePath(hole + QStringLiteral(".csv")));
        if (rows.empty()) {
            out << QStringLiteral("%1 no result file\n").arg(hole, -12);
            ++missing;
            continue;
        }
        double top = INFINITY, bottom = -INFINITY, worstFit = -INFINITY, azError = 0, posError = 0;
        bool noFit = false;
        const Row *deepest = nullptr;
        for (const Row &row : rows) {
            const double depth = CellValue(row.value(QStringLiteral("Depth")));
            if (std::isnan(depth))
                continue;
            top = std::min(top, depth);
            if (depth >= bottom) {
                bottom = depth;
                deepest = &row;
            }
            const double quality = CellValue(row.value(QStringLiteral("Quality")));
            if (quality == -9999)
                noFit = true;
            else if (!std::isnan(quality))
                worstFit = std::max(worstFit, quality);
            // The designed station at this depth.
            const auto &designed = truth[hole];
            auto match = std::find_if(designed.begin(), designed.end(),
                                      [depth](const TruthStation &t) { return std::fabs(t.depth - depth) < 0.01; });
            if (match == designed.end())
                continue;
            const double az = CellValue(row.value(QStringLiteral("Gyro_Az")));
            if (!std::isnan(az) && match->inclination >= 3.0)
                azError = std::max(azError, std::fabs(std::remainder(az - match->azimuth, 360.0)));
            const double e = CellValue(row.value(QStringLiteral("East")));
            const double n = CellValue(row.value(QStringLiteral("North")));
            const double z = CellValue(row.value(QStringLiteral("Elev.")));
            if (!std::isnan(e) && !std::isnan(n) && !std::isnan(z))
                posError = std::max(posError, std::hypot(e - match->east, n - match->north, z - match->elevation));
        }
        const QString bottomText = deepest ? QStringLiteral("%1 / %2 / %3")
                                                 .arg(Fixed(CellValue(deepest->value(QStringLiteral("East"))), 2))
                                                 .arg(Fixed(CellValue(deepest->value(QStringLiteral("North"))), 2))
                                                 .arg(Fixed(CellValue(deepest->value(QStringLiteral("Elev."))), 2))
                                           : QStringLiteral("-");
        const QString fit = noFit ? QStringLiteral("no fit") : std::isinf(worstFit) ? QStringLiteral("-") : Fixed(worstFit, 1);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(hole, -12)
                   .arg(static_cast<int>(rows.size()), 8)
                   .arg(std::isinf(top) ? QStringLiteral("-") : Fixed(top, 2) + QStringLiteral(" - ") + Fixed(bottom, 2), 15)
                   .arg(bottomText, 30)
                   .arg(fit, 10)
                   .arg(Fixed(azError, 2) + QStringLiteral(" / ") + Fixed(posError, 2), 25);
    }
    return missing ? 1 : 0;
}

} // namespace toolsim
