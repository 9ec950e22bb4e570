#pragma once
// What the main window needs of a hole's result window: the idle handler's
// pending edits and saved state, Save and Save all, a change of units, and
// the print rules. The result window (an MDI child, or a hidden window in
// batch mode) implements this beside its QWidget base; the main window finds
// it with dynamic_cast.
#include <QWidget>

class TResultWindow {
public:
    virtual ~TResultWindow() = default;

    // 0 none, 1 depth edited, 2 gyro azimuth edited, 3 magnetic azimuth edited.
    virtual int PendingEdit() const = 0;
    virtual void SetPendingEdit(int edit) = 0;
    virtual bool Saved() const = 0;
    virtual void SetSaved(bool saved) = 0;
    virtual int HoleIndex() const = 0;

    virtual void vRecomputeAndRedisplay() = 0;
    virtual void vSortStationsByNumber(int holeIndex) = 0;
    virtual void RunAzimuthReference(int ask) = 0;

    // Writes the hole's result files; each save reports its own problems.
    virtual int SaveResultFiles() = 0;
    // Hole processing waits for the user's pick of a reference station in
    // the window: its results are preliminary and are not to be saved.
    virtual bool WaitsForPick() const { return false; }
    // A value typed in the window and not yet committed (the grid's open
    // cell editor holds a text other than its cell's).
    virtual bool HasTypedValue() const { return false; }
    // Commits what is typed and not yet committed, as leaving the cell does;
    // false when the value is refused (the editor stays open with it).
    virtual bool bCommitOpenEdit() { return true; }
    // Savable now: results changed since the last save (a typed value
    // counts), and final.
    bool Savable() const { return (!Saved() || HasTypedValue()) && !WaitsForPick(); }
    // Shows the next page (`forward`) or the previous one, round.
    virtual void SelectNextPage(bool /*forward*/) {}
    // The location tab is the page shown (Print off, Print all on).
    virtual bool ShowsLocationTab() const = 0;

    // The unit values changed (the Setup form's OK): what the window shows,
    // takes typed and exports follows them at once.
    virtual void vApplyUnits() = 0;

    // Print: the page shown. Print all: the grid, then the three charts.
    virtual void vPrintCurrentPage() = 0;
    virtual void vPrintAll() = 0;
};

// The result window behind `widget`, or nullptr.
inline TResultWindow *ResultWindowOf(QWidget *widget) { return dynamic_cast<TResultWindow *>(widget); }
