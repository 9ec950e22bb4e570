#include "brantholm/core/results/Gridedits.h"

#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/hole/Referenceapply.h"
#include "lib/common/DepthValues.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "lib/common/Utils.h"
#include "platform/MessageService.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Half the last shown digit, a hair under so that a difference of exactly
// half a digit does not count.
double Resolution(int decimals) { return 0.49999 * std::pow(10.0, -decimals); }

int Decimals(const TEditUnits &units) { return units.HighResolution ? 2 : 1; }

// The grid's box for a typed value it does not take.
void ShowBadValue(const QString &text)
{
    platform::MessageRequest box;
    box.caption = QStringLiteral("Bad value");
    box.text = text;
    box.icon = platform::MessageIcon::Error;
    platform::ShowMessage(box);
}

void SetFlag(ResultType &station, uint16_t bit, bool on)
{
    station.EditFlags = static_cast<uint16_t>(on ? station.EditFlags | bit : station.EditFlags & ~bit);
}

} // namespace

bool AngleChangedAtResolution(int decimals, double a, double b, double angleFactor)
{
    constexpr double kFullCircle = 2 * std::numbers::pi;
    double d = std::fmod(b - a, kFullCircle);
    if (d < 0)
        d += kFullCircle;
    if (d > std::numbers::pi)
        d -= kFullCircle;
    return angleFactor * std::fabs(d) > Resolution(decimals);
}

bool bEditableColumn(int column)
{
    return column == COL_DEPTH || column == COL_GYRO_AZIMUTH || column == COL_MAG_AZIMUTH;
}

bool GridResultCanEditCell(const TResultGrid &grid, int gridRow, int column)
{
    if (!bEditableColumn(column) || gridRow < 1 || gridRow > grid.RowCount())
        return false;
    double value = 0;
    return TextToFloat(grid.Row(gridRow - 1).Cells[static_cast<size_t>(column)].Text, &value);
}

bool GridResultCellValidate(const QString &text, double *value)
{
    if (TextToFloat(text, value))
        return true;
    ShowBadValue(QStringLiteral("Invalid floating point number"));
    return false;
}

QString GridEditRefusal(int column, double value, const TEditUnits &units)
{
    switch (column) {
    case COL_DEPTH:
        if (const QString problem = DepthProblem(value / units.DepthFactor); !problem.isEmpty())
            return QStringLiteral("Not a depth a station can have: ") + problem + QLatin1Char('.');
        return {};
    case COL_GYRO_AZIMUTH:
    case COL_MAG_AZIMUTH: {
        // The angle the text reads as on the circle, against the radians the
        // record would hold (which the coordinates turn by).
        const double radians = value / units.AngleFactor;
        const double onCircle = std::fmod(value, units.FullCircle) / units.AngleFactor;
        if (!std::isfinite(radians) || AngleChangedAtResolution(Decimals(units), onCircle, radians, units.AngleFactor))
            return QStringLiteral("Angle too large to be held as the angle it reads as.");
        return {};
    }
    default:
        return {};
    }
}

bool GridResultCellValidate(const QString &text, int column, const TEditUnits &units, double *value)
{
    double typed = 0;
    if (!GridResultCellValidate(text, &typed))
        return false;
    if (const QString refusal = GridEditRefusal(column, typed, units); !refusal.isEmpty()) {
        ShowBadValue(refusal);
        return false;
    }
    *value = typed;
    return true;
}

int iCommitGridEdit(ResultType &s, int column, double value, const TEditUnits &units)
{
    switch (column) {
    case COL_DEPTH:
        SetFlag(s, RESULT_EDIT_DEPTH,
                std::fabs(value - s.BaselineDepth * units.DepthFactor) > Resolution(Decimals(units)));
        s.Depth = value / units.DepthFactor;
        return PENDING_EDIT_DEPTH;
    case COL_GYRO_AZIMUTH: {
        // The whole orientation turns about the vertical, so the tangent's
        // inclination and the toolface stay as they were.
        static constexpr double kVertical[3] = {0, 0, 1};
        const double turn = value / units.AngleFactor - s.GyroAzimuth;
        vRotateOrientation(s.Orientation, s.Orientation, false, QuatFromAxisAngle(kVertical, turn));
        s.GyroAzimuth = std::atan2(s.Orientation[2][0], s.Orientation[2][1]);
        SetFlag(s, RESULT_EDIT_GYRO_AZIMUTH,
                AngleChangedAtResolution(Decimals(units), s.BaselineGyroAzimuth, s.GyroAzimuth, units.AngleFactor));
        return PENDING_EDIT_GYRO_AZIMUTH;
    }
    case COL_MAG_AZIMUTH: {
        s.MagAzimuth = value / units.AngleFactor;
        // A tangent whose vertical part rounds past one stays vertical.
        const double horizontal = std::sqrt(std::max(0.0, 1.0 - s.MagTangent[2] * s.MagTangent[2]));
        s.MagTangent[0] = std::sin(s.MagAzimuth) * horizontal;
        s.MagTangent[1] = std::cos(s.MagAzimuth) * horizontal;
        SetFlag(s, RESULT_EDIT_MAG_AZIMUTH,
                AngleChangedAtResolution(Decimals(units), s.BaselineMagAzimuth, s.MagAzimuth, units.AngleFactor));
        return PENDING_EDIT_MAG_AZIMUTH;
    }
    default:
        return PENDING_EDIT_NONE;
    }
}

int CombinePendingEdits(int pending, int edit)
{
    if (pending == PENDING_EDIT_GYRO_AZIMUTH || edit == PENDING_EDIT_GYRO_AZIMUTH)
        return PENDING_EDIT_GYRO_AZIMUTH;
    return edit != PENDING_EDIT_NONE ? edit : pending;
}

const ResultType *ReferenceRowStation(const TResultGrid &grid, const TStaticStation &stations, int gridRow)
{
    if (gridRow < 1 || gridRow > grid.RowCount())
        return nullptr;
    const ResultType *station = stations.GetRecord(grid.Row(gridRow - 1).StationIndex);
    return station && IsReferenceCandidate(station->StationType) ? station : nullptr;
}

QString GridCellHint(const TResultCell &cell, int gridRow, int column, bool overflow, const QString &columnHint)
{
    QString hint = overflow ? cell.Text : QString();
    auto add = [&hint](const QString &line) {
        if (!hint.isEmpty())
            hint += QStringLiteral("\n• ");
        hint += line;
    };
    if (gridRow == 0) {
        add(columnHint);
        return hint;
    }
    const bool yellow = cell.Background == ROW_COMPROMISED;
    if (cell.Background == ROW_INSERTED)
        add(QStringLiteral("Zero-depth or tie-in station inserted by software."));
    if (yellow && cell.Foreground == FONT_BAD_GYRO)
        add(QStringLiteral("Bad gyro data or data gap found: azimuth,\ncoordinates, and toolface are not reliable."));
    if (yellow && cell.Foreground != FONT_BAD_GYRO)
        add(QStringLiteral("Bad gyro data elsewhere in the\nsurvey has compromised this data."));
    if (cell.Foreground == FONT_OVERRANGE)
        add(QStringLiteral("Interval contains over-ranged gyro data\nthat may adversely affect data reliability."));
    if (cell.Background == ROW_REFERENCE)
        add(QStringLiteral("Reading used as the reference for the survey."));
    if (cell.Bold && column == COL_DEPTH)
        add(QStringLiteral("Depth has been modified"));
    if (cell.Bold && column == COL_GYRO_AZIMUTH)
        add(QStringLiteral("This (or earlier) gyro azimuth has been modified"));
    if (cell.Bold && (column == COL_GYRO_TOOLFACE || column == COL_SEC_GYRO_TOOLFACE))
        add(QStringLiteral("Toolface not available owing to gyro azimuth modification"));
    return hint;
}
