// Generated surveys processed into result windows: rows, units, colours,
// column groups, the azimuth dialog's choices and a picked reference row,
// and a window closed while its reference pick is awaited.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace window_test {
namespace {

// The answers every test shares: the hole selection takes its preselection.
bool AnswerHoleSelection()
{
    if (auto *select = qobject_cast<TSelectHoleForm *>(QApplication::activeModalWidget())) {
        select->accept();
        return true;
    }
    return false;
}

TAzimuthForm *ShownAzimuthForm() { return qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()); }

const ResultType &StationOfRow(const TBrantholm &main, const TGridForm &form, int row)
{
    return main.StaticStations->At(form.Grid.Row(row).StationIndex);
}

using ResultWindows = WindowFixture;

TEST_F(ResultWindows, MultiHoleSurveyRowsUnitsAndColumnGroups)
{
    const QString depthFile = GenerateSurvey(QStringLiteral("multi-hole"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    int dialogs = 0;
    Step = [&] {
        if (AnswerHoleSelection())
            return;
        if (TAzimuthForm *form = ShownAzimuthForm()) {
            // Each hole's tool is sighted in at its collar: that reading is offered and chosen.
            const QListWidgetItem *last = form->CheckListAzimuth->item(form->CheckListAzimuth->count() - 1);
            EXPECT_TRUE(last->text().endsWith(QStringLiteral("Sighted reading"))) << last->text().toStdString();
            EXPECT_EQ(last->checkState(), Qt::Checked);
            ++dialogs;
            form->ButtonOKClick();
        }
    };
    EXPECT_EQ(Open(depthFile), 0);
    EXPECT_TRUE(Exits.empty());
    EXPECT_EQ(dialogs, 3);
    const std::vector<TGridForm *> forms = GridForms();
    ASSERT_EQ(forms.size(), 3u);
    const QStringList names = {QStringLiteral("North-1"), QStringLiteral("North-2"), QStringLiteral("South-1")};
    for (int h = 0; h < 3; ++h) {
        TGridForm &form = *forms[static_cast<size_t>(h)];
        SCOPED_TRACE(h);
        EXPECT_EQ(form.objectName(), QStringLiteral("HoleGridForm%1").arg(h));
        EXPECT_EQ(Main->Holes->At(form.HoleIndex()).HoleName, names[h]);
        EXPECT_TRUE(form.windowTitle().endsWith(names[h]));
        EXPECT_TRUE(form.Grid.TxtFileName.endsWith(names[h] + QStringLiteral(".txt")));
        // One row per station in depth order: the sighted reading, which has
        // no depth, first; then the collar with depth 0.
        ASSERT_GE(form.Grid.RowCount(), 4);
        EXPECT_EQ(form.GridResult->model()->rowCount(), form.Grid.RowCount());
        EXPECT_EQ(form.GridResult->model()->index(0, COL_DEPTH).data().toString(), QStringLiteral("Sight"));
        EXPECT_EQ(form.GridResult->model()->index(1, COL_DEPTH).data().toString(), QStringLiteral("0.00"));
        double previous = -1;
        for (int r = 0; r < form.Grid.RowCount(); ++r) {
            const ResultType &s = StationOfRow(*Main, form, r);
            const QString depthText = form.GridResult->model()->index(r, COL_DEPTH).data().toString();
            if (r > 0) {
                EXPECT_EQ(depthText, QString::number(s.Depth, 'f', 2));
                EXPECT_GE(s.Depth, previous);
                previous = s.Depth;
            }
            const double shownAzimuth = form.Grid.Row(r).Cells[COL_GYRO_AZIMUTH].Value;
            EXPECT_NEAR(shownAzimuth, RoundToDecimals(1, WrapAngle(s.GyroAzimuth * 57.29577951308232, 360)), 0.051);
        }
        // Column colours of plain depth shots; time markers on every row.
        const QAbstractItemModel &model = *form.GridResult->model();
        EXPECT_EQ(model.index(1, COL_DEPTH).data(Qt::BackgroundRole).value<QColor>(), QColor(153, 255, 255));
        EXPECT_EQ(model.index(1, COL_MAG_AZIMUTH).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 204));
        EXPECT_EQ(model.index(1, COL_QUALITY).data(Qt::BackgroundRole).value<QColor>(), QColor(153, 255, 204));
        for (int r = 0; r < form.Grid.RowCount(); ++r)
            EXPECT_FALSE(model.index(r, COL_TIME).data(Qt::DecorationRole).isNull()) << r;
        // Default groups (767): raw data and secondary columns hidden, the others shown.
        for (int c : {0, 1, 2, 3, 4, 5, 8, 10, 13, 19, 21, 28, 29})
            EXPECT_FALSE(form.GridResult->isColumnHidden(c)) << c;
        for (int c : {9, 11, 18, 26, 27, 30, 38, 39, 40, 41})
            EXPECT_TRUE(form.GridResult->isColumnHidden(c)) << c;
        EXPECT_EQ(form.GridResult->model()->headerData(COL_INCLINATION, Qt::Horizontal).toString(),
                  form.Grid.HeaderText(COL_INCLINATION));
        // Chart points: one per row with coordinates (all but the sighted reading), the collar line.
        EXPECT_EQ(form.Grid.Series(SERIES_PLAN_DATA).size(), static_cast<size_t>(form.Grid.RowCount() - 1));
        EXPECT_EQ(form.Grid.Series(SERIES_NS_COLLAR).size(), 2u);
    }

    // A fit whose quality came out zero: the row is filled, its quality
    // shows "N/A" with the poor-quality marker.
    TGridForm &form = *forms[0];
    const int poorStation = form.Grid.Row(2).StationIndex;
    Main->StaticStations->At(poorStation).Quality = 0.0;
    form.vRecomputeAndRedisplay();
    const int poorRow = Main->StaticStations->At(poorStation).GridRow - 1;
    ASSERT_GE(poorRow, 0);
    const QAbstractItemModel &model = *form.GridResult->model();
    EXPECT_EQ(model.index(poorRow, COL_QUALITY).data().toString(), QStringLiteral("N/A"));
    EXPECT_FALSE(model.index(poorRow, COL_QUALITY).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(model.index(poorRow, COL_MAG_DIP).data().toString().isEmpty());
    EXPECT_FALSE(model.index(poorRow, COL_ROT_X).data().toString().isEmpty());

    // Charts: the plan view holds the rows' coordinates and the collar.
    EXPECT_EQ(form.ChartPoints(SERIES_PLAN_DATA), static_cast<int>(form.Grid.Series(SERIES_PLAN_DATA).size()));
    EXPECT_EQ(form.ChartPoints(SERIES_NS_COLLAR), 2);

    // Column groups: Secondary alone shows nothing until Extra is down too.
    form.GroupButton(GROUP_EXTRA)->setChecked(false);
    form.GroupButton(GROUP_SECONDARY)->setChecked(true);
    EXPECT_TRUE(form.GridResult->isColumnHidden(COL_SEC_GRAV_TOOLFACE));
    EXPECT_TRUE(form.GridResult->isColumnHidden(COL_GRAV_TOOLFACE));
    EXPECT_FALSE(form.GridResult->isColumnHidden(COL_SEC_MAG_TOOLFACE));
    form.GroupButton(GROUP_EXTRA)->setChecked(true);
    for (int c = COL_GRAV_TOOLFACE; c <= COL_TEMPERATURE; ++c)
        EXPECT_FALSE(form.GridResult->isColumnHidden(c)) << c;
    form.GroupButton(GROUP_RAW_DATA)->setChecked(true);
    for (int c = COL_ACCEL_X; c <= COL_ROT_X + 2; ++c)
        EXPECT_FALSE(form.GridResult->isColumnHidden(c)) << c;
    form.GroupButton(GROUP_TIME)->setChecked(false);
    EXPECT_TRUE(form.GridResult->isColumnHidden(COL_TIME));

    // Feet and gons: the same stations shown in the other units.
    Main->SetupForm->ComboDepthUnit->setCurrentIndex(1);
    Main->SetupForm->ComboAngleUnit->setCurrentIndex(1);
    Main->SetUnitValuesFromSetup();
    form.vRecomputeAndRedisplay();
    EXPECT_EQ(form.Grid.Row(0).Cells[COL_DEPTH].Text, QStringLiteral("Sight"));
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        const ResultType &s = StationOfRow(*Main, form, r);
        if (r > 0) {
            EXPECT_EQ(form.Grid.Row(r).Cells[COL_DEPTH].Text, QString::number(s.Depth * 3.280839895013123, 'f', 2));
        }
        const double gons = form.Grid.Row(r).Cells[COL_GYRO_AZIMUTH].Value;
        EXPECT_NEAR(gons, RoundToDecimals(1, WrapAngle(s.GyroAzimuth * 63.66197723675813, 400)), 0.051);
    }

    // A gyro azimuth edit serviced by the idle step: stations back in reading
    // order, the reference propagated again, the hole redisplayed unchanged.
    {
        TGridForm &third = *forms[2];
        std::vector<double> before;
        for (int r = 0; r < third.Grid.RowCount(); ++r)
            before.push_back(StationOfRow(*Main, third, r).GyroAzimuth);
        third.SetSaved(true);
        third.SetPendingEdit(2);
        Main->IdleStep();
        EXPECT_EQ(third.PendingEdit(), 0);
        EXPECT_FALSE(third.Saved());
        ASSERT_EQ(static_cast<size_t>(third.Grid.RowCount()), before.size());
        for (int r = 0; r < third.Grid.RowCount(); ++r)
            EXPECT_NEAR(StationOfRow(*Main, third, r).GyroAzimuth, before[static_cast<size_t>(r)], 1e-9) << r;
    }

    // The active window names its hole in the application title.
    forms[1]->FormActivate();
    EXPECT_EQ(Main->windowIconText(), QStringLiteral("Hole North-2"));

    // Closing a saved window asks nothing and stores the groups as the buttons stand.
    form.SetSaved(true);
    const size_t boxes = Messages.Count();
    QPointer<TGridForm> closing(&form);
    ASSERT_TRUE(form.parentWidget()->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(Messages.Count(), boxes);
    EXPECT_EQ(static_cast<uint32_t>(Main->ColumnDisplay),
              (DEFAULT_COLUMN_DISPLAY | GROUP_SECONDARY | GROUP_RAW_DATA) & ~GROUP_TIME & ~1u);
    EXPECT_EQ(GridForms().size(), 2u);
    EXPECT_EQ(Main->windowIconText(), QStringLiteral("Vortrel®"));
}

// Every hole's deepest depth shot picked in the grid with its true azimuth
// typed into the dialog: the gyro azimuths of every station follow the truth.
TEST_F(ResultWindows, PickedReferenceRowRecoversTrueAzimuths)
{
    const QString depthFile = GenerateSurvey(QStringLiteral("multi-hole"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    ASSERT_FALSE(truth.empty());
    int picks = 0;
    int deepest = -1;
    Step = [&] {
        if (AnswerHoleSelection())
            return;
        auto *form = qobject_cast<TGridForm *>(Main->CurrentGridForm.data());
        if (TAzimuthForm *dialog = ShownAzimuthForm()) {
            ASSERT_TRUE(form);
            const GYRO_HOLE_INFO_TYPE &h = Main->Holes->At(form->HoleIndex());
            deepest = -1;
            for (int i = h.FirstStationIndex; i <= h.LastStationIndex; ++i) {
                const ResultType &s = Main->StaticStations->At(i);
                if (IsReferenceCandidate(s.StationType) && truth.count(s.Time) &&
                    (deepest < 0 || s.Depth > Main->StaticStations->At(deepest).Depth))
                    deepest = i;
            }
            ASSERT_GE(deepest, 0);
            // The pick item, then the true azimuth in degrees as the user types it.
            dialog->AzimuthCheckListClickCheck(0);
            EXPECT_TRUE(dialog->CheckOverrideAz->isChecked());
            const double azimuth = truth.at(Main->StaticStations->At(deepest).Time).azimuth / kDeg;
            dialog->EditOverrideAz->setText(QString::number(azimuth, 'f', 6));
            dialog->ButtonOKClick();
            return;
        }
        if (form && form->PickMode == TPickMode::ReferenceStation && deepest >= 0) {
            // Clicks outside the station rows are refused.
            EXPECT_FALSE(form->PickRow(0));
            EXPECT_FALSE(form->PickRow(form->Grid.RowCount() + 1));
            EXPECT_TRUE(form->PickRow(Main->StaticStations->At(deepest).GridRow));
            ++picks;
            deepest = -1;
        }
    };
    EXPECT_EQ(Open(depthFile), 0);
    EXPECT_TRUE(Exits.empty());
    EXPECT_EQ(picks, 3);
    ASSERT_EQ(GridForms().size(), 3u);

    double worst = 0;
    int compared = 0;
    for (TGridForm *form : GridForms()) {
        for (int r = 0; r < form->Grid.RowCount(); ++r) {
            const ResultType &s = StationOfRow(*Main, *form, r);
            const auto t = truth.find(s.Time);
            if ((s.StationType & STATION_INSERTED) || t == truth.end() || t->second.inclination <= 3 * kDeg)
                continue;
            worst = std::max(worst, AngleDifference(s.GyroAzimuth, t->second.azimuth));
            // The grid shows the recovered azimuth.
            EXPECT_NEAR(form->Grid.Row(r).Cells[COL_GYRO_AZIMUTH].Value,
                        WrapAngle(s.GyroAzimuth / kDeg, 360), 0.051);
            ++compared;
        }
    }
    EXPECT_GE(compared, 6);
    EXPECT_LE(worst, 0.6 * kDeg); // the block fits' own band for this survey
}

// Reference readings and pauses: the dialog's preselected reading is taken;
// pause rows show their colours and the Show pause button hides them.
TEST_F(ResultWindows, PauseAndReferenceRowsColoursAndFilter)
{
    const QString depthFile = GenerateSurvey(QStringLiteral("pauses-references"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    QString chosen;
    Step = [&] {
        if (TAzimuthForm *dialog = ShownAzimuthForm()) {
            for (int i = 0; i < dialog->CheckListAzimuth->count(); ++i)
                if (dialog->CheckListAzimuth->item(i)->checkState() == Qt::Checked)
                    chosen = dialog->CheckListAzimuth->item(i)->text();
            dialog->ButtonOKClick();
        }
    };
    EXPECT_EQ(Open(depthFile), 0);
    EXPECT_TRUE(Exits.empty());
    EXPECT_FALSE(chosen.isEmpty());
    ASSERT_EQ(GridForms().size(), 1u);
    TGridForm &form = *GridForms()[0];
    int pauseStart = 0, pauseStop = 0, reference = 0;
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        const ResultType &s = StationOfRow(*Main, form, r);
        const QModelIndex cell = form.GridResult->model()->index(r, COL_DEPTH);
        const QColor colour = cell.data(Qt::BackgroundRole).value<QColor>();
        const uint32_t kind = StationKind(s.StationType);
        if (kind == TARGET_PAUSE_START || kind == TARGET_PAUSE_STOP) {
            EXPECT_EQ(colour, kind == TARGET_PAUSE_START ? QColor(255, 102, 102) : QColor(102, 255, 102));
            EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().italic());
            EXPECT_EQ(form.GridResult->model()->index(r, COL_GYRO_EAST).data().toString(), QStringLiteral("N/A"));
            (kind == TARGET_PAUSE_START ? pauseStart : pauseStop)++;
            EXPECT_FALSE(form.GridResult->isRowHidden(r));
        } else if (s.StationType & (STATION_REFERENCE_DATA | STATION_NO_DATA | STATION_SIGHTED)) {
            EXPECT_EQ(colour, QColor(51, 153, 0));
            ++reference;
        }
    }
    EXPECT_GT(pauseStart + pauseStop, 0);
    EXPECT_GT(reference, 0);
    // Show pause up: the pause rows are hidden; down again: every row shows.
    form.GroupButton(GROUP_SHOW_PAUSE)->setChecked(false);
    int hidden = 0;
    for (int r = 0; r < form.Grid.RowCount(); ++r)
        hidden += form.GridResult->isRowHidden(r) ? 1 : 0;
    EXPECT_EQ(hidden, pauseStart + pauseStop);
    form.GroupButton(GROUP_SHOW_PAUSE)->setChecked(true);
    for (int r = 0; r < form.Grid.RowCount(); ++r)
        EXPECT_FALSE(form.GridResult->isRowHidden(r));
}

// A pick is awaited: answering No to the unsaved-data question keeps the
// window open and the wait going; the window, once saved, closes and the
// wait ends with the hole abandoned.
TEST_F(ResultWindows, ClosingTheWindowEndsThePickWait)
{
    const QString depthFile = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    QPointer<TGridForm> waiting;
    int phase = 0;
    Step = [&] {
        if (TAzimuthForm *dialog = ShownAzimuthForm()) {
            dialog->AzimuthCheckListClickCheck(0);
            dialog->ButtonOKClick();
            return;
        }
        auto *form = qobject_cast<TGridForm *>(Main->CurrentGridForm.data());
        if (!form || form->PickMode == TPickMode::None)
            return;
        waiting = form;
        if (phase == 0) {
            phase = 1;
            Messages.Answer(platform::MessageButton::No);
            EXPECT_FALSE(form->parentWidget()->close());
            EXPECT_FALSE(form->GridClosed);
            EXPECT_EQ(GridForms().size(), 1u);
        } else if (phase == 1) {
            phase = 2;
            form->SetSaved(true);
            EXPECT_TRUE(form->parentWidget()->close());
        }
    };
    Open(depthFile);
    EXPECT_EQ(phase, 2);
    EXPECT_TRUE(Exits.empty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waiting.isNull());
    EXPECT_TRUE(GridForms().empty());
    EXPECT_TRUE(Main->CurrentGridForm.isNull());
}

// Cancel in the dialog abandons the hole: its window closes without a question.
TEST_F(ResultWindows, CancelClosesTheWindowWithoutAsking)
{
    const QString depthFile = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    Step = [&] {
        if (TAzimuthForm *dialog = ShownAzimuthForm())
            dialog->ButtonCancelClick();
    };
    Open(depthFile);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(GridForms().empty());
    for (const platform::MessageRequest &box : Messages.Shown())
        EXPECT_FALSE(box.text.contains(QStringLiteral("has not been saved"))) << box.text.toStdString();
}

} // namespace
} // namespace window_test
