#pragma once
// A main window created as the program creates it, with every box recorded
// by the scripted answerer, and a result window stand-in.
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/NQ5Proc.h"
#include "platform/ScriptedMessageService.h"
#include "support/Waits.h"

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace ui_test {

using testing_support::WaitUntil;

// The settings file of the program's key under the test's root.
QString SettingsFile();
// One value of that file as text ("" when missing).
QString StoredValue(const QString &section, const QString &name);
void StoreValue(const QString &section, const QString &name, const QString &value);

// Creates the main window with `arguments`; FormCreate's result in `exitCode`.
std::unique_ptr<TBrantholm> CreateWindow(const QStringList &arguments, std::optional<int> *exitCode = nullptr);

// Shows the main window; true once its start-up splash has come and gone.
bool ShowPastSplash(TBrantholm &window);

// A result window as the idle step and Save all see it.
class FakeResultWindow : public QWidget, public TResultWindow {
public:
    int Edit = 0;
    bool IsSaved = true;
    int Recomputed = 0, Sorted = 0, References = 0, Saves = 0, UnitChanges = 0;
    bool LocationTab = false;

    int PendingEdit() const override { return Edit; }
    void SetPendingEdit(int edit) override { Edit = edit; }
    bool Saved() const override { return IsSaved; }
    void SetSaved(bool saved) override { IsSaved = saved; }
    int HoleIndex() const override { return 0; }
    void vRecomputeAndRedisplay() override { ++Recomputed; }
    void vSortStationsByNumber(int) override { ++Sorted; }
    void RunAzimuthReference(int ask) override { References += ask == 0 ? 1 : 100; }
    int SaveResultFiles() override
    {
        ++Saves;
        IsSaved = true;
        return 0;
    }
    bool ShowsLocationTab() const override { return LocationTab; }
    void vApplyUnits() override { ++UnitChanges; }
    void vPrintCurrentPage() override {}
    void vPrintAll() override {}
};

} // namespace ui_test
