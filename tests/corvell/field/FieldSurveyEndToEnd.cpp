// A whole field survey, end to end, on one virtual time: the simulated tool
// runs as its own process on a pseudo-terminal and reads the test's clock from
// a file (`toolsim tool --clock-file`); the field program's main window runs
// offscreen on the same clock, each pass of its waits one second later, and is
// driven by real events: clicks on its buttons, typed depths, the start,
// collar and azimuth reference forms filled in as an operator does, the
// questions answered by the scripted message service. The survey: start, a
// station at every designed depth when the simulated tool stands there, a
// sighted reference, a pause ended through the resume form, a new hole with
// its collar, a toolface sight through the sight form before the new hole's
// first station, a known-azimuth reference, stop and download with its
// progress window. Then `brantholm /QP` processes the files the field program
// wrote, and every reading of every hole comes out as designed.
//
// On the same window and tool: the tool panel's progress bar, battery and
// memory display through a start, a download and Clear Memory, a start
// aborted for low memory, the computer's battery gauge, the keys of the window.
#include "corvell/core/CorvellSettings.h"
#include "corvell/ui/fAbout.h"
#include "corvell/ui/fAzimuth.h"
#include "corvell/ui/fCollar.h"
#include "corvell/ui/fDebug.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fProgress.h"
#include "corvell/ui/fResume.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fSight.h"
#include "corvell/ui/fStart.h"
#include "corvell/ui/fStopwatch.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "platform/PowerStatus.h"
#include "platform/ScriptedMessageService.h"
#include "platform/TimeZone.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/WidgetMessageService.h"
#include "tests/corvell/CorvellProgram.h"
#include "support/SimulatedTool.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Plan.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QTimeZone>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::ShowAnswerer;
using testing_support::SimulatedTool;
using testing_support::TempDir;

namespace {

constexpr uint32_t kStart = 1772694488; // 2026-03-05 07:08:08 UTC
constexpr double kDeg = M_PI / 180.0;
// Gyro azimuth band: the R8 block fit of the generated-well accuracy checks.
constexpr double kGyroAzimuthBand = 0.03;
constexpr double kInclinationBand = 0.05;
constexpr double kMagneticAzimuthBand = 0.1;
constexpr double kToolfaceBand = 0.2; // gravity toolface, shown with one decimal
constexpr double kPositionBand = 0.005; // of the station's depth

// Two holes of an R8 tool: stations with the tool turning and rolling between
// them, a sighted reference, a pause in the first hole; the second hole is
// inclined from its collar, where the tool's toolface is sighted (scope to the
// right) before the first station, and whose known azimuth is its reference.
const char kDesign[] = R"([survey]
generation = R8
serial = QX800017
firmware = 3.945
seed = 7
[hole FIELD-1]
collar = 1000 2000 150
declination = 12.5
station = 0 0 0 0
station = 30 3 45 10
reference = AS
station = 60 8 47 40
pause = 40
station = 90 12 50 75
station = 120 16 52 110
[hole FIELD-2]
collar = 1020 2000 151
declination = 12.5
gap = 60
sight = TF 90
station = 0 3 270 0
reference = AU 270
station = 25 3 270 45
station = 50 7 265 80
)";

class VirtualClock : public TComputerClock {
public:
    uint32_t now = kStart;
    uint32_t Now() const override { return now; }
};

// A cell of the result file: a number or a formula "=a/b"; NaN otherwise.
double Cell(const QString &text)
{
    if (text.startsWith(QLatin1Char('='))) {
        const QStringList parts = text.mid(1).split(QLatin1Char('/'));
        return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : std::nan("");
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : std::nan("");
}

struct ResultRow {
    uint32_t time; // of the reading, seconds since 1970 UTC
    double depth, dip, gyroAz, east, north, elev, magAz, gravToolface;
};

// The rows of a hole's result file (UTF-16, tab separated; the first of two
// equal titles is the gyro column).
std::vector<ResultRow> ReadResults(const QString &path)
{
    QStringDecoder decode(QStringDecoder::Utf16LE);
    QString text = decode(ReadAll(path));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<ResultRow> rows;
    if (lines.isEmpty())
        return rows;
    const QStringList header = lines[0].split(QLatin1Char('\t'));
    const auto col = [&](const char *title) { return header.indexOf(QLatin1String(title)); };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList c = lines[i].split(QLatin1Char('\t'));
        const auto at = [&](qsizetype k) { return k >= 0 && k < c.size() ? Cell(c[k].trimmed()) : std::nan(""); };
        QDateTime time = QDateTime::fromString(c.value(col("Time_stamp_UTC")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        time.setTimeZone(QTimeZone::utc());
        rows.push_back({uint32_t(time.toSecsSinceEpoch()), at(col("Depth")), at(col("Dip")), at(col("Gyro_Az")), at(col("East")), at(col("North")),
                        at(col("Elev.")), at(col("Mag_Az")), at(col("Grav-TF"))});
    }
    return rows;
}

double AngleDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

class FieldSurvey : public ::testing::Test {
protected:
    virtual const char *DesignText() const { return kDesign; }
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // typed with decimal commas
        QString error;
        ASSERT_TRUE(toolsim::ParseDesign(DesignText(), &design, &error)) << error.toStdString();
        ASSERT_TRUE(toolsim::MakePlan(design, &plan, &error)) << error.toStdString();
        designFile = root.file(QStringLiteral("field.design"));
        QFile file(designFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DesignText());
        file.close();
        clockFile = root.file(QStringLiteral("clock"));
        WriteClock();

        program = std::make_unique<corvell_test::Program>(root);
        window = program->window.get();
        setup = program->setup;
        serial = program->serial.get();
        window->SurveyActions->SetClock(&clock, [this] { Tick(); });
    }
    void TearDown() override
    {
        program.reset();
        QLocale::setDefault(QLocale::c());
    }

    void WriteClock()
    {
        QSaveFile file(clockFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::number(clock.now));
            file.commit();
        }
    }
    // One second of the shared time (or the next of `tickSteps`, seconds
    // between ticks): the tool's clock file, then the window's tick.
    void Tick()
    {
        clock.now += tickSteps.empty() ? 1 : tickSteps[tickStep++ % tickSteps.size()];
        WriteClock();
        window->SurveyActions->ClockTimerTimer();
        QCoreApplication::processEvents();
        if (onTick)
            onTick();
    }
    void TickTo(uint32_t t)
    {
        while (clock.now < t)
            Tick();
    }
    // The window shown, on the simulated tool's port, writing into its data
    // folder, with a low-memory threshold the tool's memory is above.
    bool ShowWithTool(const SimulatedTool &tool)
    {
        if (tool.Path().isEmpty())
            return false;
        window->show();
        if (!testing_support::WaitUntil([&] { return window->FirstShowDone; }))
            return false;
        serial->PortDevice = tool.Path();
        serial->BaudRate = 9600;
        dataFolder = root.path() + QStringLiteral("/data/");
        window->Settings.DataDirectory = dataFolder;
        setup->LowMemoryWarningThresholdEdit->setText(QStringLiteral("1")); // hours; the tool holds more
        boxes.Clear();
        return QDir().mkpath(dataFolder);
    }
    // A click on one of the window's buttons once the idle handler has set
    // the actions' enabling.
    template <typename Button>
    void Click(Button *button)
    {
        window->vUpdateActions();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The window's survey state as its idle handler sees it.
    bool Running()
    {
        window->vUpdateActions();
        return window->Survey.SurveyRunning;
    }
    QPushButton *BigButton(const char *name) { return window->findChild<QPushButton *>(QLatin1String(name)); }
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // A number as the operator types it: the user's decimal separator, no group separators.
    static QString Typed(double value, int decimals) { return Plain().toString(value, 'f', decimals); }
    static QLocale Plain()
    {
        QLocale user;
        user.setNumberOptions(QLocale::OmitGroupSeparator);
        return user;
    }

    // The window on the tool, a survey started on the first designed hole,
    // its collar entered.
    void StartFirstHole(const SimulatedTool &tool)
    {
        ASSERT_TRUE(ShowWithTool(tool));
        {
            auto name = NameHole(plan.holes[0].name);
            Click(BigButton("StartSurveyButton"));
        }
        ASSERT_TRUE(Running()) << Boxes().toStdString();
        EnterCollar(plan.holes[0]);
    }
    // The stations in the first hole's depth/time file.
    size_t Stations() const
    {
        const auto written = WrittenLines();
        return written.count("DG") ? written.at("DG").size() : size_t(0);
    }

    // The start form (start or new hole): the name typed, Start clicked.
    std::unique_ptr<ShowAnswerer<TStartForm>> NameHole(const QString &name)
    {
        return std::make_unique<ShowAnswerer<TStartForm>>([name](TStartForm *form) {
            Type(form->HoleNameEdit, name);
            QTest::mouseClick(form->StartButton, Qt::LeftButton);
        });
    }
    // The collar form of a designed hole.
    void EnterCollar(const toolsim::PlannedHole &hole)
    {
        ShowAnswerer<TCollarForm> collar([&hole](TCollarForm *form) {
            Type(form->EastEdit, Typed(hole.collar[0], 2));
            Type(form->NorthEdit, Typed(hole.collar[1], 2));
            Type(form->ElevationEdit, Typed(hole.collar[2], 2));
            Type(form->DeclinationEdit, Typed(hole.declination / kDeg, 4));
            QTest::mouseClick(form->OKButton, Qt::LeftButton);
        });
        Click(BigButton("LocationButton"));
    }
    void Reference(const toolsim::PlannedReading &r)
    {
        const int index = r.tag == "AS" ? 0 : r.tag == "AU" ? 1 : r.tag == "AG" ? 2 : 3;
        ShowAnswerer<TAzimuthForm> azimuth([index, &r](TAzimuthForm *form) {
            QTest::mouseClick(form->AzItems[index], Qt::LeftButton);
            Type(form->AzManualEdit, Typed(r.value / kDeg, 6));
            QTest::mouseClick(form->RecordAzButton, Qt::LeftButton);
        });
        Click(BigButton("AzimuthButton"));
    }
    // The sight form: the alignment of the sight's tag, then the direction
    // button of its scope position.
    void Sight(const toolsim::PlannedReading &r)
    {
        int shown = 0;
        bool taken = false;
        ShowAnswerer<TSightForm> sight([&shown, &taken, &r](TSightForm *form) {
            ++shown;
            // A radio button takes a click on its circle or its text.
            QRadioButton *alignment = r.tag == "TF" ? form->PrimaryRadio : form->SecondaryRadio;
            QStyleOptionButton option;
            option.initFrom(alignment);
            const QRect circle = alignment->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, alignment);
            QTest::mouseClick(alignment, Qt::LeftButton, {}, circle.center());
            const int quarter = int(std::lround(r.value / (M_PI / 2))) % 4;
            QToolButton *direction[] = {form->UpButton, form->RightButton, form->DownButton, form->LeftButton};
            QTest::mouseClick(direction[quarter], Qt::LeftButton);
            taken = form->Busy;
            if (form->isVisible()) // nothing taken: no hang, the test fails below
                form->reject();
        });
        Click(BigButton("ToolFaceButton"));
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(taken);
        EXPECT_FALSE(window->SurveyActions->Recorder.RecordInProgress);
    }

    // What the field program wrote into the depth/time file, by tag: the
    // times, values and the rest of the lines (the time comment).
    struct WrittenLine {
        uint32_t time;
        QByteArray value, rest;
    };
    std::map<QByteArray, std::vector<WrittenLine>> WrittenLines() const
    {
        std::map<QByteArray, std::vector<WrittenLine>> lines;
        for (const QByteArray &line : ReadAll(dataFolder + QStringLiteral("FIELD-1.dth")).split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 3 && words[0].size() == 2 && std::isupper(uint8_t(words[0][0])))
                lines[words[0]].push_back({words[1].toUInt(), words[2], words.mid(3).join(' ')});
        }
        return lines;
    }

    QString Boxes() const
    {
        QStringList texts;
        for (const platform::MessageRequest &box : boxes.Shown())
            texts << box.caption + QStringLiteral(": ") + box.text;
        return texts.join(QLatin1Char('\n'));
    }

    TempDir root;
    platform::ScopedTimeZone zone{"UTC0"};
    platform::ScriptedMessageService boxes;
    VirtualClock clock;
    QString clockFile, designFile, dataFolder;
    toolsim::Design design;
    toolsim::Plan plan;
    std::unique_ptr<corvell_test::Program> program;
    std::function<void()> onTick; // what the operator does within a second of the shared time
    std::vector<uint32_t> tickSteps; // a busy computer's ticks: seconds from one to the next, in turn
    size_t tickStep = 0;
    TCorvellMainForm *window = nullptr;
    TSetupForm *setup = nullptr;
    TFormSerial *serial = nullptr;
};

TEST_F(FieldSurvey, ASurveyRecordedDownloadedAndProcessedComesOutAsDesigned)
{
    QElapsedTimer elapsed;
    elapsed.start();
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_TRUE(ShowWithTool(tool));

    // Start Survey: the start form names the first hole; the stopwatch counts
    // down to the first shot on the shared clock.
    {
        auto name = NameHole(plan.holes[0].name);
        Click(BigButton("StartSurveyButton"));
    }
    ASSERT_TRUE(Running()) << Boxes().toStdString();
    const uint32_t first = uint32_t(window->SurveyActions->Survey.FirstShotTime);
    const toolsim::Plan run = toolsim::RetimedPlan(plan, first, first);
    EnterCollar(run.holes[0]);

    // Every designed reading in time order, each as soon as the tool stands
    // there (a reading right after another at the same place comes one shot
    // later than designed: a reading takes three shots).
    const auto followsAtSamePlace = [&run](const toolsim::PlannedReading &r) {
        return std::any_of(run.readings.begin(), run.readings.end(), [&r](const toolsim::PlannedReading &x) {
            return x.withData && x.hole == r.hole && x.time + 10 == r.time;
        });
    };
    int hole = 0;
    uint32_t last = 0;
    std::map<const toolsim::PlannedReading *, uint32_t> entered; // a known azimuth: when typed in
    for (const toolsim::PlannedReading &r : run.readings) {
        if (r.hole != hole) {
            hole = r.hole;
            TickTo(run.holes[size_t(hole)].entryTime);
            auto name = NameHole(run.holes[size_t(hole)].name);
            Click(BigButton("NewHoleButton"));
            EnterCollar(run.holes[size_t(hole)]);
        }
        if (r.tag == "AU") {
            TickTo(r.time); // or later, after a station taken a shot late
            entered[&r] = clock.now;
            Reference(r);
            continue;
        }
        if (r.tag == "DG" && !followsAtSamePlace(r)) {
            ASSERT_LT(clock.now, r.time - 3) << "station at " << r.depth;
        }
        TickTo(std::max(clock.now, r.time - 5));
        if (r.tag == "TF" || r.tag == "TS") {
            // Before the hole's first station the sight may be taken; after it no more.
            Sight(r);
            last = r.time;
            continue;
        }
        if (r.tag == "DG" || r.tag == "PS" || r.tag == "PE")
            Type(window->DepthEntryEdit, Typed(r.depth, 2));
        if (r.tag == "DG" && hole == 1) {
            // The second hole by the keyboard: the space bar takes the reading.
            window->vUpdateActions();
            QTest::keyClick(window->DepthEntryEdit, Qt::Key_Space);
        } else if (r.tag == "DG") {
            // During the reading the station count already shows the station.
            const QString count = QString::number(window->SurveyActions->Survey.RecordedShotCount + 1);
            int seen = 0;
            onTick = [&] {
                if (window->SurveyActions->Recorder.RecordInProgress) {
                    ++seen;
                    EXPECT_EQ(window->CountLabel->text(), count);
                }
            };
            Click(window->SurveyActions->RecordButton);
            onTick = nullptr;
            EXPECT_GT(seen, 0);
        }
        if (r.tag == "DG") {
            window->vUpdateActions();
            EXPECT_FALSE(window->ActionSetToolface->isEnabled()) << "after the station at " << r.depth;
        }
        else if (r.tag == "PS") {
            // The pause shows the resume form; its Next Reading button ends it.
            Click(window->SurveyActions->PauseButton);
            EXPECT_TRUE(window->SurveyActions->ResumeForm->isVisible());
        } else if (r.tag == "PE") {
            Click(window->SurveyActions->ResumeForm->ButtonNext);
            EXPECT_FALSE(window->SurveyActions->ResumeForm->isVisible());
            EXPECT_FALSE(window->ActionPause->isChecked());
        } else
            Reference(r);
        last = r.time;
    }
    EXPECT_EQ(window->SurveyActions->Survey.RecordedShotCount, 3); // the second hole's stations

    // Stop & Download once the tool has stood still after the last reading.
    TickTo(last + 15);
    boxes.Answer(platform::MessageButton::Yes); // "Are you sure you want to stop this survey?"
    int progressShown = 0;
    // Once the tool has answered the stop the survey is over: while the
    // download's boxes show, the window shows no survey.
    bool collectedShown = false;
    boxes.OnShow = [&](const platform::MessageRequest &box) {
        if (!box.text.startsWith(QStringLiteral("Data collected")))
            return;
        collectedShown = true;
        window->vUpdateActions();
        for (QAction *action : {window->ActionRecord, window->ActionPause, window->ActionNewHole,
                                window->ActionDownload})
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        // The download still holds the tool until its last box is answered.
        EXPECT_FALSE(window->ActionStart->isEnabled());
        EXPECT_EQ(window->windowTitle(), TCorvellMainForm::MainCaption());
        const int taken = window->SurveyActions->Survey.TakenShotCount;
        Tick(); // the clock counts no more shots
        EXPECT_EQ(window->SurveyActions->Survey.TakenShotCount, taken);
        EXPECT_EQ(window->windowTitle(), TCorvellMainForm::MainCaption());
    };
    {
        testing_support::ShowWatcher<TProgressForm> progress([&](TProgressForm *) { ++progressShown; });
        Click(BigButton("DownloadButton"));
    }
    boxes.OnShow = nullptr;
    EXPECT_TRUE(collectedShown) << Boxes().toStdString();
    EXPECT_FALSE(Running()) << Boxes().toStdString();
    EXPECT_TRUE(window->ActionStart->isEnabled()); // the next survey may start
    EXPECT_GE(progressShown, 1); // the download shows its progress window
    const QByteArray data = ReadAll(dataFolder + QStringLiteral("FIELD-1.sry"));
    ASSERT_TRUE(data.startsWith("$%")) << Boxes().toStdString();

    // Every reading is in the depth/time file at its designed time (or one
    // shot later, see above); stations exactly when designed. A sight is its
    // tag, the shot's time, the scope position in radians and the time comment.
    const auto written = WrittenLines();
    std::map<QByteArray, size_t> seen;
    std::vector<std::pair<const toolsim::PlannedReading *, uint32_t>> taken; // readings with data, as written
    for (const toolsim::PlannedReading &r : run.readings) {
        const std::vector<WrittenLine> &lines = written.count(r.tag) ? written.at(r.tag) : std::vector<WrittenLine>{};
        const size_t i = seen[r.tag]++;
        ASSERT_LT(i, lines.size()) << r.tag.constData();
        const uint32_t time = lines[i].time;
        if (r.tag == "DG" && !followsAtSamePlace(r))
            EXPECT_EQ(time, r.time) << r.tag.constData() << " " << i;
        else if (r.tag == "AU")
            EXPECT_EQ(time, entered[&r]);
        else
            EXPECT_TRUE(time == r.time || time == r.time + 5) << r.tag.constData() << " " << time;
        if (r.tag == "TF" || r.tag == "TS") {
            EXPECT_EQ(lines[i].value, QByteArray::number(r.value, 'f', 5)) << r.tag.constData();
            const QDateTime shot = QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc());
            EXPECT_TRUE(lines[i].rest.contains(shot.toString(QStringLiteral("HH:mm:ss")).toLatin1()))
                << lines[i].rest.constData();
        }
        if (r.withData)
            taken.emplace_back(&r, time);
    }
    EXPECT_EQ(written.count("TF") ? written.at("TF").size() : 0u, 1u); // one showing of the form, one sight

    // The processing program in batch mode on the files the field program wrote.
    QProcess brantholm;
    brantholm.start(QStringLiteral(BRANTHOLM_BINARY),
                    {QStringLiteral("/QP"), dataFolder + QStringLiteral("FIELD-1.dth")});
    ASSERT_TRUE(brantholm.waitForFinished(240000));
    ASSERT_EQ(brantholm.exitCode(), 0) << brantholm.readAll().constData();

    // Every reading with data but a toolface sight is a row of its hole's
    // result file (a sighted reference's row has no depth and no coordinates,
    // a pause's no coordinates). A toolface sight is no survey station: it
    // sets the toolface offset of its hole and the later ones, from which the
    // gravity toolface column is counted.
    double offset = design.toolfaceOffset;
    for (size_t h = 0; h < run.holes.size(); ++h) {
        const toolsim::PlannedHole &ph = run.holes[h];
        const std::vector<ResultRow> rows = ReadResults(dataFolder + ph.name + QStringLiteral(".csv"));
        for (const toolsim::PlannedReading &r : run.readings)
            if (r.hole == int(h) && r.tag == "TF")
                offset = r.toolface - r.value;
        size_t compared = 0;
        for (const auto &[reading, time] : taken) {
            const toolsim::PlannedReading &r = *reading;
            if (r.hole != int(h) || r.tag == "TF" || r.tag == "TS")
                continue;
            ++compared;
            const auto row = std::find_if(rows.begin(), rows.end(), [t = time](const ResultRow &x) { return x.time == t; });
            const std::string where = ph.name.toStdString() + " " + r.tag.toStdString() + " at " + std::to_string(r.depth);
            ASSERT_NE(row, rows.end()) << where;
            if (!std::isnan(row->depth)) {
                EXPECT_NEAR(row->depth, r.depth, 0.005) << where;
            }
            EXPECT_NEAR(row->dip + 90.0, r.inclination / kDeg, kInclinationBand) << where;
            if (r.inclination >= 3 * kDeg - 1e-9) {
                EXPECT_LE(AngleDifference(row->gyroAz, r.azimuth / kDeg), kGyroAzimuthBand) << where;
                EXPECT_LE(AngleDifference(row->magAz, r.azimuth / kDeg), kMagneticAzimuthBand) << where;
                EXPECT_LE(AngleDifference(row->gravToolface, (r.toolface - offset) / kDeg), kToolfaceBand) << where;
            }
            if (r.tag == "DG") {
                const double position = std::hypot(row->east - ph.collar[0] - r.position[0],
                                                   row->north - ph.collar[1] - r.position[1],
                                                   row->elev - ph.collar[2] - r.position[2]);
                EXPECT_LE(position, kPositionBand * std::max(r.depth, 1.0)) << where;
            }
        }
        EXPECT_EQ(rows.size(), compared) << ph.name.toStdString();
    }
    std::printf("field survey: %u s of survey time in %.1f s\n", clock.now - kStart, elapsed.elapsed() / 1000.0);
}

} // namespace

TEST_F(FieldSurvey, KeysOfTheMainWindowMoveTheDepthAndShowTheKeypad)
{
    window->show();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return window->FirstShowDone; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, testing_support::kGuardMs));
    window->vUpdateActions();
    window->DepthEntryEdit->setText(QStringLiteral("10"));
    Type(window->IncrementEdit, QStringLiteral("2,5"));
    QTest::keyClick(window->IncrementEdit, Qt::Key_Up);
    // Shown as the user writes numbers (the fixture's German locale).
    EXPECT_EQ(window->DepthEntryEdit->text(), QStringLiteral("12,5"));
    EXPECT_EQ(window->IncrementEdit->text(), QStringLiteral("2,5")); // the depth moves, not the increment
    QTest::keyClick(window->DepthEntryEdit, Qt::Key_Down);
    QTest::keyClick(window->DepthEntryEdit, Qt::Key_Down);
    EXPECT_EQ(window->DepthEntryEdit->text(), QStringLiteral("7,5"));
    QTest::keyClick(window->DepthEntryEdit, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(window->DepthEntryEdit->text(), QStringLiteral("7,5"));

    // Without a survey the space bar takes no reading and reaches the box.
    window->DepthEntryEdit->end(false);
    QTest::keyClick(window->DepthEntryEdit, Qt::Key_Space);
    EXPECT_EQ(window->DepthEntryEdit->text(), QStringLiteral("7,5 "));
    EXPECT_FALSE(window->ActionRecord->isChecked());

    // The keypad types into the box that last had the focus.
    window->IncrementEdit->setFocus();
    QTest::mouseClick(window->KeyboardButton, Qt::LeftButton);
    TKeyPadForm *keypad = window->SurveyActions->KeypadForm;
    ASSERT_TRUE(keypad->isVisible());
    EXPECT_TRUE(window->KeyboardButton->isChecked());
    QTest::mouseClick(keypad->Calc[4], Qt::LeftButton);
    EXPECT_EQ(window->IncrementEdit->text(), QStringLiteral("4"));
    QTest::mouseClick(window->KeyboardButton, Qt::LeftButton);
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_FALSE(window->KeyboardButton->isChecked());
    EXPECT_TRUE(boxes.Shown().empty());
}

// One press of the space bar is one station, however long the key is held:
// the key comes up while the reading waits for its shot (the idle handler has
// disabled the depth box meanwhile), and no second station follows at a depth
// where the tool never stood. The next press takes the next station.
TEST_F(FieldSurvey, OnePressOfTheSpaceBarIsOneStationHoweverLongTheKeyIsHeld)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_NO_FATAL_FAILURE(StartFirstHole(tool));
    for (const double depth : {12.5, 15.0}) {
        Type(window->DepthEntryEdit, Typed(depth, 2));
        const size_t before = Stations();
        bool released = false;
        onTick = [&] {
            if (released || !window->SurveyActions->Recorder.RecordInProgress)
                return;
            released = true;
            window->vUpdateActions();
            QTest::keyRelease(window->DepthEntryEdit, Qt::Key_Space);
        };
        window->vUpdateActions();
        QTest::keyPress(window->DepthEntryEdit, Qt::Key_Space);
        onTick = nullptr;
        EXPECT_TRUE(released) << depth;
        window->vUpdateActions();
        EXPECT_EQ(Stations(), before + 1) << depth << "\n" << Boxes().toStdString();
        EXPECT_FALSE(window->ActionRecord->isChecked());
    }
}

// A key held down from before a box opened does not answer it. The space bar
// takes a reading and the reading asks: the key's repeats (presses and
// releases that say they repeat) and its last release come on the box, which
// stays until a key pressed on it answers; the question of a second shot at
// the same depth has its default answer No focused. Every box a reading by
// the space bar can open: that question, the depth that is no number and the
// first move out of the hole (during a pause Record is disabled, and the
// space bar takes no reading).
TEST_F(FieldSurvey, AKeyHeldDownFromBeforeABoxOpenedDoesNotAnswerIt)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_NO_FATAL_FAILURE(StartFirstHole(tool));
    Type(window->DepthEntryEdit, Typed(20, 2));
    Click(window->SurveyActions->RecordButton);
    ASSERT_EQ(Stations(), 1u) << Boxes().toStdString();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, testing_support::kGuardMs));

    platform::WidgetMessageService widgets;
    const platform::ScopedMessageService onScreen(&widgets);
    const auto space = [](QWindow *on, QEvent::Type type, bool repeat) {
        qt_handleKeyEvent(on, type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
    };
    struct Case {
        const char *name;
        QString depth;
        QStringList texts;   // the boxes, in order (their beginnings)
        QMessageBox::StandardButton focused; // on the first box
        size_t added;        // stations
    };
    const Case cases[] = {
        {"same depth", Typed(20, 2), {QStringLiteral("Are you sure you want two shots at the same depth?")},
         QMessageBox::No, 0},
        {"no number", QStringLiteral("x"),
         {QStringLiteral("Invalid floating point number: x"), QStringLiteral("Depth is not a valid number.")},
         QMessageBox::Ok, 0},
        {"out of the hole", Typed(10, 2), {QStringLiteral("You are surveying out of the hole.")},
         QMessageBox::Ok, 1},
    };
    for (const Case &c : cases) {
        Type(window->DepthEntryEdit, c.depth);
        const size_t before = Stations();
        QStringList texts;
        bool stayed = false;
        QMessageBox::StandardButton focused = QMessageBox::NoButton;
        {
            ShowAnswerer<QMessageBox> answer([&](QMessageBox *box) {
                if (texts.isEmpty()) {
                    focused = box->standardButton(qobject_cast<QAbstractButton *>(box->focusWidget()));
                    for (int i = 0; i < 3; ++i) {
                        space(box->windowHandle(), QEvent::KeyPress, true);
                        space(box->windowHandle(), QEvent::KeyRelease, true);
                    }
                    space(box->windowHandle(), QEvent::KeyRelease, false);
                    stayed = box->isVisible();
                }
                texts << box->text();
                if (box->isVisible()) // a key pressed on the box answers it
                    QTest::keyClick(box->windowHandle(), Qt::Key_Space);
            });
            window->DepthEntryEdit->setFocus();
            window->vUpdateActions();
            space(window->windowHandle(), QEvent::KeyPress, false);
        }
        ASSERT_EQ(texts.size(), c.texts.size()) << c.name << "\n" << texts.join('\n').toStdString();
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.texts[i])) << c.name << ": " << texts[i].toStdString();
        EXPECT_TRUE(stayed) << c.name;
        EXPECT_EQ(focused, c.focused) << c.name;
        EXPECT_EQ(Stations(), before + c.added) << c.name;
        EXPECT_FALSE(window->SurveyActions->Recorder.RecordInProgress) << c.name;
    }
}

// The tool's line goes away during a survey (its pseudo-terminal removed):
// the field program says so and selects no port; Stop & Download then asks
// for a port instead of waiting on a line that is gone, and the survey goes
// on until a port is chosen.
TEST_F(FieldSurvey, APortRemovedDuringTheSurveyIsReportedAndNotWaitedOn)
{
    auto tool = std::make_unique<SimulatedTool>(
        QStringList{QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    const QString line = tool->Path();
    ASSERT_FALSE(line.isEmpty());
    // The machine's ports as the window sees them: the tool's line while it exists.
    program.reset();
    program = std::make_unique<corvell_test::Program>(root, [line] {
        std::vector<platform::SerialPortEntry> ports;
        if (QFile::exists(line))
            ports.push_back({line, false});
        return ports;
    });
    window = program->window.get();
    setup = program->setup;
    serial = program->serial.get();
    window->SurveyActions->SetClock(&clock, [this] { Tick(); });
    ASSERT_TRUE(ShowWithTool(*tool));
    {
        auto name = NameHole(plan.holes[0].name);
        Click(BigButton("StartSurveyButton"));
    }
    ASSERT_TRUE(Running()) << Boxes().toStdString();

    boxes.Clear();
    tool.reset(); // the line is gone
    ASSERT_FALSE(QFile::exists(line));
    serial->Watcher().Poll();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Active and/or open COM port removed!"))) << Boxes().toStdString();
    EXPECT_TRUE(serial->PortDevice.isEmpty());
    EXPECT_TRUE(Running());

    boxes.Clear();
    boxes.Answer(platform::MessageButton::Yes); // "Are you sure you want to stop this survey?"
    Click(BigButton("DownloadButton"));
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Invalid COM port. Please run Setup."))) << Boxes().toStdString();
    EXPECT_TRUE(Running());
}

// The tool panel through a survey: the start steps the progress bar and shows
// the tool's battery (green: above its minimum) and memory (lime on green:
// more hours left than the threshold); the tick follows the memory the survey
// fills; a download begins with the bar at its minimum; Clear Memory empties
// the gauge and leaves no hours to show.
TEST_F(FieldSurvey, TheToolPanelFollowsTheStartTheDownloadAndClearMemory)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile,
                        QStringLiteral("--memory"), QStringLiteral("1024/4096/528")});
    ASSERT_TRUE(ShowWithTool(tool));
    EXPECT_EQ(window->ToolBatteryVoltageLabel->text(), QStringLiteral("N/A"));
    EXPECT_EQ(window->MemoryLeftLabel->text(), QStringLiteral("N/A"));
    EXPECT_FALSE(window->ToolMemoryGauge->isVisibleTo(window));
    std::vector<int> progress;
    QObject::connect(window->StartProgressBar, &QProgressBar::valueChanged, window,
                     [&](int value) { progress.push_back(value); });
    {
        auto name = NameHole(QStringLiteral("PANEL-1"));
        Click(BigButton("StartSurveyButton"));
    }
    ASSERT_TRUE(Running()) << Boxes().toStdString();
    // The stopwatch form the start showed keeps its caption.
    ASSERT_TRUE(window->SurveyActions->StopwatchForm);
    EXPECT_EQ(window->SurveyActions->StopwatchForm->windowTitle(), QStringLiteral("Stopwatch synchronization"));
    ASSERT_GE(progress.size(), 10u); // every stage steps the bar
    EXPECT_EQ(progress.front(), 5);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(window->StartProgressBar->value(), progress.back());

    EXPECT_EQ(window->ToolBatteryVoltageLabel->text(), QStringLiteral("12,0 V"));
    EXPECT_TRUE(window->ToolBatteryVoltageLabel->styleSheet().contains(QStringLiteral("#008000")))
        << window->ToolBatteryVoltageLabel->styleSheet().toStdString();
    EXPECT_TRUE(window->ToolMemoryGauge->isVisibleTo(window));
    EXPECT_GE(window->ToolMemoryGauge->value(), 25); // 1024 of 4096 pages before the survey
    EXPECT_EQ(window->ToolMemoryGauge->ForeColour(), QColor(0x00FF00));
    EXPECT_EQ(window->ToolMemoryGauge->BackColour(), QColor(0x008000));
    EXPECT_EQ(window->MemoryLeftLabel->text(), QStringLiteral("1,2")); // 3072 pages of 1.41 s
    // The survey's shots fill pages: the tick moves the gauge on.
    const int before = window->ToolMemoryGauge->value();
    TickTo(clock.now + 120); // 85 pages, 2 % of the memory
    EXPECT_GT(window->ToolMemoryGauge->value(), before);
    EXPECT_TRUE(window->ToolMemoryGauge->isVisibleTo(window));

    progress.clear();
    boxes.Answer(platform::MessageButton::Yes); // "Are you sure you want to stop this survey?"
    Click(BigButton("DownloadButton"));
    EXPECT_FALSE(Running()) << Boxes().toStdString();
    EXPECT_EQ(progress, std::vector<int>{0});

    boxes.Clear();
    boxes.Answer(platform::MessageButton::Yes); // "Clear tool memory? This is not reversible!"
    window->vUpdateActions();
    window->ActionClearMemory->trigger();
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Tool memory cleared.")) << Boxes().toStdString();
    EXPECT_EQ(window->ToolMemoryGauge->value(), 0);
    EXPECT_EQ(window->MemoryLeftLabel->text(), QStringLiteral("N/A"));
    // No survey runs: the tick leaves the cleared display alone.
    Tick();
    EXPECT_EQ(window->ToolMemoryGauge->value(), 0);
    EXPECT_EQ(window->MemoryLeftLabel->text(), QStringLiteral("N/A"));
}

// A tool with less memory left than the threshold: the gauge turns red on
// maroon before the question, which the operator answers No; the start
// aborts with its progress bar back at the minimum.
TEST_F(FieldSurvey, AStartAbortedForLowMemoryShowsWhyAndResetsItsProgress)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile,
                        QStringLiteral("--memory"), QStringLiteral("4000/4096/528")});
    ASSERT_TRUE(ShowWithTool(tool));
    int highest = 0;
    QObject::connect(window->StartProgressBar, &QProgressBar::valueChanged, window,
                     [&](int value) { highest = std::max(highest, value); });
    QColor foreAtQuestion, backAtQuestion;
    bool visibleAtQuestion = false;
    boxes.OnShow = [&](const platform::MessageRequest &box) {
        if (box.text.startsWith(QStringLiteral("Tool Memory is low"))) {
            foreAtQuestion = window->ToolMemoryGauge->ForeColour();
            backAtQuestion = window->ToolMemoryGauge->BackColour();
            visibleAtQuestion = window->ToolMemoryGauge->isVisibleTo(window);
        }
    };
    {
        auto name = NameHole(QStringLiteral("PANEL-2"));
        Click(BigButton("StartSurveyButton")); // the question's default answer is No
    }
    boxes.OnShow = nullptr;
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Tool Memory is low"))) << Boxes().toStdString();
    EXPECT_TRUE(visibleAtQuestion);
    EXPECT_EQ(foreAtQuestion, QColor(0xFF0000));
    EXPECT_EQ(backAtQuestion, QColor(0x800000));
    EXPECT_GE(highest, 20);
    EXPECT_EQ(window->StartProgressBar->value(), window->StartProgressBar->minimum());
    EXPECT_EQ(window->ToolMemoryGauge->value(), 97); // 4000 of 4096 pages
    EXPECT_EQ(window->MemoryLeftLabel->text(), QStringLiteral("0,0"));
    EXPECT_EQ(window->ToolBatteryVoltageLabel->text(), QStringLiteral("12,0 V"));
}

// A disabled gauge shows no figure and neither of its colours.
static void ExpectReadsAsDisabled(platform::Gauge *gauge, const std::string &where)
{
    EXPECT_TRUE(gauge->text().isEmpty()) << where << " " << gauge->text().toStdString();
    const QImage image = gauge->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            coloured += pixel == gauge->ForeColour() || pixel == gauge->BackColour() ? 1 : 0;
        }
    EXPECT_EQ(coloured, 0) << where << " " << gauge->ForeColour().name().toStdString() << " on "
                           << gauge->BackColour().name().toStdString();
}

// The computer's battery gauge from the kernel's power supply folder: on
// battery yellow on olive, red on maroon below 20 %; on mains lime on green,
// blue or navy on white while charging; a computer without a system battery
// (a mouse's does not count) has no gauge to show.
TEST_F(FieldSurvey, TheComputerBatteryGaugeFollowsThePowerSupply)
{
    window->show();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return window->FirstShowDone; }));
    platform::Gauge *gauge = window->CompBatteryGauge;
    EXPECT_FALSE(gauge->isEnabled()); // before the first tick
    struct Supply {
        const char *name, *type, *scope, *capacity, *status, *online;
    };
    struct Case {
        std::vector<Supply> supplies;
        bool enabled;
        int value;
        std::vector<QRgb> fore; // any of these
        QRgb back;
    };
    const Supply mainsOff{"AC", "Mains", nullptr, nullptr, nullptr, "0"};
    const Supply mainsOn{"AC", "Mains", nullptr, nullptr, nullptr, "1"};
    const Case cases[] = {
        {{mainsOff, {"BAT0", "Battery", nullptr, "55", "Discharging", nullptr}}, true, 55, {0xFFFF00}, 0x808000},
        {{mainsOff, {"BAT0", "Battery", nullptr, "10", "Discharging", nullptr}}, true, 10, {0xFF0000}, 0x800000},
        {{mainsOn, {"BAT0", "Battery", nullptr, "100", "Full", nullptr}}, true, 100, {0x00FF00}, 0x008000},
        {{mainsOn, {"BAT1", "Battery", nullptr, "80", "Charging", nullptr}}, true, 80, {0x0000FF, 0x000080}, 0xFFFFFF},
        {{{"BAT0", "Battery", nullptr, "40", "Discharging", nullptr}}, true, 40, {0xFFFF00}, 0x808000},
        {{mainsOn}, false, 40, {}, 0},
        {{mainsOn, {"hidpp_battery_0", "Battery", "Device", "30", "Discharging", nullptr}}, false, 40, {}, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        TempDir folder;
        for (const Supply &s : c.supplies) {
            ASSERT_TRUE(QDir(folder.path()).mkpath(QLatin1String(s.name)));
            const auto write = [&](const char *attribute, const char *value) {
                if (!value)
                    return;
                QFile file(folder.file(QLatin1String(s.name) + QLatin1Char('/') + QLatin1String(attribute)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(value) + '\n');
            };
            write("type", s.type);
            write("scope", s.scope);
            write("capacity", s.capacity);
            write("status", s.status);
            write("online", s.online);
        }
        const QString path = folder.path();
        window->SurveyActions->ShotClock.ReadPowerStatus = [path] {
            return SystemPowerStatus(platform::ReadPowerStatus(path));
        };
        Tick();
        const std::string where = "case " + std::to_string(n++);
        EXPECT_EQ(gauge->isEnabled(), c.enabled) << where;
        EXPECT_EQ(gauge->value(), c.value) << where;
        if (c.enabled) {
            EXPECT_NE(std::find(c.fore.begin(), c.fore.end(), gauge->ForeColour().rgb() & 0xFFFFFF), c.fore.end())
                << where << " " << gauge->ForeColour().name().toStdString();
            EXPECT_EQ(gauge->BackColour().rgb() & 0xFFFFFF, c.back) << where;
        } else {
            ExpectReadsAsDisabled(gauge, where);
        }
    }
    // A folder that cannot be read changes nothing.
    window->SurveyActions->ShotClock.ReadPowerStatus = [] {
        return SystemPowerStatus(platform::ReadPowerStatus(QStringLiteral("/nonexistent/power_supply")));
    };
    Tick();
    EXPECT_FALSE(gauge->isEnabled());
    ExpectReadsAsDisabled(gauge, "no folder");
}

// The start form cancelled from the window: no file in the data folder, the
// port never opened, no box, the tool panel as it was.
TEST_F(FieldSurvey, ACancelledStartFormWritesNothing)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_TRUE(ShowWithTool(tool));
    int shown = 0;
    {
        ShowAnswerer<TStartForm> cancel([&shown](TStartForm *form) {
            ++shown;
            Type(form->HoleNameEdit, QStringLiteral("NOT-STARTED"));
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        Click(BigButton("StartSurveyButton"));
    }
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(QDir(dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_FALSE(serial->PortOpen);
    EXPECT_TRUE(boxes.Shown().empty()) << Boxes().toStdString();
    EXPECT_EQ(window->StartProgressBar->value(), window->StartProgressBar->minimum());
    EXPECT_EQ(window->ToolBatteryVoltageLabel->text(), QStringLiteral("N/A"));
}

// A busy computer: the window's ticks come up to six seconds late and up to
// three in the same second, on the clock the simulated tool reads as well.
// Each station takes the shot its reading announced: the first whose guard
// band starts after the press, unless the reading said that it missed that
// one. The reading ends after the guard band, and the tool's shots are
// counted once each.
TEST_F(FieldSurvey, LateAndBunchedTicksKeepTheShotClock)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_NO_FATAL_FAILURE(StartFirstHole(tool));
    const TShotClockState &survey = window->SurveyActions->Survey;
    const uint32_t first = uint32_t(survey.FirstShotTime);
    TickTo(first + 1);
    tickSteps = {1, 0, 2, 0, 0, 3, 1, 6, 1, 0, 2, 1, 1};
    const auto text = [](uint32_t t) { return LocalClockText(t).toLatin1(); };
    int stationsAfterAMiss = 0;
    for (int station = 0; station < 8; ++station) {
        SCOPED_TRACE(station);
        TickTo(clock.now + 3 + uint32_t(station % 4)); // presses at every point of the 5-s cycle
        Type(window->DepthEntryEdit, Typed(10.0 * (station + 1), 2));
        const qsizetype logBefore = ReadAll(LogFilePath).size();
        const uint32_t pressed = clock.now;
        Click(window->SurveyActions->RecordButton);
        const auto dg = WrittenLines()["DG"];
        ASSERT_EQ(dg.size(), size_t(station + 1)) << Boxes().toStdString();
        const uint32_t shot = dg.back().time;
        const QByteArray log = ReadAll(LogFilePath).mid(logBefore);
        const uint32_t firstChoice = pressed + 3 - (pressed + 3) % 5 + 5;
        EXPECT_EQ(shot % 5, 0u);
        EXPECT_GE(shot, firstChoice);
        // The last shot announced is the one taken; every other was said to be missed.
        QByteArrayList announced;
        for (qsizetype at = 0; (at = log.indexOf("Three seconds to shot (guard) ", at)) >= 0; ++at)
            announced << log.mid(at + 30, 8);
        ASSERT_FALSE(announced.isEmpty()) << log.toStdString();
        EXPECT_EQ(announced.back(), text(shot)) << log.toStdString();
        for (qsizetype i = 0; i + 1 < announced.size(); ++i)
            EXPECT_TRUE(log.contains("Missed the shot at " + announced[i])) << log.toStdString();
        if (shot != firstChoice) {
            EXPECT_TRUE(log.contains("Missed the shot at " + text(firstChoice))) << log.toStdString();
            ++stationsAfterAMiss;
        }
        EXPECT_GE(clock.now, shot + 8); // the tool stood still over the guard band
        EXPECT_FALSE(window->ActionRecord->isChecked());
    }
    // Every shot from the first on, as the clock says, once.
    EXPECT_EQ(survey.TakenShotCount, int32_t((survey.ScheduleTime - first) / 5 + 1));
    // These ticks make some readings miss their first shot, not all.
    EXPECT_GT(stationsAfterAMiss, 0);
    EXPECT_LT(stationsAfterAMiss, 8);
}

// The tool's shots are counted from the first shot time on, however long the
// start's last box ("Survey is running") stays up: here it is answered seven
// seconds after the first shot time. Then a Record pressed in a guard band's
// first second, before that second's tick, takes that band's shot.
TEST_F(FieldSurvey, TheFirstShotIsCountedAndAPressBeforeTheGuardTickTakesThatBand)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_TRUE(ShowWithTool(tool));
    const TShotClockState &survey = window->SurveyActions->Survey;
    uint32_t answeredAt = 0;
    boxes.OnShow = [&](const platform::MessageRequest &box) {
        if (!box.text.startsWith(QStringLiteral("Survey is running")))
            return;
        TickTo(uint32_t(survey.FirstShotTime) + 7);
        answeredAt = clock.now;
    };
    {
        auto name = NameHole(plan.holes[0].name);
        Click(BigButton("StartSurveyButton"));
    }
    boxes.OnShow = nullptr;
    ASSERT_TRUE(Running()) << Boxes().toStdString();
    const uint32_t first = uint32_t(survey.FirstShotTime);
    EXPECT_EQ(answeredAt, first + 7);
    TickTo(first + 14);
    EXPECT_EQ(survey.TakenShotCount, 3); // first, first + 5, first + 10
    EXPECT_EQ(window->SurveyIni->ReadInteger(QStringLiteral("CurrentSurvey"), QStringLiteral("TakenShotCount"), 0), 3);

    const uint32_t shot = first + 30;
    TickTo(shot - 4);
    clock.now = shot - 3; // the band's first second, its tick still to come
    WriteClock();
    Type(window->DepthEntryEdit, Typed(10, 2));
    Click(window->SurveyActions->RecordButton);
    const auto dg = WrittenLines()["DG"];
    ASSERT_EQ(dg.size(), 1u) << Boxes().toStdString();
    EXPECT_EQ(dg.back().time, shot);
    EXPECT_FALSE(ReadAll(LogFilePath).contains("Reading missed the shot"));
}

// After New Hole the title is the new hole's name until its first reading
// (the tick no longer puts back the last hole's time since its last reading),
// and a pause ended through the resume form leaves the focus in the depth
// box, where the next station's depth is typed.
TEST_F(FieldSurvey, ANewHoleTitlesTheWindowAndAPauseEndedFromTheResumeFormFocusesTheDepth)
{
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_NO_FATAL_FAILURE(StartFirstHole(tool));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, testing_support::kGuardMs));
    Type(window->DepthEntryEdit, Typed(0, 2));
    Click(window->SurveyActions->RecordButton);
    TickTo(uint32_t(window->SurveyActions->Survey.LastShotTime) + 64);
    EXPECT_EQ(window->windowTitle(), plan.holes[0].name + QStringLiteral(" 01:04"));

    {
        auto name = NameHole(QStringLiteral("FIELD-9"));
        Click(BigButton("NewHoleButton"));
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FIELD-9"));
    TickTo(clock.now + 10);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FIELD-9"));

    Type(window->DepthEntryEdit, Typed(0, 2));
    Click(window->SurveyActions->RecordButton);
    Click(window->SurveyActions->PauseButton);
    ASSERT_TRUE(window->SurveyActions->ResumeForm->isVisible());
    // The window manager activates the window again once the form is gone;
    // the idle handler disables the depth box during the reading.
    onTick = [&] {
        if (!window->SurveyActions->ResumeForm->isVisible() && !window->isActiveWindow()) {
            window->activateWindow();
            QCoreApplication::processEvents();
        }
        window->vUpdateActions();
    };
    Click(window->SurveyActions->ResumeForm->ButtonNext);
    onTick = nullptr;
    EXPECT_FALSE(window->SurveyActions->ResumeForm->isVisible());
    EXPECT_EQ(WrittenLines()["PE"].size(), 1u) << Boxes().toStdString();
    EXPECT_EQ(window->focusWidget(), window->DepthEntryEdit)
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "none");
}

namespace {

// Two holes whose collars stand at the limits of grid coordinates and
// elevation, a tool whose toolface offset is a whole turn back (a left
// sight with a gravity toolface of -90 degrees); the first hole sighted at
// the collar with the scope to the north,
// the second inclined to the north from its collar (a known azimuth of 0)
// with a declination of -180 degrees.
const char kEdgesDesign[] = R"([survey]
generation = R8
serial = QX800017
firmware = 3.945
seed = 7
toolface_offset = -360
[hole FIELD-1]
collar = 99999999.99 -99999999.99 -99999.99
declination = 12.5
station = 0 0 0 0
reference = AS
station = 30 3 45 10
station = 60 8 47 40
[hole FIELD-2]
collar = -99999999.99 99999999.99 99999.99
declination = -180
gap = 60
station = 0 3 0 0
reference = AU 0
station = 25 3 2 45
station = 50 7 5 80
)";

class FieldSurveyAtTheEdges : public FieldSurvey {
protected:
    const char *DesignText() const override { return kEdgesDesign; }

    // The collar form with the four texts typed as they stand.
    void TypeCollar(const QStringList &typed)
    {
        ShowAnswerer<TCollarForm> collar([&typed](TCollarForm *form) {
            QLineEdit *const edits[] = {form->EastEdit, form->NorthEdit, form->ElevationEdit, form->DeclinationEdit};
            for (int i = 0; i < 4; ++i)
                Type(edits[i], typed[i]);
            QTest::mouseClick(form->OKButton, Qt::LeftButton);
        });
        Click(BigButton("LocationButton"));
    }
    // The azimuth form: the reference kind chosen, then each text typed and
    // Record Now pressed until the form closes.
    void TypeReference(int index, const QStringList &typed)
    {
        ShowAnswerer<TAzimuthForm> azimuth([index, &typed](TAzimuthForm *form) {
            QTest::mouseClick(form->AzItems[index], Qt::LeftButton);
            for (const QString &text : typed) {
                Type(form->AzManualEdit, text);
                QTest::mouseClick(form->RecordAzButton, Qt::LeftButton);
                if (!form->isVisible())
                    return;
            }
            form->reject(); // every text refused: no hang, the test fails below
        });
        Click(BigButton("AzimuthButton"));
    }
};

} // namespace

TEST_F(FieldSurveyAtTheEdges, DirectionsAndCollarsAtTheEdgesOfTheFormsAreProcessedAsTyped)
{
    // A turn typed as 360 degrees or 400 gons is written 6.28319 (2 pi at
    // five decimals), a declination of -180 degrees as -3.14159, collars at
    // the limits with the form's two decimals, the stored toolface offset
    // of a whole turn back as -6.28319: each is read by the processing as
    // typed, and every station comes out as designed. What the file cannot
    // carry the forms refuse with the processing's reason, writing nothing.
    SimulatedTool tool({QStringLiteral("--design"), designFile, QStringLiteral("--clock-file"), clockFile});
    ASSERT_TRUE(ShowWithTool(tool));
    const double offset = design.toolfaceOffset;
    ASSERT_TRUE(window->SurveyIni);
    ASSERT_TRUE(WriteToolfaceReference(*window->SurveyIni, QStringLiteral("QX800017"), 0, {offset, kStart}));
    {
        auto name = NameHole(plan.holes[0].name);
        Click(BigButton("StartSurveyButton"));
    }
    ASSERT_TRUE(Running()) << Boxes().toStdString();
    const uint32_t first = uint32_t(window->SurveyActions->Survey.FirstShotTime);
    const toolsim::Plan run = toolsim::RetimedPlan(plan, first, first);

    // Refused: an easting beyond the grid's limit, a depth of 20 km.
    boxes.Clear();
    TypeCollar({Typed(150000000, 2), Typed(0, 2), Typed(0, 2), Typed(0, 2)});
    EXPECT_EQ(boxes.Texts(), (QStringList {QStringLiteral("Easting ") + Typed(150000000, 2) +
                                            QStringLiteral(" refused: easting beyond 100000 km either way."),
                                        QStringLiteral("Invalid numbers. Please try again.")}));
    const auto collarLines = [this] {
        const auto lines = WrittenLines();
        std::vector<QByteArray> values;
        for (const char *tag : {"WX", "WY", "WZ", "MD"})
            if (lines.count(tag))
                for (const WrittenLine &line : lines.at(tag))
                    values.push_back(tag + QByteArray(" ") + line.value);
        return values;
    };
    const std::vector<QByteArray> startCollar = collarLines(); // the survey start's
    EXPECT_EQ(startCollar.size(), 4u);
    boxes.Clear();
    Type(window->DepthEntryEdit, Typed(20000, 2));
    Click(window->SurveyActions->RecordButton);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("Depth ") + Typed(20000, 2) +
                                         QStringLiteral(" refused: depth of 20000 m or more.")))
        << boxes.Texts()[0].toStdString();
    EXPECT_EQ(Stations(), 0u);
    EXPECT_EQ(collarLines(), startCollar);

    const auto enterCollar = [&](const toolsim::PlannedHole &hole, double declinationTyped) {
        TypeCollar({Typed(hole.collar[0], 2), Typed(hole.collar[1], 2), Typed(hole.collar[2], 2),
                    Typed(declinationTyped, 4)});
    };
    enterCollar(run.holes[0], run.holes[0].declination / kDeg - 360); // -347.5 degrees
    std::vector<uint32_t> stationTimes;
    int hole = 0;
    uint32_t last = 0;
    for (const toolsim::PlannedReading &r : run.readings) {
        if (r.hole != hole) {
            hole = r.hole;
            // The second hole in gons.
            setup->AngleUnitCombo->setCurrentIndex(1);
            window->ApplyUnits();
            TickTo(run.holes[size_t(hole)].entryTime);
            auto name = NameHole(run.holes[size_t(hole)].name);
            Click(BigButton("NewHoleButton"));
            enterCollar(run.holes[size_t(hole)], run.holes[size_t(hole)].declination / kDeg * 400 / 360);
        }
        if (r.tag == "AU") {
            TickTo(r.time);
            ASSERT_EQ(r.value, 0.0);
            TypeReference(1, {Typed(400, 0)});
            continue;
        }
        TickTo(std::max(clock.now, r.time - 5));
        if (r.tag == "AS") {
            // The scope to the north: 0, typed as a whole turn, after one
            // past it was refused.
            ASSERT_LT(AngleDifference(r.value / kDeg, 0), 1e-6) << r.value;
            boxes.Clear();
            TypeReference(0, {Typed(361, 0), Typed(360, 0)});
            EXPECT_EQ(boxes.Texts().value(0), QStringLiteral("Reference angle 361 refused: azimuth beyond one turn either "
                                                          "way (6.28319 rad)."));
        } else {
            ASSERT_EQ(r.tag, QByteArray("DG"));
            Type(window->DepthEntryEdit, Typed(r.depth, 2));
            Click(window->SurveyActions->RecordButton);
            stationTimes.push_back(r.time);
        }
        last = r.time;
    }
    const auto written = WrittenLines();
    ASSERT_EQ(written.count("AS"), 1u);
    EXPECT_EQ(written.at("AS")[0].value, QByteArray("6.28319"));
    ASSERT_EQ(written.count("AU"), 1u);
    EXPECT_EQ(written.at("AU")[0].value, QByteArray("6.28319"));
    const std::vector<QByteArray> collars = collarLines();
    for (const char *line : {"MD -6.06502", "MD -3.14159", "WX 99999999.99000", "WY -99999999.99000",
                             "WZ -99999.99000", "WX -99999999.99000", "WY 99999999.99000", "WZ 99999.99000"})
        EXPECT_GE(std::count(collars.begin(), collars.end(), QByteArray(line)), 1) << line;
    ASSERT_EQ(written.count("TV"), 1u);
    EXPECT_EQ(written.at("TV")[0].value, QByteArray("-6.28319"));

    TickTo(last + 15);
    boxes.Answer(platform::MessageButton::Yes); // "Are you sure you want to stop this survey?"
    Click(BigButton("DownloadButton"));
    ASSERT_TRUE(ReadAll(dataFolder + QStringLiteral("FIELD-1.sry")).startsWith("$%")) << Boxes().toStdString();

    QProcess brantholm;
    brantholm.start(QStringLiteral(BRANTHOLM_BINARY), {QStringLiteral("/QP"), dataFolder + QStringLiteral("FIELD-1.dth")});
    ASSERT_TRUE(brantholm.waitForFinished(240000));
    const QByteArray said = brantholm.readAllStandardError() + brantholm.readAllStandardOutput();
    ASSERT_EQ(brantholm.exitCode(), 0) << said.constData();
    EXPECT_FALSE(said.contains("refused")) << said.constData();

    size_t compared = 0;
    for (size_t h = 0; h < run.holes.size(); ++h) {
        const toolsim::PlannedHole &ph = run.holes[h];
        const std::vector<ResultRow> rows = ReadResults(dataFolder + ph.name + QStringLiteral(".csv"));
        for (const toolsim::PlannedReading &r : run.readings) {
            if (r.hole != int(h) || r.tag != "DG")
                continue;
            const std::string where = ph.name.toStdString() + " at " + std::to_string(r.depth);
            const auto row = std::find_if(rows.begin(), rows.end(), [&r](const ResultRow &x) { return x.time == r.time; });
            ASSERT_NE(row, rows.end()) << where;
            ++compared;
            EXPECT_NEAR(row->depth, r.depth, 0.005) << where;
            const double position = std::hypot(row->east - ph.collar[0] - r.position[0],
                                               row->north - ph.collar[1] - r.position[1],
                                               row->elev - ph.collar[2] - r.position[2]);
            EXPECT_LE(position, kPositionBand * std::max(r.depth, 1.0)) << where;
            if (r.inclination >= 3 * kDeg - 1e-9) {
                EXPECT_LE(AngleDifference(row->gyroAz, r.azimuth / kDeg), kGyroAzimuthBand) << where;
                EXPECT_LE(AngleDifference(row->magAz, r.azimuth / kDeg), kMagneticAzimuthBand) << where;
                EXPECT_LE(AngleDifference(row->gravToolface, (r.toolface - offset) / kDeg), kToolfaceBand) << where;
            }
        }
    }
    EXPECT_EQ(compared, stationTimes.size());
}
