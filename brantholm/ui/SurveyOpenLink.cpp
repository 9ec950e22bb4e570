/*
 * Connects the main window to the survey reader and to per-hole processing. OpenSurvey builds a
 * reader whose TShellReaderHooks show the hole selection and debug memos. For each chosen hole,
 * the hooks run iProcessSurveyHole through a short-lived TShellHoleView, which makes the result
 * and progress windows on the main window. The hooks' estimate and clock last for one OpenSurvey
 * call, so progress spans all chosen holes. Damage counts are then gathered on the main window,
 * including stations without finite results.
 */
#include "brantholm/ui/SurveyOpenLink.h"

#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/diagnostics/Diagnostichooks.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Finiteresults.h"
#include "brantholm/core/hole/Holeprocess.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultnames.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fProgress.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

namespace {

void SetBusyCursor(bool busy)
{
    // Clearing is skipped when no override cursor is set, so a not-busy call with none pushed does
    // nothing.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// What hole processing shows: the progress window and the result window,
// whose reference controller chooses the azimuth reference (without a result
// window it runs as in batch mode).
class TShellHoleView : public THeadlessHoleView {
public:
    TShellHoleView(TBrantholm &main, const TSurveyReader &reader, TProgressEstimate &estimate,
                   const QElapsedTimer &clock)
        : Main(main)
        , Reader(reader)
        , Estimate(estimate)
        , Clock(clock)
    {
    }

    void CreateResultWindow(int hole) override
    {
        // With no hook, or in quiet mode, no window is created and CurrentGridForm is left
        // untouched.
        if (!Main.CreateResultWindowHook || Main.QuietMode())
            return;
        Main.CurrentGridForm = Main.CreateResultWindowHook(Main, hole);
        // If the hook returns a widget that is not a TGridForm, no survey is set on it, but it is
        // still added as a result window.
        if (TGridForm *grid = GridForm())
            grid->SetSurvey({Reader.DataDirectory, Reader.DataFormatVersion, Reader.InstrumentType});
        if (Main.CurrentGridForm)
            Main.AddResultWindow(Main.CurrentGridForm);
    }
    int RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                            TPickMode &pick) override
    {
        if (TGridForm *grid = GridForm())
            return grid->RunAzimuthReference(context, hole, ask, choice, pick);
        return THeadlessHoleView::RunAzimuthReference(context, hole, ask, choice, pick);
    }
    int WaitForPick() override { return TGridForm::WaitForPick(GridForm()); }
    void CloseResultWindow() override
    {
        if (QWidget *window = Main.CurrentGridForm) {
            // An MDI child sits inside a QMdiSubWindow, which is deleted along with its child; a
            // window without that frame is deleted itself. deleteLater defers the deletion until
            // control returns to the event loop.
            QWidget *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
            (frame ? frame : window)->deleteLater();
        }
        Main.CurrentGridForm = nullptr;
    }
    void SetBusy(bool busy) override { SetBusyCursor(busy); }
    platform::Settings *MessageSettings() const override { return Main.SettingsKey(); }
    void ShowProgress() override
    {
        // A new form is made on each call, parented to the main window; in quiet mode it is never
        // shown but still gets progress.
        Main.ProgressForm = new TProgressForm(&Main);
        Main.ProgressForm->ShowProgress(Estimate);
        if (!Main.QuietMode())
            Main.ProgressForm->show();
    }
    void SetIntervalProgress(int done, int total) override
    {
        // The estimate receives the clock's elapsed milliseconds, counted from the first hole of
        // this open.
        Estimate.Interval(done, total, Clock.elapsed());
        if (Main.ProgressForm)
            Main.ProgressForm->ShowProgress(Estimate);
    }
    bool ProgressOpen() const override { return Main.ProgressForm && Main.ProgressForm->IsOpen; }
    // Called before each interval while the window is open; the window's
    // close box is seen here, as pending events run.
    void SetProgressStatus(const QString &text) override
    {
        if (!Main.ProgressForm)
            return;
        Main.ProgressForm->ShowStatus(text);
        Main.ProgressForm->activateWindow();
        QApplication::processEvents();
    }
    void CloseProgress() override
    {
        if (Main.ProgressForm) {
            // The pointer is cleared at once, so ProgressOpen and SetIntervalProgress see no form
            // afterwards, even before the deferred deletion.
            Main.ProgressForm->close();
            Main.ProgressForm->deleteLater();
        }
        Main.ProgressForm = nullptr;
    }

private:
    // Null when there is no current window or it is not a TGridForm; every grid-form call above
    // checks for this or passes it on.
    TGridForm *GridForm() const { return qobject_cast<TGridForm *>(Main.CurrentGridForm.data()); }

    // The view holds references only: the reader, estimate and clock belong to the caller and must
    // outlive the view, as they do for the single ProcessHole call that creates it.
    TBrantholm &Main;
    const TSurveyReader &Reader;
    TProgressEstimate &Estimate;
    const QElapsedTimer &Clock;
};

// What the command line and the display units add to the diagnostic files.
TDiagnosticOptions DiagnosticOptionsFrom(const TBrantholm &main)
{
    TDiagnosticOptions options;
    options.FileOutputEnabled = main.CommandLine.FileOutputEnabled;
    options.OutputFileNumber = main.CommandLine.OutputFileNumber;
    options.TemperatureScale = main.TemperatureScale;
    options.TemperatureOffset = main.TemperatureOffset;
    return options;
}

class TShellReaderHooks : public TDiagnosticHooks {
public:
    explicit TShellReaderHooks(TBrantholm &main)
        : TDiagnosticHooks(*main.ProcessShot, main.Switches, DiagnosticOptionsFrom(main))
        , Main(main)
    {
    }

    void SetBusy(bool busy) override { SetBusyCursor(busy); }

    bool SelectHoles(const QStringList &names, std::vector<bool> &checked) override
    {
        TSelectHoleForm &form = *Main.SelectHoleForm;
        form.Fill(names, checked);
        form.CheckListHolesClick();
        // The busy cursor is dropped before the modal dialog runs, so the normal cursor shows
        // while holes are chosen.
        SetBusyCursor(false);
        const bool accepted = form.exec() == QDialog::Accepted;
        // On cancel, checked keeps the states it came in with.
        if (accepted)
            checked = form.CheckedStates();
        return accepted;
    }

    void AddDebugMemo(const QString &text) override
    {
        // The text is dropped unless the debug window is switched on and exists.
        if (Main.Switches.CheckDisplayDebugWindow && Main.DebugForm)
            Main.DebugForm->MemoDebug->appendPlainText(text);
    }

    void AddResultMemo(const QString &text) override
    {
        if (Main.Switches.CheckDisplayDebugWindow && Main.DebugForm)
            Main.DebugForm->MemoResult->appendPlainText(text);
    }

    int ProcessHole(TSurveyReader &reader, int holeIndex) override
    {
        ++Main.HolesRequested;
        // Progress over the holes chosen: this one's place among them.
        int number = 0;
        int count = 0;
        // For example, HoleChecked true,false,true,true with holeIndex 2 gives count 3 and number
        // 2: the second of three chosen holes.
        for (size_t i = 0; i < reader.HoleChecked.size(); ++i)
            if (reader.HoleChecked[i]) {
                ++count;
                if (static_cast<int>(i) <= holeIndex)
                    ++number;
            }
        // The clock starts with the first hole of this open and then keeps running, so the
        // estimate covers the whole run.
        if (!Clock.isValid())
            Clock.start();
        Estimate.StartHole(number, count);
        TShellHoleView view(Main, reader, Estimate, Clock);
        // Unattended, the hole's lines on standard error name it.
        const StandardErrorPrefix prefix(Main.Holes->At(holeIndex).HoleName + QStringLiteral(": "));
        const int result = iProcessSurveyHole(reader, holeIndex, view, *Main.ProcessShot, Main.Switches, Main.CommandLine.Process);
        // The main window's pointer is cleared after every hole, so the next hole's view starts
        // with no current window.
        Main.CurrentGridForm = nullptr;
        if (result == 0 && Main.QuietMode())
            KeepBatchResult(reader, holeIndex);
        return result;
    }

private:
    // Batch mode has no result windows: the hole's result grid is built and
    // kept for Save all.
    void KeepBatchResult(TSurveyReader &reader, int hole)
    {
        const TResultDisplay display = Main.ResultDisplay(reader.DataFormatVersion, reader.InstrumentType);
        auto grid = std::make_unique<TResultGrid>(hole, Main.Columns, static_cast<uint32_t>(Main.ColumnDisplay));
        vSetResultFileNames(*grid, reader.DataDirectory, Main.Holes->At(hole).HoleName, Main.ResultNames, true);
        const TResultGrid::Sources sources{*Main.Holes, *Main.StaticStations, Main.Columns, Main.Switches, display};
        // A grid whose recompute does not return 0 is discarded along with the unique_ptr.
        if (grid->vRecomputeAndRedisplay(sources, Main.ElevationPositiveUp) == 0)
            Main.BatchResults.push_back(std::move(grid));
    }

    TBrantholm &Main;
    // These live as long as the hooks, which is one OpenSurvey call, and every hole's view shares
    // them by reference.
    TProgressEstimate Estimate;
    QElapsedTimer Clock;
};

TReaderSwitches SwitchesFrom(const TBrantholm &main)
{
    const TSetupForm &f = *main.SetupForm;
    TReaderSwitches s;
    s.CheckLocalTime = f.CheckLocalTime->isChecked();
    s.CheckEnableAllWarnings = f.CheckEnableAllWarnings->isChecked();
    s.CheckEnableDebugOutput = f.CheckEnableDebugOutput->isChecked();
    s.CheckDisplayDebugWindow = f.CheckDisplayDebugWindow->isChecked();
    s.CheckZeroAngleHorizontal = f.CheckZeroAngleHorizontal->isChecked();
    s.CheckBoxIgnoreZ = f.CheckBoxIgnoreZ->isChecked();
    s.ExpertProcessingMethod = f.ProcessingMethod();
    // DepthFactor comes from the main window; the other switches come from the Setup form's
    // controls as they are now.
    s.DepthFactor = main.DepthFactor;
    return s;
}

int OpenSurvey(TBrantholm &main, const QString &fileName)
{
    TShellReaderHooks hooks(main);
    TSurveyReader reader(*main.Holes, *main.StaticStations, *main.StationIntervals, *main.ShotIntervals, *main.Calib,
                         hooks);
    reader.Options = main.CommandLine.Survey;
    reader.Switches = SwitchesFrom(main);
    const int result = reader.iOpenSurvey(fileName);
    // SurveyDamage is overwritten here with the reader's four damage counts, and the non-finite
    // station counts are added below.
    main.SurveyDamage = reader.RefusedDepthLines + reader.StationsWithoutData + reader.R9BlocksChanged +
                        reader.DamagedSurveyData;
    main.DiagnosticsLost = hooks.OutputsLost();
    main.ProcessParametersMissing = reader.ProcessParametersMissing;
    // A result that is no number is shown "N/A" and said; a batch run then
    // does not end with 0.
    std::vector<int> processed;
    // Hole indexes are collected from the batch grids and from all open result windows.
    for (const auto &grid : main.BatchResults)
        processed.push_back(grid->HoleIndex);
    for (QWidget *widget : main.ResultWindows())
        if (const TResultWindow *window = ResultWindowOf(widget))
            processed.push_back(window->HoleIndex());
    for (const int hole : processed)
        if (const int count = StationsWithoutFiniteResults(*main.Holes, *main.StaticStations, hole); count > 0) {
            ShowWarning(NonFiniteResultsText(main.Holes->At(hole).HoleName, count), main.CommandLine.Survey.QuietMode);
            main.SurveyDamage += count;
        }
    // The reader's result is returned unchanged; the damage counts reach callers only through the
    // main window's fields.
    return result;
}

} // namespace

void InstallSurveyOpen(TBrantholm &window) { window.OpenSurveyHook = OpenSurvey; }
