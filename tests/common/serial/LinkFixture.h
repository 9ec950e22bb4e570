#pragma once
// A serial link under test: the control program's message and log build, a
// log in a temporary folder, scripted message boxes, a host that records
// captures and echo, and (for the end-to-end tests) a pseudo-terminal peer.
#include "PtyPeer.h"
#include "lib/common/Dialogs.h"
#include "lib/common/fSerial.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace testing_support {

struct RecordingHost : TSerialLinkHost {
    int32_t mode = 0;
    QIODevice *file = nullptr;
    int records = 0;
    bool pumpOnCount = false; // a progress display that processes events while it updates
    bool debugVisible = false;
    bool terminal = false;
    std::function<void(const QString &)> onSentToDebug; // each echo of a send, before its bytes go out
    QString sentEcho;
    QString receivedEcho;
    QString terminalEcho;

    int32_t DownloadMode() const override { return mode; }
    QIODevice *CaptureFile(int32_t) override { return file; }
    void CountRecord() override
    {
        ++records;
        if (pumpOnCount)
            QCoreApplication::processEvents();
    }
    bool DebugEchoVisible() const override { return debugVisible; }
    void EchoSentToDebug(const QString &text) override
    {
        sentEcho += text;
        if (onSentToDebug)
            onSentToDebug(text);
    }
    void EchoReceivedToDebug(const char *bytes) override { receivedEcho += EchoText(bytes); }
    bool TerminalEcho() const override { return terminal; }
    void EchoReceivedToTerminal(const char *bytes) override { terminalEcho += EchoText(bytes); }
};

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
        link.SetHost(&host);
    }
    ~LinkFixture() override { LogFilePath.clear(); }

    QByteArray Log() const { return ReadAll(LogFilePath); }

    // Opens the link on the peer's line at 38400 baud.
    void OpenOnPeer()
    {
        link.PortDevice = peer.device();
        link.BaudRate = 38400;
        ASSERT_EQ(link.OpenPort(), 0);
        ASSERT_TRUE(link.PortOpen);
    }

    TempDir temp;
    platform::ScriptedMessageService boxes;
    RecordingHost host;
    std::vector<platform::SerialPortEntry> machinePorts;
    TFormSerial link{nullptr, [this] { return machinePorts; }};
    PtyPeer peer;
};

} // namespace testing_support
