#pragma once
// The About box, also the start-up splash, and the place where the program's
// version text and packed version are produced.
#include "lib/common/ui/AboutForm.h"

class QLabel;
class QPushButton;
class QTimer;
class TBrantholm;

class TAboutForm : public TAboutFormBase {
    Q_OBJECT
public:
    // Creation fills the labels, ProgramVersionText and the main window's
    // PackedProgramVersion.
    explicit TAboutForm(TBrantholm *owner);

    QLabel *LabelDebug = nullptr;
    QPushButton *ButtonReadme = nullptr;
    QTimer *TimerClose = nullptr;

    // Total physical memory in kBytes and the memory load in percent, from /proc/meminfo.
    static bool MemoryStatus(qint64 *totalKiloBytes, int *loadPercent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    TBrantholm *owner_;
};
