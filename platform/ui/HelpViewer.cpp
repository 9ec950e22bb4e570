#include "platform/ui/HelpViewer.h"

#include "platform/ui/OpenDocument.h"

#include <utility>

namespace platform {
namespace {

HelpViewer &CurrentViewer()
{
    static HelpViewer viewer;
    return viewer;
}

} // namespace

bool ShowHelp(const QString &helpFile, int context)
{
    if (const HelpViewer &viewer = CurrentViewer())
        return viewer(helpFile, context);
    return OpenDocument(helpFile);
}

ScopedHelpViewer::ScopedHelpViewer(HelpViewer viewer) : previous_(std::exchange(CurrentViewer(), std::move(viewer))) {}

ScopedHelpViewer::~ScopedHelpViewer() { CurrentViewer() = std::move(previous_); }

} // namespace platform
