/*
 * Asks the platform to show a help topic. Each failure outcome becomes one error box that names
 * the help file; a missing viewer also names the viewer program.
 */
#include "lib/common/ui/ProgramHelp.h"

#include "lib/common/Dialogs.h"
#include "platform/ui/HelpViewer.h"

void ShowProgramHelp(const QString &helpFile, int context)
{
    switch (platform::ShowHelp(helpFile, context)) {
    case platform::HelpShown::Shown:
        return;
    case platform::HelpShown::NoHelpFile:
        ShowError(QStringLiteral("Cannot show help: the help file ") + helpFile + QStringLiteral(" is missing."),
                  false);
        return;
    case platform::HelpShown::NoViewer:
        ShowError(QStringLiteral("Cannot show help: no help viewer is installed (") +
                      QString::fromLatin1(platform::kHelpViewerProgram) + QStringLiteral(") to show ") + helpFile +
                      QStringLiteral("."),
                  false);
        return;
    }
}
