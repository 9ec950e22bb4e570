#pragma once
// The program's help: its compiled help file shown at the table of contents or
// at one topic named by its context number.
//
// The compiled-help viewer xchm opens a topic by its context number
// ("--contextid"); when it is installed (found in PATH) it shows the file.
// Without it the desktop's handler opens the file, which can only show the
// contents, so a topic request then opens the contents as well. A missing
// file is not handed to either (the viewer would show a page of its own):
// the caller is told which of the two is missing. A scoped viewer replaces
// all of this (tests of the callers).
#include <QString>
#include <functional>

namespace platform {

// The context number that asks for the table of contents.
inline constexpr int kHelpContents = 0;

// The program name of the compiled-help viewer looked up in PATH.
inline constexpr char kHelpViewerProgram[] = "xchm";

enum class HelpShown {
    Shown,
    NoHelpFile, // the help file is not there
    NoViewer,   // neither the viewer nor the desktop's handler could show it
};

// Shows `helpFile` at topic `context`.
HelpShown ShowHelp(const QString &helpFile, int context);

// A scoped viewer's answer: true when it showed the file (else NoViewer).
using HelpViewer = std::function<bool(const QString &helpFile, int context)>;

// Replaces the viewer for the life of the scope (nested scopes restore the
// one before them).
class ScopedHelpViewer {
public:
    explicit ScopedHelpViewer(HelpViewer viewer);
    ~ScopedHelpViewer();
    ScopedHelpViewer(const ScopedHelpViewer &) = delete;
    ScopedHelpViewer &operator=(const ScopedHelpViewer &) = delete;

private:
    HelpViewer previous_;
};

} // namespace platform
