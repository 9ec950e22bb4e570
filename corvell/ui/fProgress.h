#pragma once
// The download progress window: while a capture streams from the tool into a
// file, a record counter and a small animation that turns from the first
// record on. Created anew for each capture with the main window as owner,
// shown modeless, closed by its creator at the end of the capture (Finish);
// it frees itself when closed, so whoever counts into it holds it through a
// QPointer. Until then it stays: Escape and the window manager's close do not
// hide a download that runs on.
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <cstdint>

class QLabel;
class QStatusBar;
class QTimer;

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 8;
    static constexpr int kFrameSize = 35;

    explicit TProgressForm(QWidget *owner);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *RecordCount;
    QLabel *DownloadProgressImage;
    QTimer *ProgressTimer;
    QStatusBar *StatusBar;

    int32_t FrameIndex = 0;
    int32_t RecordCounter = 0;

    // What one count means (the status bar's text).
    void SetStatusText(const QString &text);
    // One record: counted, the animation runs, and pending events are
    // processed so that the window keeps up during the capture. The counter
    // shows the first record at once and the count at each animation frame.
    void CountRecord();
    void ProgressTimerTimer();
    // The capture has ended: the window closes (and frees itself).
    void Finish();
    // Escape and a close before Finish keep the window.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowFrame();
    void ShowRecordCount();

    std::array<QPixmap, kFrameCount> frames_;
    bool finished_ = false;
};

// A capture's progress window as the download procedures' hooks ask for it:
// opened anew for each capture, counted and closed through a guarded
// pointer, since the operator may close it at any time.
class TProgressWindow {
public:
    explicit TProgressWindow(QWidget *owner) : owner_(owner) {}
    void Open(const QString &text);
    void Count();
    void Close();
    TProgressForm *Form() const { return form_; }

private:
    QWidget *owner_;
    QPointer<TProgressForm> form_;
};
