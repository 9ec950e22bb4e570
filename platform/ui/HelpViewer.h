#pragma once
// The program's help: its compiled help file shown at the table of contents or
// at one topic named by its context number.
//
// The compiled-help viewer xchm opens a topic by its context number
// ("--contextid"); when it is installed (found in PATH) it shows the file.
// Without it the desktop's handler opens the file, which can only show the
// contents, so a topic request then opens the contents as well. A scoped
// viewer replaces both (tests of the callers). A missing file is the viewer's
// business: nothing is reported to the user.
#include <QString>
#include <functional>

namespace platform {

// The context number that asks for the table of contents.
inline constexpr int kHelpContents = 0;

// The program name of the compiled-help viewer looked up in PATH.
inline constexpr char kHelpViewerProgram[] = "xchm";

// Shows `helpFile` at topic `context`. False when it was not shown.
bool ShowHelp(const QString &helpFile, int context);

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
