#pragma once
// The About box, also the start-up splash, and the place where the program's
// version text and packed version are produced.
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class TBrantholm;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // Creation fills the labels, ProgramVersionText and the main window's
    // PackedProgramVersion.
    explicit TAboutForm(TBrantholm *owner);

    QLabel *AboutLogo = nullptr;
    QLabel *LabelCompany = nullptr;
    QLabel *LabelCopyright = nullptr;
    QLabel *LabelWebSite = nullptr;
    QLabel *LabelVersion = nullptr;
    QLabel *LabelOSVer = nullptr;
    QLabel *LabelPhysMem = nullptr;
    QLabel *LabelFreeRes = nullptr;
    QLabel *LabelDebug = nullptr;
    QPushButton *ButtonReadme = nullptr;
    QTimer *TimerClose = nullptr;

    // Total physical memory in kBytes and the memory load in percent, from /proc/meminfo.
    static bool MemoryStatus(qint64 *totalKiloBytes, int *loadPercent);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    TBrantholm *owner_;
};
