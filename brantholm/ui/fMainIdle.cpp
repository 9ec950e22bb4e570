// Survey opening entries (Open action, dropped files, messages from other
// programs, the command line) and the idle step that keeps the actions in
// step with the result windows and runs the deferred opens.
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/ui/FolderDialog.h"
#include "platform/InstanceChannel.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>

namespace {

const QString kAdditionalSurvey = QStringLiteral("Cannot open an additional survey dataset.");
// Longest dropped file name taken.
constexpr int kMaxDroppedName = 519;

// A name in double quotes loses its first and last characters.
QString Unquoted(const QString &name)
{
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, std::max<qsizetype>(0, name.size() - 2));
    return name;
}

} // namespace

int TBrantholm::iOpenSurvey(const QString &fileName)
{
    if (OpeningSurvey) {
        ShowWarning(QStringLiteral("A survey is being opened. Please wait until it is done."), CommandLine.Survey.QuietMode);
        return -1;
    }
    OpenFileName = fileName;
    if (!OpenSurveyHook) {
        ShowError(QStringLiteral("Survey processing is not available in this build."), CommandLine.Survey.QuietMode);
        return -1;
    }
    OpeningSurvey = true;
    int result = -1;
    try {
        HolesRequested = 0;
        SurveyDamage = 0;
        DiagnosticsLost = false;
        ProcessParametersMissing = false;
        ResultNames.Clear();
        result = OpenSurveyHook(*this, fileName);
        if (platform::FileExists(fileName))
            DataDirectory = platform::FolderOf(platform::AbsoluteFileName(fileName)) + QLatin1Char('/');
    }
    VORTREL_CATCH("TBrantholm", result = -1)
    OpeningSurvey = false;
    return result;
}

void TBrantholm::ActionOpenExecute()
{
    try {
        platform::FolderDialog dialog(this, QStringLiteral("Open"), DataDirectory, platform::Choice::FileToOpen,
                                      QStringLiteral("Survey files (*.dth)"));
        dialog.setObjectName(QStringLiteral("OpenDialogProcessForm"));
        dialog.setProperty("HelpContext", 620);
        if (dialog.exec() == QDialog::Accepted)
            iOpenSurvey(dialog.Chosen());
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::TakeCopyData(const QByteArray &data)
{
    try {
        if (!ResultWindows().isEmpty()) {
            ShowWarning(kAdditionalSurvey, CommandLine.Survey.QuietMode);
            return;
        }
        if (data.size() > kMaxCopyDataLength) {
            ShowWarning(QStringLiteral("Data file name too long."), CommandLine.Survey.QuietMode);
            return;
        }
        // The bytes up to a zero byte, as 8-bit text.
        const qsizetype end = data.indexOf('\0');
        OpenFileName = Unquoted(platform::FromCp1252(end < 0 ? data : data.left(end)));
        OpenRequested = true;
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::TakeDroppedFiles(const QStringList &paths)
{
    try {
        if (!ResultWindows().isEmpty()) {
            ShowWarning(kAdditionalSurvey, CommandLine.Survey.QuietMode);
            return;
        }
        if (paths.isEmpty())
            return;
        OpenFileName = Unquoted(paths.first().left(kMaxDroppedName));
        OpenRequested = true;
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::HandleMessage(const platform::InstanceMessage &message)
{
    if (message.message == platform::kCopyDataMessage) {
        TakeCopyData(message.data);
    } else if (message.message == kCloseMessage) {
        // Ends at once: no question, no settings written.
        LogToFile(QStringLiteral("Close message received"), QStringLiteral("fMain"), __LINE__, MaxLogSize);
        std::_Exit(0);
    }
}

void TBrantholm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TBrantholm::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(platform::FileNameFromUrl(url));
    event->acceptProposedAction();
    TakeDroppedFiles(paths);
}

void TBrantholm::IdleStep()
{
    if (InIdleStep)
        return;
    InIdleStep = true;
    try {
        UpdateEditActions();
        ServicePendingEdits();
        UpdateResultActions();
    }
    VORTREL_CATCH("TBrantholm")
    InIdleStep = false;
    // A survey opened here runs to its end inside this call: the idle steps
    // it lets run meanwhile are not held back.
    try {
        RunDeferredOpens();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::vUpdateActions()
{
    try {
        UpdateEditActions();
        UpdateResultActions();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ServicePendingEdits()
{
    for (QWidget *widget : ResultWindows())
        ServicePendingEdit(*ResultWindowOf(widget));
}

void TBrantholm::ServicePendingEdit(TResultWindow &window)
{
    const int edit = window.PendingEdit();
    if (edit == 1 || edit == 3) {
        window.vRecomputeAndRedisplay();
    } else if (edit == 2) {
        window.vSortStationsByNumber(window.HoleIndex());
        window.RunAzimuthReference(0);
    }
    if (edit != 0) {
        window.SetPendingEdit(0);
        window.SetSaved(false);
    }
}

bool TBrantholm::bTakeTypedValues(TResultWindow &window)
{
    if (!window.bCommitOpenEdit())
        return false;
    ServicePendingEdit(window);
    return true;
}

void TBrantholm::UpdateResultActions()
{
    const QList<QWidget *> windows = ResultWindows();
    LabelDragAndDrop->setVisible(windows.isEmpty());
    // A window that waits for a reference pick holds preliminary results:
    // nothing of it is saved until the pick is made and processed.
    bool changed = false;
    for (QWidget *widget : windows)
        changed = changed || ResultWindowOf(widget)->Savable();
    ActionFileSaveAll->setEnabled(changed);
    if (windows.isEmpty() && !(SetupForm && SetupForm->isVisible()) && isActiveWindow())
        MdiArea->setFocus();

    ActionOpen->setEnabled(windows.isEmpty() && !OpeningSurvey);
    ActionUpdate->setEnabled(windows.isEmpty());

    TResultWindow *activeResult = ActiveResultWindow();
    if (windows.isEmpty()) {
        ActionPrint->setEnabled(false);
        ActionPrintAll->setEnabled(false);
    } else if (activeResult && activeResult->ShowsLocationTab()) {
        ActionPrint->setEnabled(false);
        ActionPrintAll->setEnabled(true);
    } else {
        ActionPrint->setEnabled(PrinterAvailable);
        ActionPrintAll->setEnabled(PrinterAvailable);
    }
    ActionPrintSetup->setEnabled(PrinterAvailable);

    // The exports write the same results as a save, so they wait for the pick too.
    const bool savable = activeResult && activeResult->Savable();
    ActionFileSave->setEnabled(savable);
    ActionExportDXF->setEnabled(savable);
    ActionExportXLS->setEnabled(savable);
    ActionNextPage->setEnabled(activeResult != nullptr);
    ActionPreviousPage->setEnabled(activeResult != nullptr);
}

void TBrantholm::RunDeferredOpens()
{
    // Not under a modal window (the splash, a box, the hole selection).
    if (QApplication::activeModalWidget())
        return;
    if (OpenRequested) {
        OpenRequested = false;
        iOpenSurvey(OpenFileName);
    }
    if (CommandLine.HasFileArgument && isVisible() && FirstShowDone && !SplashMode) {
        CommandLine.HasFileArgument = false;
        iOpenSurvey(CommandLine.FileArgument);
    }
}
