// The result window's location page: collar coordinates, magnetic
// declination and toolface offsets of the window's hole, shown and edited in
// display units; Apply stores them and reprocesses the hole in memory.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ui/LineEditField.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

namespace {

// Set as the location tab's HelpContext property when the page is built.
constexpr int kLocationHelpContext = 680;

// One entry per location edit: the edit's object name, a caption of one or two lines, an optional
// tooltip and an optional explanation placed right of the unit label; angle is true only for the
// declination and the two toolface offset rows.
struct LocationRow {
    const char *edit;
    const char *label;        // first line of the label
    const char *labelSecond;  // second line, or nullptr
    const char *hint;         // the edit's hint, or nullptr
    const char *explanation;  // beside the unit, or nullptr
    bool angle;
};

// In TLocationEdit order.
const LocationRow kLocationRows[LOCATION_EDIT_COUNT] = {
    {"EditEast", "Easting", nullptr, nullptr, nullptr, false},
    {"EditNorth", "Northing", nullptr, nullptr, nullptr, false},
    {"EditElevation", "Elevation", nullptr, nullptr, nullptr, false},
    {"EditDeclination", "Magnetic", "Declination", "Angle east of true/grid north",
     "Magnetic north measured east (clockwise) of grid/true north", true},
    {"EditToolfaceOffsetPri", "Primary", "toolface offset", "Angle between reference mark and instrument toolface",
     "Clockwise angle from reference mark (telescope sight line) to instrument toolface\n"
     "measured clockwise looking down tool axis.",
     true},
    {"EditToolfaceOffsetSec", "Secondary", "toolface offset", "Angle between secondary mark and instrument toolface",
     "Clockwise angle from secondary reference mark to instrument toolface\nmeasured clockwise looking down tool axis.",
     true},
};

// A bold 10-point Arial heading. The colour goes into the palette's WindowText role, so the blue
// note at the page's foot uses this helper too.
QLabel *Heading(const QString &text, const QColor &colour = Qt::black)
{
    auto *label = new QLabel(text);
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The page's edits as the core code sees them.
class TLocationFields {
public:
    // Wraps each QLineEdit in a platform::LineEditField and points the matching Edits entry at it.
    // The reserve before the loop matters: without it, emplace_back could reallocate and leave the
    // earlier Edits pointers dangling. Callers build this as a temporary, so the pointers hold
    // only for that one call.
    explicit TLocationFields(const std::array<QLineEdit *, LOCATION_EDIT_COUNT> &edits)
    {
        Fields.reserve(edits.size());
        for (size_t e = 0; e < edits.size(); ++e) {
            Fields.emplace_back(edits[e]);
            Edits[e] = &Fields.back();
        }
    }
    // Value-initialised to null pointers; entry e is filled with the wrapper of edit e, in
    // TLocationEdit order.
    TLocationEdits Edits{};

private:
    // Owns the wrappers that Edits points into; it never grows past the size reserved in the
    // constructor.
    std::vector<platform::LineEditField> Fields;
};

} // namespace

// Lays out each edit row in four columns: caption, line edit, unit label and explanation. Every
// edit starts with the text of 0.0, and the unit labels are created empty.
void TGridForm::CreateLocationPage()
{
    TabLocation->setProperty("HelpContext", kLocationHelpContext);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ScrollBoxLocation"));
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    scroll->setWidget(content);

    auto *grid = new QGridLayout(content);
    int row = 0;
    // Headings come before the east, declination and primary toolface rows. With six edits the
    // rows run: heading 0, edits 1 to 3, heading 4, edit 5, heading 6, edits 7 and 8, then the
    // note at 9, the buttons at 10 and the stretch at 11.
    for (int e = 0; e < LOCATION_EDIT_COUNT; ++e) {
        if (e == EDIT_EAST)
            grid->addWidget(Heading(QStringLiteral("Location coordinates:")), row++, 0, 1, 4);
        else if (e == EDIT_DECLINATION)
            grid->addWidget(Heading(QStringLiteral("Location parameters:")), row++, 0, 1, 4);
        else if (e == EDIT_TOOLFACE_OFFSET_PRI)
            grid->addWidget(Heading(QStringLiteral("System parameters:")), row++, 0, 1, 4);
        const LocationRow &info = kLocationRows[e];
        QString caption = QString::fromLatin1(info.label);
        if (info.labelSecond)
            caption += QLatin1Char('\n') + QString::fromLatin1(info.labelSecond);
        auto *edit = new QLineEdit(FloatToText(0.0, 'f', 1));
        edit->setObjectName(QString::fromLatin1(info.edit));
        if (info.hint)
            edit->setToolTip(QString::fromLatin1(info.hint));
        LocationEdit[static_cast<size_t>(e)] = edit;
        auto *unit = new QLabel;
        LocationUnit[static_cast<size_t>(e)] = unit;
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(unit, row, 2);
        if (info.explanation)
            grid->addWidget(new QLabel(QString::fromLatin1(info.explanation)), row, 3);
        ++row;
    }
    grid->addWidget(Heading(QStringLiteral("NOTE: Changes made on this page will reverse manual modifications made "
                                           "to depths and azimuths,"),
                            Qt::blue),
                    row++, 0, 1, 4);
    ButtonCollarOK = new QPushButton(QStringLiteral("Apply"));
    ButtonCollarOK->setObjectName(QStringLiteral("ButtonCollarOK"));
    ButtonCollarCancel = new QPushButton(QStringLiteral("Cancel"));
    ButtonCollarCancel->setObjectName(QStringLiteral("ButtonCollarCancel"));
    grid->addWidget(ButtonCollarOK, row, 1);
    grid->addWidget(ButtonCollarCancel, row, 2);
    // Stretching the empty row under the buttons and column 4 past the explanations keeps the rows
    // packed at the top left when the scroll area is larger than them.
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(4, 1);

    auto *layout = new QVBoxLayout(TabLocation);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(ButtonCollarOK, &QPushButton::clicked, this, &TGridForm::ButtonCollarOKClick);
    connect(ButtonCollarCancel, &QPushButton::clicked, this, &TGridForm::ButtonCollarCancelClick);
    // Refills the edits each time the location tab becomes current, so text that was typed but not
    // applied is replaced by the hole's stored values.
    connect(PageControlResults, &QTabWidget::currentChanged, this, [this] {
        if (PageControlResults->currentWidget() == TabLocation)
            TabLocationShow();
    });
}

// RefreshDisplay runs first so that the factors and locale returned are the current ones.
TLocationUnits TGridForm::LocationUnits()
{
    RefreshDisplay();
    return {Main.DepthFactor, Main.AngleFactor, Display.Locale};
}

// Records the units the edits are filled in and clears TypedLocationValues, so a later unit change
// converts from exactly these units.
void TGridForm::TabLocationShow()
{
    try {
        LocationShownUnits = LocationUnits();
        TypedLocationValues = {};
        vFillLocationEdits(Main.Holes->At(Grid.HoleIndex), *LocationShownUnits, TLocationFields(LocationEdit).Edits);
    }
    VORTREL_CATCH("TGridForm")
}

// Without a record of the shown units there is nothing to convert from, so the edits are simply
// filled afresh. Otherwise the edits are converted from the shown units to the current ones, and
// those become the shown units.
void TGridForm::vKeepTypedLocationValues()
{
    try {
        if (!LocationShownUnits) {
            TabLocationShow();
            return;
        }
        const TLocationUnits now = LocationUnits();
        vConvertLocationEdits(Main.Holes->At(Grid.HoleIndex), *LocationShownUnits, now,
                              TLocationFields(LocationEdit).Edits, TypedLocationValues);
        LocationShownUnits = now;
    }
    VORTREL_CATCH("TGridForm")
}

// If bStoreLocationEdits returns false, the method leaves before the page switch, the reprocessing
// and the unsaved mark. Otherwise it reprocesses and then, with a reference, recomputes
// everything; without one, it only rebuilds the grid.
void TGridForm::ButtonCollarOKClick()
{
    try {
        GYRO_HOLE_INFO_TYPE &hole = Main.Holes->At(Grid.HoleIndex);
        if (!bStoreLocationEdits(TLocationFields(LocationEdit).Edits, LocationUnits(), hole, Main.QuietMode(),
                                 &TypedLocationValues))
            return;
        PageControlResults->setCurrentWidget(TabGrid);
        TProcessContext context = ProcessContext();
        // Reference is passed by address, or as null when it holds no value.
        vReprocessLocation(context, Grid.HoleIndex, Reference ? &*Reference : nullptr);
        if (Reference)
            vRecomputeAndRedisplay(); // depth order, coordinates from the collar, grid and charts
        else
            vRebuildGrid(true); // processing still waits for the reference pick
        // Marks the results unsaved once the hole has been changed.
        Grid.Saved = false;
    }
    VORTREL_CATCH("TGridForm")
}

// Drops typed text by refilling the edits from the stored hole, then returns to the grid page.
void TGridForm::ButtonCollarCancelClick()
{
    try {
        TabLocationShow();
        PageControlResults->setCurrentWidget(TabGrid);
    }
    VORTREL_CATCH("TGridForm")
}
