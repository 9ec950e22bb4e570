/*
 * Routes every message box through one installed service, falling back to a headless one that
 * answers with the default button, and tells an optional observer as each box opens and closes.
 * ShowMessage escapes caption and text unless the request says they are spelt already, shows the
 * box, and records whether the answer refused. Both installers swap a global pointer and return
 * the previous one so the caller can put it back.
 */
#include "platform/MessageService.h"

#include "platform/FileNames.h"

#include <cstdio>

namespace platform {
namespace {

MessageService *g_installed = nullptr;
MessageObserver *g_observer = nullptr;

// Tells the observer of a box from its opening to its closing, also when
// the service ends by an exception.
class ObservedBox {
public:
    ObservedBox()
    {
        if (g_observer)
            g_observer->BoxOpened();
    }
    ~ObservedBox()
    {
        if (g_observer)
            g_observer->BoxClosed(refused);
    }
    ObservedBox(const ObservedBox &) = delete;
    ObservedBox &operator=(const ObservedBox &) = delete;
    // Stays false unless ShowMessage sets it after Show returns, so a box left by an exception
    // closes as not refused.
    bool refused = false;
};

MessageService &Headless()
{
    // A function-local static, made on first use when no service is installed.
    static HeadlessMessageService service;
    return service;
}

} // namespace

QString ButtonName(MessageButton button)
{
    switch (button) {
    case MessageButton::Ok:
        return QStringLiteral("OK");
    case MessageButton::Cancel:
        return QStringLiteral("Cancel");
    case MessageButton::Yes:
        return QStringLiteral("Yes");
    case MessageButton::No:
        return QStringLiteral("No");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

MessageService *InstallMessageService(MessageService *service)
{
    MessageService *previous = g_installed;
    g_installed = service;
    return previous;
}

MessageService *CurrentMessageService() { return g_installed ? g_installed : &Headless(); }

bool Refuses(const MessageReply &reply)
{
    return reply.button == MessageButton::No || reply.button == MessageButton::Cancel;
}

MessageObserver *ObserveMessages(MessageObserver *observer)
{
    MessageObserver *previous = g_observer;
    g_observer = observer;
    return previous;
}

MessageReply ShowMessage(const MessageRequest &request)
{
    ObservedBox box;
    // A name in the box reads as every other place spells it.
    MessageRequest shown = request;
    if (!request.spelt) {
        shown.caption = ShownText(request.caption);
        shown.text = ShownText(request.text);
    }
    const MessageReply reply = CurrentMessageService()->Show(shown);
    box.refused = Refuses(reply);
    return reply;
}

MessageReply HeadlessMessageService::Show(const MessageRequest &request)
{
    std::fprintf(stderr, "[%s] %s -> %s\n", request.caption.toLocal8Bit().constData(),
                 request.text.toLocal8Bit().constData(), ButtonName(request.defaultButton).toLatin1().constData());
    return {request.defaultButton, false};
}

} // namespace platform
