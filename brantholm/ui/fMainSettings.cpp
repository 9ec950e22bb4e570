// The main window's settings in the key the processing and control programs
// share: read at creation (window position at the first showing), written at
// a close outside batch mode.
#include "brantholm/core/read/Processparam.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fDxf.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/ui/LineEditField.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/UpDown.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>

namespace {

// Section names in the settings store. The read methods and vWriteSettings use the same section
// and key pairs, so a key renamed on only one side loses that value at the next start.
const QString kVersion = QStringLiteral("Version");
const QString kDirectories = QStringLiteral("Directories");
const QString kDisplay = QStringLiteral("Display");
const QString kPrinting = QStringLiteral("Printing");
const QString kUnits = QStringLiteral("Units");
const QString kProcessParameters = QStringLiteral("ProcessParameters");
const QString kDxf = QStringLiteral("DXF");
const QString kPosition = QStringLiteral("ProcessPosition");

// The combo item whose text equals `text` (letter case ignored), or -1.
int ItemOf(const QStringList &items, const QString &text)
{
    // Returns the first match; letter case is ignored, so a stored "M" selects an item "m". An
    // empty list, or text matching no item, gives -1.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList ItemsOf(const QComboBox *combo)
{
    // Item texts are collected in index order, so the index ItemOf finds can go straight to
    // setCurrentIndex.
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

} // namespace

#define SETTINGS_LOG(text) LogToFile((text), QStringLiteral("fMain"), __LINE__, MaxLogSize)

void TBrantholm::vReadVersionValues()
{
    // Batch mode writes nothing to the store.
    if (CommandLine.Survey.QuietMode)
        return;
    // Each version value is written only when it is missing, so a value already in the store is
    // never overwritten.
    if (!Settings->ValueExists(kVersion, QStringLiteral("ProcessGeneralVersion")))
        Settings->WriteInteger(kVersion, QStringLiteral("ProcessGeneralVersion"), 3);
    if (!Settings->ValueExists(kVersion, QStringLiteral("INI_Process"))) {
        Settings->WriteInteger(kVersion, QStringLiteral("INI_Process"), PackedProgramVersion);
        // The store is flushed to its file only in this branch, right after the program's packed
        // version is first recorded.
        Settings->UpdateFile();
    }
}

void TBrantholm::vReadDisplaySettings()
{
    ColumnDisplay = Settings->ReadInteger(kDisplay, QStringLiteral("ColumnDisplay"), DEFAULT_COLUMN_DISPLAY);
    TSetupForm &f = *SetupForm;
    // Each setup check box is paired with its key in the Display section and the value used when
    // that key is absent. vWriteSettings saves the same boxes under the same names.
    const struct {
        QCheckBox *box;
        const char *name;
        bool fallback;
    } boxes[] = {
        {f.CheckEqualScales, "EqualScales", true},
        {f.CheckPermitVariableVerticalScale, "PermitVariableVerticalScale", true},
        {f.CheckDisplayVisual, "DisplayVisualQuality", true},
        {f.CheckBoxExpert, "Expert", false},
        {f.CheckDisplayDebugWindow, "DebugDisplay", false},
        {f.CheckEnableDebugOutput, "Debug", false},
        {f.CheckOutputSemiProcessedData, "SemiProcessOutput", false},
        {f.CheckOutputSimpleSemi, "SemiSimple", false},
    };
    for (const auto &entry : boxes)
        entry.box->setChecked(Settings->ReadBool(kDisplay, QString::fromLatin1(entry.name), entry.fallback));
    // vReadProcessingSettings reads the expert options from the store only while this box is
    // checked, so the box must be set first for those options to come from the store.
    if (f.CheckBoxExpert->isChecked())
        f.vShowExpertOptions(true);
}

void TBrantholm::vReadPrinterSettings()
{
    // Batch mode prints nothing: no printer is looked up.
    if (!QuietMode())
        vSelectPrinter(Settings->ReadString(kPrinting, QStringLiteral("Printer"), QString()));
    if (PrinterAvailable) {
        // 0 means portrait and any other value landscape; the default 1 gives landscape. This is
        // the same encoding vWriteSettings uses.
        const int orientation = Settings->ReadInteger(kPrinting, QStringLiteral("Orientation"), 1);
        Printer->setPageOrientation(orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape);
    }
    // These two boxes are read even when no printer is available.
    SetupForm->CheckForceBWPrinting->setChecked(Settings->ReadBool(kPrinting, QStringLiteral("ForceBWPrinting"), false));
    SetupForm->CheckShrinkWidth->setChecked(Settings->ReadBool(kPrinting, QStringLiteral("ShrinkPageWidth"), true));
}

void TBrantholm::vReadUnitSettings()
{
    try {
        TSetupForm &f = *SetupForm;
        // The four conventions are read into members first and then mirrored into the setup form's
        // boxes, so the members and the form agree.
        ZeroAngleHorizontal = Settings->ReadBool(kUnits, QStringLiteral("ZeroAngleHorizontal"), true);
        ZeroAngleStraightDown = Settings->ReadBool(kUnits, QStringLiteral("ZeroAngleStraightDown"), false);
        DipAnglePositiveDown = Settings->ReadBool(kUnits, QStringLiteral("DipAnglePositiveDown"), false);
        ElevationPositiveUp = Settings->ReadBool(kUnits, QStringLiteral("ElevationPositiveUp"), true);
        f.CheckZeroAngleHorizontal->setChecked(ZeroAngleHorizontal);
        f.CheckZeroAngleVertical->setChecked(ZeroAngleStraightDown);
        f.CheckDipAnglePositiveDown->setChecked(DipAnglePositiveDown);
        f.CheckElevationPositiveUp->setChecked(ElevationPositiveUp);
        CopyConventionsFromSetup();
        f.CheckZeroAngleHorizontalClick();
        f.CheckBoxHighRes->setChecked(Settings->ReadBool(kUnits, QStringLiteral("HighRes"), true));
        // -1 is passed as the instrument type. The processing settings are read after the
        // parameter file is loaded.
        LoadProcessParameters(-1);
        vReadProcessingSettings();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::LoadProcessParameters(int instrumentType)
{
    // ZeroAngleHorizontal is taken from the form's check box, not from the member, so it reflects
    // the box's state when this is called.
    TProcessParamLoad load;
    load.TempFilesPath = TempFilesPath;
    load.ShippedFolder = ProgramPath;
    load.ZeroAngleHorizontal = SetupForm->CheckZeroAngleHorizontal->isChecked();
    load.QuietMode = CommandLine.Survey.QuietMode;
    vLoadProcessParameterFile(instrumentType, load);
}

void TBrantholm::vReadProcessingSettings()
{
    try {
        TSetupForm &f = *SetupForm;
        // The limit is read as a number and shown as text; the default is 0.26. vWriteSettings
        // stores the text only after it passes validation.
        f.EditDoglegLimit->setText(FloatToText(Settings->ReadFloat(kProcessParameters, QStringLiteral("Dogleg"), 0.26)));
        f.CheckDogleg->setChecked(Settings->ReadBool(kProcessParameters, QStringLiteral("DoglegEnabled"), false));
        f.CheckInsertZeroDepthShot->setChecked(
            Settings->ReadBool(kProcessParameters, QStringLiteral("InsertZeroDepthShot"), true));
        // Outside expert mode the stored values are ignored and the four options are set to fixed
        // values. R7R9 is set to false here, while its stored default is true.
        if (f.CheckBoxExpert->isChecked()) {
            f.CheckNonLinearR4->setChecked(Settings->ReadBool(kProcessParameters, QStringLiteral("NonLinearOffsetR4"), true));
            f.CheckNonLinearR7R9->setChecked(
                Settings->ReadBool(kProcessParameters, QStringLiteral("NonLinearOffsetR7R9"), true));
            f.CheckLimitNonLinear->setChecked(Settings->ReadBool(kProcessParameters, QStringLiteral("LimitNonLinear"), true));
            f.CheckStepwiseWeighting->setChecked(
                Settings->ReadBool(kProcessParameters, QStringLiteral("StepwiseWeighting"), true));
        } else {
            f.CheckNonLinearR4->setChecked(true);
            f.CheckNonLinearR7R9->setChecked(false);
            f.CheckLimitNonLinear->setChecked(true);
            f.CheckStepwiseWeighting->setChecked(true);
        }
        f.SetProcessingMethod(0);
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::vReadDxfSettings()
{
    TExportDXFForm &d = *ExportDXFForm;
    d.SetSurveyLineColour(Settings->ReadInteger(kDxf, QStringLiteral("LineColour"), 3));
    d.SetHoleLabelTextColour(Settings->ReadInteger(kDxf, QStringLiteral("TextColour"), 5));
    d.SetLayerPlacement(Settings->ReadInteger(kDxf, QStringLiteral("SpecialLayers"), 0));
    d.SetDataType(Settings->ReadInteger(kDxf, QStringLiteral("DataType"), 0));
    d.EditDefaultLayer->setText(Settings->ReadString(kDxf, QStringLiteral("DefaultLayer"), QStringLiteral("0")));
    d.CheckBoxIncludeName->setChecked(Settings->ReadBool(kDxf, QStringLiteral("IncludeName"), true));
    d.EditTextSize->setText(FloatToText(Settings->ReadFloat(kDxf, QStringLiteral("TextSize"), 10.0)));
}

void TBrantholm::vReadUnitTexts()
{
    // Reads a unit text; a text that is no item selects item 0, which is written back.
    const auto select = [this](const QString &section, const QString &name, const QString &fallback,
                               const QStringList &items) {
        // For a stored "ft" that matches no item, item 0 is selected and its text is written back,
        // so the store then holds a valid value. items[0] needs the combo to have at least one
        // item.
        const int found = ItemOf(items, Settings->ReadString(section, name, fallback));
        if (found >= 0)
            return found;
        // In batch mode the fallback is chosen but nothing is written back.
        if (!CommandLine.Survey.QuietMode)
            Settings->WriteString(section, name, items[0]);
        return 0;
    };
    TSetupForm &f = *SetupForm;
    f.ComboDepthUnit->setCurrentIndex(select(kUnits, QStringLiteral("Depth"), QStringLiteral("m"), ItemsOf(f.ComboDepthUnit)));
    TExportDXFForm &d = *ExportDXFForm;
    // The DXF export keeps its own depth unit in the DXF section, separate from the setup form's
    // unit.
    d.ComboDepthUnit->setCurrentIndex(select(kDxf, QStringLiteral("DepthUnit"), QStringLiteral("m"), ItemsOf(d.ComboDepthUnit)));
    f.ComboAngleUnit->setCurrentIndex(select(kUnits, QStringLiteral("Angle"), QStringLiteral("deg"), ItemsOf(f.ComboAngleUnit)));
    f.ComboTempUnit->setCurrentIndex(
        select(kUnits, QStringLiteral("Temperature"), QStringLiteral("C"), ItemsOf(f.ComboTempUnit)));
}

void TBrantholm::vReadWindowPosition()
{
    try {
        // With no stored position section, the window keeps its current geometry. The defaults
        // below apply only to keys missing from a section that exists.
        if (!Settings || !Settings->SectionExists(kPosition))
            return;
        const int top = Settings->ReadInteger(kPosition, QStringLiteral("Top"), 10);
        const int left = Settings->ReadInteger(kPosition, QStringLiteral("Left"), 10);
        const int height = Settings->ReadInteger(kPosition, QStringLiteral("Height"), 500);
        const int width = Settings->ReadInteger(kPosition, QStringLiteral("Width"), 700);
        // 1 means minimized, 2 maximized and any other value normal, matching the encoding
        // vWriteSettings uses.
        const int state = Settings->ReadInteger(kPosition, QStringLiteral("State"), 0);
        setGeometry(left, top, width, height);
        if (state == 1)
            setWindowState(Qt::WindowMinimized);
        else if (state == 2)
            setWindowState(Qt::WindowMaximized);
        // The window is fitted only after the stored geometry and state are applied, so a place no
        // longer on any screen is corrected.
        vFitWindowToMonitor();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::vFitWindowToMonitor()
{
    try {
        // A place on no screen, or not wholly on one: the window at its
        // roomy size, its whole frame in the work area's corner.
        platform::BringOntoScreen(this, platform::RoomySize());
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::vWriteSettings()
{
    try {
        TSetupForm &f = *SetupForm;
        platform::Settings &s = *Settings;
        s.WriteInteger(kProcessParameters, QStringLiteral("Method"), f.ProcessingMethod());
        platform::LineEditField limit(f.EditDoglegLimit);
        // The dogleg limit is stored only if the text parses as a positive float. Otherwise a
        // message is shown, and the default 0.26 is stored with dogleg disabled, so the next start
        // reads a valid value.
        if (ValidateEdit(limit, kValidateFloat | kValidatePositive)) {
            // The value starts at the default in case TextToFloat leaves it unchanged.
            double value = 0.26;
            TextToFloat(f.EditDoglegLimit->text(), &value);
            s.WriteFloat(kProcessParameters, QStringLiteral("Dogleg"), value);
            s.WriteBool(kProcessParameters, QStringLiteral("DoglegEnabled"), f.CheckDogleg->isChecked());
        } else {
            ShowInformation(QStringLiteral("Bad value in Setup|Processing|Dogleg. Disabling dogleg control."), nullptr,
                            QString(), CommandLine.Survey.QuietMode);
            s.WriteFloat(kProcessParameters, QStringLiteral("Dogleg"), 0.26);
            s.WriteBool(kProcessParameters, QStringLiteral("DoglegEnabled"), false);
        }
        s.WriteBool(kProcessParameters, QStringLiteral("NonLinearOffsetR4"), f.CheckNonLinearR4->isChecked());
        s.WriteBool(kProcessParameters, QStringLiteral("NonLinearOffsetR7R9"), f.CheckNonLinearR7R9->isChecked());
        s.WriteBool(kProcessParameters, QStringLiteral("LimitNonLinear"), f.CheckLimitNonLinear->isChecked());
        s.WriteBool(kProcessParameters, QStringLiteral("InsertZeroDepthShot"), f.CheckInsertZeroDepthShot->isChecked());
        s.WriteBool(kProcessParameters, QStringLiteral("StepwiseWeighting"), f.CheckStepwiseWeighting->isChecked());

        s.WritePath(kDirectories, QStringLiteral("Data"), DataDirectory);

        // Unit texts are stored as shown; vReadUnitTexts matches them back with letter case
        // ignored.
        s.WriteString(kUnits, QStringLiteral("Angle"), f.ComboAngleUnit->currentText());
        s.WriteString(kUnits, QStringLiteral("Depth"), f.ComboDepthUnit->currentText());
        s.WriteString(kUnits, QStringLiteral("Temperature"), f.ComboTempUnit->currentText());

        const TExportDXFForm &d = *ExportDXFForm;
        s.WriteString(kDxf, QStringLiteral("DepthUnit"), d.ComboDepthUnit->currentText());
        s.WriteInteger(kDxf, QStringLiteral("LineColour"), d.UpDownSurveyLineColour->Position());
        s.WriteInteger(kDxf, QStringLiteral("TextColour"), d.UpDownHoleLabelTextColour->Position());
        s.WriteInteger(kDxf, QStringLiteral("SpecialLayers"), d.LayerPlacement());
        s.WriteInteger(kDxf, QStringLiteral("DataType"), d.DataType());
        s.WriteString(kDxf, QStringLiteral("DefaultLayer"), d.EditDefaultLayer->text());
        s.WriteBool(kDxf, QStringLiteral("IncludeName"), d.CheckBoxIncludeName->isChecked());
        // Text that does not parse is stored as 10.0. A parsed value is stored without any range
        // check.
        double textSize = 10.0;
        if (!TextToFloat(d.EditTextSize->text(), &textSize))
            textSize = 10.0;
        s.WriteFloat(kDxf, QStringLiteral("TextSize"), textSize);

        s.WriteBool(kUnits, QStringLiteral("ZeroAngleHorizontal"), ZeroAngleHorizontal);
        s.WriteBool(kUnits, QStringLiteral("ZeroAngleStraightDown"), ZeroAngleStraightDown);
        s.WriteBool(kUnits, QStringLiteral("DipAnglePositiveDown"), DipAnglePositiveDown);
        s.WriteBool(kUnits, QStringLiteral("ElevationPositiveUp"), ElevationPositiveUp);
        s.WriteBool(kUnits, QStringLiteral("HighRes"), f.CheckBoxHighRes->isChecked());

        // normalGeometry gives the restored rectangle even while the window is minimized or
        // maximized, so top and left are always current. Width and height are written only in the
        // normal state, so a maximized close keeps the size saved at an earlier close.
        const QRect normal = normalGeometry();
        s.WriteInteger(kPosition, QStringLiteral("Top"), normal.top());
        s.WriteInteger(kPosition, QStringLiteral("Left"), normal.left());
        const bool normalState = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
        if (normalState) {
            s.WriteInteger(kPosition, QStringLiteral("Height"), normal.height());
            s.WriteInteger(kPosition, QStringLiteral("Width"), normal.width());
        }
        // If both flags are set, minimized wins.
        const int state = (windowState() & Qt::WindowMinimized) ? 1 : (windowState() & Qt::WindowMaximized) ? 2 : 0;
        s.WriteInteger(kPosition, QStringLiteral("State"), state);

        // PrinterName is empty after printing into a file. At the next start vSelectPrinter finds
        // no printer by "", the text is no index, and the default printer is used.
        if (PrinterAvailable && Printer) {
            s.WriteInteger(kPrinting, QStringLiteral("Orientation"),
                           Printer->pageLayout().orientation() == QPageLayout::Portrait ? 0 : 1);
            s.WriteString(kPrinting, QStringLiteral("Printer"), PrinterName);
        }
        s.WriteBool(kPrinting, QStringLiteral("ForceBWPrinting"), f.CheckForceBWPrinting->isChecked());
        s.WriteBool(kPrinting, QStringLiteral("ShrinkPageWidth"), f.CheckShrinkWidth->isChecked());

        s.WriteInteger(kDisplay, QStringLiteral("ColumnDisplay"), ColumnDisplay);
        s.WriteBool(kDisplay, QStringLiteral("EqualScales"), f.CheckEqualScales->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("PermitVariableVerticalScale"), f.CheckPermitVariableVerticalScale->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("DisplayVisualQuality"), f.CheckDisplayVisual->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("Expert"), f.CheckBoxExpert->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("Debug"), f.CheckEnableDebugOutput->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("DebugDisplay"), f.CheckDisplayDebugWindow->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("SemiProcessOutput"), f.CheckOutputSemiProcessedData->isChecked());
        s.WriteBool(kDisplay, QStringLiteral("SemiSimple"), f.CheckOutputSimpleSemi->isChecked());
    }
    VORTREL_CATCH("TBrantholm")
}
