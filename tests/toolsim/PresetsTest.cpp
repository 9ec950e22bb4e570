// Every preset is generated; the damaged ones are damaged as promised; the
// command documents the design format; designs with unsafe hole names or
// errors are refused with a message.
#include "TestSurveys.h"
#include "toolsim/survey/GenCommand.h"

#include "lib/common/DepthRecord.h"

#include <QFile>

using namespace toolsim;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Runs the gen command with its output and error streams writing into the two strings and returns
// its exit code. The flushes push any buffered text into the strings before they are read. The
// tests below expect 0 on success, 2 for an unknown option or preset, and 1 for a design file that
// cannot be read.
int run(const QStringList &args, QString *out, QString *err)
{
    QTextStream o(out), e(err);
    const int code = RunGenCommand(args, o, e);
    o.flush();
    e.flush();
    return code;
}

// Adds up the two-digit numbers that follow ":CA" at the start of the depth file's lines, so
// ":CA17 ..." adds 17; lines of other kinds add nothing.
int chunkSum(const QByteArray &depthFile)
{
    int sum = 0;
    for (const QByteArray &line : depthFile.split('\n'))
        if (line.startsWith(":CA"))
            sum += line.mid(3, 2).toInt();
    return sum;
}

} // namespace

// Each preset is generated into a folder of its own, so files of one preset cannot satisfy the
// checks of another. The survey files are named after the design's first hole and the calibration
// file after the design's serial.
TEST(Presets, EveryPresetIsGenerated)
{
    const QStringList names = PresetNames();
    ASSERT_GE(names.size(), 15);
    for (const QString &name : names) {
        TempDir dir;
        QString out, err;
        ASSERT_EQ(run({QStringLiteral("--preset"), name, QStringLiteral("--out"), dir.path()}, &out, &err), 0)
            << name.toStdString() << ": " << err.toStdString();
        Design design;
        QString error;
        ASSERT_TRUE(ParseDesign(PresetDesign(name), &design, &error));
        const QString master = dir.file(design.holes.front().name);
        const QByteArray depth = ReadAll(master + QStringLiteral(".dth"));
        const QByteArray data = ReadAll(master + QStringLiteral(".sry"));
        EXPECT_TRUE(depth.startsWith(":SN ")) << name.toStdString();
        EXPECT_TRUE(QFile::exists(dir.file(QString::fromLatin1(design.serial) + QStringLiteral(".cal"))));
        EXPECT_TRUE(QFile::exists(master + QStringLiteral(".truth")));
        // The missing-data damage leaves out the .sry file, so the command names three files
        // instead of four.
        EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts).size(), design.damage == "missing-data" ? 3 : 4);

        if (design.formatSwitch > 0) {
            // Records marked '^' (180 bytes) until the switch, then '%' (64 bytes).
            const qsizetype firstOld = data.indexOf("\r\n%");
            ASSERT_GT(firstOld, data.indexOf("\r\n^"));
            EXPECT_EQ(data.indexOf('^', firstOld), -1);
            // From the '%' up to the line feed come the marker, 128 hex digits for the 64-byte
            // record and the carriage return: 130 characters.
            EXPECT_EQ(data.indexOf('\n', firstOld + 2) - firstOld - 2, 1 + 128 + 1);
        }
        const QByteArray damage = design.damage;
        // The calibration chunks must add up to the expected sum for the undamaged presets and for
        // those whose damage lies in the data file.
        if (damage.isEmpty() || damage == "truncated-data" || damage == "garbled-record") {
            EXPECT_EQ(chunkSum(depth), DEPTH_CALIBRATION_CHUNK_SUM) << name.toStdString();
        }
        if (damage.isEmpty()) {
            EXPECT_TRUE(data.startsWith("%4")) << name.toStdString();
            EXPECT_TRUE(data.endsWith("\r\n>")) << name.toStdString();
        } else if (damage == "missing-data") {
            EXPECT_FALSE(QFile::exists(master + QStringLiteral(".sry")));
        } else if (damage == "truncated-data") {
            EXPECT_FALSE(data.endsWith('>'));
            EXPECT_FALSE(data.endsWith('\n'));
        } else if (damage == "garbled-record") {
            EXPECT_TRUE(data.contains("XXGARBLEDXXRECORDXX"));
        } else if (damage == "unknown-header") {
            EXPECT_TRUE(data.startsWith("%4B"));
        } else if (damage == "binary-header") {
            EXPECT_TRUE(data.startsWith("%G"));
            EXPECT_EQ(data.at(257), '@'); // 256 header bytes after '%', then the record lines
        } else if (damage == "bad-calibration") {
            // This damage has no ":CA17" chunk but a ":CA99" one, and its sum differs from the
            // expected one.
            EXPECT_NE(chunkSum(depth), DEPTH_CALIBRATION_CHUNK_SUM);
            EXPECT_FALSE(depth.contains(":CA17 "));
            EXPECT_TRUE(depth.contains(":CA99 "));
        }
    }
}

// The help text must quote each of these fragments of the design format and name every preset.
TEST(GenCommand, HelpDocumentsTheDesignFormatAndPresets)
{
    QString out, err;
    EXPECT_EQ(run({QStringLiteral("--help")}, &out, &err), 0);
    for (const char *text : {"[survey]", "[hole A1]", "generation = R4", "station = 0 0 0 0", "pause = 60",
                             "reference = AM", "sight = TF 90", "damage = none", "--preset <name> --out <folder>",
                             "x east, y north, z up", "from vertically down", "Brantholm reports it minus 90"})
        EXPECT_TRUE(out.contains(QLatin1String(text))) << text;
    for (const QString &name : PresetNames())
        EXPECT_TRUE(out.contains(name)) << name.toStdString();
}

TEST(GenCommand, RefusesBadArgumentsAndUnknownPresets)
{
    TempDir dir;
    QString out, err;
    EXPECT_EQ(run({QStringLiteral("--preset"), QStringLiteral("nope"), QStringLiteral("--out"), dir.path()}, &out, &err), 2);
    EXPECT_TRUE(err.contains(QLatin1String("unknown preset nope")));
    EXPECT_EQ(run({QStringLiteral("--bogus")}, &out, &err), 2);
    EXPECT_EQ(run({QStringLiteral("--design"), dir.file("missing.ini"), QStringLiteral("--out"), dir.path()}, &out, &err), 1);
}

// Each broken design must be refused with an error that contains the case's phrase. A name in
// UTF-8 is then accepted and carried byte for byte into the depth file.
TEST(Design, RefusesUnsafeHoleNamesAndBrokenDesigns)
{
    struct Case {
        QByteArray text;
        const char *message;
    };
    // A valid first station, so each case fails only on the fault it carries.
    const QByteArray station = "\nstation = 0 0 0 0\n";
    const Case cases[] = {
        {"[hole A\tB]" + station, "control characters"},
        {"[hole A\x01" "B]" + station, "control characters"},
        {"[hole ../evil]" + station, "illegal or reserved characters"},
        {"[hole a/b]" + station, "illegal or reserved characters"},
        {"[hole COM1]" + station, "reserved Windows name"},
        {"[hole " + QByteArray(33, 'x') + "]" + station, "blank or too long"},
        {"[hole A]\nstation = 0 0 0 0\n[hole A]" + station, "designed twice"},
        {"[hole A]\npause = 10\n" + station, "before the hole's first station"},
        {"[survey]\nwhat = 1\n[hole A]" + station, "unknown survey key"},
        {"[survey]\ngeneration = R5\n[hole A]" + station, "invalid value for generation"},
        {"[survey]\ngeneration = R8\nrate = 33\n[hole A]" + station, "Sampling rate 33 Hz"},
        {"[hole A]\nstation = 0 0 0\n", "invalid value for station"},
        // Values the depth/time file cannot hold.
        {"[hole A]\nstation = 20000 0 0 0\n", "invalid value for station"},
        {"[hole A]\ndeclination = 720\n" + station, "invalid value for declination"},
        {"[hole A]\ncollar = 1e9 0 0\n" + station, "invalid value for collar"},
        {"[hole A]\n" + station + "\nreference = AS 400\n", "invalid value for reference"},
        {"[survey]\ntoolface_offset = 721\n[hole A]" + station, "invalid value for toolface_offset"},
        {"[hole A]\ncollar = 0 0 0\n", "has no station"},
        {"[hole A]\nsight = TF 90\n", "has no station"},
        {"[survey]\n", "no [hole ...] section"},
    };
    for (const Case &c : cases) {
        Design design;
        QString error;
        EXPECT_FALSE(ParseDesign(c.text, &design, &error)) << c.text.constData();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
    // A name with non-ASCII letters is fine and is written as UTF-8.
    Design design;
    QString error;
    ASSERT_TRUE(ParseDesign("[hole Br\xc3\xb8nd-3]" + station, &design, &error)) << error.toStdString();
    TempDir dir;
    GeneratedFiles files;
    ASSERT_TRUE(GenerateSurvey(design, dir.path(), &files, &error)) << error.toStdString();
    // The name's bytes reach the depth file unchanged, in an HN line ending in CR LF.
    EXPECT_TRUE(ReadAll(files.depthFile).contains("HN Br\xc3\xb8nd-3\r\n"));
}

// With the collar at elevation 100, each station of the vertical hole has inclination 0, an
// elevation of 100 minus its depth, and a true vertical depth equal to its depth; depth 30, for
// example, gives elevation 70.
TEST(Truth, VerticalHoleGoesDownFromTheCollar)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QStringLiteral("vertical")), dir, &s); // collar elevation 100
    const QByteArray text = testing_support::ReadAll(s.files.truthFile);
    EXPECT_TRUE(text.contains("# World frame: x east, y north, z up"));
    EXPECT_TRUE(text.contains("from vertically down"));
    ASSERT_EQ(s.truth.stations.size(), 3u);
    for (const testreader::TruthStation &st : s.truth.stations) {
        EXPECT_EQ(st.inclination, 0.0);
        EXPECT_NEAR(st.elevation, 100.0 - st.depth, 1e-9);
        EXPECT_NEAR(st.tvd, st.depth, 1e-9);
    }
}
