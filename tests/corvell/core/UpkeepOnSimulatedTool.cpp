// The toolface reference measurement and the tool upkeep actions end to end:
// the simulated tool's model on a pseudo-terminal, real files and settings,
// the operator's answers scripted. What the tool holds (its wireline reading,
// memory, calibration, event log) is compared with what the program stored.
#include "UpkeepFixture.h"

#include "platform/SerialPort.h"
#include "support/SimulatedTool.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>

using namespace upkeep_test;

namespace {

constexpr double kDegree = 3.141592653589793 / 180;
constexpr double kLeft = 4.71238898038469;

QString OffsetName(const char *kind, int alignment, const QString &serial)
{
    return QLatin1String(kind) + (alignment == 0 ? QStringLiteral("Pri_") : QStringLiteral("Sec_")) + serial;
}

class Toolface : public UpkeepFixture {
protected:
    double Stored(int alignment, const QString &serial = kSerial) const
    {
        return surveyIni.ReadFloat(QStringLiteral("StickySurvey"), OffsetName("ToolfaceOffset", alignment, serial),
                                   -99);
    }
    int Time(int alignment, const QString &serial = kSerial) const
    {
        return surveyIni.ReadInteger(QStringLiteral("StickySurvey"), OffsetName("ToolfaceTime", alignment, serial), -1);
    }
};

// The tool lies with a known gravity toolface: the measured offset is that
// toolface less the sight angle, stored for this tool and alignment only.
TEST_F(Toolface, MeasuresAndStoresTheOffsetPerToolAndAlignment)
{
    struct Case {
        const char *preset;
        double toolfaceDegrees;
        int alignment;
        double sight;
    };
    const Case cases[] = {
        {"r8", 30, 0, 0.0}, {"r8", 200, 1, kLeft}, {"r7", -45, 0, 3.141592653589793},
        {"r6", 10, 1, 1.5707963267948966}, {"r4", 120, 0, 0.0},
    };
    // Another tool's values are never touched.
    ASSERT_TRUE(WriteToolfaceReference(surveyIni, QStringLiteral("QX999999"), 0, {1.25, 1000}));
    ASSERT_TRUE(WriteToolfaceReference(surveyIni, QStringLiteral("QX999999"), 1, {2.5, 2000}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset);
        boxes.Clear();
        statuses.clear();
        steps = 0;
        VirtualTimeTool tool({QStringLiteral("--preset"), QLatin1String(c.preset), QStringLiteral("--wireline-toolface"),
                              QString::number(c.toolfaceDegrees)},
                             clock);
        Connect(tool);
        const QString serial = QString::fromLatin1(tool.state().serial);
        WriteCalibrationFile(tool.state().calibration, serial);
        const double otherBefore = Stored(1 - c.alignment, serial);
        clock.now = kNow + 100;

        ASSERT_FALSE(bToolfaceRecord(measurement, c.alignment, c.sight)) << Lines(BoxTexts());

        double expected = std::remainder(c.toolfaceDegrees * kDegree - c.sight, 2 * 3.141592653589793);
        const double measured = std::remainder(Stored(c.alignment, serial), 2 * 3.141592653589793);
        EXPECT_NEAR(measured, expected, 0.01) << Stored(c.alignment, serial);
        EXPECT_NEAR(measurement.WirelineStation.GravToolface - c.sight, Stored(c.alignment, serial), 1e-12);
        EXPECT_EQ(Time(c.alignment, serial), int(kNow + 100));
        EXPECT_EQ(Stored(1 - c.alignment, serial), otherBefore);
        EXPECT_EQ(measurement.RawValues, tool.state().wirelineRaw);
        EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.DiskCalibration);
        // Wake, identify, wireline mode, the reading, out of it, and always "!" "P".
        const QByteArray heard = tool.heard();
        EXPECT_TRUE(heard.endsWith("HW7R\x1b!!P")) << heard.toStdString();
        EXPECT_FALSE(tool.state().wirelineMode);
        EXPECT_FALSE(link.PortOpen);
        EXPECT_EQ(steps, 8);
        ASSERT_EQ(boxes.Count(), 2u) << Lines(BoxTexts()); // the two questions, nothing else
        EXPECT_EQ(BoxTexts()[0], QStringLiteral("Confirm?: Attach communications cable to the tool."));
        EXPECT_EQ(statuses.last(), QString());
    }
    EXPECT_EQ(Stored(0, QStringLiteral("QX999999")), 1.25);
    EXPECT_EQ(Stored(1, QStringLiteral("QX999999")), 2.5);
}

// A tool that writes its seven fields back to back, with more text after
// them in its 61 characters, gives the same offset as one that puts blanks
// between them.
TEST_F(Toolface, FieldsBackToBackAndTextAfterTheSeventhAreRead)
{
    const QStringList options{QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--wireline-toolface"),
                              QStringLiteral("30")};
    double offsets[2] = {-99, -99};
    for (int packed = 0; packed < 2; ++packed) {
        SCOPED_TRACE(packed);
        boxes.Clear();
        VirtualTimeTool tool(options, clock);
        Connect(tool);
        WriteCalibrationFile(tool.state().calibration);
        if (packed)
            tool.Rewrite([](const QByteArray &reply) {
                if (!reply.startsWith('%'))
                    return reply;
                QByteArray fields = reply.mid(10, 7 * 7);
                fields.replace(' ', QByteArray());
                return reply.left(10) + fields + " T=25.1\r\n"; // 61 characters again
            });
        ASSERT_FALSE(bToolfaceRecord(measurement, 0, 0.0)) << Lines(BoxTexts());
        EXPECT_EQ(measurement.RawValues, tool.state().wirelineRaw);
        offsets[packed] = Stored(0);
    }
    EXPECT_EQ(offsets[1], offsets[0]);
}

TEST_F(Toolface, ACancelledQuestionSendsNothing)
{
    for (int question = 0; question < 2; ++question) {
        SCOPED_TRACE(question);
        boxes.Clear();
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        Connect(tool);
        if (question == 1)
            boxes.Answer(MessageButton::Ok);
        boxes.Answer(MessageButton::Cancel);
        EXPECT_TRUE(bToolfaceRecord(measurement, 0, 0.0));
        EXPECT_EQ(boxes.Count(), size_t(question + 1));
        EXPECT_TRUE(tool.heard().isEmpty());
        EXPECT_FALSE(link.PortOpen);
    }
    EXPECT_EQ(Stored(0), -99);
}

// Readings that cannot be trusted store nothing, and an earlier offset stays.
TEST_F(Toolface, AReadingThatCannotBeDecodedStoresNothing)
{
    struct Case {
        const char *name;
        QStringList options;
        std::function<QByteArray(const QByteArray &)> rewrite;
        QString message;
    };
    const auto replaceIn = [](const QByteArray &from, const QByteArray &to) {
        return [from, to](const QByteArray &reply) {
            return reply.startsWith('%') ? QByteArray(reply).replace(from, to) : reply;
        };
    };
    const Case cases[] = {
        {"no '='", {}, replaceIn("=", " "),
         QStringLiteral("Error: Invalid wireline reading from the tool (no '='). No toolface offset is stored.")},
        // The same 61 characters with the sixth field blanked: six fields.
        {"six fields", {},
         [](const QByteArray &reply) {
             if (!reply.startsWith('%'))
                 return reply;
             QByteArray r = reply;
             r.replace(10 + 5 * 7, 7, QByteArray(7, ' '));
             return r;
         },
         QStringLiteral("Error: Invalid wireline reading from the tool (not seven sensor fields). No toolface offset "
                        "is stored.")},
        // The seventh field is no number.
        {"the seventh field no number", {},
         [](const QByteArray &reply) {
             return reply.startsWith('%') ? QByteArray(reply).replace(10 + 6 * 7 + 1, 6, "xxxxxx") : reply;
         },
         QStringLiteral("Error: Invalid wireline reading from the tool (not seven sensor fields). No toolface offset "
                        "is stored.")},
        {"unknown revision", {QStringLiteral("--revision"), QStringLiteral("5")}, {},
         QStringLiteral("Error: Invalid or unknown firmware. Data will be invalid.")},
    };
    ASSERT_TRUE(WriteToolfaceReference(surveyIni, kSerial, 0, {0.75, 1234}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        VirtualTimeTool tool(QStringList{QStringLiteral("--preset"), QStringLiteral("r8")} + c.options, clock);
        Connect(tool);
        WriteCalibrationFile(tool.state().calibration);
        if (c.rewrite)
            tool.Rewrite(c.rewrite);
        EXPECT_TRUE(bToolfaceRecord(measurement, 0, 0.0));
        EXPECT_EQ(Messages().count(c.message), 1) << Lines(BoxTexts());
        EXPECT_EQ(Stored(0), 0.75);
        EXPECT_EQ(Time(0), 1234);
        EXPECT_TRUE(tool.heard().endsWith("!P"));
        EXPECT_FALSE(link.PortOpen);
    }
}

// The tool writes the hex digits of its reading in upper case. One digit the
// line turned into a lower-case letter would be another toolface: the
// reading is refused, and an earlier offset stays. The toolsim
// command holds the tool, a relay changes one byte of the reply to "R".
TEST_F(Toolface, AReadingWithAHexLetterInTheOtherCaseIsRefused)
{
    const QStringList options{QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--wireline-toolface"),
                              QStringLiteral("30")};
    VirtualTimeTool model(options, clock);
    ASSERT_TRUE(model.ok());
    // The reading as the tool sends it: "%WIRELINE=" and seven fields " XXXXXX".
    QByteArray reading("%WIRELINE=");
    for (const uint32_t raw : model.state().wirelineRaw)
        reading += ' ' + QByteArray::number(raw & 0xFFFFFF, 16).toUpper().rightJustified(6, '0');
    ASSERT_NE(reading.mid(10).toLower(), reading.mid(10)); // it holds upper-case letters
    // The first digit of the accelerometer's x or y field.
    qsizetype digit = 11;
    while (reading[digit] < '0' || reading[digit] > '9')
        ++digit;
    ASSERT_LT(digit, 10 + 2 * 7);
    const QString serial = QString::fromLatin1(model.state().serial);
    WriteCalibrationFile(model.state().calibration, serial);

    struct Case {
        const char *name;
        QStringList faults; // the relay's
        bool stored;
    };
    const Case cases[] = {
        {"a sound line", {}, true},
        {"a digit turned into 'a'", {QStringLiteral("change@R#1+%1=a").arg(digit)}, false},
        {"a digit turned into 'f'", {QStringLiteral("change@R#1+%1=f").arg(digit)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        ASSERT_TRUE(WriteToolfaceReference(surveyIni, serial, 0, {0.75, 1234}));
        testing_support::SimulatedTool tool(options);
        ASSERT_FALSE(tool.Path().isEmpty());
        testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, c.faults), QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        link.PortDevice = relay.Path();
        link.BaudRate = 9600;

        EXPECT_EQ(bToolfaceRecord(measurement, 0, 0.0), !c.stored) << Lines(BoxTexts());
        if (c.stored) {
            EXPECT_NEAR(std::remainder(Stored(0, serial), 2 * 3.141592653589793), 30 * kDegree, 0.01);
            EXPECT_EQ(boxes.Count(), 2u) << Lines(BoxTexts()); // the two questions
        } else {
            EXPECT_EQ(Stored(0, serial), 0.75);
            EXPECT_EQ(Time(0, serial), 1234);
            EXPECT_EQ(Messages().count(QStringLiteral("Error: Invalid wireline reading from the tool (hex digits in "
                                                      "both letter cases). No toolface offset is stored.")),
                      1)
                << Lines(BoxTexts());
        }
        EXPECT_FALSE(link.PortOpen);
    }
}

// A serial number names the calibration file and the settings values: one
// that is no file name is refused before anything is read or stored.
TEST_F(Toolface, ASerialNumberThatIsNoFileNameIsRefused)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--serial"),
                          QStringLiteral("../x/y")},
                         clock);
    Connect(tool);
    EXPECT_TRUE(bToolfaceRecord(measurement, 0, 0.0));
    EXPECT_EQ(Messages().last(), QStringLiteral("Error: Invalid reponse to serial number query."));
    EXPECT_FALSE(tool.heard().contains('W'));
    EXPECT_FALSE(surveyIni.SectionExists(QStringLiteral("StickySurvey")));
    EXPECT_FALSE(link.PortOpen);
}

TEST_F(Toolface, WithoutACalibrationFileNothingIsRead)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    Connect(tool);
    EXPECT_TRUE(bToolfaceRecord(measurement, 0, 0.0));
    EXPECT_TRUE(BoxTexts().last().startsWith(QStringLiteral("Error: Could not open calibration file ")))
        << Lines(BoxTexts());
    EXPECT_FALSE(tool.heard().contains('W'));
    EXPECT_TRUE(tool.heard().endsWith("H!P"));
    EXPECT_EQ(Stored(0), -99);
}

// ---- upkeep ----------------------------------------------------------------

class Upkeep : public UpkeepFixture {
protected:
    // What the operator is told of a download cut off by the line: the
    // no-response text, how far `what` came and where it is kept.
    static QString CutOffText(const char *what, qsizetype bytes, const QString &file,
                              const QString &lead = QStringLiteral("No response from tool. Check that tool has "
                                                                   "batteries and that correct COM port was chosen."))
    {
        return QStringLiteral("Error: %1\nThe %2 stopped after %3 bytes. What arrived is kept in \"%4\".")
            .arg(lead)
            .arg(QLatin1String(what))
            .arg(bytes)
            .arg(file);
    }
    // The files of the folder that are still being written (or were left so).
    QStringList PartFiles() const { return Files(QStringLiteral(".part")); }
    // A survey the tool records from now on, started as the survey start
    // starts it: "G" and the 32-byte name block.
    static void StartSurveyInTool(VirtualTimeTool &tool, const QString &name)
    {
        ASSERT_EQ(tool.model().Receive("G" + name.toUtf8().leftJustified(32, ' '), 9600), QByteArray(">."));
        ASSERT_TRUE(tool.state().surveyRunning);
    }

    // A small survey in the tool's memory.
    static toolsim::StoredSurvey SmallSurvey(const QByteArray &name, int size)
    {
        QByteArray data("$%HEADER");
        for (int i = 0; data.size() < size; ++i)
            data += '@' + QByteArray::number(i);
        return {name, data + '>', 3};
    }
};

TEST_F(Upkeep, ClearMemoryErasesEverySurvey)
{
    VirtualTimeTool tool({QStringLiteral("--memory"), QStringLiteral("7/4096/528")}, clock);
    Connect(tool);
    tool.state().surveys = {SmallSurvey("A", 300), SmallSurvey("B", 300)};
    boxes.Answer(MessageButton::Yes);
    ActionClearMemoryExecute(upkeep);
    EXPECT_EQ(Lines(BoxTexts()), Lines({QStringLiteral("Confirm?: Clear tool memory? This is not reversible!"),
                                        QStringLiteral("Info: Tool memory cleared.")}));
    EXPECT_TRUE(tool.state().surveys.isEmpty());
    EXPECT_EQ(tool.model().PagesUsed(), 0u);
    EXPECT_EQ(tool.heard(), QByteArray("!\x1b!\x1b\x03Y"));
    EXPECT_EQ(memoryCleared, 1);
    EXPECT_FALSE(link.PortOpen);
}

TEST_F(Upkeep, ClearMemoryAsksTheToolAgainOnce)
{
    struct Case {
        const char *name;
        toolsim::LineFault fault;
        bool cleared;
    };
    // Answers: 1 and 2 the wakes, 3 the '?' to the first 0x03.
    const Case cases[] = {
        {"the first 0x03 lost on the way", {toolsim::LineFaultKind::Lose, 3}, true},
        {"silent from the first 0x03 on", {toolsim::LineFaultKind::Stop, 3}, false},
        {"no '>' to Y", {toolsim::LineFaultKind::Stop, 4}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        memoryCleared = 0;
        VirtualTimeTool tool({}, clock);
        Connect(tool);
        tool.state().surveys = {SmallSurvey("A", 300)};
        tool.Fault(c.fault);
        boxes.Answer(MessageButton::Yes);
        ActionClearMemoryExecute(upkeep);
        EXPECT_TRUE(tool.Struck());
        EXPECT_EQ(tool.state().surveys.isEmpty(), c.cleared);
        // Told cleared only when the tool confirmed it.
        const bool told = BoxTexts().contains(QStringLiteral("Info: Tool memory cleared."));
        EXPECT_EQ(told, c.cleared && c.fault.exchange != 4) << Lines(BoxTexts());
        if (!told) {
            EXPECT_EQ(Messages().last(),
                      QStringLiteral("Error: No response or incorrect response from tool. Check that tool has "
                                     "batteries and that correct COM port was chosen."));
        }
        EXPECT_EQ(memoryCleared, told ? 1 : 0);
        EXPECT_FALSE(link.PortOpen);
    }
}

TEST_F(Upkeep, ClearMemoryDeclinedSendsNothing)
{
    VirtualTimeTool tool({}, clock);
    Connect(tool);
    boxes.Answer(MessageButton::No);
    ActionClearMemoryExecute(upkeep);
    EXPECT_TRUE(tool.heard().isEmpty());
    EXPECT_EQ(boxes.Count(), 1u);
}

// The tool hears the wake, the store command, 'Y', the record and the closing
// "!"; it prompts only after that "!", which the store does not wait for.
TEST_F(Upkeep, EraseCalibrationStoresAnEmptyRecordAndKeepsThePortOpen)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    Connect(tool);
    ASSERT_NE(tool.state().calibration, QByteArray(3280, '\xFF'));
    boxes.Answer(MessageButton::Yes);
    ToolsEraseCalClick(upkeep);
    EXPECT_EQ(tool.heard(), "!\x16Y" + QByteArray(3280, '\xFF') + "!");
    EXPECT_EQ(tool.state().calibration, QByteArray(3280, '\xFF'));
    EXPECT_EQ(Lines(BoxTexts()), Lines({QStringLiteral("Confirm?: Erasing the calibration stored in the tool is not "
                                                       "reversible. Are you sure?")}));
    EXPECT_TRUE(link.PortOpen);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Storing calibration (takes about 50s)")));
    EXPECT_EQ(statuses.last(), QString());
}

// A tool that does not ask for the record gets none of it; a tool that keeps
// quiet after the closing "!" has still been sent the whole record.
TEST_F(Upkeep, EraseTellsOnlyWhenTheToolDoesNotAskForTheRecord)
{
    struct Case {
        toolsim::LineFaultKind kind;
        int exchange; // 1 the wake's '>', 2 the '?', 3 the '>' after the closing "!"
        bool sent;
    };
    const Case cases[] = {
        {toolsim::LineFaultKind::Stop, 2, false},
        {toolsim::LineFaultKind::Lose, 2, false},
        {toolsim::LineFaultKind::Stop, 3, true},
        {toolsim::LineFaultKind::Lose, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toolsim::LineFaultName(c.kind).toStdString() + "@" + std::to_string(c.exchange));
        boxes.Clear();
        link.CloseComm();
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        Connect(tool);
        const QByteArray before = tool.state().calibration;
        tool.Fault({c.kind, c.exchange});
        boxes.Answer(MessageButton::Yes);
        ToolsEraseCalClick(upkeep);
        EXPECT_TRUE(tool.Struck());
        EXPECT_EQ(tool.state().calibration, c.sent ? QByteArray(3280, '\xFF') : before);
        EXPECT_EQ(tool.heard().contains(QByteArray(3280, '\xFF')), c.sent);
        if (c.sent) {
            EXPECT_FALSE(ErrorShown());
        } else {
            EXPECT_EQ(Messages().last(),
                      QStringLiteral("Error: No response or incorrect response from tool. Check that tool has "
                                     "batteries and that correct COM port was chosen."));
        }
    }
}

TEST_F(Upkeep, EventLogIsWrittenAsTheToolSendsIt)
{
    VirtualTimeTool tool({}, clock);
    Connect(tool);
    tool.state().eventLog = {"26/03/01 10:00:00 Power on", "26/03/01 10:00:05 Survey started N-1",
                             "26/03/01 11:30:00 Survey stopped N-1"};
    const QByteArray expected = "26/03/01 10:00:00 Power on\r\n26/03/01 10:00:05 Survey started N-1\r\n"
                                "26/03/01 11:30:00 Survey stopped N-1\r\n>";
    const QString first = QStringLiteral("2026-03-03 09_05_log.txt");
    for (const QString &name : {first, QStringLiteral("2026-03-03 09_05 (2)_log.txt")}) {
        SCOPED_TRACE(name.toStdString());
        boxes.Clear();
        progressTexts.clear();
        ActionDownloadLogExecute(upkeep);
        EXPECT_EQ(ReadAll(temp.file(name)), expected);
        EXPECT_EQ(upkeep.LastFile, temp.file(name));
        EXPECT_EQ(Lines(BoxTexts()),
                  Lines({QStringLiteral("Info: Connect probe to Serial port"),
                         QStringLiteral("Info: Event log collected. Tool has been turned off and may be disconnected.")}));
        EXPECT_EQ(progressTexts, QStringList{QStringLiteral("Each count is one log event.")});
        EXPECT_GE(upkeep.RecordCount, 1);
        EXPECT_EQ(upkeep.DownloadMode, CAPTURE_EVENT_LOG);
        EXPECT_TRUE(statuses.contains(QStringLiteral("Event log collection done...")));
        EXPECT_FALSE(upkeep.CommBusy);
        EXPECT_FALSE(link.PortOpen);
    }
    // A second download in the same minute leaves the first file as it was.
    EXPECT_EQ(ReadAll(temp.file(first)), expected);
    EXPECT_TRUE(tool.heard().startsWith("\x0cY"));
}

// The raw dump by firmware: one command below 3.925; from it on 0x04, "F" and
// the dump of the extended memory first when the tool has one.
TEST_F(Upkeep, RawDumpIsWrittenAsTheToolSendsIt)
{
    struct Case {
        const char *name;
        const char *firmware;
        int extendedPages;
        QByteArray commands; // after wake and identify
    };
    const Case cases[] = {
        {"firmware 3.924", "3.924", 0, "\x04"},
        {"firmware 3.925, no extended memory", "3.925", 0, "\x04" "F."},
        {"firmware 3.945, extended memory", "3.945", 2, "\x04" "FY.."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        for (const QString &old : Files(QStringLiteral("_raw.txt")))
            QFile::remove(temp.file(old));
        VirtualTimeTool tool({QStringLiteral("--firmware"), QLatin1String(c.firmware), QStringLiteral("--extended-memory"),
                              QString::number(c.extendedPages), QStringLiteral("--memory"), QStringLiteral("0/4096/512")},
                             clock);
        Connect(tool);
        tool.state().surveys = {SmallSurvey("A", 1500), SmallSurvey("B", 700)};
        QByteArray expected = tool.model().SurveyMemoryDump() + '>';
        if (c.extendedPages)
            expected.prepend(toolsim::ProtocolModel::PagesDump(tool.state().extendedMemory, 512) + '#');
        boxes.Answer(MessageButton::Yes);
        ActionDownloadRawDataExecute(upkeep);

        const QString file = temp.file(QStringLiteral("2026-03-03 09_05_raw.txt"));
        EXPECT_EQ(ReadAll(file), expected);
        EXPECT_TRUE(tool.heard().endsWith("H" + c.commands)) << tool.heard().toStdString();
        EXPECT_EQ(Lines(BoxTexts()),
                  Lines({QStringLiteral("Confirm?: Raw data dump can take over an hour via USB. Continue?"),
                         QStringLiteral("Info: Connect probe to Serial port"),
                         QStringLiteral("Info: Raw data download complete. The data is in ") + file}));
        EXPECT_EQ(progressTexts.last(), QStringLiteral("Each count is one memory page."));
        EXPECT_GE(upkeep.RecordCount, 1);
        EXPECT_FALSE(upkeep.CommBusy);
        EXPECT_FALSE(link.PortOpen);
    }
}

// A dump whose last capture breaks off is not reported complete; the file
// keeps what came.
TEST_F(Upkeep, ARawDumpThatBreaksOffIsNotReportedComplete)
{
    VirtualTimeTool tool({}, clock);
    Connect(tool);
    tool.state().surveys = {SmallSurvey("A", 1500)};
    // Answers: wake '>', identify, '?', '?' after "F", then the dump.
    tool.Fault({toolsim::LineFaultKind::Cut, 5});
    ActionDownloadRawDataExecute(upkeep);
    EXPECT_TRUE(tool.Struck());
    const QString file = temp.file(QStringLiteral("2026-03-03 09_05_raw.txt"));
    const QByteArray dump = tool.model().SurveyMemoryDump() + '>';
    EXPECT_EQ(ReadAll(file), dump.left(dump.size() / 2));
    EXPECT_EQ(Messages().last(), CutOffText("raw data", dump.size() / 2, file));
    EXPECT_EQ(PartFiles(), QStringList());
    for (const QString &text : BoxTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("complete"))) << text.toStdString();
}

// A line that hangs up in the middle of the dump (an adapter pulled) is told
// as the port's failure, with the port and why, never as a tool that did not
// answer; what arrived is kept as when the line falls silent.
TEST_F(Upkeep, ARawDumpWhoseLineHangsUpSaysThePortFailed)
{
    const QString file = temp.file(QStringLiteral("2026-03-03 09_05_raw.txt"));
    testing_support::SimulatedTool tool({QStringLiteral("--hole"), kHole});
    ASSERT_FALSE(tool.Path().isEmpty());
    testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, {QStringLiteral("hangup@.#1+1000")}),
                                         QStringLiteral("relay"));
    ASSERT_FALSE(relay.Path().isEmpty());
    link.PortDevice = relay.Path();
    link.BaudRate = 9600;
    TFormSerial *const programsLink = FormSerial;
    FormSerial = &link; // the program's own link, whose failure the messages tell
    boxes.Answer(MessageButton::Yes);
    ActionDownloadRawDataExecute(upkeep);
    FormSerial = programsLink;
    EXPECT_EQ(ReadAll(file).size(), 1000);
    EXPECT_EQ(Messages().last(),
              CutOffText("raw data", 1000, file,
                         QStringLiteral("The serial port failed (%1: %2).")
                             .arg(relay.Path(), QLatin1String(platform::kHungUp))));
    for (const QString &text : BoxTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("No response"))) << text.toStdString();
    EXPECT_FALSE(upkeep.CommBusy);
}

// The line hangs up while Clear Memory or Erase cal waits for the tool's
// answer (an adapter pulled): the action says that the port failed, with the
// port and why, never that the tool gave no answer.
TEST_F(Upkeep, ClearMemoryAndEraseCalWhoseLineHangsUpSayThePortFailed)
{
    struct Case {
        const char *name;
        void (*action)(TToolUpkeep &);
        QString fault; // at the reply to the action's command
    };
    const Case cases[] = {
        {"clear memory", &ActionClearMemoryExecute, QStringLiteral("hangup@0x03#1+0")},
        {"erase cal", &ToolsEraseCalClick, QStringLiteral("hangup@0x16#1+0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SimulatedTool tool({QStringLiteral("--hole"), kHole});
        ASSERT_FALSE(tool.Path().isEmpty());
        testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, {c.fault}), QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        link.PortDevice = relay.Path();
        link.BaudRate = 9600;
        boxes.Clear();
        boxes.Answer(MessageButton::Yes); // the action's own question
        TFormSerial *const programsLink = FormSerial;
        FormSerial = &link; // the program's own link, whose failure the messages tell
        c.action(upkeep);
        FormSerial = programsLink;
        const QString failed = QStringLiteral("Error: The serial port failed (%1: %2).")
                                   .arg(relay.Path(), QLatin1String(platform::kHungUp));
        EXPECT_TRUE(Messages().contains(failed)) << Lines(BoxTexts());
        for (const QString &text : BoxTexts())
            EXPECT_FALSE(text.contains(QStringLiteral("No response"))) << text.toStdString();
        EXPECT_EQ(memoryCleared, 0);
    }
}

// A worn line loses the end of the dump (the relay in front of the toolsim
// command lets nothing through from a byte of a capture's reply on): the
// no-response error names the file that keeps what arrived and its size, and
// the download is not reported complete. While the dump arrives, the file on
// disk beside the dated one grows with each chunk (what a program ending
// then leaves).
TEST_F(Upkeep, ARawDumpCutOffByTheLineSaysWhereThePartIsKept)
{
    struct Case {
        const char *name;
        QStringList options; // of the tool
        const char *fault;   // of the relay
        bool extended;       // the extended memory's dump and its '#' came before
    };
    const Case cases[] = {
        {"firmware 3.924, the only capture", {QStringLiteral("--firmware"), QStringLiteral("3.924")},
         "cut@0x04#1+1000", false},
        {"firmware 3.945, the last capture", {}, "cut@.#1+1000", false},
        {"extended memory, the last capture", {QStringLiteral("--extended-memory"), QStringLiteral("2")},
         "cut@.#2+1000", true},
        {"extended memory, its own capture", {QStringLiteral("--extended-memory"), QStringLiteral("2")},
         "cut@.#1+700", false},
    };
    const QString file = temp.file(QStringLiteral("2026-03-03 09_05_raw.txt"));
    // Past the cut nothing more comes: the capture ends on its silence, which
    // must outlast every pause of the bytes before the cut.
    upkeep.Times.SilenceMs = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        QFile::remove(file);
        const QStringList options = QStringList{QStringLiteral("--hole"), kHole} + c.options;
        testing_support::SimulatedTool tool(options);
        ASSERT_FALSE(tool.Path().isEmpty());
        testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, {QLatin1String(c.fault)}),
                                             QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        link.PortDevice = relay.Path();
        link.BaudRate = 9600;
        boxes.Answer(MessageButton::Yes);
        // At each memory page counted: what is on disk so far.
        QList<QByteArray> onDisk;
        upkeep.Hooks.CountProgressRecord = [&] {
            const QStringList parts = PartFiles();
            onDisk << (parts.size() == 1 ? ReadAll(temp.file(parts.first())) : QByteArray());
        };
        ActionDownloadRawDataExecute(upkeep);
        upkeep.Hooks.CountProgressRecord = nullptr;

        const QByteArray written = ReadAll(file);
        ASSERT_FALSE(onDisk.isEmpty());
        for (qsizetype i = 0; i < onDisk.size(); ++i) {
            EXPECT_TRUE(written.startsWith(onDisk[i])) << i;
            EXPECT_GT(onDisk[i].size(), i == 0 ? 0 : onDisk[i - 1].size()) << i;
        }
        EXPECT_EQ(PartFiles(), QStringList());
        qsizetype arrived = QByteArray(c.fault).endsWith("+700") ? 700 : 1000;
        if (c.extended) {
            VirtualTimeTool model(options, clock);
            arrived += toolsim::ProtocolModel::PagesDump(model.state().extendedMemory, model.state().memPageSize).size()
                       + 1;
            EXPECT_TRUE(written.mid(arrived - 1001).startsWith("#:0000\r\n")) << written.left(40).constData();
        }
        EXPECT_EQ(written.size(), arrived);
        EXPECT_EQ(Lines(Messages()),
                  Lines({QStringLiteral("Confirm?: Raw data dump can take over an hour via USB. Continue?"),
                         QStringLiteral("Info: Connect probe to Serial port"),
                         CutOffText("raw data", arrived, file)}));
        EXPECT_FALSE(upkeep.CommBusy);
        EXPECT_FALSE(link.PortOpen);
    }
}

// An event log cut off by the line keeps what arrived in its dated file and
// says so; a download that failed before anything came leaves no file.
TEST_F(Upkeep, AnEventLogCutOffKeepsWhatArrived)
{
    const QString file = temp.file(QStringLiteral("2026-03-03 09_05_log.txt"));
    QByteArray log;
    QList<QByteArray> lines;
    for (int i = 0; i < 400; ++i) {
        lines << QByteArray("26/03/01 10:00:00 Event ") + QByteArray::number(i);
        log += lines.last() + "\r\n";
    }
    // Answers: 1 the '?' to 0x0C, 2 the log.
    struct Case {
        const char *name;
        toolsim::LineFault fault;
        qsizetype arrived;
    };
    const Case cases[] = {
        {"the log cut in half", {toolsim::LineFaultKind::Cut, 2}, (log.size() + 1) / 2},
        {"no log at all", {toolsim::LineFaultKind::Stop, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        QFile::remove(file);
        VirtualTimeTool tool({}, clock);
        Connect(tool);
        tool.state().eventLog = lines;
        tool.Fault(c.fault);
        ActionDownloadLogExecute(upkeep);
        EXPECT_TRUE(tool.Struck());
        EXPECT_EQ(ReadAll(file), log.left(c.arrived));
        EXPECT_EQ(QFileInfo::exists(file), c.arrived > 0);
        EXPECT_EQ(upkeep.LastFile, c.arrived > 0 ? file : QString());
        EXPECT_EQ(Messages().last(),
                  c.arrived > 0 ? CutOffText("event log", c.arrived, file)
                                : QStringLiteral("Error: No response from tool. Check that tool has batteries and "
                                                 "that correct COM port was chosen."));
        EXPECT_EQ(PartFiles(), QStringList());
        EXPECT_FALSE(upkeep.CommBusy);
        EXPECT_FALSE(link.PortOpen);
    }
}

// Erase cal and the raw dump begin with the stop that ends a survey the tool
// records. While a survey runs each asks first, default No: No sends nothing
// and the survey runs on in the tool and in the program; Yes ends it in the
// tool, and in the program once the tool has answered. The event log sends no
// stop: it asks nothing, and the recording tool does not answer it.
TEST_F(Upkeep, ActionsThatEndTheToolsSurveyAskFirst)
{
    const QString ending = QStringLiteral(
        " ends the survey in the tool: the tool records nothing more of it, and the program ends the survey too. "
        "Its data is then to be downloaded with Download Again (Tools|Operation).\n");
    const QString eraseQuestion = QStringLiteral("A survey is running. Erasing the calibration") + ending
                                  + QStringLiteral("End the survey and erase the calibration?");
    const QString dumpQuestion = QStringLiteral("A survey is running. A raw data download") + ending
                                 + QStringLiteral("End the survey and download the raw data?");
    struct Case {
        const char *name;
        void (*action)(TToolUpkeep &);
        QString question; // empty: none about the survey
        MessageButton answer;
        bool ends;
    };
    const Case cases[] = {
        {"erase cal, No", &ToolsEraseCalClick, eraseQuestion, MessageButton::No, false},
        {"erase cal, Yes", &ToolsEraseCalClick, eraseQuestion, MessageButton::Yes, true},
        {"raw dump, No", &ActionDownloadRawDataExecute, dumpQuestion, MessageButton::No, false},
        {"raw dump, Yes", &ActionDownloadRawDataExecute, dumpQuestion, MessageButton::Yes, true},
        {"event log", &ActionDownloadLogExecute, QString(), MessageButton::Ok, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (link.PortOpen)
            link.CloseComm(); // erase cal leaves it open
        boxes.Clear();
        for (const QString &old : Files(QStringLiteral(".txt")))
            QFile::remove(temp.file(old));
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        Connect(tool);
        StartSurveyInTool(tool, kHole);
        const QByteArray calibration = tool.state().calibration;
        bool running = true;
        int stopped = 0;
        upkeep.Hooks.SurveyRunning = [&] { return running; };
        upkeep.Hooks.SurveyStopped = [&] {
            ++stopped;
            running = false;
        };
        if (!c.question.isEmpty())
            boxes.Answer(c.answer);
        if (c.answer == MessageButton::Yes)
            boxes.Answer(MessageButton::Yes); // the action's own question
        c.action(upkeep);

        if (!c.question.isEmpty()) {
            ASSERT_GE(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Shown().front().text, c.question);
            EXPECT_EQ(boxes.Shown().front().defaultButton, MessageButton::No);
        }
        EXPECT_EQ(tool.state().surveyRunning, !c.ends);
        EXPECT_EQ(running, !c.ends);
        EXPECT_EQ(stopped, c.ends ? 1 : 0);
        if (c.answer == MessageButton::No) {
            EXPECT_TRUE(tool.heard().isEmpty()) << tool.heard().toStdString();
            EXPECT_EQ(boxes.Count(), 1u) << Lines(BoxTexts());
            EXPECT_EQ(tool.state().calibration, calibration);
        }
        if (c.ends) {
            EXPECT_TRUE(tool.heard().startsWith('!'));
            ASSERT_EQ(tool.state().surveys.size(), 1);
            EXPECT_EQ(tool.state().surveys.first().name, kHole.toUtf8());
            EXPECT_FALSE(ErrorShown()) << Lines(BoxTexts());
        }
        if (c.action == &ToolsEraseCalClick) {
            EXPECT_EQ(tool.state().calibration == QByteArray(3280, '\xFF'), c.ends);
        }
        if (c.action == &ActionDownloadRawDataExecute && c.ends) {
            EXPECT_EQ(ReadAll(temp.file(QStringLiteral("2026-03-03 09_05_raw.txt"))),
                      tool.model().SurveyMemoryDump() + '>');
        }
        if (c.action == &ActionDownloadLogExecute) {
            // A surveying tool does not answer it: said so, never that the tool is silent.
            EXPECT_EQ(tool.heard(), QByteArray());
            EXPECT_EQ(BoxTexts(), QStringList(QStringLiteral(
                                      "Info: Cannot download the event log during the survey: the tool answers it only "
                                      "when no survey runs. Download it after Stop & Download.")));
            EXPECT_EQ(Files(QStringLiteral("_log.txt")), QStringList());
        }
    }
    link.CloseComm();
}

// What downloads that ended with the program left beside their dated files
// takes the dated name (the next free one when it is taken) at the next
// start, and the operator is told; an empty one is removed.
TEST_F(Upkeep, DownloadsLeftByTheProgramsEndAreKeptAtTheNextStart)
{
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(temp.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("2026-03-03 09_05_raw.txt"), "an earlier dump>");
    write(QStringLiteral("2026-03-03 09_05_raw.txt.a1B2c3.part"), ":0000\r\n0102");
    write(QStringLiteral("2026-03-04 10_00_log.txt.x9Y8z7.part"), "26/03/04 10:00:00 Power on\r\n");
    write(QStringLiteral("2026-03-04 10_01_log.txt.e5F6g7.part"), QByteArray());
    write(QStringLiteral("notes.txt.a1B2c3.part"), "not a download");

    const QString dump = temp.file(QStringLiteral("2026-03-03 09_05 (2)_raw.txt"));
    const QString log = temp.file(QStringLiteral("2026-03-04 10_00_log.txt"));
    const QStringList kept = KeepInterruptedDownloads(TempFilesPath);
    EXPECT_EQ(QSet<QString>(kept.begin(), kept.end()), QSet<QString>({dump, log}));
    EXPECT_EQ(ReadAll(dump), QByteArray(":0000\r\n0102"));
    EXPECT_EQ(ReadAll(log), QByteArray("26/03/04 10:00:00 Power on\r\n"));
    EXPECT_EQ(ReadAll(temp.file(QStringLiteral("2026-03-03 09_05_raw.txt"))), QByteArray("an earlier dump>"));
    EXPECT_EQ(PartFiles(), QStringList{QStringLiteral("notes.txt.a1B2c3.part")});
    ASSERT_EQ(boxes.Count(), 1u);
    const QString text = boxes.Shown().front().text;
    EXPECT_TRUE(text.contains(QStringLiteral("A raw data download ended with the program before it was complete: the "
                                             "11 bytes that had arrived are kept in \"")
                              + dump + QStringLiteral("\".")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("An event log download ended with the program before it was complete: "
                                             "the 28 bytes that had arrived are kept in \"")
                              + log + QStringLiteral("\".")))
        << text.toStdString();
}

TEST_F(Upkeep, DownloadsWhoseFileCannotBeOpenedSendNothing)
{
    upkeep.Folder = temp.file(QStringLiteral("missing/"));
    VirtualTimeTool tool({}, clock);
    Connect(tool);
    ActionDownloadLogExecute(upkeep);
    boxes.Answer(MessageButton::Yes);
    ActionDownloadRawDataExecute(upkeep);
    EXPECT_EQ(Lines(BoxTexts()),
              Lines({QStringLiteral("Error: Error opening event log file ") + upkeep.Folder
                         + QStringLiteral("2026-03-03 09_05_log.txt"),
                     QStringLiteral("Confirm?: Raw data dump can take over an hour via USB. Continue?"),
                     QStringLiteral("Error: Error opening raw data file ") + upkeep.Folder
                         + QStringLiteral("2026-03-03 09_05_raw.txt")}));
    EXPECT_TRUE(tool.heard().isEmpty());
    EXPECT_FALSE(upkeep.CommBusy);
}

// The `toolsim tool` command itself: its extended memory and its line fault switch.
TEST_F(Upkeep, TheSimulatedToolProcessDumpsAndFailsOnRequest)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "line vanishes at the dump" : "whole dump");
        boxes.Clear();
        for (const QString &old : Files(QStringLiteral("_raw.txt")))
            QFile::remove(temp.file(old));
        QStringList options{QStringLiteral("--hole"), kHole, QStringLiteral("--extended-memory"), QStringLiteral("2")};
        if (faulty) // answers: wake, identify, '?', '~', '#', the extended dump
            options << QStringLiteral("--fault") << QStringLiteral("vanish@6");
        testing_support::SimulatedTool tool(options);
        ASSERT_TRUE(tool.Path().startsWith(QStringLiteral("/dev/")));
        link.PortDevice = tool.Path();
        link.BaudRate = 9600;
        ActionDownloadRawDataExecute(upkeep);
        const QByteArray written = ReadAll(temp.file(QStringLiteral("2026-03-03 09_05_raw.txt")));
        const bool complete = BoxTexts().last().startsWith(QStringLiteral("Info: Raw data download complete."));
        EXPECT_EQ(complete, !faulty) << Lines(BoxTexts());
        if (faulty) {
            EXPECT_TRUE(written.isEmpty());
        } else {
            EXPECT_EQ(written.count('#'), 1);
            EXPECT_TRUE(written.startsWith(":0000\r\n000102"));
            EXPECT_TRUE(written.endsWith('>'));
        }
    }
}

} // namespace
