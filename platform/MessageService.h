#pragma once
// The stand-in for message boxes and the framework's message dialogs: core code
// describes a box as a MessageRequest and the installed service shows it and
// returns the button pressed and the state of the "Do not show this message
// again." check box.
//
// Services: the widget one (platform/ui/WidgetMessageService.h), the scripted
// answerer of tests (ScriptedMessageService.h), and, when none is installed,
// a headless one that presses the default button and writes the box to stderr.
#include <QString>
#include <vector>

namespace platform {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButton { Ok, Cancel, Yes, No };

// Where a box with a check box is placed (plain boxes take the system's place).
enum class MessagePlacement { Default, CenterOnMainWindow, CenterOnScreen };

struct MessageRequest {
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    std::vector<MessageButton> buttons{MessageButton::Ok};
    MessageButton defaultButton = MessageButton::Ok;
    bool checkBox = false;           // the "Do not show this message again." box, initially clear
    bool foreground = false;         // brought to the foreground
    MessagePlacement placement = MessagePlacement::Default;
    bool spelt = false;              // caption and text spell their names already (NameLines.h): shown as they are
};

struct MessageReply {
    MessageButton button = MessageButton::Ok;
    bool checked = false; // the check box was ticked (false when there was none)
};

// Caption of the check box.
inline QString DoNotShowAgainText() { return QStringLiteral("Do not show this message again."); }

// "OK", "Cancel", "Yes", "No".
QString ButtonName(MessageButton button);

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MessageReply Show(const MessageRequest &request) = 0;
};

// The answer refuses what the box asked: No or Cancel.
bool Refuses(const MessageReply &reply);

// Told of every box ShowMessage shows, as it opens and as it closes with its
// answer; boxes nest (the one opened last closes first). The window
// programs' keeper of the window manager's closes listens
// (platform/ui/BlockedClose.h): a close that came while a question was open
// is not carried out against its answer.
class MessageObserver {
public:
    virtual ~MessageObserver() = default;
    virtual void BoxOpened() = 0;
    // `refused`: the answer was No or Cancel (false also when the box ended without one).
    virtual void BoxClosed(bool refused) = 0;
};

// Installs `observer` (not owned; nullptr for none) and returns the one installed before.
MessageObserver *ObserveMessages(MessageObserver *observer);

// Shows a box through the installed service (the headless default when none).
MessageReply ShowMessage(const MessageRequest &request);

// Installs `service` (not owned; nullptr restores the headless default) and
// returns the one installed before.
MessageService *InstallMessageService(MessageService *service);
MessageService *CurrentMessageService();

// The default when no service is installed: presses the default button, leaves
// the check box clear and writes caption and text to stderr.
class HeadlessMessageService : public MessageService {
public:
    MessageReply Show(const MessageRequest &request) override;
};

// Installs a service for the lifetime of this object, then restores the previous one.
class ScopedMessageService {
public:
    explicit ScopedMessageService(MessageService *service) : previous_(InstallMessageService(service)) {}
    ~ScopedMessageService() { InstallMessageService(previous_); }
    ScopedMessageService(const ScopedMessageService &) = delete;
    ScopedMessageService &operator=(const ScopedMessageService &) = delete;

private:
    MessageService *previous_;
};

} // namespace platform
