// The result window's location page on a processed generated survey, in
// feet: the hole's values shown, a word refused, Cancel, and a new collar and
// declination applied and seen in the grid's coordinates and azimuths.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/ui/fSetup.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace window_test {
namespace {

constexpr double kFeet = 3.280839895013123;

using LocationPage = WindowFixture;

QStringList Texts(const TGridForm &form)
{
    QStringList texts;
    for (const QLineEdit *edit : form.LocationEdit)
        texts.append(edit->text());
    return texts;
}

TEST_F(LocationPage, CollarAndDeclinationAppliedToAProcessedHole)
{
    Main->SetupForm->ComboDepthUnit->setCurrentIndex(1);
    Main->SetupForm->UnitComboChange();
    Main->SetUnitValuesFromSetup();
    const QString depthFile = GenerateSurvey(QStringLiteral("r4"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    // The azimuth dialog's preselection: the hole's surface azimuth.
    ASSERT_EQ(OpenWithPreselections(depthFile), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    TGridForm &form = *GridForms()[0];
    GYRO_HOLE_INFO_TYPE &hole = Main->Holes->At(form.HoleIndex());
    const GYRO_HOLE_INFO_TYPE old = hole;

    // Filled when the page is first shown, with its units beside the edits.
    EXPECT_EQ(Texts(form), QStringList(LOCATION_EDIT_COUNT, QStringLiteral("0.0")));
    form.PageControlResults->setCurrentWidget(form.TabLocation);
    EXPECT_EQ(Texts(form), (QStringList{QStringLiteral("3280.84"), QStringLiteral("6561.68"), QStringLiteral("492.13"),
                                        QStringLiteral("12.50"), QStringLiteral("0.00"), QStringLiteral("0.00")}));
    int feet = 0, degrees = 0;
    for (const QLabel *label : form.TabLocation->findChildren<QLabel *>()) {
        feet += label->text() == QStringLiteral("ft");
        degrees += label->text() == QStringLiteral("deg");
    }
    EXPECT_EQ(feet, 3);
    EXPECT_EQ(degrees, 3);
    EXPECT_EQ(form.LocationEdit[EDIT_DECLINATION]->toolTip(), QStringLiteral("Angle east of true/grid north"));

    // A word: its box, the closing box, nothing stored, the page stays.
    form.SetSaved(true);
    Messages.Clear();
    form.LocationEdit[EDIT_NORTH]->setText(QStringLiteral(" north "));
    form.ButtonCollarOK->click();
    ASSERT_EQ(Messages.Count(), 2u);
    EXPECT_EQ(Messages.Shown()[0].text, QStringLiteral("Invalid floating point number: north"));
    EXPECT_EQ(Messages.Shown()[1].text, QStringLiteral("Invalid numbers. Please correct and try again."));
    EXPECT_EQ(form.PageControlResults->currentWidget(), form.TabLocation);
    EXPECT_TRUE(form.Saved());
    EXPECT_EQ(hole.CollarNorthing, old.CollarNorthing);

    // Cancel: the stored values again and the Grid page in front.
    form.ButtonCollarCancel->click();
    EXPECT_EQ(form.LocationEdit[EDIT_NORTH]->text(), QStringLiteral("6561.68"));
    EXPECT_EQ(form.PageControlResults->currentWidget(), form.TabGrid);

    // Easting 3300 ft and declination 14.5 degrees.
    struct Shown {
        double gyroEast, gyroNorth, magAzimuth;
    };
    std::map<int, Shown> before;
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        const auto &cells = form.Grid.Row(r).Cells;
        before[form.Grid.Row(r).StationIndex] = {cells[COL_GYRO_EAST].Value, cells[COL_GYRO_NORTH].Value,
                                                 cells[COL_MAG_AZIMUTH].Value};
    }
    form.PageControlResults->setCurrentWidget(form.TabLocation);
    form.LocationEdit[EDIT_EAST]->setText(QStringLiteral(" 3300 "));
    form.LocationEdit[EDIT_DECLINATION]->setText(QStringLiteral("14.5"));
    form.ButtonCollarOK->click();
    EXPECT_EQ(form.LocationEdit[EDIT_EAST]->text(), QStringLiteral("3300"));
    EXPECT_EQ(form.PageControlResults->currentWidget(), form.TabGrid);
    EXPECT_FALSE(form.Saved());
    EXPECT_DOUBLE_EQ(hole.CollarEasting, 3300 / kFeet);
    EXPECT_EQ(hole.CollarNorthing, old.CollarNorthing);
    EXPECT_NEAR(hole.MagneticDeclination, 14.5 * kDeg, 1e-15);

    const double turn = 14.5 * kDeg - old.MagneticDeclination; // 2 degrees as far as the file held 12.5
    const double shift = 3300 - old.CollarEasting * kFeet;
    int compared = 0;
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        const int station = form.Grid.Row(r).StationIndex;
        const auto &cells = form.Grid.Row(r).Cells;
        const ResultType &s = Main->StaticStations->At(station);
        SCOPED_TRACE(s.Depth);
        // The rows are the same stations in the same depth order.
        ASSERT_TRUE(before.count(station));
        const Shown &b = before.at(station);
        if (s.StationType & STATION_SIGHTED)
            continue; // the sighted reference reading has no depth and no coordinates
        // The gyro path (surface azimuth reference) only moves with the collar.
        EXPECT_NEAR(cells[COL_GYRO_EAST].Value, b.gyroEast + shift, 0.0101);
        EXPECT_NEAR(cells[COL_GYRO_NORTH].Value, b.gyroNorth, 1e-9);
        // Every magnetic azimuth grows by 2 degrees ...
        EXPECT_NEAR(std::remainder(cells[COL_MAG_AZIMUTH].Value - b.magAzimuth - turn / kDeg, 360.0), 0, 0.11);
        // ... and the magnetic path turns about the collar and moves with it.
        const auto t = truth.find(s.Time);
        if (t == truth.end())
            continue;
        const double e = t->second.east - old.CollarEasting, n = t->second.north - old.CollarNorthing;
        const double east = 3300 / kFeet + e * std::cos(turn) + n * std::sin(turn);
        const double north = old.CollarNorthing - e * std::sin(turn) + n * std::cos(turn);
        EXPECT_NEAR(cells[COL_MAG_EAST].Value, east * kFeet, 0.015);
        EXPECT_NEAR(cells[COL_MAG_NORTH].Value, north * kFeet, 0.015);
        EXPECT_NEAR(cells[COL_MAG_ELEVATION].Value, t->second.elevation * kFeet, 0.015);
        ++compared;
    }
    EXPECT_GT(compared, 5);
    // Shown again, the page reads the stored values.
    form.PageControlResults->setCurrentWidget(form.TabLocation);
    EXPECT_EQ(Texts(form)[EDIT_EAST], QStringLiteral("3300.00"));
    EXPECT_EQ(Texts(form)[EDIT_DECLINATION], QStringLiteral("14.50"));
    EXPECT_TRUE(Exits.empty());
}

} // namespace
} // namespace window_test
