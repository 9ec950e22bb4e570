/*
 * Show records each request, lets OnShow see it, then answers with the oldest queued reply. Last
 * returns the newest record and throws when none was shown.
 */
#include "platform/ScriptedMessageService.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

const MessageRequest &ScriptedMessageService::Last() const
{
    if (shown_.empty())
        throw std::logic_error("no message box was shown");
    return shown_.back();
}

MessageReply ScriptedMessageService::Show(const MessageRequest &request)
{
    shown_.push_back(request);
    if (OnShow)
        OnShow(request);
    if (answers_.empty())
        return {request.defaultButton, false};
    MessageReply reply = answers_.front();
    answers_.pop_front();
    if (std::find(request.buttons.begin(), request.buttons.end(), reply.button) == request.buttons.end())
        throw std::logic_error("scripted answer names a button the box does not have: "
                               + ButtonName(reply.button).toStdString());
    // A scripted tick survives only when the request's checkBox is set, so a tick queued for a box
    // without one comes back clear.
    reply.checked = reply.checked && request.checkBox;
    return reply;
}

} // namespace platform
