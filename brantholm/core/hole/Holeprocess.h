#pragma once
// Hole processing: the station math over a hole, the station checks, the
// starting orientation of the first gyro station, the fit of every interval,
// the zero-depth collar station and the azimuth reference loop.
//
// What the user sees (the result window, the progress window, the azimuth
// dialog and the wait for a pick in the grid) is reached through
// THoleProcessView; THeadlessHoleView is the view of batch mode and the tests:
// no window, and the dialog's preselected choice accepted at once.
#include "brantholm/core/fit/Intervalfit.h"
#include "brantholm/core/hole/Referenceapply.h"

#include <QString>

struct TProcessContext;
namespace platform {
class Settings;
}

// How the azimuth dialog asked to go on.
enum class TPickMode { None, ReferenceStation, MagneticReference };

class THoleProcessView {
public:
    virtual ~THoleProcessView() = default;

    // The result window of the hole (created, named "HoleGridForm" + hole,
    // shown unless in batch mode) and its closing without the unsaved-data
    // question when the hole is abandoned.
    virtual void CreateResultWindow(int /*hole*/) {}
    virtual void CloseResultWindow() {}
    // Hourglass cursor.
    virtual void SetBusy(bool /*busy*/) {}
    // The progress window: shown, still open (false once the user closed it),
    // status text, closed.
    virtual void ShowProgress() {}
    virtual bool ProgressOpen() const { return true; }
    virtual void SetProgressStatus(const QString & /*text*/) {}
    // Before each interval: `done` of the hole's `total` intervals are processed.
    virtual void SetIntervalProgress(int /*done*/, int /*total*/) {}
    virtual void CloseProgress() {}
    // The azimuth reference controller of the result window: recompute and
    // propagate the reference and, with `ask`, let the user choose one into
    // `choice` (setting `pick` when a station is to be picked in the grid).
    // 0 done, non-zero cancelled (the window is being closed).
    virtual int RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                                    TPickMode &pick) = 0;
    // Waits for the user's pick in the grid: the station index picked, or -1
    // when the result window closed meanwhile.
    virtual int WaitForPick() { return -1; }
    // Lets the application process its pending window messages (between
    // intervals and between the passes of a fit).
    virtual void ProcessMessages() {}
    // Where the boxes shown keep their do-not-show-again keys (none: every
    // box is shown).
    virtual platform::Settings *MessageSettings() const { return nullptr; }
};

// Batch mode and tests: propagation only, the preselected choice accepted.
class THeadlessHoleView : public THoleProcessView {
public:
    int RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                            TPickMode &pick) override;
};

class THoleProcessor {
public:
    // The reference loop gives up after this many refused references in a row
    // when nobody can choose another (batch mode).
    static constexpr int MAX_QUIET_REFERENCE_ATTEMPTS = 1;

    THoleProcessor(TProcessContext &context, THoleProcessView &view);

    // 0 processed and a reference applied; -1 abandoned.
    int iProcessHole(int hole);
    void vProcessHoleStations(int hole, bool resetQuality, bool deriveOffsets);
    int iCheckHoleStations(int hole); // 0 ok, 1 failure (message shown)
    bool bValidInterval(int interval) const;
    bool bExcludedStation(int station) const;
    int iInsertZeroDepthStation(int hole); // 0 done or not needed, 1 the table is full
    // The starting orientation of the first gyro station and the fit of every
    // interval of the hole. False when the user closed the progress window.
    bool bProcessHoleIntervals(int hole);
    // The reference loop: 0 a reference applied; 1 cancelled or no reference
    // can be applied (the result window is to be closed); 2 the result window
    // closed itself while a pick was awaited.
    int iReferenceLoop(int hole);

    // The azimuth dialog's state; the window side shows and edits it.
    TAzimuthChoice AzimuthChoice;
    TIntervalProcessor Intervals;

private:
    void vSetStartingOrientation(int station);

    TProcessContext &Context;
    THoleProcessView &View;
};
