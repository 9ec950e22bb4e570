#include "platform/MessageService.h"

#include <cstdio>

namespace platform {
namespace {

MessageService *g_installed = nullptr;

MessageService &Headless()
{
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
    return {};
}

MessageService *InstallMessageService(MessageService *service)
{
    MessageService *previous = g_installed;
    g_installed = service;
    return previous;
}

MessageService *CurrentMessageService() { return g_installed ? g_installed : &Headless(); }

MessageReply ShowMessage(const MessageRequest &request) { return CurrentMessageService()->Show(request); }

MessageReply HeadlessMessageService::Show(const MessageRequest &request)
{
    std::fprintf(stderr, "[%s] %s -> %s\n", request.caption.toLocal8Bit().constData(),
                 request.text.toLocal8Bit().constData(), ButtonName(request.defaultButton).toLatin1().constData());
    return {request.defaultButton, false};
}

} // namespace platform
