#pragma once
// Message boxes with QMessageBox: the service the programs install at start
// (platform::InstallMessageService). Boxes with the "Do not show this message
// again." check box are the same dialog with a QCheckBox below the text.
#include "platform/MessageService.h"

namespace platform {

class WidgetMessageService : public MessageService {
public:
    MessageReply Show(const MessageRequest &request) override;
};

} // namespace platform
