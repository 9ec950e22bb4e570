#pragma once
// A main window as the program creates it, a generated survey, the boxes
// recorded by the scripted answerer, and a driver that answers the modal
// windows (hole selection, azimuth dialog) and acts while a pick is awaited.
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "platform/ScriptedMessageService.h"
#include "support/GeneratedSurvey.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>

namespace window_test {

using testing_support::AngleDifference;
using testing_support::GenerateSurvey;
using testing_support::kDeg;
using testing_support::ReadTruthByTime;
using testing_support::TruthStation;

// The standard output of `program` run with `arguments` ("" when it does not end).
QString RunTool(const QString &program, const QStringList &arguments);
// The text of one page of a PDF file (1 is the first), or of all pages (pdftotext).
QString PdfText(const QString &file, int page = 0);

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens `depthFile` in the main window; the open pipeline's result.
    int Open(const QString &depthFile);
    // Opens `depthFile` taking the hole selection's and the azimuth dialog's
    // preselections; the open pipeline's result.
    int OpenWithPreselections(const QString &depthFile);
    std::vector<TGridForm *> GridForms() const;
    // Creates the main window as the program does.
    void CreateMain();
    // Closes the main window as the user does (its settings written, the
    // results closed without asking) and starts it again.
    void RestartMain();
    // Shows the main window (its splash closed at once) and makes it active.
    void ShowMain();
    void ActivateMain();

    testing_support::TempDir Dir;
    platform::ScriptedMessageService Messages;
    std::unique_ptr<TBrantholm> Main;
    std::vector<int> Exits;
    // Runs every few milliseconds while the survey is open: answers modal
    // windows and acts on the result window of the hole being processed.
    std::function<void()> Step;
    QTimer Driver;
};

} // namespace window_test
