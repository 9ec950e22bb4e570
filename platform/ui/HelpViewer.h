#pragma once
// The program's help: the help file shown by the desktop's handler, at its
// table of contents or at one topic named by its context number.
//
// The desktop viewers of compiled help files take no topic from another
// program, so a topic request opens the help file just as the contents
// request does; the context number reaches whatever viewer is installed
// (a scoped viewer replaces the desktop's, e.g. in tests). A missing file or
// handler is the viewer's business: nothing is reported to the user.
#include <QString>
#include <functional>

namespace platform {

// The context number that asks for the table of contents.
inline constexpr int kHelpContents = 0;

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
