#pragma once
// The bootloader dialogue on a fake line: every byte and block the dialogue
// writes is recorded in order, and what it shows is kept for the test.
#include "fenwray/core/BootloaderUpload.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace fenwray_test {

struct FakeLine : TBootloaderLine {
    QByteArray sent;  // everything written, in order
    QList<QByteArray> blocks;
    bool open = false;
    int32_t openResult = 0;
    QString device;

    int32_t OpenPort(const QString &dev, int32_t) override
    {
        device = dev;
        open = openResult == 0;
        return openResult;
    }
    bool PortOpen() const override { return open; }
    void RaiseModemLines() override {}
    int32_t WriteByte(char byte) override
    {
        if (!open)
            return 1;
        sent += byte;
        return 0;
    }
    bool WriteBlock(const QByteArray &block) override
    {
        sent += block;
        blocks.append(block);
        return true;
    }
    void Pause(int32_t) override {}
};

struct FakeDisplay : TUploadDisplay {
    QString debug;
    QString status;
    QByteArray echo;
    int32_t percent = -1;
    QString progress;
    bool completed = false;
    bool closeOnCompletion = false;
    bool closed = false;

    void DebugMessage(const QString &text) override { debug += text; }
    void DebugStatus(const QString &text) override { status = text; }
    void EchoReceived(const QByteArray &chunk) override { echo += chunk; }
    void ShowProgress(int32_t p, const QString &text) override
    {
        percent = p;
        progress = text;
    }
    void ShowCompleted() override { completed = true; }
    bool CloseOnCompletion() const override { return closeOnCompletion; }
    void CloseMainWindow() override { closed = true; }
};

// A message service that runs `during` while a box is open (the tool talks on
// while the user reads), then answers as the scripted one does.
class BoxWithTraffic : public platform::ScriptedMessageService {
public:
    std::function<void(const platform::MessageRequest &)> during;
    platform::MessageReply Show(const platform::MessageRequest &request) override
    {
        if (during) {
            auto once = std::move(during);
            during = nullptr;
            once(request);
        }
        return ScriptedMessageService::Show(request);
    }
};

// Firmware of `count` lines of `blockSize` - 1 characters, CR LF ended.
inline QByteArray Firmware(int count, int blockSize, const char *lineEnd = "\r\n")
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray(blockSize - 1, char('A' + i % 26)) + lineEnd;
    return text;
}

// The time-out box's text: what was awaited ("... after block k of n" in the
// data phase, which also says the update is incomplete), and that the tool
// stopped answering; after the greeting only that it did not answer; after
// the last block only that no end mark came, and that the instrument may
// hold an incomplete firmware.
inline QString TimeoutText(const QString &where)
{
    if (where == QLatin1String("Waiting for bootloader prompt character '|' or '>'"))
        return QStringLiteral("Error: ") + where + QStringLiteral("\nThe instrument did not answer.");
    if (where.contains(QLatin1String("'*'")))
        return QStringLiteral("Error: ") + where
            + QStringLiteral("\nNo end mark came after the last block. The instrument may hold an incomplete firmware.");
    return QStringLiteral("Error: ") + where + QStringLiteral("\nThe instrument has stopped answering.")
        + (where.contains(QLatin1String(" after block ")) ? QStringLiteral(" The update is incomplete.") : QString());
}

// Processes events until `done` holds; false when the guard (against a hang
// only, never a measure of speed) runs out first.
inline bool WaitUntil(const std::function<bool()> &done, int guardMs = 60000)
{
    QDeadlineTimer guard(guardMs);
    QTimer wake; // so that a condition that changes without an event is seen
    wake.start(20);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace fenwray_test
