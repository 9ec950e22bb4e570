#pragma once
// A log in a private folder, the scripted answerer and a chosen build, restored
// after each test.
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"

#include <QList>
#include <gtest/gtest.h>

class LogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDialogsBuild(DialogsBuild::Brantholm);
        TempFilesPath = dir.path() + QLatin1Char('/');
        LogFilePath = TempFilesPath + QStringLiteral("TestLog.txt");
        ProgramVersionText = QStringLiteral("1.2.3.4");
    }
    void TearDown() override
    {
        SetDialogsBuild(DialogsBuild::Brantholm);
        SetExceptionBoxesQuiet(false);
        LogFilePath.clear();
        TempFilesPath.clear();
        ProgramVersionText.clear();
    }

    QByteArray Log() const { return testing_support::ReadAll(LogFilePath); }
    // The log's lines without their CR LF.
    QList<QByteArray> Lines() const
    {
        QList<QByteArray> lines = Log().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray &l : lines)
            if (l.endsWith('\r'))
                l.chop(1);
        return lines;
    }
    // The part of a line after "yy/mm/dd hh:mm:ss ".
    static QByteArray AfterTime(const QByteArray &line) { return line.mid(18); }

    testing_support::TempDir dir;
    platform::ScriptedMessageService boxes;
};
