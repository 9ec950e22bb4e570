/*
 * Builds the non-modal System Setup dialog on four tabs and ties its controls to the owning
 * TBrantholm window. The processing check boxes, the dogleg limit and the method radio buttons are
 * copied into the owner's Switches through StoreSwitches as soon as they change. Unit names are
 * pushed on each combo choice, but the owner's unit and convention setup runs only on OK. Each
 * show takes a snapshot of the unit combos, twelve check boxes and the dogleg text, and Cancel
 * writes that snapshot back before hiding. The expert groups stay hidden until the expert box,
 * revealed by Ctrl+Shift+I, is checked.
 */
#include "brantholm/ui/fSetup.h"

#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/Settings.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/CancelButton.h"
#include "platform/ui/LineEditField.h"
#include "platform/ui/ScreenPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 610;

// Creates a check box owned by parent, and sets a tool tip only when the hint is not empty.
QCheckBox *Box(const char *name, const QString &caption, bool checked, QWidget *parent, const QString &hint = {})
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    if (!hint.isEmpty())
        box->setToolTip(hint);
    return box;
}

QGroupBox *Group(const char *name, const QString &caption, QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    // The group owns this vertical layout, and later code casts group->layout() to QVBoxLayout on
    // that basis.
    new QVBoxLayout(group);
    return group;
}

QComboBox *UnitCombo(const char *name, const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    combo->setEditable(false);
    return combo;
}

// Each page gets a vertical layout and is appended, so the tabs appear in the order the
// Create...Tab calls run.
QWidget *Tab(const char *name, QTabWidget *pages, const QString &caption)
{
    auto *tab = new QWidget(pages);
    tab->setObjectName(QString::fromLatin1(name));
    new QVBoxLayout(tab);
    pages->addTab(tab, caption);
    return tab;
}

} // namespace

TSetupForm::TSetupForm(TBrantholm *owner) : QDialog(owner), owner_(owner)
{
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("System Setup"));
    platform::SetFixedBorder(this, Qt::Dialog);
    setModal(false);
    // The help context number is kept as a dynamic property on the form, not in a member.
    setProperty("HelpContext", kHelpContext);
    auto *layout = new QVBoxLayout(this);
    PageControlSetup = new QTabWidget(this);
    PageControlSetup->setObjectName(QStringLiteral("PageControlSetup"));
    layout->addWidget(PageControlSetup);
    // The tabs must exist before ConnectHandlers, which connects to their controls. StoreSwitches
    // runs last so the owner's Switches start from the control defaults: dogleg off, limit 0.26
    // and method 0.
    CreateProcessingTab();
    CreateUnitsTab();
    CreateConventionsTab();
    CreateMiscTab();

    auto *buttons = new QHBoxLayout;
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    layout->addWidget(status);

    ConnectHandlers();
    StoreSwitches();
}

void TSetupForm::CreateProcessingTab()
{
    TabProcessing = Tab("TabProcessing", PageControlSetup, QStringLiteral("Processing"));
    GroupBox4 = Group("GroupBox4", QStringLiteral("Dogleg"), TabProcessing);
    TabProcessing->layout()->addWidget(GroupBox4);
    CheckDogleg = Box("CheckDogleg", QStringLiteral("Enable dogleg control"), false, GroupBox4,
                      QStringLiteral("Check to enable curvature constraint (NOT recommended)"));
    EditDoglegLimit = new QLineEdit(GroupBox4);
    EditDoglegLimit->setObjectName(QStringLiteral("EditDoglegLimit"));
    EditDoglegLimit->setToolTip(QStringLiteral("Enter maximum expected borehole curvature rate. Processing will "
                                               "attempt to keep derived curvature below this rate."));
    // This default text parses, so the StoreSwitches call in the constructor stores 0.26.
    EditDoglegLimit->setText(FloatToText(0.26));
    LabelDogleg = new QLabel(GroupBox4);
    LabelDogleg->setObjectName(QStringLiteral("LabelDogleg"));
    // LabelDogleg starts empty and disabled. UnitComboChange fills it with the angle/depth unit
    // pair, and checking the dogleg box enables it.
    LabelDogleg->setEnabled(false);
    Label3 = new QLabel(QStringLiteral("Suggested value:"), GroupBox4);
    Label3->setObjectName(QStringLiteral("Label3"));
    // The form filters this label's events itself; see eventFilter.
    Label3->installEventFilter(this);
    auto *label5 = new QLabel(QStringLiteral("Metric: 1 deg/m"), GroupBox4);
    label5->setObjectName(QStringLiteral("Label5"));
    auto *label6 = new QLabel(QStringLiteral("Imperial: 0.3 deg/ft"), GroupBox4);
    label6->setObjectName(QStringLiteral("Label6"));
    auto *label7 = new QLabel(QStringLiteral("See help for"), GroupBox4);
    label7->setObjectName(QStringLiteral("Label7"));
    auto *label8 = new QLabel(QStringLiteral("detailed explanation."), GroupBox4);
    label8->setObjectName(QStringLiteral("Label8"));
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(EditDoglegLimit);
    limitRow->addWidget(LabelDogleg);
    auto *groupLayout = static_cast<QVBoxLayout *>(GroupBox4->layout());
    groupLayout->addWidget(CheckDogleg);
    groupLayout->addLayout(limitRow);
    for (QWidget *label : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(label5),
                           static_cast<QWidget *>(label6), static_cast<QWidget *>(label7),
                           static_cast<QWidget *>(label8)})
        groupLayout->addWidget(label);

    // Checked by default; the Mining preset checks it and the Oilfield preset clears it.
    CheckInsertZeroDepthShot =
        Box("CheckInsertZeroDepthShot", QStringLiteral("Insert Zero-depth station"), true, TabProcessing,
            QStringLiteral("Check to insert placeholder shot at zero depth if there is none recorded. This is "
                           "necessary for proper coordinate calculation."));
    TabProcessing->layout()->addWidget(CheckInsertZeroDepthShot);

    GroupBoxExpertProcessingOptions =
        Group("GroupBoxExpertProcessingOptions", QStringLiteral("Expert Processing Options"), TabProcessing);
    CheckNonLinearR4 = Box("CheckNonLinearR4", QStringLiteral("Non-linear offset correction (rev1 and 3 tools)"),
                           true, GroupBoxExpertProcessingOptions,
                           QStringLiteral("Check to enable non-linear offset correction for revision 1 and 3 "
                                          "tools (recommended)"));
    CheckNonLinearR7R9 = Box("CheckNonLinearR7R9", QStringLiteral("Non-linear offset correction (rev4 tools)"),
                             true, GroupBoxExpertProcessingOptions,
                             QStringLiteral("Check to enable non-linear offset correction for revision 4 tools "
                                            "(not recommended)"));
    CheckLimitNonLinear = Box("CheckLimitNonLinear", QStringLiteral("Limit non-linear correction (if enabled)"),
                              true, GroupBoxExpertProcessingOptions,
                              QStringLiteral("Check to place limits on non-linear offset corrections (recommended)"));
    CheckStepwiseWeighting = Box("CheckStepwiseWeighting", QStringLiteral("Stepwise weighting"), true,
                                 GroupBoxExpertProcessingOptions,
                                 QStringLiteral("For the Stepwise method, apply sensitivity weighting (recommended)"));
    for (QCheckBox *box : {CheckNonLinearR4, CheckNonLinearR7R9, CheckLimitNonLinear, CheckStepwiseWeighting})
        GroupBoxExpertProcessingOptions->layout()->addWidget(box);
    // Both expert groups start hidden, and only vShowExpertOptions shows them.
    GroupBoxExpertProcessingOptions->hide();
    TabProcessing->layout()->addWidget(GroupBoxExpertProcessingOptions);

    RadioGroupExpertProcessingMethod =
        Group("RadioGroupExpertProcessingMethod", QStringLiteral("Expert Processing Algorithm"), TabProcessing);
    RadioGroupExpertProcessingMethod->setToolTip(
        QStringLiteral("Choose processing method. The block method is recommended."));
    MethodButtons = new QButtonGroup(RadioGroupExpertProcessingMethod);
    const char *const methods[3] = {"Method 1 - Block", "Method 2 - Stepwise", "Method 3 - Hybrid"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QRadioButton(QString::fromLatin1(methods[i]), RadioGroupExpertProcessingMethod);
        button->setObjectName(QStringLiteral("RadioMethod%1").arg(i + 1));
        // Button ids 0 to 2 follow the list order, so ProcessingMethod reads 0 for Block, 1 for
        // Stepwise and 2 for Hybrid.
        MethodButtons->addButton(button, i);
        RadioGroupExpertProcessingMethod->layout()->addWidget(button);
    }
    MethodButtons->button(0)->setChecked(true);
    RadioGroupExpertProcessingMethod->hide();
    TabProcessing->layout()->addWidget(RadioGroupExpertProcessingMethod);

    ButtonResetDefaults = new QPushButton(QStringLiteral("Reset defaults"), TabProcessing);
    ButtonResetDefaults->setObjectName(QStringLiteral("ButtonResetDefaults"));
    TabProcessing->layout()->addWidget(ButtonResetDefaults);
}

void TSetupForm::CreateUnitsTab()
{
    TabUnits = Tab("TabUnits", PageControlSetup, QStringLiteral("Units"));
    auto *form = new QFormLayout;
    // Combo index order matters: the snapshot restores by index, while the owner's unit text comes
    // from the current item text.
    ComboDepthUnit = UnitCombo("ComboDepthUnit", {QStringLiteral("m"), QStringLiteral("ft")}, TabUnits);
    ComboAngleUnit = UnitCombo("ComboAngleUnit", {QStringLiteral("deg"), QStringLiteral("gons")}, TabUnits);
    ComboTempUnit = UnitCombo("ComboTempUnit", {QStringLiteral("°C"), QStringLiteral("°F")}, TabUnits);
    form->addRow(QStringLiteral("Depth unit:"), ComboDepthUnit);
    form->addRow(QStringLiteral("Angle Unit:"), ComboAngleUnit);
    form->addRow(QStringLiteral("Temperature:"), ComboTempUnit);
    static_cast<QVBoxLayout *>(TabUnits->layout())->addLayout(form);
    CheckBoxHighRes = Box("CheckBoxHighRes", QStringLiteral("High Resolution output"), false, TabUnits,
                          QStringLiteral("Output selected data fields to two decimal places rather than the "
                                         "default of one."));
    TabUnits->layout()->addWidget(CheckBoxHighRes);
}

void TSetupForm::CreateConventionsTab()
{
    TabConventions = Tab("TabConventions", PageControlSetup, QStringLiteral("Conventions"));
    CheckZeroAngleHorizontal =
        Box("CheckZeroAngleHorizontal", QStringLiteral("Zero dip angle is horizontal"), true, TabConventions);
    CheckZeroAngleVertical =
        Box("CheckZeroAngleVertical", QStringLiteral("Zero inclination angle is vertical down"), false, TabConventions);
    CheckDipAnglePositiveDown =
        Box("CheckDipAnglePositiveDown", QStringLiteral("Dip angle positive down"), false, TabConventions);
    CheckElevationPositiveUp =
        Box("CheckElevationPositiveUp", QStringLiteral("Elevation positive up"), true, TabConventions);
    ButtonMining = new QPushButton(QStringLiteral("Mining default"), TabConventions);
    ButtonMining->setObjectName(QStringLiteral("ButtonMining"));
    ButtonOilfield = new QPushButton(QStringLiteral("Oilfield default"), TabConventions);
    ButtonOilfield->setObjectName(QStringLiteral("ButtonOilfield"));
    for (QWidget *control : {static_cast<QWidget *>(CheckZeroAngleHorizontal),
                             static_cast<QWidget *>(CheckZeroAngleVertical),
                             static_cast<QWidget *>(CheckDipAnglePositiveDown),
                             static_cast<QWidget *>(CheckElevationPositiveUp), static_cast<QWidget *>(ButtonMining),
                             static_cast<QWidget *>(ButtonOilfield)})
        TabConventions->layout()->addWidget(control);
}

void TSetupForm::CreateMiscTab()
{
    TabMisc = Tab("TabMisc", PageControlSetup, QStringLiteral("Misc"));
    auto *printing = Group("GroupBox1", QStringLiteral("Printing"), TabMisc);
    CheckShrinkWidth =
        Box("CheckShrinkWidth", QStringLiteral("Shrink printout to fit one page width"), false, printing);
    CheckForceBWPrinting = Box("CheckForceBWPrinting", QStringLiteral("Force black and white printing"), false, printing);
    // The printing boxes are disabled, but CheckForceBWPrinting is still saved and restored by the
    // Cancel snapshot.
    CheckShrinkWidth->setEnabled(false);
    CheckForceBWPrinting->setEnabled(false);
    printing->layout()->addWidget(CheckShrinkWidth);
    printing->layout()->addWidget(CheckForceBWPrinting);

    auto *display = Group("GroupBox2", QStringLiteral("Graph and grid display"), TabMisc);
    CheckEqualScales = Box("CheckEqualScales", QStringLiteral("Equal horizontal scales"), true, display);
    CheckPermitVariableVerticalScale =
        Box("CheckPermitVariableVerticalScale", QStringLiteral("Permit vertical expansion/contraction of scales"),
            true, display);
    CheckDisplayVisual = Box("CheckDisplayVisual", QStringLiteral("Display visual quality indicators"), false, display,
                             QStringLiteral("If checked will show colour bands on selected parameters permitting "
                                            "rapid quality assessment of a survey"));
    for (QCheckBox *box : {CheckEqualScales, CheckPermitVariableVerticalScale, CheckDisplayVisual})
        display->layout()->addWidget(box);

    auto *reminders = Group("GroupBox3", QStringLiteral("Reminders and mode"), TabMisc);
    CheckResetReminders = Box("CheckResetReminders",
                              QStringLiteral("Enable all reminder prompts (next time program starts)"), false, reminders);
    CheckBoxExpert = Box("CheckBoxExpert", QStringLiteral("Enable expert mode"), false, reminders);
    CheckBoxExpert->hide();
    reminders->layout()->addWidget(CheckResetReminders);
    reminders->layout()->addWidget(CheckBoxExpert);

    GroupBoxExpertMisc = Group("GroupBoxExpertMisc", QStringLiteral("Miscellaneous Expert Options"), TabMisc);
    CheckBoxIgnoreZ = Box("CheckBoxIgnoreZ", QStringLiteral("Ignore Z-axis accelerometer data (not recommended)"),
                          false, GroupBoxExpertMisc,
                          QStringLiteral("If Z-accelerometer has failed, checking this box will ignore that data"));
    CheckEnableDebugOutput =
        Box("CheckEnableDebugOutput", QStringLiteral("Enable debugging output"), false, GroupBoxExpertMisc);
    CheckDisplayDebugWindow =
        Box("CheckDisplayDebugWindow", QStringLiteral("Display debug window"), false, GroupBoxExpertMisc);
    CheckOutputSemiProcessedData =
        Box("CheckOutputSemiProcessedData", QStringLiteral("Output semi-processed data (generation 4 tools and later)"),
            false, GroupBoxExpertMisc);
    CheckOutputSimpleSemi = Box("CheckOutputSimpleSemi", QStringLiteral("Simplified output (for easier Excel import)"),
                                false, GroupBoxExpertMisc);
    CheckEnableAllWarnings =
        Box("CheckEnableAllWarnings", QStringLiteral("Enable all data warnings (not required)"), false,
            GroupBoxExpertMisc,
            QStringLiteral("Enables detailed warnings about data issues outside the survey (not required)"));
    CheckLocalTime = Box("CheckLocalTime", QStringLiteral("Use local time (disabled)"), false, GroupBoxExpertMisc,
                         QStringLiteral("For old data sets, enables processing on computers set to a different "
                                        "time zone"));
    // Hidden, yet still part of the Cancel snapshot.
    CheckLocalTime->hide();
    auto *simpleRow = new QHBoxLayout;
    // The spacing indents the simplified-output box under the semi-processed box it depends on.
    simpleRow->addSpacing(20);
    simpleRow->addWidget(CheckOutputSimpleSemi);
    auto *expertLayout = static_cast<QVBoxLayout *>(GroupBoxExpertMisc->layout());
    expertLayout->addWidget(CheckBoxIgnoreZ);
    expertLayout->addWidget(CheckEnableDebugOutput);
    expertLayout->addWidget(CheckDisplayDebugWindow);
    expertLayout->addWidget(CheckOutputSemiProcessedData);
    expertLayout->addLayout(simpleRow);
    expertLayout->addWidget(CheckEnableAllWarnings);
    expertLayout->addWidget(CheckLocalTime);
    GroupBoxExpertMisc->hide();

    for (QWidget *group : {static_cast<QWidget *>(printing), static_cast<QWidget *>(display),
                           static_cast<QWidget *>(reminders), static_cast<QWidget *>(GroupBoxExpertMisc)})
        TabMisc->layout()->addWidget(group);
}

void TSetupForm::ConnectHandlers()
{
    connect(ButtonOK, &QPushButton::clicked, this, &TSetupForm::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TSetupForm::ButtonCancelClick);
    platform::EscapeClicks(this, ButtonCancel);
    for (QComboBox *combo : {ComboDepthUnit, ComboAngleUnit, ComboTempUnit})
        connect(combo, &QComboBox::activated, this, [this] { UnitComboChange(); });
    connect(CheckZeroAngleHorizontal, &QCheckBox::toggled, this, [this] { CheckZeroAngleHorizontalClick(); });
    connect(ButtonMining, &QPushButton::clicked, this, &TSetupForm::ButtonMiningClick);
    connect(ButtonOilfield, &QPushButton::clicked, this, &TSetupForm::ButtonOilfieldClick);
    // Only the enabled state follows the box; the limit text is kept while the edit is disabled.
    connect(CheckDogleg, &QCheckBox::toggled, this, [this](bool on) {
        EditDoglegLimit->setEnabled(on);
        LabelDogleg->setEnabled(on);
    });
    // The high-resolution state goes to the owner at once, not on OK.
    connect(CheckBoxHighRes, &QCheckBox::toggled, this, [this](bool on) {
        if (owner_)
            owner_->vSetHighResolution(on);
    });
    // Variable vertical scales can be changed only while equal scales is checked.
    connect(CheckEqualScales, &QCheckBox::toggled, this,
            [this](bool on) { CheckPermitVariableVerticalScale->setEnabled(on); });
    // Unchecking calls vShowExpertOptions(false), which also hides this box again, so the shortcut
    // is needed to bring it back. Clearing debug output then cascades and clears semi-processed
    // output too.
    connect(CheckBoxExpert, &QCheckBox::toggled, this, [this](bool on) {
        vShowExpertOptions(on);
        if (!on)
            CheckEnableDebugOutput->setChecked(false);
    });
    // With no owner or no debug form, the box changes only the stored switch. After the debug
    // window is shown, this window is activated again if it is visible, so it keeps the focus.
    connect(CheckDisplayDebugWindow, &QCheckBox::toggled, this, [this](bool on) {
        if (!owner_ || !owner_->DebugForm)
            return;
        if (on) {
            owner_->DebugForm->show();
            if (isVisible())
                activateWindow();
        } else {
            owner_->DebugForm->hide();
        }
    });
    // Unchecking debug output clears semi-processed output, and checking semi-processed output
    // below forces debug output back on, so the two never end up as semi on and debug off.
    connect(CheckEnableDebugOutput, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            CheckOutputSemiProcessedData->setChecked(false);
    });
    connect(CheckOutputSemiProcessedData, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckEnableDebugOutput->setChecked(true);
    });
    // The lambda ignores the new state, so toggling the simplified box either way checks the
    // semi-processed box, which in turn turns debug output on.
    connect(CheckOutputSimpleSemi, &QCheckBox::toggled, this,
            [this] { CheckOutputSemiProcessedData->setChecked(true); });
    // The warning appears only when the box becomes checked, and ShowInformation is told whether
    // the owner is in quiet mode.
    connect(CheckLocalTime, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ShowInformation(QStringLiteral("This option should only be used in rare instances with legacy QX1 tools. "
                                           "It will cause errors if used with later instruments."),
                            nullptr, QString(), owner_ && owner_->QuietMode());
    });
    connect(ButtonResetDefaults, &QPushButton::clicked, this, &TSetupForm::ButtonResetDefaultsClick);

    // The processing switches follow their controls at once.
    for (QCheckBox *box : {CheckDogleg, CheckNonLinearR4, CheckNonLinearR7R9, CheckLimitNonLinear,
                           CheckStepwiseWeighting, CheckBoxIgnoreZ, CheckInsertZeroDepthShot, CheckEnableDebugOutput,
                           CheckDisplayDebugWindow, CheckOutputSemiProcessedData, CheckOutputSimpleSemi})
        connect(box, &QCheckBox::toggled, this, &TSetupForm::StoreSwitches);
    // textChanged fires on every keystroke, so the stored limit follows the text as it is typed
    // whenever it parses.
    connect(EditDoglegLimit, &QLineEdit::textChanged, this, &TSetupForm::StoreSwitches);
    // idToggled fires for the button turned off and for the one turned on, so StoreSwitches runs
    // twice per method change. Each run reads the current state, so the second run leaves the
    // final value.
    connect(MethodButtons, &QButtonGroup::idToggled, this, &TSetupForm::StoreSwitches);

    // Ctrl+Shift+I reveals the expert-mode box, wherever the focus is on the form.
    auto *expertKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this);
    expertKey->setContext(Qt::WindowShortcut);
    connect(expertKey, &QShortcut::activated, this, [this] { CheckBoxExpert->setVisible(true); });
}

void TSetupForm::StoreSwitches()
{
    // Without an owner nothing is stored, as with the other handlers here that write to the owner.
    if (!owner_)
        return;
    TProcessSwitches &s = owner_->Switches;
    s.CheckDogleg = CheckDogleg->isChecked();
    double limit = 0;
    // The limit is written only when TextToFloat succeeds, so while the text fails to parse,
    // Switches keeps the last value that did.
    if (TextToFloat(EditDoglegLimit->text().trimmed(), &limit))
        s.EditDoglegLimit = limit;
    s.CheckNonLinearR4 = CheckNonLinearR4->isChecked();
    s.CheckNonLinearR7R9 = CheckNonLinearR7R9->isChecked();
    s.CheckLimitNonLinear = CheckLimitNonLinear->isChecked();
    s.CheckStepwiseWeighting = CheckStepwiseWeighting->isChecked();
    s.CheckBoxIgnoreZ = CheckBoxIgnoreZ->isChecked();
    s.CheckInsertZeroDepthShot = CheckInsertZeroDepthShot->isChecked();
    s.CheckEnableDebugOutput = CheckEnableDebugOutput->isChecked();
    s.CheckDisplayDebugWindow = CheckDisplayDebugWindow->isChecked();
    s.CheckOutputSemiProcessedData = CheckOutputSemiProcessedData->isChecked();
    s.CheckOutputSimpleSemi = CheckOutputSimpleSemi->isChecked();
    s.ExpertProcessingMethod = ProcessingMethod();
}

void TSetupForm::SetProcessingMethod(int item)
{
    // button() gives null for an id with no button, so ids outside 0 to 2 leave the selection
    // unchanged.
    if (QAbstractButton *button = MethodButtons->button(item))
        button->setChecked(true);
}

// checkedId() is -1 when no button is checked, and max turns that into method 0.
int TSetupForm::ProcessingMethod() const { return std::max(0, MethodButtons->checkedId()); }

QCheckBox *TSetupForm::SnapshotBox(int index) const
{
    // The array order is the slot index used by both showEvent and ButtonCancelClick, so each box
    // is restored from its own slot. The index must be 0 to 11.
    QCheckBox *const boxes[12] = {CheckResetReminders,  CheckLocalTime,           CheckDogleg,
                                  CheckNonLinearR4,     CheckNonLinearR7R9,       CheckLimitNonLinear,
                                  CheckInsertZeroDepthShot, CheckStepwiseWeighting, CheckBoxHighRes,
                                  CheckForceBWPrinting, CheckEqualScales,         CheckPermitVariableVerticalScale};
    return boxes[index];
}

void TSetupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only
    // shows requested by the program run the centring call.
    if (!event->spontaneous())
        platform::CentreOnWindow(this, owner_);
    // The snapshot is retaken on every show, so Cancel returns to the state at the last opening.
    // The convention tab boxes, the expert and debug boxes, the method buttons, CheckDisplayVisual
    // and CheckShrinkWidth are outside it and keep their edits on Cancel.
    snapshot_.depthUnit = ComboDepthUnit->currentIndex();
    snapshot_.angleUnit = ComboAngleUnit->currentIndex();
    snapshot_.tempUnit = ComboTempUnit->currentIndex();
    for (int i = 0; i < 12; ++i)
        snapshot_.boxes[i] = SnapshotBox(i)->isChecked();
    snapshot_.doglegLimit = EditDoglegLimit->text();
    snapshot_.doglegLabel = LabelDogleg->text();
    // The dependent enabled states are brought in line with their boxes on every show, whether or
    // not the toggled handlers ran.
    CheckPermitVariableVerticalScale->setEnabled(CheckEqualScales->isChecked());
    EditDoglegLimit->setEnabled(CheckDogleg->isChecked());
    LabelDogleg->setEnabled(CheckDogleg->isChecked());
    // Each opening starts on the Processing tab.
    PageControlSetup->setCurrentWidget(TabProcessing);
}

bool TSetupForm::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse release on the "Suggested value:" label runs the Cancel path and is consumed; every
    // other event goes to the default filter.
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        ButtonCancelClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSetupForm::vShowExpertOptions(bool show)
{
    // Shows or hides all three expert groups together. When called from the expert box's toggled
    // handler, setChecked gets the box's current value, emits nothing and so does not recurse.
    GroupBoxExpertProcessingOptions->setVisible(show);
    RadioGroupExpertProcessingMethod->setVisible(show);
    GroupBoxExpertMisc->setVisible(show);
    CheckBoxExpert->setChecked(show);
    CheckBoxExpert->setVisible(show);
}

// Copies the unit texts into the owner and rebuilds the dogleg unit label: angle "gons" and depth
// "ft" give "gons/ft". The temperature combo plays no part here.
void TSetupForm::UnitComboChange()
{
    if (!owner_)
        return;
    owner_->DepthUnitText = ComboDepthUnit->currentText();
    owner_->AngleUnitText = ComboAngleUnit->currentText();
    LabelDogleg->setText(owner_->AngleUnitText + QLatin1Char('/') + owner_->DepthUnitText);
}

void TSetupForm::CheckZeroAngleHorizontalClick()
{
    // When zero is horizontal, the vertical-inclination box is disabled and dip-positive-down is
    // enabled; when it is not, both are reversed.
    const bool horizontal = CheckZeroAngleHorizontal->isChecked();
    CheckZeroAngleVertical->setEnabled(!horizontal);
    CheckDipAnglePositiveDown->setEnabled(horizontal);
}

void TSetupForm::SetConventionBoxes(bool zeroHorizontal, bool zeroVertical, bool elevationUp, bool insertZero)
{
    // The enabled states are set directly below because setChecked with an unchanged value emits
    // no toggled signal, so CheckZeroAngleHorizontalClick might not run.
    CheckZeroAngleHorizontal->setChecked(zeroHorizontal);
    CheckZeroAngleVertical->setChecked(zeroVertical);
    CheckDipAnglePositiveDown->setChecked(false);
    CheckElevationPositiveUp->setChecked(elevationUp);
    CheckZeroAngleVertical->setEnabled(!zeroHorizontal);
    CheckDipAnglePositiveDown->setEnabled(zeroHorizontal);
    // Changing this box also stores the processing switches through its toggled connection.
    CheckInsertZeroDepthShot->setChecked(insertZero);
    if (owner_)
        owner_->Columns.SetInclinationTitle(zeroVertical);
}

void TSetupForm::ButtonMiningClick()
{
    try {
        // Mining preset: zero angle horizontal, elevation up and the zero-depth shot inserted.
        // SetConventionBoxes always clears dip-positive-down.
        SetConventionBoxes(true, false, true, true);
    }
    VORTREL_CATCH("TSetupForm")
}

void TSetupForm::ButtonOilfieldClick()
{
    try {
        // Oilfield preset: zero inclination vertical, elevation up and no zero-depth shot
        // insertion.
        SetConventionBoxes(false, true, true, false);
    }
    VORTREL_CATCH("TSetupForm")
}

void TSetupForm::ButtonOKClick()
{
    try {
        platform::LineEditField limit(EditDoglegLimit);
        // A rejected limit is reset to 0.26, which textChanged also stores in Switches. The form
        // then stays open and nothing else is applied.
        if (!ValidateEdit(limit, kValidateFloat | kValidatePositive)) {
            EditDoglegLimit->setText(FloatToText(0.26));
            return;
        }
        if (owner_) {
            // Unit values go to the owner first, then UnitComboChange refreshes the owner's unit
            // texts and the dogleg label, then conventions are copied and the units are applied to
            // the result windows.
            owner_->SetUnitValuesFromSetup();
            UnitComboChange();
            owner_->CopyConventionsFromSetup();
            owner_->vApplyUnitsToResultWindows();
        }
        if (CheckResetReminders->isChecked()) {
            try {
                platform::Settings *key = owner_ ? owner_->SettingsKey() : nullptr;
                const bool quiet = owner_ && owner_->QuietMode();
                // The dialog-display section is erased only outside quiet mode and only if it
                // exists. The message is still passed to ShowInformation with the quiet flag.
                if (!quiet && key && key->SectionExists(QString::fromLatin1(DialogDisplaySection())))
                    key->EraseSection(QString::fromLatin1(DialogDisplaySection()));
                ShowInformation(
                    QStringLiteral("All questions, confirmations, and information dialogs will now be displayed."),
                    nullptr, QString(), quiet);
            } catch (...) {
                // The reminder reset is best effort; the form still closes.
            }
        }
        // The form is hidden, not destroyed, so its controls keep their state for the next show
        // and snapshot.
        hide();
    }
    VORTREL_CATCH("TSetupForm")
}

void TSetupForm::ButtonCancelClick()
{
    try {
        // setCurrentIndex emits no activated, hence the explicit UnitComboChange below. Restoring
        // the boxes does fire toggled, so StoreSwitches and the high-resolution handler follow the
        // restored values.
        ComboDepthUnit->setCurrentIndex(snapshot_.depthUnit);
        ComboAngleUnit->setCurrentIndex(snapshot_.angleUnit);
        ComboTempUnit->setCurrentIndex(snapshot_.tempUnit);
        for (int i = 0; i < 12; ++i)
            SnapshotBox(i)->setChecked(snapshot_.boxes[i]);
        EditDoglegLimit->setText(snapshot_.doglegLimit);
        LabelDogleg->setText(snapshot_.doglegLabel);
        UnitComboChange();
        hide();
    }
    VORTREL_CATCH("TSetupForm")
}

void TSetupForm::ButtonResetDefaultsClick()
{
    try {
        const bool quiet = owner_ && owner_->QuietMode();
        // Declining the question leaves everything unchanged.
        if (!ConfirmYesNo(QStringLiteral("Using this option will restart the program. Do you want to proceed?"),
                          nullptr, QString(), true, quiet))
            return;
        platform::Settings *key = owner_ ? owner_->SettingsKey() : nullptr;
        // Without a settings key, nothing is erased and no restart happens.
        if (!key)
            return;
        // These six sections are erased one by one, and then the owner's restart method is called.
        for (const char *section : {"DialogDisplay", "DXF", "Printing", "ProcessParameters", "Units", "Dogleg"})
            key->EraseSection(QString::fromLatin1(section));
        if (owner_)
            owner_->RestartAfterReset();
    }
    VORTREL_CATCH("TSetupForm")
}
