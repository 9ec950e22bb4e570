/*
 * Shows help through a replaceable viewer held in one function-local static: a scoped viewer, when
 * set, alone answers; otherwise the file must exist, then xchm found in PATH gets it with the
 * topic, or the desktop opens it.
 */
#include "platform/ui/HelpViewer.h"

#include "platform/Environment.h"
#include "platform/FileNames.h"
#include "platform/Launcher.h"
#include "platform/ui/OpenDocument.h"

#include <QStringList>
#include <utility>

namespace platform {
namespace {

HelpViewer &CurrentViewer()
{
    static HelpViewer viewer;
    return viewer;
}

// The viewer's arguments for `helpFile` at topic `context`.
QStringList HelpViewerArguments(const QString &helpFile, int context)
{
    // Context 0 passes the file alone; any other number goes before it as an option, so 42 gives
    // "--contextid=42" and then the file.
    if (context == kHelpContents)
        return {helpFile};
    return {QStringLiteral("--contextid=%1").arg(context), helpFile};
}

} // namespace

HelpShown ShowHelp(const QString &helpFile, int context)
{
    if (const HelpViewer &viewer = CurrentViewer())
        return viewer(helpFile, context) ? HelpShown::Shown : HelpShown::NoViewer;
    if (!FileExists(helpFile))
        return HelpShown::NoHelpFile;
    const QString program = ProgramOnPath(QString::fromLatin1(kHelpViewerProgram));
    const bool shown = !program.isEmpty() ? StartProgram(program, HelpViewerArguments(helpFile, context))
                                          : OpenDocument(helpFile);
    return shown ? HelpShown::Shown : HelpShown::NoViewer;
}

ScopedHelpViewer::ScopedHelpViewer(HelpViewer viewer) : previous_(std::exchange(CurrentViewer(), std::move(viewer))) {}

ScopedHelpViewer::~ScopedHelpViewer() { CurrentViewer() = std::move(previous_); }

} // namespace platform
