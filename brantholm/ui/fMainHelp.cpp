// Help: the program's help handler (F1 in any of its windows and the Help
// menu's Contents) on the help file in the common application-data folder.
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/ui/ProgramHelp.h"
#include "platform/ui/HelpViewer.h"

#include <QApplication>

bool TBrantholm::FormHelp(int command, int data, bool &callHelp)
{
    if (command == HELP_QUIT)
        return false;
    callHelp = false;
    ShowProgramHelp(TempFilesPath + QStringLiteral("Vortrel.chm"), data != 0 ? data : platform::kHelpContents);
    return false;
}

void TBrantholm::HelpContentsMenuClick()
{
    bool callHelp = true;
    FormHelp(HELP_CONTEXT, 0, callHelp);
}

bool TBrantholm::HelpKeyPressed(QWidget *control)
{
    // The control's help context, or the nearest enclosing one that has one.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context != 0) {
            bool callHelp = true;
            FormHelp(HELP_CONTEXT, context, callHelp);
            return true;
        }
    }
    return false;
}
