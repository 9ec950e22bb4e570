/*
 * Reads the words after "boot" into a BootSetup, then serves a BootloaderModel on a
 * pseudo-terminal. BootFromArguments reads flags, options and faults, checks which of them must go
 * together, and loads the firmware blocks last. RunBootCommand builds the model with a log that
 * writes each event to standard output. It wraps the model in a PtyTransport whose handler passes
 * each received chunk to it and closes the line once the model reports the line gone. It then
 * prints the slave path and serves. Help, and any argument error, return before a port is opened.
 */
#include "toolsim/boot/BootCommand.h"

#include "toolsim/boot/BootloaderModel.h"
#include "toolsim/tool/PtyTransport.h"

#include "platform/FileNames.h"

#include <cstdio>

namespace toolsim {

namespace {

// Printed on --help, and after every argument error.
const char kUsage[] = R"(Usage:
  toolsim boot --firmware <file> [options]
                           the tool's bootloader on a pseudo-terminal: prints the port's path on
                           the first line, then a line for each event, and answers until killed

Every block the loader sends is compared byte for byte with the firmware file (each line with a
single line feed); a block that differs is answered with '_'.
  --version <3 characters> the version after 'V' (default 3.3); "none": the reply is only '>'
  --split-version          every character of the version reply in a write of its own
  --paced                  hear the loader's bytes at the line's pace (10 bits a character)
Faults:
  --fail-at <k> --fail-with <! | $ | _>   answer block k with that error character
  --silent-at <hello | prompt | query | ready | baud | block:k>   no answer at that step
  --vanish-at <the same steps>   the line goes away (the pseudo-terminal closes) at that step
  --hold-at <the same steps>     the answer at that step, and every one after it, waits until a
                                 line is read on standard input ("holding ...", then "released")
  --on-abort <stay | restart>   what a '!' from the loader does (default stay)
)";

// A step word sets silentAt. "block:k" also sets silentBlock and needs a positive integer.
// Example: "block:3" gives Block and 3. "block:0" and "block:x" return false after silentAt has
// already been set to Block.
bool ReadStep(const QString &text, BootFaults *faults)
{
    static const QList<QPair<QString, BootStep>> steps{
        {QStringLiteral("hello"), BootStep::Hello}, {QStringLiteral("prompt"), BootStep::Prompt},
        {QStringLiteral("query"), BootStep::Query}, {QStringLiteral("ready"), BootStep::Ready},
        {QStringLiteral("baud"), BootStep::Baud}};
    for (const auto &[name, step] : steps)
        if (text == name) {
            faults->silentAt = step;
            return true;
        }
    if (!text.startsWith(QLatin1String("block:")))
        return false;
    bool ok = false;
    faults->silentBlock = text.mid(6).toInt(&ok);
    faults->silentAt = BootStep::Block;
    return ok && faults->silentBlock > 0;
}

} // namespace

bool BootFromArguments(const QStringList &args, BootSetup *setup, bool *paced, QString *error)
{
    QString firmware;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--split-version")) {
            setup->splitVersion = true;
            continue;
        }
        if (a == QLatin1String("--paced")) {
            *paced = true;
            continue;
        }
        // Every option except the two flags takes a value. A word without "--", or such an option
        // as the last word, is rejected here.
        if (!a.startsWith(QLatin1String("--")) || i + 1 >= args.size()) {
            *error = QStringLiteral("unexpected argument ") + a;
            return false;
        }
        // The value is consumed, so the loop goes on after it.
        const QString value = args[++i];
        bool ok = true;
        if (a == QLatin1String("--firmware")) {
            firmware = value;
        } else if (a == QLatin1String("--version")) {
            // "none" clears the version, and the model then answers hello with a bare '>'. Any
            // other value must have exactly three characters.
            setup->version = value == QLatin1String("none") ? QByteArray() : value.toLatin1();
            ok = setup->version.isEmpty() || setup->version.size() == 3;
        } else if (a == QLatin1String("--fail-at")) {
            setup->faults.failAtBlock = value.toInt(&ok);
            ok = ok && setup->faults.failAtBlock > 0;
        } else if (a == QLatin1String("--fail-with")) {
            ok = value == QLatin1String("!") || value == QLatin1String("$") || value == QLatin1String("_");
            // Only '!', '$' and '_' are taken. On any other value failWith stays 0 and the check
            // below reports the bad value.
            setup->faults.failWith = ok ? value.toLatin1().front() : 0;
        } else if (a == QLatin1String("--silent-at") || a == QLatin1String("--vanish-at")
                   || a == QLatin1String("--hold-at")) {
            // Only one of --silent-at, --vanish-at and --hold-at may be given. A second finds
            // silentAt already set and fails. The next two lines record which of the three it was.
            ok = setup->faults.silentAt == BootStep::None && ReadStep(value, &setup->faults);
            setup->faults.lineGoes = a == QLatin1String("--vanish-at");
            setup->faults.holds = a == QLatin1String("--hold-at");
        } else if (a == QLatin1String("--on-abort")) {
            ok = value == QLatin1String("stay") || value == QLatin1String("restart");
            // Any word other than "stay" or "restart" fails through ok. "stay" leaves
            // abortRestarts false.
            setup->faults.abortRestarts = value == QLatin1String("restart");
        } else {
            *error = QStringLiteral("unknown option ") + a;
            return false;
        }
        if (!ok) {
            *error = QStringLiteral("bad value ") + value + QStringLiteral(" for ") + a;
            return false;
        }
    }
    // A block number without a character, or a character without a block, is rejected. Example:
    // "--fail-at 3" alone fails here.
    if ((setup->faults.failAtBlock > 0) != (setup->faults.failWith != 0)) {
        *error = QStringLiteral("--fail-at and --fail-with go together");
        return false;
    }
    if (firmware.isEmpty()) {
        *error = QStringLiteral("no --firmware file");
        return false;
    }
    QString why;
    // The firmware file is read only after every option has been checked, so an option error is
    // reported without opening the file.
    if (!ReadFirmwareBlocks(firmware, &setup->blocks, &why)) {
        *error = QStringLiteral("cannot read firmware file ") + platform::ShownFileName(firmware) + QStringLiteral(": ")
            + why;
        return false;
    }
    return true;
}

int RunBootCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Help is looked for anywhere among the words, before parsing, so "-h" wins even beside
    // options that would not parse.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << kUsage;
        return 0;
    }
    BootSetup setup;
    bool paced = false;
    QString error;
    if (!BootFromArguments(args, &setup, &paced, &error)) {
        err << "toolsim boot: " << error << '\n' << kUsage;
        // Exit code 2 means bad arguments; 1, below, means the port could not be opened.
        return 2;
    }
    // Each event goes to stdout with a line feed and is flushed at once, so a process reading the
    // output sees events as they happen.
    BootloaderModel model(std::move(setup), [](const QByteArray &line) {
        std::fputs((line + '\n').constData(), stdout);
        std::fflush(stdout);
    });
    // The handler ignores its int argument. Each chunk becomes the model's answer pieces, and
    // close is set once the line is gone, which is how --vanish-at closes the pseudo-terminal.
    PtyTransport line([&model](QByteArrayView bytes, int) {
        PtyReply reply(model.Receive(bytes));
        reply.close = model.LineGone();
        return reply;
    });
    line.PaceAtLineRate(paced);
    // The release trigger is installed only with --hold-at. A line on standard input makes Release
    // hand over the held answers.
    if (model.Holds())
        line.ReleaseOnInput([&model] { return model.Release(); });
    if (!line.Open(&error)) {
        err << "toolsim boot: " << error << '\n';
        return 1;
    }
    // The path is the first line and is flushed before Serve starts, so a caller can read it and
    // open the port.
    out << line.SlavePath() << '\n';
    out.flush();
    line.Serve();
}

} // namespace toolsim
