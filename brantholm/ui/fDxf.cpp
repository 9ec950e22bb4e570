/*
 * Collects the DXF export options and runs the export for the grid in the main window's current
 * MDI child. Each of the two colour rows joins an edit, an up-down, a slider and a preview panel,
 * and the edit leads: the slider and the arrows write it, and its handler sets the up-down, the
 * slider and the panel from the 256-entry colour table that AciColours builds once. Each show
 * reloads that table and refreshes the dependent controls and the length factor. Export
 * renormalises the text size and length factor, then hands Options to ExportDxf and closes only on
 * SAVE_OK.
 */
#include "brantholm/ui/fDxf.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/UpDown.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kHelpContext = 640;

// One entry of a hue group: the colour of `hue` degrees whose largest
// channel is `high` and smallest `low`.
QRgb HueColour(int hue, double high, double low)
{
    // f is the position inside a 60-degree sector; in each of the six sectors one channel sits at
    // high, one at low, and one moves linearly between them. For hue 90, high 255 and low 0:
    // sector 1, f 0.5, red falls to 127.5, rounded to 128, which gives (128, 255, 0).
    const double f = (hue % 60) / 60.0;
    const double rising = low + (high - low) * f;
    const double falling = high - (high - low) * f;
    double r = high, g = low, b = low;
    switch (hue / 60) {
    case 0: r = high, g = rising, b = low; break;
    case 1: r = falling, g = high, b = low; break;
    case 2: r = low, g = high, b = rising; break;
    case 3: r = low, g = falling, b = high; break;
    case 4: r = rising, g = low, b = high; break;
    default: r = high, g = low, b = falling; break;
    }
    return qRgb(static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)), static_cast<int>(std::lround(b)));
}

// Fills entries 0 to 9 from the fixed list, 10 to 249 from the hue groups, and 250 to 255 with
// greys, 256 entries in all.
TAciColours BuildAciColours()
{
    TAciColours table{};
    const QRgb basic[10] = {qRgb(0, 0, 0),     qRgb(255, 0, 0),     qRgb(255, 255, 0),  qRgb(0, 255, 0),
                            qRgb(0, 255, 255), qRgb(0, 0, 255),     qRgb(255, 0, 255),  qRgb(255, 255, 255),
                            qRgb(65, 65, 65),  qRgb(128, 128, 128)};
    std::copy(std::begin(basic), std::end(basic), table.begin());
    // Twenty-four hue groups 15 degrees apart, each five brightness levels of
    // a saturated colour and a pale one (its smallest channel two thirds of the largest).
    const double levels[5] = {255, 189, 129, 104, 79};
    // Each group has ten entries: entry/2 picks the brightness level, and odd entries are pale.
    // For i 37: group 2, hue 30, entry 7, high 104, low 69.33; sector 0 with f 0.5 gives green
    // 86.67, so the colour is (104, 87, 69).
    for (int i = 10; i < 250; ++i) {
        const int group = (i - 10) / 10;
        const int entry = (i - 10) % 10;
        const double high = levels[entry / 2];
        table[static_cast<size_t>(i)] = HueColour(group * 15, high, entry % 2 ? high * 2.0 / 3.0 : 0.0);
    }
    const int greys[6] = {51, 80, 105, 130, 190, 255};
    for (int i = 0; i < 6; ++i)
        table[static_cast<size_t>(250 + i)] = qRgb(greys[i], greys[i], greys[i]);
    return table;
}

// The result window the export works on: the MDI area's current child
// (while this dialog is up no child is "active").
TGridForm *ActiveGridForm(const TBrantholm &main)
{
    // Null when no child is current or when its widget is not a TGridForm.
    QMdiSubWindow *sub = main.MdiArea->currentSubWindow();
    return sub ? qobject_cast<TGridForm *>(sub->widget()) : nullptr;
}

// The group must already have a layout, since the button is added to it; the id is what
// LayerPlacement and DataType read.
QRadioButton *Radio(const char *name, const QString &caption, QGroupBox *group, QButtonGroup *buttons, int id)
{
    auto *button = new QRadioButton(caption, group);
    button->setObjectName(QString::fromLatin1(name));
    buttons->addButton(button, id);
    group->layout()->addWidget(button);
    return button;
}

} // namespace

// The table is built on the first call only; every call returns the same one.
const TAciColours &AciColours()
{
    static const TAciColours table = BuildAciColours();
    return table;
}

// Object names are the prefix plus the given name, such as EditSurveyLineColour. The up-down and
// the slider both span 0 to 255, and the panel fills its background so that the palette colour
// ShowPreview sets shows.
TExportDXFForm::TColourControls TExportDXFForm::CreateColour(const char *name, const QString &caption,
                                                              QWidget *parent)
{
    const QString base = QString::fromLatin1(name);
    TColourControls c{new QLineEdit(parent), new platform::UpDown(0, 255, true, parent),
                      new QSlider(Qt::Horizontal, parent), new QFrame(parent)};
    c.Edit->setObjectName(QStringLiteral("Edit") + base);
    c.Edit->setToolTip(caption);
    c.UpDown->setObjectName(QStringLiteral("UpDown") + base);
    c.TrackBar->setObjectName(QStringLiteral("TrackBar") + base);
    c.TrackBar->setRange(0, 255);
    c.TrackBar->setPageStep(16);
    c.TrackBar->setTickInterval(16);
    c.TrackBar->setTickPosition(QSlider::TicksBelow);
    c.Panel->setObjectName(QStringLiteral("Panel") + base);
    c.Panel->setFrameShape(QFrame::Box);
    c.Panel->setAutoFillBackground(true);
    c.Panel->setMinimumSize(32, 20);
    return c;
}

TExportDXFForm::TExportDXFForm(TBrantholm *owner) : QDialog(owner), owner_(owner)
{
    setObjectName(QStringLiteral("ExportDXFForm"));
    setWindowTitle(QStringLiteral("Export Data in DXF"));
    platform::SetBorderIcons(this, Qt::Dialog);
    setModal(true);
    setProperty("HelpContext", kHelpContext);
    auto *layout = new QVBoxLayout(this);

    auto *colours = new QFormLayout;
    const TColourControls line = CreateColour("SurveyLineColour", QStringLiteral("Survey line color"), this);
    const TColourControls label = CreateColour("HoleLabelTextColour", QStringLiteral("Hole label color"), this);
    EditSurveyLineColour = line.Edit;
    UpDownSurveyLineColour = line.UpDown;
    TrackBarSurveyLineColour = line.TrackBar;
    PanelSurveyLineColour = line.Panel;
    EditHoleLabelTextColour = label.Edit;
    UpDownHoleLabelTextColour = label.UpDown;
    TrackBarHoleLabelTextColour = label.TrackBar;
    PanelHoleLabelTextColour = label.Panel;
    // Lays out both rows from the control sets made above: edit, arrows, stretching slider, panel.
    for (const auto &[c, caption] : {std::pair{line, QStringLiteral("Survey line color:")},
                                     std::pair{label, QStringLiteral("Hole label color:")}}) {
        auto *row = new QHBoxLayout;
        row->addWidget(c.Edit);
        row->addWidget(c.UpDown);
        row->addWidget(c.TrackBar, 1);
        row->addWidget(c.Panel);
        colours->addRow(caption, row);
    }
    ComboDepthUnit = new QComboBox(this);
    ComboDepthUnit->setObjectName(QStringLiteral("ComboDepthUnit"));
    // Index 1 is feet; ComboDepthUnitChange tests the index, not the text.
    ComboDepthUnit->addItems({QStringLiteral("m"), QStringLiteral("ft")});
    colours->addRow(QStringLiteral("AutoCAD length unit:"), ComboDepthUnit);
    layout->addLayout(colours);

    RadioGroupLayerPlacement = new QGroupBox(QStringLiteral("Layer Placement of lines and text"), this);
    RadioGroupLayerPlacement->setObjectName(QStringLiteral("RadioGroupLayerPlacement"));
    // The layout must exist before Radio adds buttons to it.
    new QVBoxLayout(RadioGroupLayerPlacement);
    LayerPlacementButtons = new QButtonGroup(RadioGroupLayerPlacement);
    Radio("RadioLayerTarnwick", QStringLiteral("Place lines and text on Tarnwick layers"), RadioGroupLayerPlacement,
          LayerPlacementButtons, 0)
        ->setChecked(true);
    Radio("RadioLayerUser", QStringLiteral("Use this layer:"), RadioGroupLayerPlacement, LayerPlacementButtons, 1);
    EditDefaultLayer = new QLineEdit(QStringLiteral("0"), RadioGroupLayerPlacement);
    EditDefaultLayer->setObjectName(QStringLiteral("EditDefaultLayer"));
    RadioGroupLayerPlacement->layout()->addWidget(EditDefaultLayer);
    layout->addWidget(RadioGroupLayerPlacement);

    RadioGroupDataType = new QGroupBox(QStringLiteral("Data to export"), this);
    RadioGroupDataType->setObjectName(QStringLiteral("RadioGroupDataType"));
    new QVBoxLayout(RadioGroupDataType);
    DataTypeButtons = new QButtonGroup(RadioGroupDataType);
    Radio("RadioDataGyro", QStringLiteral("Gyroscope coordinate data"), RadioGroupDataType, DataTypeButtons, 0)
        ->setChecked(true);
    Radio("RadioDataMagnetic", QStringLiteral("Magnetic coordinate data"), RadioGroupDataType, DataTypeButtons, 1);
    layout->addWidget(RadioGroupDataType);

    CheckBoxIncludeName = new QCheckBox(QStringLiteral("Include hole name at collar"), this);
    CheckBoxIncludeName->setObjectName(QStringLiteral("CheckBoxIncludeName"));
    CheckBoxIncludeName->setChecked(true);
    LabelTextSize1 = new QLabel(QStringLiteral("Text size:"), this);
    LabelTextSize1->setObjectName(QStringLiteral("LabelTextSize1"));
    EditTextSize = new QLineEdit(QStringLiteral("10"), this);
    EditTextSize->setObjectName(QStringLiteral("EditTextSize"));
    LabelTextSize2 = new QLabel(QStringLiteral("m"), this);
    LabelTextSize2->setObjectName(QStringLiteral("LabelTextSize2"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(CheckBoxIncludeName);
    nameRow->addStretch(1);
    nameRow->addWidget(LabelTextSize1);
    nameRow->addWidget(EditTextSize);
    nameRow->addWidget(LabelTextSize2);
    layout->addLayout(nameRow);

    ButtonExport = new QPushButton(QStringLiteral("Export"), this);
    ButtonExport->setObjectName(QStringLiteral("ButtonExport"));
    ButtonExport->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonExport);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    connect(EditSurveyLineColour, &QLineEdit::textChanged, this, &TExportDXFForm::EditSurveyLineColourChange);
    connect(EditHoleLabelTextColour, &QLineEdit::textChanged, this, &TExportDXFForm::EditHoleLabelTextColourChange);
    connect(TrackBarSurveyLineColour, &QSlider::valueChanged, this, &TExportDXFForm::TrackBarSurveyLineColourChange);
    connect(TrackBarHoleLabelTextColour, &QSlider::valueChanged, this,
            &TExportDXFForm::TrackBarHoleLabelTextColourChange);
    // The arrows show their position in the edit, whose handler does the rest.
    for (const TColourControls &c : {line, label})
        connect(c.UpDown, &platform::UpDown::Clicked, c.Edit,
                [edit = c.Edit](int position) { edit->setText(QString::number(position)); });
    // activated comes only from the user, so an index changed by code does not rerun the handler.
    connect(ComboDepthUnit, &QComboBox::activated, this, &TExportDXFForm::ComboDepthUnitChange);
    connect(CheckBoxIncludeName, &QCheckBox::toggled, this, &TExportDXFForm::CheckBoxIncludeNameClick);
    // Corrected when the user leaves the edit, so that "0.5" can be typed
    // through its "0".
    connect(EditTextSize, &QLineEdit::editingFinished, this, &TExportDXFForm::EditTextSizeChange);
    // idToggled also fires for the button turned off; the handler reads the checked id, so both
    // calls agree.
    connect(LayerPlacementButtons, &QButtonGroup::idToggled, this, &TExportDXFForm::RadioGroupLayerPlacementClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TExportDXFForm::ButtonExportClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TExportDXFForm::ButtonCancelClick);

    // The initial colours go through the edits so that the up-down and slider follow; the panels
    // stay blank until FormShow sets ColourTable.
    SetSurveyLineColour(3);
    SetHoleLabelTextColour(5);
    RadioGroupLayerPlacementClick();
}

// Bundles one row's controls so that the shared handlers can serve either row.
TExportDXFForm::TColourControls TExportDXFForm::LineColour() const
{
    return {EditSurveyLineColour, UpDownSurveyLineColour, TrackBarSurveyLineColour, PanelSurveyLineColour};
}

TExportDXFForm::TColourControls TExportDXFForm::LabelColour() const
{
    return {EditHoleLabelTextColour, UpDownHoleLabelTextColour, TrackBarHoleLabelTextColour, PanelHoleLabelTextColour};
}

// FormShow runs on every show, including one from the window system; centring happens only on a
// show from code.
void TExportDXFForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
    if (!event->spontaneous()) {
        layout()->activate(); // at the size the texts just set need
        platform::CentreOnWindow(this, owner_);
    }
}

// ColourTable must be set before the edit handlers rerun, since ShowPreview draws nothing without
// it; the length factor is then recomputed for whichever grid is current now.
void TExportDXFForm::FormShow()
{
    try {
        ColourTable = &AciColours();
        RadioGroupLayerPlacementClick();
        EditSurveyLineColourChange();
        EditHoleLabelTextColourChange();
        ComboDepthUnitChange();
    }
    VORTREL_CATCH("TExportDXFForm")
}

// The colour comes from the up-down position, not the edit text, so position 3 shows table entry
// 3.
void TExportDXFForm::ShowPreview(const TColourControls &c)
{
    if (!ColourTable)
        return;
    QPalette palette = c.Panel->palette();
    palette.setColor(QPalette::Window, QColor((*ColourTable)[static_cast<size_t>(c.UpDown->Position())]));
    c.Panel->setPalette(palette);
}

void TExportDXFForm::ColourEditChanged(const TColourControls &c)
{
    bool ok = false;
    const int value = c.Edit->text().toInt(&ok);
    // Non-integer or negative text gives position 0: "abc" and "-4" both give 0, and "7" gives 7.
    const int position = ok && value >= 0 ? value : 0;
    c.UpDown->SetPosition(position);
    {
        // The edit keeps what the user typed (a text above 255 included).
        const QSignalBlocker quiet(c.TrackBar);
        // With the slider blocked, its handler cannot write back; unblocked, "300" would become
        // slider value 255, which would then replace the edit text.
        c.TrackBar->setValue(position);
    }
    ShowPreview(c);
}

// The round trip stops after one step because the edit's handler sets the slider with its signals
// blocked.
void TExportDXFForm::ColourTrackBarChanged(const TColourControls &c)
{
    // The edit's handler sets the up-down and the preview.
    c.Edit->setText(QString::number(c.TrackBar->value()));
}

// Each of these four handlers sends its row to the shared code inside VORTREL_CATCH.
void TExportDXFForm::EditSurveyLineColourChange()
{
    try {
        ColourEditChanged(LineColour());
    }
    VORTREL_CATCH("TExportDXFForm")
}

void TExportDXFForm::EditHoleLabelTextColourChange()
{
    try {
        ColourEditChanged(LabelColour());
    }
    VORTREL_CATCH("TExportDXFForm")
}

void TExportDXFForm::TrackBarSurveyLineColourChange()
{
    try {
        ColourTrackBarChanged(LineColour());
    }
    VORTREL_CATCH("TExportDXFForm")
}

void TExportDXFForm::TrackBarHoleLabelTextColourChange()
{
    try {
        ColourTrackBarChanged(LabelColour());
    }
    VORTREL_CATCH("TExportDXFForm")
}

// Out-of-range indexes are clamped before they reach the edit, so 300 becomes "255"; the edit's
// handler then moves the other controls. The label colour setter below works the same way.
void TExportDXFForm::SetSurveyLineColour(int index)
{
    EditSurveyLineColour->setText(QString::number(std::clamp(index, 0, 255)));
}

void TExportDXFForm::SetHoleLabelTextColour(int index)
{
    EditHoleLabelTextColour->setText(QString::number(std::clamp(index, 0, 255)));
}

// Index 1 asks for feet. The depth factor comes from the current grid's shown display, or from the
// main window when no grid is current. The text-size unit label follows the chosen unit.
void TExportDXFForm::ComboDepthUnitChange()
{
    try {
        // The grid's coordinates are in the units its rows show.
        const TGridForm *window = ActiveGridForm(*owner_);
        LengthFactor = DxfLengthFactor(ComboDepthUnit->currentIndex() == 1,
                                       window ? window->Grid.ShownDisplay().DepthFactor : owner_->DepthFactor);
        LabelTextSize2->setText(ComboDepthUnit->currentText());
    }
    VORTREL_CATCH("TExportDXFForm")
}

// The text-size controls can be used only while the name is included.
void TExportDXFForm::CheckBoxIncludeNameClick()
{
    const bool on = CheckBoxIncludeName->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(LabelTextSize1), static_cast<QWidget *>(EditTextSize),
                       static_cast<QWidget *>(LabelTextSize2)})
        w->setEnabled(on);
}

// A text TextToFloat rejects becomes "10", and a size under 0.1 is raised to 0.1, so "0.05" is
// replaced by FloatToText(0.1); a valid size is left as typed.
void TExportDXFForm::EditTextSizeChange()
{
    try {
        double size = 0;
        if (!TextToFloat(EditTextSize->text(), &size))
            EditTextSize->setText(QStringLiteral("10"));
        else if (size < 0.1)
            EditTextSize->setText(FloatToText(0.1));
    }
    VORTREL_CATCH("TExportDXFForm")
}

void TExportDXFForm::RadioGroupLayerPlacementClick()
{
    EditDefaultLayer->setEnabled(LayerPlacement() == 1);
}

// Any id but 1, including -1 when none is checked, counts as 0; DataType reads its group the same
// way.
int TExportDXFForm::LayerPlacement() const
{
    return LayerPlacementButtons->checkedId() == 1 ? 1 : 0;
}

// Any item but 1 selects the first button.
void TExportDXFForm::SetLayerPlacement(int item)
{
    LayerPlacementButtons->button(item == 1 ? 1 : 0)->setChecked(true);
}

int TExportDXFForm::DataType() const
{
    return DataTypeButtons->checkedId() == 1 ? 1 : 0;
}

void TExportDXFForm::SetDataType(int item)
{
    DataTypeButtons->button(item == 1 ? 1 : 0)->setChecked(true);
}

// Colours are read from the up-down positions, not the edit texts. The text height falls back to
// 10 for text TextToFloat rejects and is never below 0.1, so "0.02" gives 0.1. The layer text is
// passed even when the Tarnwick layers are chosen; UserLayer tells the two cases apart.
TDxfOptions TExportDXFForm::Options() const
{
    TDxfOptions options;
    options.LineColour = UpDownSurveyLineColour->Position();
    options.TextColour = UpDownHoleLabelTextColour->Position();
    options.UserLayer = LayerPlacement() == 1;
    options.Layer = EditDefaultLayer->text();
    options.Magnetic = DataType() == 1;
    options.IncludeName = CheckBoxIncludeName->isChecked();
    double size = 10.0;
    if (!TextToFloat(EditTextSize->text(), &size))
        size = 10.0;
    options.TextHeight = std::max(size, 0.1);
    options.LengthFactor = LengthFactor;
    return options;
}

void TExportDXFForm::ButtonExportClick()
{
    try {
        // The size edit and the length factor are normalised first, so that Options reflects the
        // grid that is current at the click.
        EditTextSizeChange();
        ComboDepthUnitChange();
        TGridForm *window = ActiveGridForm(*owner_);
        // With no grid, the dialog stays open and nothing is written.
        if (!window)
            return;
        const QString holeName = owner_->Holes->At(window->Grid.HoleIndex).HoleName;
        // Only SAVE_OK closes the dialog; any other outcome leaves it open with the options kept.
        if (ExportDxf(window->Grid, window->Survey.DataDirectory, holeName, Options(), owner_->QuietMode()) == SAVE_OK)
            accept();
    }
    VORTREL_CATCH("TExportDXFForm")
}

// Cancel takes the dialog's normal reject path.
void TExportDXFForm::ButtonCancelClick()
{
    reject();
}
