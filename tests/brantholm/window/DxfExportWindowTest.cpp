// The DXF export of a processed generated survey through the main window's
// action and the dialog, read back: the polyline runs through the result
// coordinates the grid shows, in the chosen unit and layer.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/ui/fDxf.h"
#include "support/DxfGroups.h"
#include "support/FileSizeLimit.h"
#include "support/OwnFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace window_test {
namespace {

using testing_support::DxfEntities;
using testing_support::DxfEntitiesOf;
using testing_support::DxfEntity;
using testing_support::DxfGroup;

class DxfExportWindow : public WindowFixture {
protected:
    // Opens the generated survey `preset` with the azimuth dialog's
    // preselection: one result window; processing's own notes are cleared.
    void OpenGenerated(const QString &preset)
    {
        const QString depthFile = GenerateSurvey(preset, Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty());
        ASSERT_EQ(OpenWithPreselections(depthFile), 0);
        ASSERT_EQ(GridForms().size(), 1u);
        Messages.Clear();
    }
};

// Runs `act` on the export dialog once its modal loop runs.
void WhenShown(TExportDXFForm &dialog, std::function<void()> act)
{
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        act();
    });
}

TEST_F(DxfExportWindow, GeneratedSurveyGyroLineInFeetOnTheUsersLayer)
{
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("pauses-references")));
    TGridForm &form = *GridForms()[0];
    const QString holeName = Main->Holes->At(form.HoleIndex()).HoleName;
    const QString path = form.Survey.DataDirectory + holeName + QStringLiteral(".dxf");
    TExportDXFForm &dialog = *Main->ExportDXFForm;

    WhenShown(dialog, [&] {
        dialog.ComboDepthUnit->setCurrentIndex(1);
        dialog.ComboDepthUnit->activated(1);
        dialog.LayerPlacementButtons->button(1)->click();
        dialog.EditDefaultLayer->setText(QStringLiteral("SURVEY_A"));
        dialog.ButtonExport->click();
    });
    // The menu's action (the idle step's enabling needs an active main window).
    Main->ActionExportDXF->setEnabled(true);
    Main->ActionExportDXF->trigger();
    EXPECT_FALSE(dialog.isVisible()); // a written export closes the dialog
    for (const platform::MessageRequest &box : Messages.Shown())
        ADD_FAILURE() << box.text.toStdString();
    Messages.Clear();
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    std::vector<DxfGroup> groups;
    ASSERT_TRUE(testing_support::ParseDxf(testing_support::ReadAll(path), groups));
    const std::vector<DxfEntity> entities = DxfEntities(groups);
    const std::vector<DxfEntity> vertices = DxfEntitiesOf(entities, "VERTEX");

    // Every row with gyro coordinates, in grid order; pause rows have none.
    const double ft = 3.280839895013123;
    size_t v = 0;
    int pauses = 0;
    for (int r = 0; r < form.Grid.RowCount(); ++r) {
        const TResultRow &row = form.Grid.Row(r);
        const ResultType &s = Main->StaticStations->At(row.StationIndex);
        const uint32_t kind = StationKind(s.StationType);
        if (!row.Cells[COL_GYRO_EAST].IsNumber()) {
            pauses += kind == TARGET_PAUSE_START || kind == TARGET_PAUSE_STOP ? 1 : 0;
            continue;
        }
        ASSERT_LT(v, vertices.size());
        SCOPED_TRACE(r);
        const DxfEntity &vertex = vertices[v++];
        EXPECT_EQ(vertex.Value(8), "SURVEY_A");
        EXPECT_NEAR(vertex.Number(10), row.Cells[COL_GYRO_EAST].Value * ft, 5e-7);
        EXPECT_NEAR(vertex.Number(20), row.Cells[COL_GYRO_NORTH].Value * ft, 5e-7);
        EXPECT_NEAR(vertex.Number(30), row.Cells[COL_GYRO_ELEVATION].Value * ft, 5e-7);
        // The station's own coordinates, up to the grid's rounding.
        EXPECT_NEAR(vertex.Number(10), s.GyroEast * ft, 0.006 * ft);
        EXPECT_NEAR(vertex.Number(20), s.GyroNorth * ft, 0.006 * ft);
        EXPECT_NEAR(vertex.Number(30), s.GyroElevation * ft, 0.006 * ft);
    }
    EXPECT_EQ(v, vertices.size());
    EXPECT_GT(pauses, 0);
    EXPECT_GE(vertices.size(), 3u);
    const std::vector<DxfEntity> texts = DxfEntitiesOf(entities, "TEXT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Value(1), (holeName + QStringLiteral(" (gyro)")).toLatin1());
    EXPECT_EQ(texts[0].Value(10), vertices[0].Value(10));
    EXPECT_EQ(DxfEntitiesOf(entities, "LAYER").size(), 1u);

    // Again, magnetic: the file exists; No keeps it and the dialog open.
    const QByteArray written = testing_support::ReadAll(path);
    Messages.Answer(platform::MessageButton::No);
    bool stayedOpen = false;
    WhenShown(dialog, [&] {
        dialog.DataTypeButtons->button(1)->click();
        dialog.ButtonExport->click();
        stayedOpen = dialog.isVisible();
        dialog.ButtonCancel->click();
    });
    Main->ActionExportDXFExecute();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Messages.Count(), 2u);
    EXPECT_EQ(Messages.Last().text, "Data not saved!");
    EXPECT_EQ(testing_support::ReadAll(path), written);
}

TEST_F(DxfExportWindow, ALayerNameADxfLayerCannotHoldIsRefusedAtExport)
{
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("r7")));
    TGridForm &form = *GridForms()[0];
    const QString path =
        form.Survey.DataDirectory + Main->Holes->At(form.HoleIndex()).HoleName + QStringLiteral(".dxf");
    TExportDXFForm &dialog = *Main->ExportDXFForm;

    // Refused with the characters named; the dialog stays open for another
    // name, and nothing is written.
    bool stayedOpen = false;
    WhenShown(dialog, [&] {
        dialog.LayerPlacementButtons->button(1)->click();
        dialog.EditDefaultLayer->setText(QStringLiteral("Plan/Section: \"A\""));
        dialog.ButtonExport->click();
        stayedOpen = dialog.isVisible();
        dialog.ButtonCancel->click();
    });
    Main->ActionExportDXF->setEnabled(true);
    Main->ActionExportDXF->trigger();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Messages.Count(), 1u);
    EXPECT_EQ(Messages.Last().icon, platform::MessageIcon::Error);
    EXPECT_TRUE(Messages.Last().text.contains(QStringLiteral("cannot hold / : \"")))
        << Messages.Last().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));

    // Another name is written.
    Messages.Clear();
    WhenShown(dialog, [&] {
        dialog.EditDefaultLayer->setText(QStringLiteral("Plan - Section A"));
        dialog.ButtonExport->click();
    });
    // Straight to the action's handler: the idle step may have disabled the
    // action again meanwhile (no active main window here).
    Main->ActionExportDXFExecute();
    EXPECT_EQ(Messages.Count(), 0u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A drawing the disk does not take (full), or that cannot take the earlier
// file's place (immutable): the error box says why, as the system tells it;
// the dialog stays open and the earlier file stays as it was.
TEST_F(DxfExportWindow, AnExportThatCannotBeWrittenSaysWhyInItsBox)
{
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("r7")));
    TGridForm &form = *GridForms()[0];
    const QString path =
        form.Survey.DataDirectory + Main->Holes->At(form.HoleIndex()).HoleName + QStringLiteral(".dxf");
    TExportDXFForm &dialog = *Main->ExportDXFForm;
    const struct {
        const char *what;
        bool diskFull; // else the earlier file is immutable
        int error;
    } cases[] = {{"disk full", true, EFBIG}, {"earlier file immutable", false, EPERM}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier drawing");
        earlier.close();
        std::optional<testing_support::FileSizeLimit> full;
        if (c.diskFull) {
            full.emplace(64);
            ASSERT_TRUE(full->Active());
        } else if (!testing_support::SetImmutable(path, true)) {
            std::printf("%s: skipped, no right to make a file immutable here\n", c.what);
            continue;
        }
        Messages.Clear();
        Messages.Answer(platform::MessageButton::Yes); // replace the earlier file
        bool stayedOpen = false;
        WhenShown(dialog, [&] {
            dialog.ButtonExport->click();
            stayedOpen = dialog.isVisible();
            dialog.ButtonCancel->click();
        });
        Main->ActionExportDXFExecute();
        full.reset();
        testing_support::SetImmutable(path, false);
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(Messages.Count(), 2u); // the overwrite question, then the error
        EXPECT_EQ(Messages.Last().icon, platform::MessageIcon::Error);
        EXPECT_TRUE(Messages.Last().text.startsWith(QStringLiteral("Error writing to result data file ") + path +
                                                    QStringLiteral(": ") +
                                                    QString::fromLocal8Bit(std::strerror(c.error))))
            << Messages.Last().text.toStdString();
        EXPECT_EQ(testing_support::ReadAll(path), QByteArray("earlier drawing"));
    }
}

} // namespace
} // namespace window_test
