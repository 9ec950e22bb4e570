/*
 * Builds the simulated tool from command-line options and runs it on a pseudo-terminal.
 * ToolFromArguments reads the survey design from a file or preset, takes the tool's identity and
 * calibration from it, applies option overrides, preloads named surveys and sets up a survey data
 * source. RunToolCommand then wraps the ProtocolModel in FaultyLine and hands it each batch of
 * bytes the pseudo-terminal hears. It turns each answer into pieces, a held remainder and a close.
 * The process prints the port path first and never returns from Serve.
 */
#include "toolsim/tool/ToolCommand.h"

#include "toolsim/survey/Design.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/Presets.h"
#include "toolsim/survey/SensorModel.h"
#include "toolsim/survey/SurveyData.h"
#include "toolsim/tool/PtyTransport.h"
#include "toolsim/tool/WirelineReading.h"
#include "toolsim/files/NamedFile.h"

#include "platform/FileNames.h"

#include <QMap>
#include <QtNumeric>
#include <ctime>
#include <memory>

namespace toolsim {

namespace {

// Printed for --help and after every argument error.
const char kUsage[] = R"(Usage:
  toolsim tool [options]      the simulated tool on a pseudo-terminal: prints the port's path
                              on the first line and answers the line until killed

The tool records the survey of a design (default: the preset r8) under whatever hole name it
is started with, and carries that design's serial number, revision, firmware and calibration
unless told otherwise:
  --design <file> | --preset <name>   the survey design
  --serial <8 characters>  --revision <n>  --firmware <version>  --battery <volts>
  --calibration <file>     a 3280-byte calibration record (.calb); "none": the tool holds none
  --memory <used>/<max>/<page size>   memory pages (decimal; default 0/65536/528)
  --hole <name>            a survey of this name is already in memory (repeatable)
  --wireline-toolface <degrees>  gravity toolface of the tool lying horizontally for its wireline
                           reading (default: the design's primary toolface offset, so the
                           scope faces up)
  --extended-memory <pages>  extended memory of this many pages, unlocked for the raw dump
  --clock-file <file>      the tool's host clock is the number of seconds since 1970 UTC that
                           the file holds, read at every use (a test's virtual time shared
                           with the field program); without it, the computer clock
Faults:
  --silent                 answers nothing
  --garbled-identify       identify reply without firmware and revision
  --listen-baud <rate>     hears only at this line rate
  --old-memory             knows "D." but not Ctrl-E
  --fault <kind>@<n>       the line fails at the tool's n-th answer (from 1): stop (no answer from
                           then on), garble (noise instead), cut (half of it), lose (the byte that
                           draws it never arrives), stall[@n:ms] (half of it, the rest after ms,
                           default 5000), vanish (the pseudo-terminal closes and the tool ends),
                           hold (half of it; the rest, and every later answer, once a line is
                           read on standard input)
)";

// Extended memory of `pages` pages: each page's bytes count up from its number.
QByteArray ExtendedMemory(uint32_t pages, uint32_t pageSize)
{
    // The size is pages times pageSize. On page 3 of 528-byte pages, byte 0 is 0x03 and byte 253
    // wraps to 0x00. Zero pages give an empty array, meaning no extended memory.
    QByteArray memory;
    for (uint32_t page = 0; page < pages; ++page)
        for (uint32_t i = 0; i < pageSize; ++i)
            memory += char((page + i) & 0xFF);
    return memory;
}

// The host clock: the computer's, or the seconds a clock file holds. A file
// being replaced or holding no number keeps the last time read.
ProtocolModel::Clock HostClock(const QString &clockFile)
{
    // Without a file the clock is the system time in whole seconds.
    if (clockFile.isEmpty())
        return [] { return int64_t(std::time(nullptr)); };
    // Shared so every copy of the returned function keeps one last value; it starts at 0, so the
    // host time is 0 until the file first holds a number.
    auto last = std::make_shared<int64_t>(0);
    return [clockFile, last] {
        QByteArray text;
        QString why;
        bool ok = false;
        // The file is read anew on every call, so a test can move time by rewriting it; trimming
        // lets a trailing newline pass.
        const int64_t seconds = ReadNamedFile(clockFile, NUMBER_FILE, &text, &why) ? text.trimmed().toLongLong(&ok) : 0;
        if (ok)
            *last = seconds;
        return *last;
    };
}

bool ReadDesign(const QString &designPath, const QString &preset, Design *design, QString *error)
{
    QByteArray text;
    // A design file takes precedence over a preset; with neither, the preset r8 is used.
    if (!designPath.isEmpty()) {
        QString why;
        if (!ReadNamedFile(designPath, DESIGN_FILE, &text, &why)) {
            *error = QStringLiteral("cannot read design file ") + platform::ShownFileName(designPath) + QStringLiteral(": ")
                + why;
            return false;
        }
    } else {
        text = PresetDesign(preset.isEmpty() ? QStringLiteral("r8") : preset);
        // An empty text marks an unknown preset name.
        if (text.isEmpty()) {
            *error = QStringLiteral("unknown preset ") + preset;
            return false;
        }
    }
    return ParseDesign(text, design, error);
}

// The survey data of a design. A survey that was in memory before (start and
// stop 0) is the design as laid out, generated once on first use; a survey
// the tool recorded is the design's motion re-timed from its start second and
// cut at its stop.
ProtocolModel::SurveySource DesignSource(const Design &design, const Plan &plan, const ToolCalibration &calibration)
{
    struct Survey {
        Design design;
        Plan plan;
        ToolCalibration calibration;
        QByteArray data;
        bool made = false;
    };
    // Held through a shared pointer so copies of the source share one cache of the laid-out data.
    auto survey = std::make_shared<Survey>(Survey {design, plan, calibration, {}, false});
    return [survey](const QByteArray &, int64_t start, int64_t stop) {
        // Recorded surveys are generated on each call and never cached; the start and stop seconds
        // are narrowed to 32 bits for RetimedPlan.
        if (start != 0 || stop != 0) {
            const Plan recorded = RetimedPlan(survey->plan, uint32_t(start), uint32_t(stop));
            const SensorModel sensors(survey->design, recorded, survey->calibration);
            return SurveyDataFile(survey->design, recorded, sensors);
        }
        // The laid-out data are generated on the first request only.
        if (!survey->made) {
            const SensorModel sensors(survey->design, survey->plan, survey->calibration);
            survey->data = SurveyDataFile(survey->design, survey->plan, sensors);
            survey->made = true;
        }
        return survey->data;
    };
}

} // namespace

bool ToolFromArguments(const QStringList &args, ToolSetup *setup, QString *error)
{
    QString designPath, preset, calibrationPath;
    QMap<QString, QString> values;
    QStringList holes;
    ToolFaults faults;
    double toolface = qQNaN();
    uint32_t extendedPages = 0;
    // Flags without a value are matched first. Any other option starting with -- takes the next
    // argument as its value. A -- option with nothing after it, or an argument not starting with
    // --, is rejected.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--silent"))
            faults.silent = true;
        else if (a == QLatin1String("--garbled-identify"))
            faults.garbledIdentify = true;
        else if (a == QLatin1String("--old-memory"))
            faults.oldMemoryCommand = true;
        else if (a.startsWith(QLatin1String("--")) && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == QLatin1String("--design"))
                designPath = value;
            else if (a == QLatin1String("--preset"))
                preset = value;
            else if (a == QLatin1String("--calibration"))
                calibrationPath = value;
            else if (a == QLatin1String("--hole"))
                holes << value;
            else if (a == QLatin1String("--fault")) {
                // Only one line fault is kept: a later --fault replaces an earlier one.
                LineFault fault;
                if (!ParseLineFault(value, &fault, error))
                    return false;
                setup->lineFault = fault;
            }
            else
                values[a.mid(2)] = value;
        } else {
            *error = QStringLiteral("unexpected argument ") + a;
            return false;
        }
    }

    Design design;
    Plan plan;
    // Unknown options are reported only after the design has parsed, since they are checked in the
    // loop below.
    if (!ReadDesign(designPath, preset, &design, error) || !MakePlan(design, &plan, error))
        return false;
    const ToolCalibration calibration = DesignCalibration(design, plan);
    ToolState &state = setup->state;
    state.serial = design.serial;
    // A revision of 0 in the design falls back to its generation's default.
    state.revision = design.revision ? design.revision : DefaultRevision(design.generation);
    state.firmware = design.firmware;
    state.batteryVolts = design.battery;
    state.calibration = CalibrationRecord(calibration);

    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        bool ok = true;
        const QString &key = it.key();
        const QString &value = it.value();
        if (key == QLatin1String("serial")) {
            // Padded with blanks or cut to 8 bytes: AB12 becomes AB12 followed by four blanks.
            state.serial = value.toLatin1().leftJustified(8, ' ', true);
        } else if (key == QLatin1String("revision")) {
            state.revision = value.toInt(&ok);
        } else if (key == QLatin1String("firmware")) {
            state.firmware = value.toDouble(&ok);
        } else if (key == QLatin1String("battery")) {
            state.batteryVolts = value.toDouble(&ok);
        } else if (key == QLatin1String("wireline-toolface")) {
            toolface = value.toDouble(&ok) * kDegree;
        } else if (key == QLatin1String("extended-memory")) {
            extendedPages = value.toUInt(&ok);
        } else if (key == QLatin1String("listen-baud")) {
            faults.listenBaud = value.toInt(&ok);
        } else if (key == QLatin1String("memory")) {
            // Expects used/max/page size, such as 100/65536/528; a missing part or a non-number
            // fails the whole option.
            const QStringList parts = value.split(QLatin1Char('/'));
            ok = parts.size() == 3;
            bool a = false, b = false, c = false;
            if (ok) {
                state.memPagesUsedBefore = parts[0].toUInt(&a);
                state.memPageMax = parts[1].toUInt(&b);
                state.memPageSize = parts[2].toUInt(&c);
            }
            ok = ok && a && b && c;
        } else {
            *error = QStringLiteral("unknown option --") + key;
            return false;
        }
        // Every number must parse; an empty or non-numeric value ends with a bad-value error.
        if (!ok) {
            *error = QStringLiteral("bad value ") + value + QStringLiteral(" for --") + key;
            return false;
        }
    }
    // All 0xFF bytes mark a tool with no calibration. Only state.calibration changes here; the
    // survey data and wireline reading below still use the design's calibration.
    if (calibrationPath == QLatin1String("none")) {
        state.calibration = QByteArray(ProtocolModel::kCalibrationSize, '\xFF');
    } else if (!calibrationPath.isEmpty()) {
        QString why;
        if (!ReadNamedFile(calibrationPath, CALIBRATION_FILE, &state.calibration, &why)) {
            *error = QStringLiteral("cannot read calibration file ") + platform::ShownFileName(calibrationPath)
                + QStringLiteral(": ") + why;
            return false;
        }
        // A record must be exactly 3280 bytes.
        if (state.calibration.size() != ProtocolModel::kCalibrationSize) {
            *error = QStringLiteral("calibration file ") + platform::ShownFileName(calibrationPath)
                + QStringLiteral(" is not a 3280-byte record");
            return false;
        }
    }
    // The survey data carry the serial number the tool answers with.
    design.serial = state.serial;
    setup->source = DesignSource(design, plan, calibration);
    // Every preloaded hole gets the page count of the design's whole survey, from first shot to
    // data end, at the revision and page size after overrides.
    const uint32_t pages = SurveyPages(state.revision, state.memPageSize, plan.dataEndTime - plan.firstShotTime);
    for (const QString &hole : holes) {
        const QByteArray name = platform::FileNameBytes(hole); // the bytes it was named by
        // Start and stop 0 fetch the laid-out survey, so all preloaded holes share the same data;
        // they are stored in argument order, so the first one given is the oldest.
        state.surveys.append({name, setup->source(name, 0, 0), pages});
    }
    state.faults = faults;
    state.extendedMemory = ExtendedMemory(extendedPages, state.memPageSize);
    // Uses the revision after overrides; a NaN toolface means the option was not given.
    state.wirelineRaw = WirelineReading(design, calibration, state.revision,
                                        qIsNaN(toolface) ? design.toolfaceOffset : toolface);
    return true;
}

int RunToolCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Help anywhere in the arguments wins over everything else.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << kUsage;
        return 0;
    }
    QStringList toolArgs = args;
    QString clockFile;
    // The clock file is taken out before parsing, since ToolFromArguments would reject it as an
    // unknown option; only the first occurrence is removed.
    if (const qsizetype at = toolArgs.indexOf(QLatin1String("--clock-file")); at >= 0 && at + 1 < toolArgs.size()) {
        clockFile = toolArgs.takeAt(at + 1);
        toolArgs.removeAt(at);
    }
    ToolSetup setup;
    QString error;
    if (!ToolFromArguments(toolArgs, &setup, &error)) {
        err << "toolsim tool: " << error << '\n' << kUsage;
        // Exit code 2 for bad arguments, 1 when the pseudo-terminal cannot be opened.
        return 2;
    }
    ProtocolModel model(std::move(setup.state), HostClock(clockFile), std::move(setup.source));
    FaultyLine faulty(model, setup.lineFault);
    // faulty is captured by reference and outlives every call, because Serve never returns. The
    // immediate answer becomes one piece, which Queue drops if it is empty; a vanish closes the
    // line once the pieces are written.
    PtyTransport line([&faulty](QByteArrayView bytes, int baud) {
        const LineAnswer answer = faulty.Receive(bytes, baud);
        PtyReply reply({answer.now});
        reply.held = answer.held;
        reply.holdMs = answer.holdMs;
        reply.close = answer.vanish;
        return reply;
    });
    // Each line on standard input asks FaultyLine to release what it holds.
    line.ReleaseOnInput([&faulty] { return faulty.Release(); });
    if (!line.Open(&error)) {
        err << "toolsim tool: " << error << '\n';
        return 1;
    }
    // The path is the first line of output and is flushed before Serve, so a test reading standard
    // output can open the port while the tool waits.
    out << line.SlavePath() << '\n';
    out.flush();
    // Serve is noreturn, so the function needs no return after it.
    line.Serve();
}

} // namespace toolsim
