// The DXF export of a hand-built hole, read back group by group: the whole
// file of the usual choice against its expected groups, the variants (user
// layer, magnetic, feet, rows without coordinates), and the export's
// questions and failures.
#include "GridFixture.h"

#include "brantholm/core/export/Dxfexport.h"
#include "brantholm/core/results/Resultfiles.h"
#include "platform/ScriptedMessageService.h"
#include "support/DxfGroups.h"
#include "support/TempDir.h"
#include "support/WithoutPermissionOverride.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace results_test;
using testing_support::DxfEntities;
using testing_support::DxfEntitiesOf;
using testing_support::DxfEntity;
using testing_support::DxfGroup;
using testing_support::ParseDxf;
using testing_support::TempDir;

namespace {

// One coordinate triple; the same type holds the stations' input coordinates and the vertices read
// back from a drawing. NaN in all three fields marks a station without coordinates.
struct Point {
    double east, north, elevation;
};

// A vertical hole of four stations: gyro and magnetic
// coordinates set directly (two decimals, as the grid shows them); the
// third station has none.
struct DxfHole {
    // Holds the data the hole is added to and builds the grid from it; Hole stays -1 until the
    // constructor stores the index AddHole returns.
    GridSetup Setup;
    int Hole = -1;

    explicit DxfHole(const QString &name = QStringLiteral("Hole A"))
    {
        // Station 2 is NaN throughout, so each drawing expects three vertices, from stations 0, 1
        // and 3. The first gyro point (100.25, 200.5, 50) is also where a gyro label is placed.
        const Point gyro[4] = {{100.25, 200.5, 50}, {101.75, 199.25, 40.5}, {NAN, NAN, NAN}, {103, 198, 30.25}};
        // The magnetic values differ from the gyro ones at every station that has coordinates
        // (east 100 against 100.25 at station 0), so the vertices show which set was exported.
        const Point mag[4] = {{100, 201, 50}, {102.5, 200, 40.5}, {NAN, NAN, NAN}, {104, 199.75, 30.25}};
        std::vector<ResultType> stations;
        for (int i = 0; i < 4; ++i) {
            // The second argument, i * 10.0, gives 0, 10, 20 and 30 for the four stations.
            ResultType s = Station(i, i * 10.0, Tangent(0, 0));
            // The comma operator sets all three gyro fields in one statement.
            s.GyroEast = gyro[i].east, s.GyroNorth = gyro[i].north, s.GyroElevation = gyro[i].elevation;
            s.MagEast = mag[i].east, s.MagNorth = mag[i].north, s.MagElevation = mag[i].elevation;
            stations.push_back(s);
        }
        Hole = Setup.Data.AddHole(name, stations);
    }
    // Builds a new grid from Setup on each call, so every caller gets the hole as the constructor
    // left it.
    TResultGrid Grid() { return Setup.Build(Hole); }
};

// EXPECT_TRUE does not stop the test, so the groups parsed so far are still returned. The first
// 200 bytes of the file are printed to show where parsing failed.
std::vector<DxfGroup> Parsed(const QByteArray &bytes)
{
    std::vector<DxfGroup> groups;
    EXPECT_TRUE(ParseDxf(bytes, groups)) << bytes.left(200).constData();
    return groups;
}

// Values are kept as the raw strings given, so expected numbers must match the exporter's text
// exactly: "100.250000", not "100.25".
std::vector<DxfGroup> Groups(std::initializer_list<std::pair<int, const char *>> list)
{
    std::vector<DxfGroup> out;
    for (const auto &[code, value] : list)
        out.push_back({code, QByteArray(value)});
    return out;
}

// Reads groups 10, 20 and 30 of each VERTEX as east, north and elevation. The POLYLINE's own
// groups are not read.
std::vector<Point> Vertices(const std::vector<DxfEntity> &entities)
{
    std::vector<Point> out;
    for (const DxfEntity &v : DxfEntitiesOf(entities, "VERTEX"))
        out.push_back({v.Number(10), v.Number(20), v.Number(30)});
    return out;
}

using testing_support::WithoutPermissionOverride;

} // namespace

TEST(DxfExport, TarnwickLayersGyroLineAndLabel)
{
    DxfHole hole;
    const TResultGrid grid = hole.Grid();
    TDxfOptions options;
    options.TextHeight = 2.5;
    // BuildDxf returns the drawing as bytes, so no file or message box is involved.
    const QByteArray bytes = BuildDxf(grid, QStringLiteral("Hole A"), options);
    // Groups are separated by CR LF, and the file ends on "EOF" with no line break after it.
    EXPECT_TRUE(bytes.endsWith("\r\n0\r\nEOF"));
    // The POLYLINE's 70 = 8 and each VERTEX's 70 = 32 are the DXF flags for a 3D polyline and its
    // vertices. There are only three vertices because station 2 is skipped. The label sits on the
    // first vertex at the height set above, and the two layers carry colours 3 and 5.
    const std::vector<DxfGroup> expected = Groups({
        {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {0, "ENDSEC"},
        {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
        {0, "LAYER"}, {2, "TARNWICK_SURVEY"}, {70, "0"}, {62, "3"}, {6, "BYLAYER"},
        {0, "LAYER"}, {2, "TARNWICK_TEXT"}, {70, "0"}, {62, "5"}, {6, "BYLAYER"},
        {0, "ENDTAB"}, {0, "ENDSEC"},
        {0, "SECTION"}, {2, "ENTITIES"}, {0, "POLYLINE"}, {8, "TARNWICK_SURVEY"}, {66, "1"}, {70, "8"},
        {0, "VERTEX"}, {8, "TARNWICK_SURVEY"}, {10, "100.250000"}, {20, "200.500000"}, {30, "50.000000"}, {70, "32"},
        {0, "VERTEX"}, {8, "TARNWICK_SURVEY"}, {10, "101.750000"}, {20, "199.250000"}, {30, "40.500000"}, {70, "32"},
        {0, "VERTEX"}, {8, "TARNWICK_SURVEY"}, {10, "103.000000"}, {20, "198.000000"}, {30, "30.250000"}, {70, "32"},
        {0, "SEQEND"},
        {0, "TEXT"}, {8, "TARNWICK_TEXT"}, {10, "100.250000"}, {20, "200.500000"}, {30, "50.000000"},
        {40, "2.500000"}, {1, "Hole A (gyro)"}, {50, "0"},
        {0, "ENDSEC"}, {0, "EOF"},
    });
    // The whole sequence is compared, so group order and any extra or missing group also fail the
    // test.
    EXPECT_EQ(Parsed(bytes), expected);
}

TEST(DxfExport, Variants)
{
    // Expected coordinates are the grid values multiplied or divided by this factor. For example,
    // magnetic east 100 becomes 100 * ft in the first case, and gyro east 100.25 becomes 100.25 /
    // ft in the second.
    const double ft = FEET_PER_METRE;
    struct Case {
        const char *name;
        TDxfOptions options;
        // With a user layer, every entity, and the single LAYER table entry, carries this name.
        // After cleaning it can differ from the option: CR and LF are dropped and an empty name
        // becomes "0".
        QByteArray layer;        // every entity's layer ("" the Tarnwick ones)
        std::vector<Point> line; // expected vertices
        QByteArray label;        // "" no TEXT
    };
    // The colours are the same in every case, so the layer table can be checked alike. The line
    // colour, 250, is on the first layer either way, and the text colour, 17, appears only on the
    // second Tarnwick layer.
    auto options = [](bool user, const char *layer, bool magnetic, bool name, bool feet, double depthFactor) {
        TDxfOptions o;
        o.UserLayer = user;
        o.Layer = QString::fromUtf8(layer);
        o.Magnetic = magnetic;
        o.IncludeName = name;
        o.LineColour = 250;
        o.TextColour = 17;
        // The first case (feet true, factor 1.0) multiplies by FEET_PER_METRE. The second (feet
        // false, factor ft) divides by it, as the expected vertices below show.
        o.LengthFactor = DxfLengthFactor(feet, depthFactor);
        return o;
    };
    // The third case puts "\r\n0\r\n" inside the name; written raw it would start a new group. The
    // expected "A0B" shows the line breaks are removed.
    const std::vector<Case> cases = {
        {"user layer, magnetic, feet from metres", options(true, "SURVEY_A", true, true, true, 1.0), "SURVEY_A",
         {{100 * ft, 201 * ft, 50 * ft}, {102.5 * ft, 200 * ft, 40.5 * ft}, {104 * ft, 199.75 * ft, 30.25 * ft}},
         "Hole A (mag)"},
        {"grid in feet, drawing in metres", options(false, "", false, false, false, ft), "",
         {{100.25 / ft, 200.5 / ft, 50 / ft}, {101.75 / ft, 199.25 / ft, 40.5 / ft}, {103 / ft, 198 / ft, 30.25 / ft}},
         ""},
        {"line breaks cannot reach the file", options(true, "A\r\n0\r\nB", false, true, false, 1.0), "A0B",
         {{100.25, 200.5, 50}, {101.75, 199.25, 40.5}, {103, 198, 30.25}}, "Hole A (gyro)"},
        {"an empty layer name is layer 0", options(true, "", false, true, false, 1.0), "0",
         {{100.25, 200.5, 50}, {101.75, 199.25, 40.5}, {103, 198, 30.25}}, "Hole A (gyro)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a hole of its own.
        DxfHole hole;
        // The grid shows lengths in its own unit: the coordinates set are in
        // that unit already, so only the drawing unit scales them.
        const TResultGrid grid = hole.Grid();
        const std::vector<DxfEntity> entities = DxfEntities(Parsed(BuildDxf(grid, QStringLiteral("Hole A"), c.options)));
        const std::vector<DxfEntity> layers = DxfEntitiesOf(entities, "LAYER");
        // The Tarnwick choice gives two layers (line, then text); a user layer gives only one.
        if (c.layer.isEmpty()) {
            ASSERT_EQ(layers.size(), 2u);
            EXPECT_EQ(layers[1].Value(62), "17");
        } else {
            ASSERT_EQ(layers.size(), 1u);
            EXPECT_EQ(layers[0].Value(2), c.layer);
            // The POLYLINE, every VERTEX and the TEXT must all carry the user's layer in group 8.
            for (const DxfEntity &e : entities) {
                if (e.type == "POLYLINE" || e.type == "VERTEX" || e.type == "TEXT") {
                    EXPECT_EQ(e.Value(8), c.layer) << e.type.constData();
                }
            }
        }
        EXPECT_EQ(layers[0].Value(62), "250");
        const std::vector<Point> line = Vertices(entities);
        ASSERT_EQ(line.size(), c.line.size());
        for (size_t i = 0; i < line.size(); ++i) {
            // Coordinates are written with six decimals, so a value read back can differ from the
            // exact product by at most 5e-7.
            EXPECT_NEAR(line[i].east, c.line[i].east, 5e-7) << i;
            EXPECT_NEAR(line[i].north, c.line[i].north, 5e-7) << i;
            EXPECT_NEAR(line[i].elevation, c.line[i].elevation, 5e-7) << i;
        }
        const std::vector<DxfEntity> texts = DxfEntitiesOf(entities, "TEXT");
        // A TEXT appears only when IncludeName is set; the second case clears it and expects none.
        ASSERT_EQ(texts.size(), c.label.isEmpty() ? 0u : 1u);
        if (!texts.empty()) {
            EXPECT_EQ(texts[0].Value(1), c.label);
            // The label goes at the first vertex, and both are read back from the same formatted
            // text, so they compare exactly.
            EXPECT_EQ(texts[0].Number(10), line[0].east);
            // TextHeight is not set in these options, and the label height read back is 10.
            EXPECT_EQ(texts[0].Number(40), 10.0);
        }
    }
}

TEST(DxfExport, EasternHundredMetresInFeet)
{
    DxfHole hole;
    TDxfOptions options;
    options.Magnetic = true;
    options.LengthFactor = DxfLengthFactor(true, 1.0);
    const std::vector<DxfEntity> entities = DxfEntities(Parsed(BuildDxf(hole.Grid(), QStringLiteral("Hole A"), options)));
    // Magnetic east 100 at station 0, written in feet with six decimals: 100 * FEET_PER_METRE =
    // 328.083990.
    EXPECT_EQ(DxfEntitiesOf(entities, "VERTEX").at(0).Value(10), "328.083990");
}

TEST(DxfExport, HoleWithoutCoordinatesHasAnEmptyLineAndNoLabel)
{
    GridSetup g;
    ResultType s = Station(0, 0, Tangent(0, 0));
    // Only the gyro coordinates are cleared, and gyro is the default choice, so the line has
    // nothing to draw.
    s.GyroEast = s.GyroNorth = s.GyroElevation = NAN;
    const TResultGrid grid = g.Build(g.Data.AddHole(QStringLiteral("Dry"), {s}));
    // The grid shows a missing coordinate as "N/A"; the export must treat that cell as having no
    // point.
    ASSERT_EQ(grid.Row(0).Cells[COL_GYRO_EAST].Text, "N/A");
    // Both with and without a label, the result must be a POLYLINE followed directly by SEQEND,
    // with no VERTEX and no TEXT.
    for (bool label : {false, true}) {
        TDxfOptions options;
        options.IncludeName = label;
        const std::vector<DxfEntity> entities = DxfEntities(Parsed(BuildDxf(grid, QStringLiteral("Dry"), options)));
        QList<QByteArray> types;
        for (const DxfEntity &e : entities)
            types.append(e.type);
        // The header's $ACADVER groups are not code 0, so the header counts as a single SECTION
        // here.
        EXPECT_EQ(types, (QList<QByteArray>{"SECTION", "ENDSEC", "SECTION", "TABLE", "LAYER", "LAYER", "ENDTAB",
                                            "ENDSEC", "SECTION", "POLYLINE", "SEQEND", "ENDSEC", "EOF"}));
    }
}

TEST(DxfExport, ExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    TempDir dir;
    DxfHole hole;
    const TResultGrid grid = hole.Grid();
    // The file is the folder joined with the hole name plus ".dxf".
    const QString path = DxfFileName(dir.path(), QStringLiteral("Hole A"));
    EXPECT_EQ(path, QDir(dir.path()).filePath(QStringLiteral("Hole A.dxf")));
    dir.write(QStringLiteral("Hole A.dxf"), "old drawing");

    platform::ScriptedMessageService boxes;
    boxes.Answer(platform::MessageButton::No);
    // Answering No returns SAVE_DECLINED and leaves the old file untouched.
    EXPECT_EQ(ExportDxf(grid, dir.path(), QStringLiteral("Hole A"), {}, false), SAVE_DECLINED);
    // Two boxes are shown: the overwrite question, which defaults to No, then "Data not saved!".
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("Output data file ") + path +
                                         QStringLiteral(" already exists. OK to overwrite?"));
    EXPECT_EQ(boxes.Shown()[0].defaultButton, platform::MessageButton::No);
    EXPECT_EQ(boxes.Shown()[1].text, "Data not saved!");
    EXPECT_EQ(dir.read(QStringLiteral("Hole A.dxf")), "old drawing");

    boxes.Clear();
    boxes.Answer(platform::MessageButton::Yes);
    EXPECT_EQ(ExportDxf(grid, dir.path(), QStringLiteral("Hole A"), {}, false), SAVE_OK);
    // After Yes, only the question is shown, and the file holds exactly what BuildDxf returns for
    // the same options.
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(dir.read(QStringLiteral("Hole A.dxf")), BuildDxf(grid, QStringLiteral("Hole A"), {}));
}

TEST(DxfExport, UnwritableFolderKeepsTheOldFile)
{
    TempDir dir;
    DxfHole hole;
    const TResultGrid grid = hole.Grid();
    const QString folder = dir.file(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = DxfFileName(folder, QStringLiteral("Hole A"));
    dir.write(QStringLiteral("data/Hole A.dxf"), "old drawing");
    // The folder is left readable and searchable, but new entries cannot be made in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        WithoutPermissionOverride asUser;
        // Root ignores folder permissions, so unless the override can be dropped, the export would
        // succeed and the test would prove nothing.
        if (::geteuid() == 0 && !asUser.Active())
            GTEST_SKIP() << "root without a way to honour folder permissions";
        platform::ScriptedMessageService boxes;
        boxes.Answer(platform::MessageButton::Yes);
        // The user agrees to overwrite, yet the file cannot be opened, so the result is
        // SAVE_OPEN_FAILED after two boxes: the question, then the error.
        EXPECT_EQ(ExportDxf(grid, folder, QStringLiteral("Hole A"), {}, false), SAVE_OPEN_FAILED);
        ASSERT_EQ(boxes.Count(), 2u);
        // The box says why, as the system tells it.
        EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Could not open result data file ") + path +
                                                 QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EACCES)) +
                                                 QStringLiteral(" (")))
            << boxes.Last().text.toStdString();
    }
    // Gives the owner write permission back before the checks.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(dir.read(QStringLiteral("data/Hole A.dxf")), "old drawing");
    // Besides the old drawing being kept, no other file may be left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Hole A.dxf")});
}

namespace {

// The export of `grid` as "Hole A" into `dir` on the user's layer `layer`,
// with no drawing there before it.
int ExportOnUserLayer(const TResultGrid &grid, const TempDir &dir, const QString &layer)
{
    // Removes any drawing from an earlier case, so a refusal can be told apart by the file not
    // existing.
    QFile::remove(DxfFileName(dir.path(), QStringLiteral("Hole A")));
    TDxfOptions options;
    options.UserLayer = true;
    options.Layer = layer;
    return ExportDxf(grid, dir.path(), QStringLiteral("Hole A"), options, false);
}

// The layer refused: one error box saying `text`, and no drawing at `path`.
void ExpectLayerRefused(int result, const platform::ScriptedMessageService &boxes, const QString &path,
                        const QString &text)
{
    // A refused layer gives one box, with an error icon, and no question about overwriting, since
    // no drawing exists.
    EXPECT_EQ(result, SAVE_LAYER_REFUSED);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error);
    EXPECT_EQ(boxes.Last().text, text);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace

TEST(DxfExport, LayerNamesADxfLayerCannotHoldAreRefusedAndNothingIsWritten)
{
    TempDir dir;
    DxfHole hole;
    const TResultGrid grid = hole.Grid();
    struct Case {
        QString layer;
        QString refused; // the characters the message names, blank-separated; "" when the name is written
    };
    const Case cases[] = {
        {QStringLiteral("A\"B"), QStringLiteral("\"")},
        {QStringLiteral("A,B"), QStringLiteral(",")},
        {QStringLiteral("A;B"), QStringLiteral(";")},
        {QStringLiteral("A<B"), QStringLiteral("<")},
        {QStringLiteral("A>B"), QStringLiteral(">")},
        {QStringLiteral("A/B"), QStringLiteral("/")},
        {QStringLiteral("A\\B"), QStringLiteral("\\")},
        {QStringLiteral("A:B"), QStringLiteral(":")},
        {QStringLiteral("A?B"), QStringLiteral("?")},
        {QStringLiteral("A*B"), QStringLiteral("*")},
        {QStringLiteral("A|B"), QStringLiteral("|")},
        {QStringLiteral("A=B"), QStringLiteral("=")},
        {QStringLiteral("A'B"), QStringLiteral("'")},
        {QStringLiteral("A`B"), QStringLiteral("`")},
        {QStringLiteral("A\u2018B\u201D"), QStringLiteral("\u2018 \u201D")},
        // Each character once, in the order they come.
        {QStringLiteral("a/b:c/d=e"), QStringLiteral("/ : =")},
        // No byte of the drawing's code page: it would be written as "?".
        {QStringLiteral("Bohrloch \u5C42"), QStringLiteral("\u5C42")},
        {QStringLiteral("SURVEY_A"), QString()},
        {QStringLiteral("Layer 1-\u00C4 (north)"), QString()},
        {QString(), QString()}, // layer "0"
    };
    // Refused names must produce the message with the offending characters; accepted names,
    // including the empty one written as layer "0", must write the file with no box.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer.toStdString());
        const QString path = DxfFileName(dir.path(), QStringLiteral("Hole A"));
        platform::ScriptedMessageService boxes;
        const int result = ExportOnUserLayer(grid, dir, c.layer);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(result, SAVE_OK);
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_TRUE(QFile::exists(path));
            // The drawing just written is removed by the next ExportOnUserLayer call before that
            // case runs.
            continue;
        }
        // The message quotes the name as given, then lists the refused characters separated by
        // blanks. For "a/b:c/d=e" the list is "/ : =", because the repeated "/" is named once.
        ASSERT_NO_FATAL_FAILURE(ExpectLayerRefused(result, boxes, path,
                                                   QStringLiteral("The layer name \"") + c.layer +
                                                       QStringLiteral("\" cannot be used: a DXF layer name cannot hold ") +
                                                       c.refused +
                                                       QStringLiteral(" (DXF programs refuse the drawing). Choose another "
                                                                      "layer name; nothing was written.")));
    }

    // A name of blanks, and one longer than an R12 drawing holds, are refused
    // the same way, saying why; 31 characters are written.
    const struct {
        // A name of blanks or tabs is refused as blank. Length is counted against R12's 31
        // characters, and the refusal message gives the actual count, such as 32 or 300.
        QString layer;
        QString problem; // "" when the name is written
    } sized[] = {
        {QStringLiteral("   "), QStringLiteral("a DXF layer name cannot be blank")},
        {QStringLiteral("\t \t"), QStringLiteral("a DXF layer name cannot be blank")},
        {QString(31, QLatin1Char('L')), QString()},
        {QString(32, QLatin1Char('L')), QStringLiteral("R12 layer names: at most 31 characters, this one has 32")},
        {QString(300, QLatin1Char('L')), QStringLiteral("R12 layer names: at most 31 characters, this one has 300")},
    };
    for (const auto &c : sized) {
        SCOPED_TRACE(c.layer.toStdString());
        const QString path = DxfFileName(dir.path(), QStringLiteral("Hole A"));
        platform::ScriptedMessageService boxes;
        const int result = ExportOnUserLayer(grid, dir, c.layer);
        if (c.problem.isEmpty()) {
            EXPECT_EQ(result, SAVE_OK);
            EXPECT_EQ(boxes.Count(), 0u);
            // Checks that the name appears as a group-8 value (code line, then name line, both
            // ending in CR LF), which shows it was written unchanged.
            EXPECT_TRUE(dir.read(QStringLiteral("Hole A.dxf")).contains("\r\n8\r\n" + c.layer.toLatin1() + "\r\n"));
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectLayerRefused(result, boxes, path,
                                                   QStringLiteral("The layer name \"") + c.layer +
                                                       QStringLiteral("\" cannot be used: ") + c.problem +
                                                       QStringLiteral(". Choose another layer name; nothing was written.")));
    }

    // An existing drawing stays as it was, and nothing is asked about it.
    dir.write(QStringLiteral("Hole A.dxf"), "old drawing");
    platform::ScriptedMessageService boxes;
    TDxfOptions options;
    options.UserLayer = true;
    options.Layer = QStringLiteral("plan/section");
    // The "/" in the name is refused before the existing file is considered, so there is no
    // overwrite question and the old drawing stays as it was.
    EXPECT_EQ(ExportDxf(grid, dir.path(), QStringLiteral("Hole A"), options, false), SAVE_LAYER_REFUSED);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(dir.read(QStringLiteral("Hole A.dxf")), "old drawing");
    // No other file may be left beside the old drawing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Hole A.dxf")});

    // On the Tarnwick layers the user's layer text is not used.
    boxes.Clear();
    // With the Tarnwick layers the name is not checked, so the export reaches the existing file
    // and asks; Yes lets it overwrite.
    boxes.Answer(platform::MessageButton::Yes);
    options.UserLayer = false;
    EXPECT_EQ(ExportDxf(grid, dir.path(), QStringLiteral("Hole A"), options, false), SAVE_OK);
    // The file written matches BuildDxf for these options, which include the unused "plan/section"
    // layer text.
    EXPECT_EQ(dir.read(QStringLiteral("Hole A.dxf")), BuildDxf(grid, QStringLiteral("Hole A"), options));
}
