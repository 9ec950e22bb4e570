/*
 * Builds the in-process line, whose model reads time from the line's own virtual clock.
 */
#include "toolsim/tool/InProcessLine.h"

namespace toolsim {

InProcessLine::InProcessLine(ToolState state, int64_t start, ProtocolModel::SurveySource source)
    : clock_(start), model_(std::move(state), [this] { return clock_.Now(); }, std::move(source))
{
}

} // namespace toolsim
