#pragma once
// "System Setup": the port (chosen from the machine's ports, a
// pseudo-terminal path works as well) and its communication check, units,
// data folder, download and misc. choices. Its controls hold the program's
// user settings while it runs; the main window fills them at start and
// saves them at a confirmed close.
#include "corvell/ui/FormExchange.h"
#include "platform/ui/ReleasedChord.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TCorvellMainForm;

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(TCorvellMainForm *main);

    QTabWidget *Pages = nullptr;
    QWidget *CommSetupSheet = nullptr, *UnitsSetupSheet = nullptr, *FileSetupSheet = nullptr,
            *DownloadSetupSheet = nullptr, *MiscSetupSheet = nullptr;
    QComboBox *ComPortCombo = nullptr;
    QPushButton *RefreshButton = nullptr;
    QLabel *DevInfoLabel = nullptr;
    QPushButton *CheckCommButton = nullptr;
    QComboBox *BaudCombo = nullptr;
    QComboBox *DepthUnitCombo = nullptr, *AngleUnitCombo = nullptr, *TempUnitCombo = nullptr;
    QPlainTextEdit *DataDirMemo = nullptr;
    QPushButton *DataDirBrowseButton = nullptr;
    QCheckBox *HighSpeedCheck = nullptr, *BinaryCheck = nullptr;
    QCheckBox *AutoNumericalKeyboardCheck = nullptr, *UseStopwatchCheck = nullptr;
    QLineEdit *LowMemoryWarningThresholdEdit = nullptr;
    // Shows every message again that the operator chose not to see (as Tools,
    // Setup, Show all questions).
    QPushButton *ResetMessages = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;
    // Expert options (Ctrl+Shift+I shows them).
    QCheckBox *DeleteASCIICalfileCheck = nullptr, *AllowDummyCalCheck = nullptr, *CheckBoxAutomatic = nullptr,
              *CheckBoxSyntheticData = nullptr;
    QLabel *LabelAutomatic = nullptr, *LabelSampling = nullptr;
    QLineEdit *EditAutomaticInterval = nullptr;
    QComboBox *ComboBoxSamplingRate = nullptr;

    int SavedDepthUnitIndex = 0;
    int SavedAngleUnitIndex = 0;

    void FormShow();
    void OKButtonClick();
    void CancelButtonClick();
    void ComPortComboChange();
    void RefreshButtonClick();
    // Two "!" awaiting '>' (16 s each); only the second answer counts. Never
    // while another exchange with the tool runs.
    void CheckCommButtonClick();
    void DataDirBrowseButtonClick();
    // Takes `folder` as the data folder choice: ends it with '/', creates it.
    // False (message shown) when it cannot be created.
    bool TakeDataFolder(QString folder);
    void AutoNumericalKeyboardCheckClick();
    void LowMemoryWarningThresholdEditChange();
    void CheckBoxAutomaticClick();
    // The automatic shots' interval in ms: EditAutomaticInterval's whole
    // seconds from 1 on; any other text becomes "60" (60000 ms).
    int AutomaticIntervalMs();
    void ShowExpertOptions();
    // The check button's state: no survey and no exchange running.
    void UpdateCheckCommEnabled();
    // A close while the communication check runs asks first (TFormExchange).
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Esc is the Cancel button.
    // The form sees the keys before its controls (Ctrl+Shift+I), and the
    // threshold box's focus goes to the keypad's tracking.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormKeyUp(const QEvent *event);
    void CheckComm();

    TFormExchange exchange_{*this};
    TCorvellMainForm *main_;
    platform::ReleasedChord expertKey_{Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier};
};

extern TSetupForm *SetupForm;
