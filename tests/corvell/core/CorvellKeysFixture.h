#pragma once
// Both settings keys of the control program as fresh ini files under the
// test's own VORTREL_ROOT, its log in the test's folder and the scripted
// message boxes.
#include "corvell/core/CorvellSettings.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

class CorvellKeysFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        TempFilesPath = dir.path() + QLatin1Char('/');
        LogFilePath = TempFilesPath + QStringLiteral("CorvellLog.txt");
        QFile::remove(platform::Settings::RegistryKeyFile(CommonGyroProgramKey()));
        QFile::remove(platform::Settings::RegistryKeyFile(SurveyGyroProgramKey()));
        Reopen();
    }
    void TearDown() override
    {
        LogFilePath.clear();
        TempFilesPath.clear();
    }

    // Fresh objects on the same files, as at the next program start.
    void Reopen() { ASSERT_TRUE(OpenCorvellSettingsKeys(common, survey)); }

    // A value as stored on disk ("<missing>" when there is none).
    static QString Stored(const QString &key, const QString &section, const QString &name)
    {
        platform::Settings file(platform::Settings::RegistryKeyFile(key));
        return file.ValueExists(section, name) ? file.ReadString(section, name, QString()) : QStringLiteral("<missing>");
    }

    QString Log() const { return QString::fromUtf8(testing_support::ReadAll(LogFilePath)); }

    testing_support::TempDir dir;
    platform::ScriptedMessageService boxes;
    std::unique_ptr<platform::Settings> common, survey;
};
