#pragma once
// The message service of tests: records every box and answers from a queue.
// With the queue empty a box is answered with its default button and a clear
// check box. An answer naming a button the box does not have fails the test
// loudly (std::logic_error), so a script cannot silently drift from the code.
#include "platform/MessageService.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace platform {

class ScriptedMessageService : public MessageService {
public:
    // Installs itself for its lifetime.
    ScriptedMessageService() : scope_(this) {}

    // Queues the answer to the next box that is shown.
    void Answer(MessageButton button, bool tickCheckBox = false) { answers_.push_back({button, tickCheckBox}); }

    const std::vector<MessageRequest> &Shown() const { return shown_; }
    const MessageRequest &Last() const;
    // The texts of the boxes shown, in order.
    QStringList Texts() const
    {
        QStringList texts;
        for (const MessageRequest &box : shown_)
            texts << box.text;
        return texts;
    }
    size_t Count() const { return shown_.size(); }
    size_t PendingAnswers() const { return answers_.size(); }
    void Clear() { shown_.clear(); answers_.clear(); }

    MessageReply Show(const MessageRequest &request) override;

    // Runs at every box, before it is answered (what the window shows while it asks).
    std::function<void(const MessageRequest &)> OnShow;

private:
    std::vector<MessageRequest> shown_;
    std::deque<MessageReply> answers_;
    ScopedMessageService scope_;
};

} // namespace platform
