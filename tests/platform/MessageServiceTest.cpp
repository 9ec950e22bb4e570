/*
 * Tests the message-box services. A ScriptedMessageService hands out queued answers to ShowMessage
 * in order and records every request it sees. It is installed while the object lives. The headless
 * service presses the request's default button.
 */
#include "Question.h"
#include "platform/MessageService.h"
#include "platform/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace platform;

TEST(ScriptedMessageService, RecordsEveryBoxAndAnswersFromItsQueue)
{
    ScriptedMessageService boxes;
    boxes.Answer(MessageButton::Yes);
    MessageRequest keyed = Question();
    keyed.checkBox = true;
    // This tick counts only for a request with checkBox set, like keyed.
    boxes.Answer(MessageButton::No, true);

    EXPECT_EQ(ShowMessage(Question()).button, MessageButton::Yes);
    const MessageReply second = ShowMessage(keyed);
    EXPECT_EQ(second.button, MessageButton::No);
    EXPECT_TRUE(second.checked);
    // Queue empty: the default button, check box clear.
    const MessageReply third = ShowMessage(keyed);
    // Question()'s default button is No, as the last check of this test shows.
    EXPECT_EQ(third.button, MessageButton::No);
    EXPECT_FALSE(third.checked);

    ASSERT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Confirm?");
    EXPECT_EQ(boxes.Shown()[0].text, "Go on?");
    EXPECT_EQ(boxes.Shown()[0].icon, MessageIcon::Question);
    EXPECT_FALSE(boxes.Shown()[0].checkBox);
    EXPECT_TRUE(boxes.Shown()[1].checkBox);
    EXPECT_EQ(boxes.Last().defaultButton, MessageButton::No);
}

TEST(ScriptedMessageService, TickIsIgnoredWithoutCheckBoxAndWrongButtonFailsLoudly)
{
    ScriptedMessageService boxes;
    boxes.Answer(MessageButton::Yes, true);
    // A tick queued for a box without a check box is dropped.
    EXPECT_FALSE(ShowMessage(Question()).checked);
    boxes.Answer(MessageButton::Cancel);
    // A queued button the request does not offer makes ShowMessage throw rather than answer.
    EXPECT_THROW(ShowMessage(Question()), std::logic_error);
}

TEST(MessageService, InstallationIsScopedAndHeadlessDefaultPressesTheDefaultButton)
{
    MessageService *before = CurrentMessageService();
    {
        // Making the scripted service installs it; destroying it restores the one before.
        ScriptedMessageService boxes;
        EXPECT_EQ(CurrentMessageService(), &boxes);
    }
    EXPECT_EQ(CurrentMessageService(), before);
    HeadlessMessageService headless;
    ScopedMessageService scope(&headless);
    MessageRequest r = Question();
    r.checkBox = true;
    const MessageReply reply = ShowMessage(r);
    EXPECT_EQ(reply.button, MessageButton::No);
    EXPECT_FALSE(reply.checked);
}
