#pragma once
// The programs' help file shown from F1 and Help, Contents: when it cannot be
// shown, one error box (logged as every error is) says which of the two is
// missing, the help file or a viewer for it.
#include <QString>

// Shows `helpFile` at topic `context` (platform::kHelpContents for the
// table of contents).
void ShowProgramHelp(const QString &helpFile, int context);
