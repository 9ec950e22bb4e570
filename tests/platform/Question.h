#pragma once
// A Yes/No question whose default answer is No, as the message tests ask it.
#include "platform/MessageService.h"

inline platform::MessageRequest Question()
{
    platform::MessageRequest r;
    r.caption = "Confirm?";
    r.text = "Go on?";
    r.icon = platform::MessageIcon::Question;
    r.buttons = {platform::MessageButton::Yes, platform::MessageButton::No};
    r.defaultButton = platform::MessageButton::No;
    return r;
}
