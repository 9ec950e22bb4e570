#pragma once
// The control program driven on X against the simulated tool on a
// pseudo-terminal: what the tests of its exchanges with the tool share.
#include "corvell/core/SurveyState.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fSetup.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <memory>

namespace corvell_test {

// The program's data folder, with its final '/'.
inline QString DataFolder(const Program &program)
{
    const QString folder = program.window->Settings.DataDirectory;
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The survey data file whose download the program still owes ("" when none).
inline QString DownloadDue(const Program &program)
{
    return program.window->SurveyIni->ReadPath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue),
                                               QString());
}

// The line to the tool at 9600 baud, the download keeping that rate.
inline void AtLineRate(Program &program)
{
    program.serial->BaudRate = 9600;
    program.setup->HighSpeedCheck->setChecked(false);
}

// A download's capture file in `folder` has received data.
inline bool Streaming(const QString &folder)
{
    for (const QFileInfo &part : QDir(folder).entryInfoList({QStringLiteral("*.part")}, QDir::Files))
        if (part.size() > 0)
            return true;
    return false;
}

// A box said that the tool gave no response.
inline bool AnyNoResponse(const QStringList &texts)
{
    return !texts.filter(QStringLiteral("No response")).isEmpty();
}

// The control program in a settings and data root of its own, shown, its
// port the simulated tool's (started with `toolOptions`) at the line's rate.
struct ProgramOnTool {
    explicit ProgramOnTool(const QStringList &toolOptions) : tool(toolOptions)
    {
        program = std::make_unique<Program>(root);
        shown = program->Show();
        program->serial->PortDevice = tool.Path();
        AtLineRate(*program);
    }
    bool Ready() const { return shown && !tool.Path().isEmpty(); }
    TCorvellMainForm &Window() const { return *program->window; }
    QString Folder() const { return DataFolder(*program); }
    QString Due() const { return DownloadDue(*program); }

    testing_support::SimulatedTool tool;
    testing_support::TempDir root;
    platform::ScriptedMessageService startAnswers; // the first showing's, before the real boxes
    std::unique_ptr<Program> program;
    bool shown = false;
};

} // namespace corvell_test
