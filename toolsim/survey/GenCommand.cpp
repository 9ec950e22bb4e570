/*
 * Parses the words after "gen", handling --help and --list-presets the moment they appear. It then
 * either prints a preset's design text, or gets a design from a preset or a file, parses it,
 * generates the survey into the --out folder and lists the files written. Exit codes are 0 on
 * success and 2 for usage mistakes (unknown argument, unknown preset, missing or conflicting
 * options). Exit code 1 is for failures while reading the design file, parsing the design or
 * generating.
 */
#include "toolsim/survey/GenCommand.h"

#include "toolsim/survey/Design.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/Presets.h"
#include "toolsim/files/NamedFile.h"

#include "platform/FileNames.h"

namespace toolsim {

namespace {

const char kUsage[] = R"(Usage:
  toolsim gen --design <file> --out <folder>   write the survey a design file describes
  toolsim gen --preset <name> --out <folder>   write a ready-made survey
  toolsim gen --show-preset <name>             print a preset's design
  toolsim gen --list-presets                   list the presets
  toolsim gen --help                           this text and the design format

Writes <master hole>.dth, <master hole>.sry, <serial>.cal and <master hole>.truth into the folder.
)";

} // namespace

int RunGenCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString designPath, preset, folder, show;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the next word as the option's value and advances i past it, so the loop never
        // reads a value as an option; false when the option is the last word. A repeated option
        // keeps its last value, e.g. "--out a --out b" gives folder "b".
        auto value = [&](QString *target) {
            if (i + 1 >= args.size())
                return false;
            *target = args[++i];
            return true;
        };
        // These two exit at once with code 0, so words after them are never checked; words before
        // them have already been accepted.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage << '\n' << DesignHelp() << "\nConventions:\n" << ConventionsText() << "\nPresets: " << PresetNames().join(QStringLiteral(", ")) << '\n';
            return 0;
        }
        if (a == QLatin1String("--list-presets")) {
            for (const QString &name : PresetNames())
                out << name << '\n';
            return 0;
        }
        // Only the four value-taking options are known here; any other word, including a bare file
        // name, ends with the usage text and code 2.
        bool ok = true;
        if (a == QLatin1String("--design"))
            ok = value(&designPath);
        else if (a == QLatin1String("--preset"))
            ok = value(&preset);
        else if (a == QLatin1String("--out"))
            ok = value(&folder);
        else if (a == QLatin1String("--show-preset"))
            ok = value(&show);
        else
            ok = false;
        if (!ok) {
            err << "toolsim gen: unexpected argument " << a << "\n" << kUsage;
            return 2;
        }
    }
    // --show-preset takes precedence over --design, --preset and --out: they are parsed but
    // ignored. An empty text from PresetDesign counts as an unknown name.
    if (!show.isEmpty()) {
        const QByteArray text = PresetDesign(show);
        if (text.isEmpty()) {
            err << "toolsim gen: unknown preset " << show << '\n';
            return 2;
        }
        out << QString::fromUtf8(text);
        return 0;
    }
    // Needs a folder and exactly one design source: the two isEmpty() values are equal when both
    // --design and --preset are given or neither is.
    if (folder.isEmpty() || designPath.isEmpty() == preset.isEmpty()) {
        err << kUsage;
        return 2;
    }
    QByteArray text;
    if (!preset.isEmpty()) {
        text = PresetDesign(preset);
        if (text.isEmpty()) {
            err << "toolsim gen: unknown preset " << preset << " (presets: " << PresetNames().join(QStringLiteral(", "))
                << ")\n";
            return 2;
        }
    } else {
        QString why;
        // A file that cannot be read is a failure (code 1), not a usage mistake.
        if (!ReadNamedFile(designPath, DESIGN_FILE, &text, &why)) {
            err << "toolsim gen: cannot read design file " << platform::ShownFileName(designPath) << ": " << why << '\n';
            return 1;
        }
    }
    Design design;
    QString error;
    if (!ParseDesign(text, &design, &error)) {
        err << "toolsim gen: " << error << '\n';
        return 1;
    }
    GeneratedFiles files;
    if (!GenerateSurvey(design, folder, &files, &error)) {
        err << "toolsim gen: " << platform::ShownText(error) << '\n';
        return 1;
    }
    // Each of the four paths that exists after generation and damage is reported on its own line.
    for (const QString &path : {files.depthFile, files.surveyFile, files.calibrationFile, files.truthFile})
        if (platform::FileExists(path))
            WriteNameLine(out, path);
    return 0;
}

} // namespace toolsim
