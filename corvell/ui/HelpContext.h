#pragma once
// The property that holds the help context number of a control, a form or an
// action: F1 opens the help file at the nearest one (Help, Contents at 0).
inline constexpr char kHelpContextProperty[] = "HelpContext";
