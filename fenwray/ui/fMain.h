#pragma once
// The firmware loader's main window: the firmware file and the port, Send and
// Cancel, progress, and (Ctrl+Shift+I) the expert panel with the dialogue's
// fixed settings and the debug window. The bootloader dialogue itself is
// TBootloaderUpload; this window forwards its buttons and the received
// characters to it and shows what it reports.
#include "fenwray/core/BootloaderUpload.h"
#include "fenwray/core/SerialBootLine.h"
#include "lib/common/fSerial.h"
#include "platform/ui/ReleasedChord.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDebugForm;
namespace platform {
class FolderDialog;
}

class TMainForm : public QMainWindow, public TUploadDisplay, public TSerialLinkHost {
    Q_OBJECT
public:
    // The name the program file must have; another name asks before it runs on.
    static constexpr const char *kProgramName = "fenwray";

    // `programName`: the running program's file name.
    TMainForm(TFormSerial &link, TDebugForm &debug, const QString &programName);
    ~TMainForm() override;

    TBootloaderUpload Upload;

    QLineEdit *InFileNameEdit = nullptr;
    QPushButton *BrowseButton = nullptr;
    QComboBox *COMComboBox = nullptr;
    QPushButton *SendButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QLabel *RestartNote = nullptr; // shown once the upload has ended
    QLabel *Image = nullptr;
    QGroupBox *InfoPanel = nullptr;
    QLineEdit *BlockSizeEdit = nullptr;
    QLineEdit *PaceEdit = nullptr;
    QLineEdit *StartCharEdit = nullptr;
    QLineEdit *PromptCharEdit = nullptr;
    QCheckBox *WaitCheck = nullptr;
    QComboBox *BaudComboBox = nullptr;
    QCheckBox *CloseOnCompletionCheck = nullptr;
    // The firmware file's dialog while it shows (Browse), opening in the
    // folder of the file named.
    QPointer<platform::FolderDialog> OpenDialog;
    bool InfoShown = false;
    // FormShow has run (it runs once, right after the first showing).
    bool Shown = false;

    void BrowseButtonClick();
    void SendButtonClick();
    void CancelButtonClick();
    void vOnIdle();
    // Ctrl+Shift+I: the expert panel and the debug window.
    void ToggleInfo();
    // Makes the window taller where its texts (the status, the note under it)
    // no longer fit its width, so each is read whole.
    void MakeRoomForTexts();

    // TUploadDisplay
    void DebugMessage(const QString &text) override;
    void DebugStatus(const QString &text) override;
    void EchoReceived(const QByteArray &chunk) override;
    void ShowProgress(int32_t percent, const QString &text) override;
    void ShowCompleted() override;
    bool CloseOnCompletion() const override;
    void CloseMainWindow() override;

    // TSerialLinkHost: the link echoes every character it sends into the debug window.
    int32_t DownloadMode() const override { return 0; }
    QIODevice *CaptureFile(int32_t) override { return nullptr; }
    void CountRecord() override {}
    bool DebugEchoVisible() const override { return true; }
    void EchoSentToDebug(const QString &text) override;
    void EchoReceivedToDebug(const char *) override {}
    bool TerminalEcho() const override { return false; }
    void EchoReceivedToTerminal(const char *) override {}

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    TFormSerial &link_;
    TSerialBootLine line_;
    TDebugForm &debug_;
    QString programName_;
    QTimer idle_;
    platform::ReleasedChord infoKey_{Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier}; // toggles the expert view
    int heightWithoutInfo_ = 0; // the window's height before the expert view showed
};
