#include "corvell/ui/fMainUpkeep.h"

#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fProgress.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fSight.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScopedValueRollback>

namespace {
const char kOwner[] = "TCorvellMainForm";
const QString kSource = QStringLiteral("fMain");
} // namespace

TUpkeepActions::TUpkeepActions(TCorvellMainForm &window, TFormSerial &serial)
    : QObject(&window), window_(window), contact_(serial), measurement_(contact_, calibrations_, nullptr), progress_(&window)
{
    const auto status = [this](const QString &text, bool blink) { window_.vSetStatus(text, blink); };
    const auto cursor = [this](bool busy) { SetBusyCursor(busy); };

    upkeep_.LinkHost = &window_;
    upkeep_.Hooks.SetStatus = status;
    upkeep_.Hooks.SetBusyCursor = cursor;
    upkeep_.Hooks.OpenProgress = [this](const QString &text) { progress_.Open(text); };
    upkeep_.Hooks.CountProgressRecord = [this] { progress_.Count(); };
    upkeep_.Hooks.CloseProgress = [this] { progress_.Close(); };
    upkeep_.Hooks.SurveyRunning = [this] { return window_.Survey.SurveyRunning; };
    upkeep_.Hooks.SurveyStopped = [this] {
        if (window_.SurveyActions)
            window_.SurveyActions->vSurveyStoppedInTool();
    };

    measurement_.Hooks.SetStatus = status;
    measurement_.Hooks.SetBusyCursor = cursor;
    measurement_.Hooks.ResetProgress = [this] {
        window_.ResetStartProgress();
        window_.StepStartProgress(10);
        if (sight_)
            sight_->ProgressBar->setValue(0);
    };
    measurement_.Hooks.EndProgress = [this] { window_.ResetStartProgress(); };
    measurement_.Hooks.StepProgress = [this] {
        window_.StepStartProgress(5);
        if (sight_)
            sight_->StepProgress();
    };
    measurement_.Hooks.ShowSerialNo = [this](const QString &serialNo) { window_.SerialNoEdit->setText(serialNo); };

    // No second exchange starts while one runs (its waits let menus act).
    // An action that talks to the tool keeps the window busy with it from
    // its first question on; the toolface action only while it measures.
    const auto bind = [this](QAction *action, void (TUpkeepActions::*handler)(), bool talks) {
        connect(action, &QAction::triggered, this, [this, action, handler, talks] {
            if (running_ || !window_.MayRun(action))
                return;
            running_ = true;
            const QScopedValueRollback<bool> busy(window_.CommBusy, window_.CommBusy || talks);
            try {
                (this->*handler)();
            }
            VORTREL_CATCH(kOwner)
            running_ = false;
        });
    };
    bind(window_.ActionClearMemory, &TUpkeepActions::ActionClearMemoryExecute, true);
    bind(window_.ActionDownloadLog, &TUpkeepActions::ActionDownloadLogExecute, true);
    bind(window_.ActionDownloadRawData, &TUpkeepActions::ActionDownloadRawDataExecute, true);
    bind(window_.ActionSetToolface, &TUpkeepActions::ActionSetToolfaceExecute, false);
    // "&Erase cal" joins the terminal in Tools | Advanced.
    for (QObject *holder : window_.ActionTerminal->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(holder)) {
            ToolsEraseCal = menu->addAction(QStringLiteral("&Erase cal"));
            ToolsEraseCal->setObjectName(QStringLiteral("ToolsEraseCal"));
            ToolsEraseCal->setStatusTip(QStringLiteral("Erase tool calibration"));
            ToolsEraseCal->setToolTip(QStringLiteral("Erase tool calibration"));
            bind(ToolsEraseCal, &TUpkeepActions::ToolsEraseCalClick, true);
            break;
        }
}

TProgressForm *TUpkeepActions::Progress() const { return progress_.Form(); }

TSightForm *TUpkeepActions::Sight() const { return sight_; }

void TUpkeepActions::SetBusyCursor(bool busy)
{
    if (busy) {
        ++busyCursors_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyCursors_ > 0) {
        --busyCursors_;
        QApplication::restoreOverrideCursor();
    }
}

void TUpkeepActions::ActionClearMemoryExecute()
{
    window_.ActionClearMemory->setEnabled(false);
    ::ActionClearMemoryExecute(upkeep_);
    window_.ActionClearMemory->setEnabled(false);
}

void TUpkeepActions::ToolsEraseCalClick() { ::ToolsEraseCalClick(upkeep_); }

void TUpkeepActions::Download(void (*download)(TToolUpkeep &))
{
    upkeep_.Folder = TempFilesPath;
    const QScopedValueRollback<bool> busy(window_.CommBusy, true);
    download(upkeep_);
}

void TUpkeepActions::ActionDownloadLogExecute() { Download(&::ActionDownloadLogExecute); }

void TUpkeepActions::ActionDownloadRawDataExecute() { Download(&::ActionDownloadRawDataExecute); }

void TUpkeepActions::ActionSetToolfaceExecute()
{
    LogToFile(QStringLiteral("Enter ActionSetToolfaceExecute"), kSource, __LINE__, MaxLogSize);
    const bool running = window_.Survey.SurveyRunning;
    if (!running
        && !ConfirmYesNo(QStringLiteral("Since a gyro survey is not running, this operation will require\nthat you "
                                        "connect the communications cable to the instrument. If you want\nto take "
                                        "this reading with the instrument inside the running gear, please\nuse this "
                                        "option after initiating a gyro survey and placing the instrument\nin its "
                                        "running gear. Continue with reading now?"),
                         nullptr, QString(), false, false))
        return;
    if (!sight_) {
        sight_ = new TSightForm(&window_);
        sight_->SurveyRunning = [this] { return window_.Survey.SurveyRunning; };
        sight_->RecordDuringSurvey = [this](int alignment, double angle) {
            return RecordSightDuringSurvey ? RecordSightDuringSurvey(alignment, angle) : true;
        };
        sight_->MeasureOutsideSurvey = [this](int alignment, double angle) {
            const QScopedValueRollback<bool> busy(window_.CommBusy, true);
            measurement_.SurveyIni = window_.SurveyIni.get();
            measurement_.DeleteASCIICalfile = !SetupForm || SetupForm->DeleteASCIICalfileCheck->isChecked();
            const bool failed = bToolfaceRecord(measurement_, alignment, angle);
            // Stopped by the operator: no progress is left standing.
            if (measurement_.Tool.Serial.WaitsAbandoned())
                window_.ResetStartProgress();
            return failed;
        };
        sight_->SetStatus = [this](const QString &text) { window_.vSetStatus(text, false); };
        sight_->SetBusyCursor = [this](bool busy) { SetBusyCursor(busy); };
    }
    sight_->exec();
}
