// Finding a tool's calibration files: which record is used, what the user is
// asked, and which files exist afterwards, through real files and scripted
// answers to the questions.
#include "CalibFixtures.h"

#include "platform/ScriptedMessageService.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SpecialFiles.h"

#include <QDir>
#include <QFile>

using calib_test::GoldenRecord;
using calib_test::GoldenText;
using platform::MessageButton;
using testing_support::FileSizeLimit;
using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

// A well-formed serial. The name-checking test shows that QX4-01234, one character longer, is
// refused.
const QString Serial = QStringLiteral("QX4-0123");

// The golden text with another time stamp and, optionally, another MagScale.
QByteArray CalText(uint32_t stamp, const char *magScale = "50000.000000")
{
    // Lines count from zero, so the stamp replaces the file's third line and magScale its
    // twenty-sixth. The stamp is zero-padded to ten digits: 1700000005 stays as it is, and 5 would
    // become 0000000005. All other lines are kept byte for byte, so the stamp alone can make the
    // text differ from the golden one.
    QList<QByteArray> lines = GoldenText().split('\n');
    lines[2] = QByteArray::number(stamp).rightJustified(10, '0') + " 2.00 (don't delete this second number!)";
    lines[25] = magScale;
    return lines.join('\n');
}

// The stamp carried by both the golden record and the golden text. Older and newer files are made
// by subtracting or adding 5.
constexpr uint32_t GoldenStamp = 1700000000;

// Result, message and record of one LoadCalibration call. -1 is none of the codes the tests
// expect, so a missing assignment cannot pass.
struct Loaded {
    int result = -1;
    QString message;
    CALIBRATION_RECORD_TYPE record{};
};

// Each test gets a fresh temporary folder and a scripted message service whose queued answers
// stand in for the user's. It also gets one filler value passed to every load.
class CalibrationFolder : public ::testing::Test {
protected:
    QString Path(const char *extension) const { return dir.file(Serial + QLatin1String(extension)); }
    bool Exists(const char *extension) const { return QFile::exists(Path(extension)); }

    // The record is filled with 0x77 first, so a test can tell that a failed load left every byte
    // untouched.
    Loaded Load(CalibrationFileOptions options = {}, const QString &serial = Serial)
    {
        Loaded out;
        FillCalibration(out.record, 0x77);
        out.result = LoadCalibration(dir.path(), serial, out.message, options, filler, out.record);
        return out;
    }

    TempDir dir;
    platform::ScriptedMessageService boxes;
    uint32_t filler = 0;
};

} // namespace

TEST_F(CalibrationFolder, NoFileFound)
{
    // With no file present, the message names each file looked for. Allowing old binaries adds
    // .bin to the list and changes its order. No box is shown either way.
    Loaded plain = Load();
    EXPECT_EQ(plain.result, CALIBRATION_NOT_FOUND);
    EXPECT_EQ(plain.message, "Could not open calibration file " + Path(".calb") + " or " + Path(".cal"));
    EXPECT_EQ(CalibrationBytes(plain.record), QByteArray(CALIBRATION_RECORD_SIZE, 0x77));

    Loaded withBin = Load({.AllowOldBinary = true});
    EXPECT_EQ(withBin.result, CALIBRATION_NOT_FOUND);
    EXPECT_EQ(withBin.message,
              "Could not open calibration file " + Path(".cal") + ", " + Path(".bin") + " or " + Path(".calb"));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CalibrationFolder, LoneCalbIsUsedAsItIs)
{
    // The .calb holds exactly the bytes CalibrationBytes gives, and it comes back unchanged.
    dir.write(Serial + ".calb", CalibrationBytes(GoldenRecord()));
    const Loaded loaded = Load();
    ASSERT_EQ(loaded.result, CALIBRATION_LOADED);
    EXPECT_EQ(CalibrationBytes(loaded.record), CalibrationBytes(GoldenRecord()));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CalibrationFolder, LoneCalBecomesCalb)
{
    // Each round removes the previous round's .calb, so the load always starts from a lone .cal.
    for (const bool deleteSuperseded : {true, false}) {
        SCOPED_TRACE(deleteSuperseded);
        QFile::remove(Path(".calb"));
        dir.write(Serial + ".cal", GoldenText());
        const Loaded loaded = Load({.DeleteSuperseded = deleteSuperseded});
        ASSERT_EQ(loaded.result, CALIBRATION_LOADED) << loaded.message.toStdString();
        const QByteArray calb = dir.read(Serial + ".calb");
        ASSERT_EQ(calb.size(), CALIBRATION_RECORD_SIZE);
        // The written record starts with the '^' kind byte and the serial with its terminating
        // NUL: 1 + 8 + 1 = 10 bytes.
        EXPECT_EQ(calb.left(10), QByteArray("^QX4-0123\0", 10));
        EXPECT_EQ(CalibrationBytes(loaded.record), calb);
        EXPECT_EQ(CompareCalibrations(loaded.record, GoldenRecord()), CALIBRATIONS_SAME);
        // DeleteSuperseded alone decides whether the text file survives its conversion.
        EXPECT_EQ(Exists(".cal"), !deleteSuperseded);
        EXPECT_EQ(loaded.record.TextMarker, 255);
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CalibrationFolder, LoneOldBinaryBecomesCalbAndStays)
{
    // A '!' first byte stands in the kind position; the rest is the golden record.
    QByteArray bin = CalibrationBytes(GoldenRecord());
    bin[0] = '!';
    dir.write(Serial + ".bin", bin);
    EXPECT_EQ(Load().result, CALIBRATION_NOT_FOUND); // not looked for unless allowed

    const Loaded loaded = Load({.AllowOldBinary = true});
    ASSERT_EQ(loaded.result, CALIBRATION_LOADED);
    // The .bin is kept, and the new .calb holds exactly the record handed back.
    EXPECT_TRUE(Exists(".bin"));
    EXPECT_EQ(dir.read(Serial + ".calb"), CalibrationBytes(loaded.record));
    EXPECT_EQ(loaded.record.Kind, '^');
    EXPECT_EQ(loaded.record.NoGyroSection, 255);
    EXPECT_EQ(CALIBRATION_VALUE(loaded.record, FormatVersion), 2.0f); // stamped by the write
}

// Each case writes a golden .calb beside a .cal and queues the user's answers in order. It then
// checks the record's stamp, the box texts, that every answer was used, and whether the .calb was
// rewritten.
TEST_F(CalibrationFolder, BothFilesDecisionsWithScriptedAnswers)
{
    using enum MessageButton;
    const QString calName = Path(".cal");
    const QString calbName = Path(".calb");
    const QString askNewer = "Found calibration " + calName + " that is more recent than " + calbName +
                             ".\nShould I use the more recent calibration?";
    const QString askUpdate = "Should I update the " + calbName + " file to the newer version?";
    struct Case {
        const char *name;
        QByteArray cal;
        // The answers are consumed in the order the boxes appear; one left over fails the
        // PendingAnswers check.
        std::vector<MessageButton> answers;
        bool quiet;
        uint32_t usedStamp;     // time stamp of the record handed back
        bool calbRewritten;     // the .calb file now holds the .cal record
        QStringList texts;      // boxes shown
    } cases[] = {
        {"same: .cal deleted", GoldenText(), {}, false, GoldenStamp, false,
         {"Deleted calibration file " + calName + " which is now superceded by file " + calbName}},
        {"same, quiet: deleted without a box", GoldenText(), {}, true, GoldenStamp, false, {}},
        {".cal older, Yes", CalText(GoldenStamp - 5), {Yes}, false, GoldenStamp, false,
         {"Found calibration " + calbName + " that is more recent than " + calName +
          ".\nShould I use the more recent calibration?"}},
        {".cal older, No", CalText(GoldenStamp - 5), {No}, false, GoldenStamp - 5, false,
         {"Found calibration " + calbName + " that is more recent than " + calName +
          ".\nShould I use the more recent calibration?"}},
        {".cal newer, Yes, update Yes", CalText(GoldenStamp + 5), {Yes, Yes}, false, GoldenStamp + 5, true,
         {askNewer, askUpdate}},
        {".cal newer, Yes, update No", CalText(GoldenStamp + 5), {Yes, No}, false, GoldenStamp + 5, false,
         {askNewer, askUpdate}},
        {".cal newer, No", CalText(GoldenStamp + 5), {No}, false, GoldenStamp, false, {askNewer}},
        {".cal newer, quiet: used and written", CalText(GoldenStamp + 5), {}, true, GoldenStamp + 5, true, {}},
        {"same stamp, different, Yes", CalText(GoldenStamp, "51000.0"), {Yes}, false, GoldenStamp, false,
         {"Found calibration " + calName + " different from " + calbName +
          " but with the same time stamp.\nShould I use the latter file?"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This resets the box log, so Texts() holds only this case's boxes.
        boxes.Clear();
        dir.write(Serial + ".cal", c.cal);
        dir.write(Serial + ".calb", CalibrationBytes(GoldenRecord()));
        for (MessageButton answer : c.answers)
            boxes.Answer(answer);
        // DeleteSuperseded is on in every case. With Quiet no box appears: an identical .cal is
        // deleted, and a newer one is used and written to the .calb.
        const Loaded loaded = Load({.DeleteSuperseded = true, .Quiet = c.quiet});
        ASSERT_EQ(loaded.result, CALIBRATION_LOADED) << loaded.message.toStdString();
        EXPECT_EQ(CALIBRATION_VALUE(loaded.record, TimeStamp), c.usedStamp);
        EXPECT_EQ(boxes.Texts(), c.texts);
        EXPECT_EQ(boxes.PendingAnswers(), 0u);
        const QByteArray calb = dir.read(Serial + ".calb");
        if (c.calbRewritten) {
            EXPECT_EQ(calb, CalibrationBytes(loaded.record));
            EXPECT_EQ(loaded.record.Kind, '^');
        } else {
            EXPECT_EQ(calb, CalibrationBytes(GoldenRecord()));
        }
        // Only an identical .calb supersedes the text file.
        EXPECT_EQ(Exists(".cal"), c.cal != GoldenText());
    }

    // Same stamp, different, No: the text file's values.
    boxes.Clear();
    // The .calb left by the last case is still the golden one, so only MagScale tells the two
    // files apart.
    dir.write(Serial + ".cal", CalText(GoldenStamp, "51000.0"));
    boxes.Answer(No);
    const Loaded loaded = Load();
    EXPECT_EQ(CALIBRATION_VALUE(loaded.record, MagScale), 51000.0);
    // 'A' is the kind of a record read from the text file, where a written .calb gives '^'.
    EXPECT_EQ(loaded.record.Kind, 'A');
}

// Each case plants one unreadable file and expects a load error. The record must stay all 0x77,
// the bad file must keep its bytes, and no box may appear.
TEST_F(CalibrationFolder, UnreadableFilesAreErrorsAndTouchNothing)
{
    struct Case {
        const char *name;
        const char *badExtension;
        QByteArray bad;
        QString message;
    } cases[] = {
        {"malformed .cal", ".cal", "WARNING\nDate:\n",
         "Error reading (.cal) calibration file " + Path(".cal") +
             ": it ends after line 2, before the calibration is complete"},
        {"junk .cal", ".cal", "junk\njunk\nnot a time stamp\n",
         "Error reading (.cal) calibration file " + Path(".cal") +
             ": line 3 is not what a calibration file holds there"},
        {"empty .calb", ".calb", QByteArray(),
         "Error reading (.calb) calibration file " + Path(".calb") + ": the file is empty"},
        {"truncated .calb", ".calb", CalibrationBytes(GoldenRecord()).left(3000),
         "Error reading (.calb) calibration file " + Path(".calb") +
             ": it holds 3000 bytes where a binary calibration holds 3280"},
        {"link to nowhere as .calb", ".calb-link", QByteArray(),
         "Error reading (.calb) calibration file " + Path(".calb") + ": it is a link to a file that is not there"},
        {"truncated .bin", ".bin", QByteArray("!") + QByteArray(100, 'x'),
         "Error reading (.calb) calibration file " + Path(".bin") +
             ": it holds 101 bytes where a binary calibration holds 3280"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *ext : {".cal", ".calb", ".bin"})
            QFile::remove(Path(ext));
        // .calb-link is a marker for the case that makes the .calb a symbolic link into a
        // directory that does not exist.
        const bool link = QByteArray(c.badExtension) == ".calb-link";
        if (link)
            ASSERT_TRUE(QFile::link(dir.file("missing/target.calb"), Path(".calb")));
        else
            dir.write(Serial + c.badExtension, c.bad);
        const bool bin = QByteArray(c.badExtension) == ".bin";
        // A good .cal beside a bad .calb shows that the error stops the load. The .cal is not
        // used, converted or deleted, even with DeleteSuperseded on.
        if (QByteArray(c.badExtension).startsWith(".calb"))
            dir.write(Serial + ".cal", GoldenText());
        // Old binaries are looked for only in the .bin case, so that file is actually read.
        const Loaded loaded = Load({.AllowOldBinary = bin, .DeleteSuperseded = true});
        EXPECT_EQ(loaded.result, CALIBRATION_LOAD_ERROR);
        EXPECT_EQ(loaded.message, c.message);
        EXPECT_EQ(CalibrationBytes(loaded.record), QByteArray(CALIBRATION_RECORD_SIZE, 0x77));
        // A dangling link has no contents to read back.
        if (!link) {
            EXPECT_EQ(dir.read(Serial + c.badExtension), c.bad);
        }
        if (QByteArray(c.badExtension).startsWith(".calb")) {
            EXPECT_EQ(dir.read(Serial + ".cal"), GoldenText());
        } else {
            // No .calb is made from a bad .cal or .bin.
            EXPECT_FALSE(Exists(".calb"));
        }
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// Both programs read the calibration folder through here: what is not a
// calibration file is refused at once, named with what it is, and nothing in
// the folder is written, converted or deleted.
TEST_F(CalibrationFolder, WhatIsNotACalibrationFileIsRefusedAtOnceByNameAndTouchesNothing)
{
    // The .bin reader names itself '.calb' in its messages, which the second column records.
    const struct {
        const char *extension;
        const char *messageKind;
    } readers[] = {{".cal", ".cal"}, {".calb", ".calb"}, {".bin", ".calb"}};
    for (const auto &reader : readers) {
        // Each special entry carries a What label for the trace and the Reason its message must
        // end with.
        for (const SpecialFile &special : testing_support::SpecialFiles(CALIBRATION_FILE)) {
            SCOPED_TRACE(std::string(reader.extension) + ", " + special.What);
            for (const char *ext : {".cal", ".calb", ".bin"})
                QFile::remove(Path(ext));
            const bool bin = QByteArray(reader.extension) == ".bin";
            if (QByteArray(reader.extension) == ".calb")
                dir.write(Serial + ".cal", GoldenText());
            ASSERT_TRUE(MakeSpecialFile(special, CALIBRATION_FILE, Path(reader.extension)));
            // QDir::System makes FIFOs, sockets and device files appear in the listing, so any
            // entry the load made or removed would show.
            const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

            const Loaded loaded = Load({.AllowOldBinary = bin, .DeleteSuperseded = true});
            EXPECT_EQ(loaded.result, CALIBRATION_LOAD_ERROR);
            EXPECT_EQ(loaded.message, QStringLiteral("Error reading (%1) calibration file ").arg(QLatin1String(reader.messageKind))
                                          + Path(reader.extension) + QStringLiteral(": ") + special.Reason);
            EXPECT_EQ(CalibrationBytes(loaded.record), QByteArray(CALIBRATION_RECORD_SIZE, 0x77));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
            // QFile::remove at the loop's start does not remove directories, so a special entry
            // made as a directory is cleared here.
            QDir(Path(reader.extension)).removeRecursively();
        }
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// The refused serials are a nested path, a path out of the folder, an empty name, a serial one
// character too long, and one with a space. sub/x.cal stays byte for byte and sub/x.calb never
// appears, which shows no file was reached through the serial.
TEST_F(CalibrationFolder, SerialThatIsNoSafeFileNameTouchesNoFile)
{
    QDir(dir.path()).mkdir("sub");
    dir.write("sub/x.cal", GoldenText());
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &serial : {QStringLiteral("sub/x"), QStringLiteral("../x"), QStringLiteral(""),
                                  QStringLiteral("QX4-01234"), QStringLiteral("a b")}) {
        const Loaded loaded = Load({.DeleteSuperseded = true}, serial);
        EXPECT_EQ(loaded.result, CALIBRATION_LOAD_ERROR) << serial.toStdString();
        EXPECT_TRUE(loaded.message.startsWith("Invalid tool serial number \"" + serial + "\""));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(dir.read("sub/x.cal"), GoldenText());
    EXPECT_FALSE(QFile::exists(dir.file("sub/x.calb")));
}

TEST_F(CalibrationFolder, WriteFailureLeavesTheOldFilesIntact)
{
    using enum MessageButton;
    QByteArray bin = CalibrationBytes(GoldenRecord());
    bin[0] = '!';
    // In each case a new .calb must be written: converting a lone .cal, converting a lone .bin, or
    // updating an older .calb after two Yes answers.
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QByteArray>> files;
        std::vector<MessageButton> answers;
        CalibrationFileOptions options;
        QString message;
    } cases[] = {
        {"converting a lone .cal", {{Serial + ".cal", GoldenText()}}, {}, {.DeleteSuperseded = true},
         "Could not open new-style calibration file " + Path(".calb")},
        {"converting a lone .bin", {{Serial + ".bin", bin}}, {}, {.AllowOldBinary = true},
         "Could not open new-style calibration file " + Path(".calb")},
        {"updating an older .calb",
         {{Serial + ".cal", CalText(GoldenStamp + 5)}, {Serial + ".calb", CalibrationBytes(GoldenRecord())}},
         {Yes, Yes},
         {.DeleteSuperseded = true},
         "Error saving calibration file " + Path(".calb")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *ext : {".cal", ".calb", ".bin"})
            QFile::remove(Path(ext));
        for (const auto &[name, bytes] : c.files)
            dir.write(name, bytes);
        for (MessageButton answer : c.answers)
            boxes.Answer(answer);
        // Assigned inside the block so that the size limit has ended before the files are read
        // back.
        Loaded loaded;
        {
            const FileSizeLimit limit(1000); // no file can grow to a whole record
            loaded = Load(c.options);
        }
        EXPECT_EQ(loaded.result, CALIBRATION_LOAD_ERROR);
        EXPECT_EQ(loaded.message, c.message);
        EXPECT_EQ(CalibrationBytes(loaded.record), QByteArray(CALIBRATION_RECORD_SIZE, 0x77));
        // Every planted file keeps its original bytes, and the folder lists exactly those names.
        QStringList names;
        for (const auto &[name, bytes] : c.files) {
            EXPECT_EQ(dir.read(name), bytes) << name.toStdString();
            names << name;
        }
        names.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), names); // no temporary file left behind
    }
}

TEST_F(CalibrationFolder, SaveWritesAtomicallyAndReadsBack)
{
    dir.write(Serial + ".calb", "old");
    CALIBRATION_RECORD_TYPE record = GoldenRecord();
    QString reason;
    // The folder path may end in a slash. Saving also sets the record's SerialNumber to the serial
    // it is saved under.
    ASSERT_EQ(SaveCalibrationFile(dir.path() + "/", u"QX4-0999", record, &reason), CalibrationSave::Saved);
    EXPECT_EQ(dir.read("QX4-0999.calb"), CalibrationBytes(record));
    EXPECT_EQ(QByteArray(record.SerialNumber), "QX4-0999");
    // A serial that names a path out of the folder writes nothing and leaves the other serial's
    // 'old' .calb as it was.
    EXPECT_EQ(SaveCalibrationFile(dir.path(), u"../up", record, &reason), CalibrationSave::NotWritten);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"QX4-0123.calb", "QX4-0999.calb"}));
    EXPECT_EQ(dir.read(Serial + ".calb"), "old");
}
