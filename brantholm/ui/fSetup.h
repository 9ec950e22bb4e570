#pragma once
// The settings dialog "System Setup". Its controls are the program's live
// processing switches: every change of a processing box, the dogleg limit or
// the method group is written at once into the main window's TProcessSwitches,
// which processing reads at its next step. Only the units and the angle
// conventions wait for OK. Shown modeless; OK and Cancel hide it; Cancel puts
// back what the form showed when it was opened.
#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class TBrantholm;

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(TBrantholm *owner);

    // ---- handlers other code runs ----
    void vShowExpertOptions(bool show);
    void UnitComboChange();
    void CheckZeroAngleHorizontalClick();
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonMiningClick();
    void ButtonOilfieldClick();
    void ButtonResetDefaultsClick();
    // Sets the method group's item (0 block, 1 stepwise, 2 hybrid).
    void SetProcessingMethod(int item);
    int ProcessingMethod() const;

    // ---- controls ----
    QTabWidget *PageControlSetup = nullptr;
    QWidget *TabProcessing = nullptr;
    QWidget *TabUnits = nullptr;
    QWidget *TabConventions = nullptr;
    QWidget *TabMisc = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QCheckBox *CheckDogleg = nullptr;
    QLineEdit *EditDoglegLimit = nullptr;
    QLabel *LabelDogleg = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *CheckInsertZeroDepthShot = nullptr;
    QGroupBox *GroupBoxExpertProcessingOptions = nullptr;
    QCheckBox *CheckNonLinearR4 = nullptr;
    QCheckBox *CheckNonLinearR7R9 = nullptr;
    QCheckBox *CheckLimitNonLinear = nullptr;
    QCheckBox *CheckStepwiseWeighting = nullptr;
    QGroupBox *RadioGroupExpertProcessingMethod = nullptr;
    QButtonGroup *MethodButtons = nullptr;
    QPushButton *ButtonResetDefaults = nullptr;
    QComboBox *ComboDepthUnit = nullptr;
    QComboBox *ComboAngleUnit = nullptr;
    QComboBox *ComboTempUnit = nullptr;
    QCheckBox *CheckBoxHighRes = nullptr;
    QCheckBox *CheckZeroAngleHorizontal = nullptr;
    QCheckBox *CheckZeroAngleVertical = nullptr;
    QCheckBox *CheckDipAnglePositiveDown = nullptr;
    QCheckBox *CheckElevationPositiveUp = nullptr;
    QPushButton *ButtonMining = nullptr;
    QPushButton *ButtonOilfield = nullptr;
    QCheckBox *CheckShrinkWidth = nullptr;
    QCheckBox *CheckForceBWPrinting = nullptr;
    QCheckBox *CheckEqualScales = nullptr;
    QCheckBox *CheckPermitVariableVerticalScale = nullptr;
    QCheckBox *CheckDisplayVisual = nullptr;
    QCheckBox *CheckResetReminders = nullptr;
    QCheckBox *CheckBoxExpert = nullptr;
    QGroupBox *GroupBoxExpertMisc = nullptr;
    QCheckBox *CheckBoxIgnoreZ = nullptr;
    QCheckBox *CheckEnableDebugOutput = nullptr;
    QCheckBox *CheckDisplayDebugWindow = nullptr;
    QCheckBox *CheckOutputSemiProcessedData = nullptr;
    QCheckBox *CheckOutputSimpleSemi = nullptr;
    QCheckBox *CheckEnableAllWarnings = nullptr;
    QCheckBox *CheckLocalTime = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Snapshot {
        int depthUnit = 0, angleUnit = 0, tempUnit = 0;
        bool boxes[12] = {};
        QString doglegLimit;
        QString doglegLabel;
    };
    void CreateProcessingTab();
    void CreateUnitsTab();
    void CreateConventionsTab();
    void CreateMiscTab();
    void ConnectHandlers();
    QCheckBox *SnapshotBox(int index) const;
    void SetConventionBoxes(bool zeroHorizontal, bool zeroVertical, bool elevationUp, bool insertZero);
    // Copies the processing controls into the main window's switches.
    void StoreSwitches();

    TBrantholm *owner_;
    Snapshot snapshot_;
};
