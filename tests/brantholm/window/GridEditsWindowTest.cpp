// Cell edits in the result window of a processed generated survey, driven by
// mouse and key events on the grid: the editor opens on a release over an
// editable number, the commit changes the station and leaves the pending
// edit, and the main window's idle step re-sorts, re-propagates, recomputes
// the coordinates and rebuilds the grid. Also the pick cursor, the hints, a
// refused entry and the header's Select all.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fDxf.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Utils.h"
#include "support/DxfGroups.h"
#include "lib/common/NQ5Proc.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QValueAxis>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QToolTip>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace window_test {
namespace {

struct Position {
    double East, North, Elevation;
};

Position GyroPosition(const ResultType &s) { return {s.GyroEast, s.GyroNorth, s.GyroElevation}; }

class GridEditsWindow : public WindowFixture {
protected:
    // Opens the generated R7 survey with the dialog's preselection (the
    // manual surface azimuth); its result window.
    TGridForm &OpenProcessed()
    {
        const QString depthFile = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
        EXPECT_FALSE(depthFile.isEmpty());
        Step = [] {
            if (auto *dialog = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()))
                dialog->ButtonOKClick();
        };
        EXPECT_EQ(Open(depthFile), 0);
        EXPECT_TRUE(Exits.empty());
        const std::vector<TGridForm *> forms = GridForms();
        EXPECT_EQ(forms.size(), 1u);
        TGridForm &form = *forms.front();
        form.parentWidget()->resize(1400, 900);
        // Wide enough that the hints below need not show the cell's text.
        for (int column : {COL_DEPTH, COL_GYRO_TOOLFACE})
            form.GridResult->setColumnWidth(column, 200);
        Main->IdleStep();
        form.SetSaved(true);
        return form;
    }

    const ResultType &StationOfRow(const TGridForm &form, int row) const
    {
        return Main->StaticStations->At(form.Grid.Row(row).StationIndex);
    }

    int RowAtDepth(const TGridForm &form, double depth) const
    {
        for (int r = 0; r < form.Grid.RowCount(); ++r)
            if (std::fabs(StationOfRow(form, r).Depth - depth) < 0.01 && !(StationOfRow(form, r).StationType & STATION_INSERTED))
                return r;
        ADD_FAILURE() << "no row at " << depth;
        return 0;
    }

    static QPoint CellCentre(const TGridForm &form, int row, int column)
    {
        return form.GridResult->visualRect(form.GridResult->model()->index(row, column)).center();
    }

    static void Mouse(QWidget *target, QEvent::Type type, QPoint at)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    static void Click(const TGridForm &form, int row, int column)
    {
        const QPoint at = CellCentre(form, row, column);
        Mouse(form.GridResult->viewport(), QEvent::MouseButtonPress, at);
        Mouse(form.GridResult->viewport(), QEvent::MouseButtonRelease, at);
    }

    static QLineEdit *CellEditor(const TGridForm &form)
    {
        for (QLineEdit *edit : form.GridResult->viewport()->findChildren<QLineEdit *>())
            if (edit->isVisibleTo(form.GridResult->viewport()))
                return edit;
        return nullptr;
    }

    // Types `text` into the open editor and presses Return (the editor's
    // commit is queued).
    static void Type(const TGridForm &form, const QString &text)
    {
        QLineEdit *editor = CellEditor(form);
        ASSERT_TRUE(editor);
        editor->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    static QString Number(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }

    QString Hint(const TGridForm &form, int row, int column)
    {
        QWidget *viewport = form.GridResult->viewport();
        const QPoint at = CellCentre(form, row, column);
        QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_F(GridEditsWindow, DepthEditsAreRecomputedByTheIdleStep)
{
    TGridForm &form = OpenProcessed();
    const int rows = form.Grid.RowCount();
    const int last = rows - 1;
    const ResultType deepest = StationOfRow(form, last);
    const ResultType previous = StationOfRow(form, last - 1);
    std::vector<Position> before;
    for (int r = 0; r < rows; ++r)
        before.push_back(GyroPosition(StationOfRow(form, r)));

    // A release over the depth opens the editor on the shown text.
    Click(form, last, COL_DEPTH);
    QLineEdit *editor = CellEditor(form);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), form.Grid.Row(last).Cells[COL_DEPTH].Text);
    Type(form, Number(deepest.Depth + 10, 2));
    EXPECT_FALSE(CellEditor(form));
    EXPECT_EQ(form.PendingEdit(), 1);
    EXPECT_FALSE(form.Saved());
    EXPECT_TRUE(form.KeepSelection);

    Main->IdleStep();
    EXPECT_EQ(form.PendingEdit(), 0);
    EXPECT_FALSE(form.KeepSelection);
    EXPECT_TRUE(Main->ActionFileSaveAll->isEnabled());
    ASSERT_EQ(form.Grid.RowCount(), rows);
    const ResultType &edited = StationOfRow(form, last);
    EXPECT_EQ(edited.Time, deepest.Time);
    EXPECT_NEAR(edited.Depth, RoundToDecimals(2, deepest.Depth + 10), 1e-9);
    EXPECT_TRUE(edited.EditFlags & RESULT_EDIT_DEPTH);
    EXPECT_TRUE(form.Grid.Row(last).Cells[COL_DEPTH].Bold);
    EXPECT_EQ(form.Grid.Row(last).Cells[COL_DEPTH].Text, Number(edited.Depth, 2));
    EXPECT_EQ(Hint(form, last, COL_DEPTH), QStringLiteral("Depth has been modified"));
    // Only the last course grew: its step is the longer arc between the same tangents.
    const auto tangent = [](const ResultType &s) { return StationVector{s.Orientation[2][0], s.Orientation[2][1], s.Orientation[2][2]}; };
    const StationVector longer =
        TProcessShot::MinimumCurvatureStep(tangent(previous), edited.Depth - previous.Depth, tangent(deepest));
    const StationVector shorter =
        TProcessShot::MinimumCurvatureStep(tangent(previous), deepest.Depth - previous.Depth, tangent(deepest));
    const Position moved = GyroPosition(edited);
    const double up = Main->ElevationPositiveUp ? 1 : -1;
    EXPECT_NEAR(moved.East - before[last].East, longer[0] - shorter[0], 1e-6);
    EXPECT_NEAR(moved.North - before[last].North, longer[1] - shorter[1], 1e-6);
    EXPECT_NEAR(moved.Elevation - before[last].Elevation, up * (longer[2] - shorter[2]), 1e-6);
    EXPECT_GT(std::hypot(moved.East - before[last].East, moved.North - before[last].North,
                         moved.Elevation - before[last].Elevation), 9.9);
    for (int r = 0; r < last; ++r) {
        EXPECT_NEAR(StationOfRow(form, r).GyroEast, before[r].East, 1e-9) << r;
        EXPECT_NEAR(StationOfRow(form, r).GyroElevation, before[r].Elevation, 1e-9) << r;
    }
    // The selection stays on the edited cell.
    EXPECT_EQ(form.GridResult->currentIndex().row(), last);
    EXPECT_EQ(form.GridResult->currentIndex().column(), COL_DEPTH);

    // A shallow station edited below the next one moves down a row; the
    // selection keeps its row and column numbers.
    const int shallow = RowAtDepth(form, 90);
    const uint32_t shallowTime = StationOfRow(form, shallow).Time;
    Click(form, shallow, COL_DEPTH);
    Type(form, Number(125, 2));
    Main->IdleStep();
    for (int r = 1; r < form.Grid.RowCount(); ++r)
        EXPECT_LE(StationOfRow(form, r - 1).Depth, StationOfRow(form, r).Depth) << r;
    EXPECT_EQ(StationOfRow(form, shallow + 1).Time, shallowTime);
    EXPECT_EQ(form.GridResult->currentIndex().row(), shallow);
    EXPECT_EQ(form.GridResult->currentIndex().column(), COL_DEPTH);

    // Opening the editor and leaving the cell as it was changes nothing.
    const ResultType untouched = StationOfRow(form, 3);
    Click(form, 3, COL_DEPTH);
    ASSERT_TRUE(CellEditor(form));
    Click(form, 4, COL_STATION); // the editor closes with the shown text
    EXPECT_FALSE(CellEditor(form));
    EXPECT_EQ(form.PendingEdit(), 0);
    EXPECT_EQ(StationOfRow(form, 3).Depth, untouched.Depth);
}

TEST_F(GridEditsWindow, GyroAzimuthEditTurnsTheHoleBeyondIt)
{
    TGridForm &form = OpenProcessed();
    const int rows = form.Grid.RowCount();
    const int e = RowAtDepth(form, 120);
    const int16_t editedNumber = StationOfRow(form, e).StationNumber;
    std::vector<ResultType> before;
    for (int r = 0; r < rows; ++r)
        before.push_back(StationOfRow(form, r));

    const double shown = form.Grid.Row(e).Cells[COL_GYRO_AZIMUTH].Value;
    Click(form, e, COL_GYRO_AZIMUTH);
    Type(form, Number(shown + 5, 6));
    EXPECT_EQ(form.PendingEdit(), 2);
    const double turn = StationOfRow(form, e).GyroAzimuth - before[e].GyroAzimuth;
    EXPECT_NEAR(std::remainder(turn - ((shown + 5) * kDeg - before[e].GyroAzimuth), 2 * std::numbers::pi), 0, 1e-9);

    Main->IdleStep();
    EXPECT_EQ(form.PendingEdit(), 0);
    EXPECT_FALSE(form.Saved());
    ASSERT_EQ(form.Grid.RowCount(), rows);
    const Position pivotBefore = GyroPosition(before[e]);
    const Position pivot = GyroPosition(StationOfRow(form, e));
    int turned = 0;
    for (int r = 0; r < rows; ++r) {
        const ResultType &s = StationOfRow(form, r);
        ASSERT_EQ(s.Time, before[r].Time) << r;
        SCOPED_TRACE(r);
        if (s.StationNumber < editedNumber) {
            // Between the surface reference and the edit: as before.
            EXPECT_NEAR(AngleDifference(s.GyroAzimuth, before[r].GyroAzimuth), 0, 1e-9);
            EXPECT_NEAR(s.GyroEast, before[r].GyroEast, 1e-9);
            continue;
        }
        // The edited station and the ones beyond it follow the turn, and so
        // does the path beyond it about the edited station.
        EXPECT_NEAR(AngleDifference(s.GyroAzimuth, before[r].GyroAzimuth + turn), 0, 1e-9);
        const double east = before[r].GyroEast - pivotBefore.East;
        const double north = before[r].GyroNorth - pivotBefore.North;
        EXPECT_NEAR(s.GyroEast - pivot.East, east * std::cos(turn) + north * std::sin(turn), 1e-6);
        EXPECT_NEAR(s.GyroNorth - pivot.North, north * std::cos(turn) - east * std::sin(turn), 1e-6);
        EXPECT_NEAR(s.GyroElevation - pivot.Elevation, before[r].GyroElevation - pivotBefore.Elevation, 1e-6);
        EXPECT_TRUE(form.Grid.Row(r).Cells[COL_GYRO_AZIMUTH].Bold);
        ++turned;
    }
    EXPECT_GE(turned, 4);
    EXPECT_TRUE(StationOfRow(form, e).EditFlags & RESULT_EDIT_GYRO_AZIMUTH);
    EXPECT_EQ(form.Grid.Row(e).Cells[COL_GYRO_TOOLFACE].Text, QStringLiteral("N/A"));
    EXPECT_EQ(Hint(form, e, COL_GYRO_TOOLFACE),
              QStringLiteral("Toolface not available owing to gyro azimuth modification"));

    // Typing the baseline back clears the mark: the reference reaches the
    // station again and the hole is as it was.
    Click(form, e, COL_GYRO_AZIMUTH);
    Type(form, Number(WrapAngle(before[e].BaselineGyroAzimuth / kDeg, 360), 6));
    Main->IdleStep();
    EXPECT_FALSE(StationOfRow(form, e).EditFlags & RESULT_EDIT_GYRO_AZIMUTH);
    EXPECT_FALSE(form.Grid.Row(e).Cells[COL_GYRO_AZIMUTH].Bold);
    for (int r = 0; r < rows; ++r)
        EXPECT_NEAR(AngleDifference(StationOfRow(form, r).GyroAzimuth, before[r].GyroAzimuth), 0, 1e-9) << r;
}

TEST_F(GridEditsWindow, RefusedEntriesPickCursorHintsAndSelectAll)
{
    TGridForm &form = OpenProcessed();
    const int row = RowAtDepth(form, 150);
    const ResultType before = StationOfRow(form, row);

    // Not a number: the grid's box, the station and the pending edit untouched.
    Click(form, row, COL_MAG_AZIMUTH);
    const size_t boxes = Messages.Count();
    Type(form, QStringLiteral("12x"));
    ASSERT_EQ(Messages.Count(), boxes + 1);
    EXPECT_EQ(Messages.Last().caption, QStringLiteral("Bad value"));
    EXPECT_EQ(Messages.Last().text, QStringLiteral("Invalid floating point number"));
    EXPECT_EQ(form.PendingEdit(), 0);
    EXPECT_TRUE(form.Saved());
    EXPECT_EQ(StationOfRow(form, row).MagAzimuth, before.MagAzimuth);

    // Cells that are no editable number open no editor.
    for (int column : {COL_STATION, COL_INCLINATION, COL_GYRO_EAST}) {
        Click(form, row, column);
        EXPECT_FALSE(CellEditor(form)) << column;
    }

    // The surface shot taken for one inserted by the program.
    const int collar = 0;
    Main->StaticStations->At(form.Grid.Row(collar).StationIndex).StationType |= STATION_INSERTED;
    form.vRecomputeAndRedisplay();
    ASSERT_EQ(form.Grid.Row(collar).Cells[COL_DEPTH].Background, ROW_INSERTED);

    // A pick awaited: the hand over depth shots, no entry over the inserted collar.
    QWidget *viewport = form.GridResult->viewport();
    form.PickMode = TPickMode::ReferenceStation;
    Mouse(viewport, QEvent::MouseMove, CellCentre(form, collar, COL_DEPTH));
    EXPECT_EQ(viewport->cursor().shape(), Qt::ForbiddenCursor);
    Mouse(viewport, QEvent::MouseMove, CellCentre(form, row, COL_TIME));
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    // In pick mode a release opens no editor.
    Click(form, row, COL_DEPTH);
    EXPECT_FALSE(CellEditor(form));
    form.PickMode = TPickMode::None;
    Mouse(viewport, QEvent::MouseMove, CellCentre(form, row, COL_TIME));
    EXPECT_FALSE(viewport->testAttribute(Qt::WA_SetCursor));

    // Hints: the inserted row explains itself.
    EXPECT_EQ(Hint(form, collar, COL_DEPTH), QStringLiteral("Zero-depth or tie-in station inserted by software."));
    // A column too narrow for its text shows the text first.
    form.GridResult->setColumnWidth(COL_TIME, 20);
    EXPECT_EQ(Hint(form, row, COL_TIME), form.Grid.Row(row).Cells[COL_TIME].Text);

    // The header's station cell runs Select all.
    int selectAll = 0;
    QObject::connect(Main->ActionEditSelectAll, &QAction::triggered, [&] { ++selectAll; });
    emit form.GridResult->horizontalHeader()->sectionClicked(COL_DEPTH);
    EXPECT_EQ(selectAll, 0);
    emit form.GridResult->horizontalHeader()->sectionClicked(COL_STATION);
    EXPECT_EQ(selectAll, 1);
}

TEST_F(GridEditsWindow, TypedValuesTheRecordCannotHoldLeaveTheHoleAsItWas)
{
    TGridForm &form = OpenProcessed();
    const int row = RowAtDepth(form, 150);
    std::vector<ResultType> before;
    for (int r = 0; r < form.Grid.RowCount(); ++r)
        before.push_back(StationOfRow(form, r));
    struct Case {
        int column;
        const char *typed;
    };
    // A depth the depth/time file reader refuses; angles whose radians no
    // longer hold the angle the grid would show (-1e300 shows 0.0 and turns
    // the path by about 131.7 degrees).
    for (const Case &c : {Case{COL_DEPTH, "-5"}, Case{COL_DEPTH, "1.7e308"}, Case{COL_DEPTH, "20000"},
                          Case{COL_MAG_AZIMUTH, "-1e300"}, Case{COL_GYRO_AZIMUTH, "-1e300"},
                          Case{COL_GYRO_AZIMUTH, "1.7e308"}}) {
        SCOPED_TRACE(c.typed);
        const QString shown = form.Grid.Row(row).Cells[static_cast<size_t>(c.column)].Text;
        Click(form, row, c.column);
        ASSERT_TRUE(CellEditor(form));
        const size_t boxes = Messages.Count();
        Type(form, QString::fromLatin1(c.typed));
        ASSERT_EQ(Messages.Count(), boxes + 1);
        EXPECT_EQ(Messages.Last().caption, QStringLiteral("Bad value"));
        EXPECT_EQ(form.PendingEdit(), 0);
        EXPECT_TRUE(form.Saved());
        Main->IdleStep();
        EXPECT_EQ(form.Grid.Row(row).Cells[static_cast<size_t>(c.column)].Text, shown);
        for (int r = 0; r < form.Grid.RowCount(); ++r)
            EXPECT_EQ(std::memcmp(&StationOfRow(form, r), &before[static_cast<size_t>(r)], sizeof(ResultType)), 0)
                << r;
    }
    // A depth it takes still goes through.
    Click(form, row, COL_DEPTH);
    Type(form, Number(151.5, 2));
    EXPECT_EQ(form.PendingEdit(), 1);
    EXPECT_EQ(StationOfRow(form, row).Depth, 151.5);
}

TEST_F(GridEditsWindow, AUnitChangeAppliesAtOnceToTheOpenWindowItsChartsAndItsExports)
{
    TGridForm &form = OpenProcessed();
    constexpr double ft = 3.280839895013123;
    const GYRO_HOLE_INFO_TYPE &hole = Main->Holes->At(form.HoleIndex());
    ASSERT_EQ(hole.CollarEasting, 1000);
    ASSERT_EQ(hole.CollarNorthing, 2000);
    ASSERT_EQ(hole.CollarElevation, 150);
    const auto axisTitles = [](QChartView *view) {
        return view->chart()->axes(Qt::Horizontal).front()->titleText() + QLatin1Char('|') +
               view->chart()->axes(Qt::Vertical).front()->titleText();
    };
    EXPECT_EQ(axisTitles(form.ChartPlan), QStringLiteral("Easting (m)|Northing (m)"));

    // Setup: depth unit ft, OK.
    TSetupForm &setup = *Main->SetupForm;
    setup.ComboDepthUnit->setCurrentIndex(1);
    setup.ButtonOKClick();
    ASSERT_EQ(Main->DepthFactor, ft);

    // The grid shows feet at once: depths and coordinates.
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        const ResultType &s = StationOfRow(form, r);
        const TResultRow &cells = form.Grid.Row(r);
        if (cells.Cells[COL_DEPTH].IsNumber()) {
            EXPECT_NEAR(cells.Cells[COL_DEPTH].Value, s.Depth * ft, 0.0051) << r;
        }
        if (cells.Cells[COL_GYRO_EAST].IsNumber()) {
            EXPECT_NEAR(cells.Cells[COL_GYRO_EAST].Value, s.GyroEast * ft, 0.0051) << r;
        }
    }
    // The charts: their axes name feet, their points are in feet.
    EXPECT_EQ(axisTitles(form.ChartNS), QStringLiteral("Northing (ft)|Elevation (ft)"));
    EXPECT_EQ(axisTitles(form.ChartEW), QStringLiteral("Easting (ft)|Elevation (ft)"));
    EXPECT_EQ(axisTitles(form.ChartPlan), QStringLiteral("Easting (ft)|Northing (ft)"));
    ASSERT_FALSE(form.Grid.Series(SERIES_PLAN_COLLAR).empty());
    EXPECT_NEAR(form.Grid.Series(SERIES_PLAN_COLLAR).front().X, 1000 * ft, 1e-9);
    EXPECT_NEAR(form.Grid.Series(SERIES_PLAN_COLLAR).front().Y, 2000 * ft, 1e-9);
    // The location page.
    form.PageControlResults->setCurrentWidget(form.TabLocation);
    EXPECT_EQ(form.LocationUnit[EDIT_EAST]->text(), QStringLiteral("ft"));
    EXPECT_EQ(form.LocationUnit[EDIT_DECLINATION]->text(), QStringLiteral("deg"));
    double east = 0;
    ASSERT_TRUE(TextToFloat(form.LocationEdit[EDIT_EAST]->text(), &east));
    EXPECT_NEAR(east, 1000 * ft, 0.01);
    form.PageControlResults->setCurrentWidget(form.TabGrid);

    // A DXF export in metres: the collar at (1000, 2000, 150), every vertex
    // at its station.
    TExportDXFForm &dialog = *Main->ExportDXFForm;
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.ComboDepthUnit->setCurrentIndex(0);
        emit dialog.ComboDepthUnit->activated(0);
        dialog.LayerPlacementButtons->button(0)->click();
        dialog.DataTypeButtons->button(0)->click();
        dialog.ButtonExport->click();
        if (dialog.isVisible())
            dialog.ButtonCancel->click();
    });
    Main->ActionExportDXF->setEnabled(true);
    Main->ActionExportDXF->trigger();
    const QString path = form.Survey.DataDirectory + hole.HoleName + QStringLiteral(".dxf");
    std::vector<testing_support::DxfGroup> groups;
    ASSERT_TRUE(testing_support::ParseDxf(testing_support::ReadAll(path), groups));
    const std::vector<testing_support::DxfEntity> vertices =
        testing_support::DxfEntitiesOf(testing_support::DxfEntities(groups), "VERTEX");
    ASSERT_FALSE(vertices.empty());
    EXPECT_NEAR(vertices.front().Number(10), 1000, 0.002);
    EXPECT_NEAR(vertices.front().Number(20), 2000, 0.002);
    EXPECT_NEAR(vertices.front().Number(30), 150, 0.002);
    size_t v = 0;
    for (int r = 0; r < form.Grid.RowCount() && v < vertices.size(); ++r) {
        if (!form.Grid.Row(r).Cells[COL_GYRO_EAST].IsNumber())
            continue;
        const ResultType &s = StationOfRow(form, r);
        EXPECT_NEAR(vertices[v].Number(10), s.GyroEast, 0.002) << r;
        EXPECT_NEAR(vertices[v].Number(30), s.GyroElevation, 0.002) << r;
        ++v;
    }
    EXPECT_EQ(v, vertices.size());

    // A depth typed into the grid is taken in the feet it shows, and the
    // grid is rebuilt in feet.
    const int last = form.Grid.RowCount() - 1;
    const double shown = form.Grid.Row(last).Cells[COL_DEPTH].Value;
    Click(form, last, COL_DEPTH);
    Type(form, Number(shown + 21, 2));
    EXPECT_EQ(form.PendingEdit(), 1);
    EXPECT_NEAR(StationOfRow(form, last).Depth, (shown + 21) / ft, 1e-9);
    Main->IdleStep();
    EXPECT_NEAR(form.Grid.Row(last).Cells[COL_DEPTH].Value, shown + 21, 0.0051);
    EXPECT_EQ(axisTitles(form.ChartNS), QStringLiteral("Northing (ft)|Elevation (ft)"));

    // Back to metres: the window follows again.
    setup.ComboDepthUnit->setCurrentIndex(0);
    setup.ButtonOKClick();
    EXPECT_NEAR(form.Grid.Row(last).Cells[COL_DEPTH].Value, (shown + 21) / ft, 0.0051);
    EXPECT_EQ(axisTitles(form.ChartEW), QStringLiteral("Easting (m)|Elevation (m)"));
    EXPECT_EQ(form.LocationUnit[EDIT_NORTH]->text(), QStringLiteral("m"));
}

TEST_F(GridEditsWindow, AUnitChangeWhileAReferenceIsPickedKeepsTheRowsPreliminary)
{
    const QString depthFile = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    constexpr double ft = 3.280839895013123;
    bool changed = false;
    Step = [&] {
        auto *form = qobject_cast<TGridForm *>(Main->CurrentGridForm.data());
        if (auto *dialog = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget())) {
            dialog->AzimuthCheckListClickCheck(0); // a station picked in the grid
            dialog->EditOverrideAz->setText(QStringLiteral("45"));
            dialog->ButtonOKClick();
            return;
        }
        if (!form || form->PickMode != TPickMode::ReferenceStation || changed)
            return;
        changed = true;
        Main->SetupForm->ComboDepthUnit->setCurrentIndex(1);
        Main->SetupForm->ButtonOKClick();
        // The rows waiting for the reference show feet, and still no coordinates.
        int candidate = 0;
        for (int r = 0; r < form->Grid.RowCount(); ++r) {
            const ResultType &s = Main->StaticStations->At(form->Grid.Row(r).StationIndex);
            if (form->Grid.Row(r).Cells[COL_DEPTH].IsNumber()) {
                EXPECT_NEAR(form->Grid.Row(r).Cells[COL_DEPTH].Value, s.Depth * ft, 0.0051) << r;
            }
            EXPECT_FALSE(form->Grid.Row(r).Cells[COL_GYRO_EAST].IsNumber()) << r;
            if (IsReferenceCandidate(s.StationType))
                candidate = r + 1;
        }
        EXPECT_TRUE(form->Grid.Preliminary());
        EXPECT_TRUE(form->PickRow(candidate));
    };
    ASSERT_EQ(Open(depthFile), 0);
    EXPECT_TRUE(changed);
    ASSERT_EQ(GridForms().size(), 1u);
    const TGridForm &form = *GridForms().front();
    EXPECT_FALSE(form.Grid.Preliminary());
    int coordinates = 0;
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        if (!form.Grid.Row(r).Cells[COL_GYRO_EAST].IsNumber())
            continue;
        EXPECT_NEAR(form.Grid.Row(r).Cells[COL_GYRO_EAST].Value, StationOfRow(form, r).GyroEast * ft, 0.0051) << r;
        ++coordinates;
    }
    EXPECT_GT(coordinates, 3);
}

} // namespace
} // namespace window_test
