/*
 * Runs the modal azimuth reference dialog over a private TAzimuthChoice copy, which the list, the
 * override box and the tie-in edits present. Load copies the choice in and sets the unit texts,
 * ShowChoice draws it into the list, and FormShow then records what was shown so that Reset can
 * return to it. Mouse clicks, Space and OK all send list changes through
 * AzimuthCheckListClickCheck, which lets vClickAzimuthItem apply the rules and then redraws. The
 * Filling flag silences the list and edit handlers while the code writes widgets itself. OK
 * validates every number edit and takes its result code from iAzimuthOkResult; callers then read
 * Store, TieIn and ReferenceType.
 */
#include "brantholm/ui/fAzimuth.h"

#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/KeyRepeat.h"
#include "platform/ui/LineEditField.h"
#include "platform/ui/ScreenPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Each entry becomes one line of the Magnetic page's read-only text; an empty entry gives a blank
// line.
const char *const kMemo1[] = {"You will be asked to choose the shot that you wish to use as a ",
                              "magnetic azimuth and toolface reference. You may select any cell on ",
                              "the station reading's row.", "", "Press OK to continue, Cancel to abort."};

const char *const kMemo2[] = {
    "To use this option, you need a survey at shallower depth. Normally, ",
    "the bottom (greatest depth) station will serve as the starting reference ",
    "for this survey, but it could be an everlapping section.",
    "",
    "Enter the coordinate information for the reference station in the ",
    "shallower survey.The depth of the tie-in reference station should be ",
    "less than all the depths in this survey.",
    "",
    "It is not possible to tie-in to a vertical station as there is no way to ",
    "transfer toolface information.",
    "",
    "To use this option, you must first enable the option to insert a zero-",
    "depth reading (Tools|Setup|Processing). This zero-depth shot will be ",
    "replaced with the reference shot information you enter below. For this ",
    "reason, the current survey should not contain a real zero-depth ",
    "reading."};

// Joins the array's entries with newlines, decoding each as Latin-1, so kMemo1's five entries give
// five lines; the edit has no parent until a layout takes it.
template <size_t N>
QPlainTextEdit *Memo(const char *const (&lines)[N])
{
    QStringList text;
    for (const char *line : lines)
        text << QString::fromLatin1(line);
    auto *memo = new QPlainTextEdit(text.join(QLatin1Char('\n')));
    memo->setReadOnly(true);
    return memo;
}

// Any state other than Checked or Grayed is shown unchecked; Grayed becomes Qt's partial check.
Qt::CheckState QtState(TCheckState state)
{
    switch (state) {
    case TCheckState::Checked:
        return Qt::Checked;
    case TCheckState::Grayed:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

// Number edits start at "0" so that TieIn and OK's validation find a number before anything is
// typed.
QLineEdit *ZeroEdit()
{
    return new QLineEdit(QStringLiteral("0"));
}

// The text is trimmed before parsing, so " 12.5 " reads as 12.5; a text TextToFloat rejects, such
// as "abc", reads as 0.0.
double EditValue(const QLineEdit *edit)
{
    double value = 0;
    return TextToFloat(edit->text().trimmed(), &value) ? value : 0.0;
}

} // namespace

TAzimuthForm::TAzimuthForm(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("AzimuthForm"));
    setWindowTitle(QStringLiteral("Azimuth Reference Entry"));
    platform::SetFixedBorder(this, Qt::Dialog);
    setProperty("HelpContext", 600); // F1 in the form and its controls
    setModal(true);

    ReferenceRadioGroup = new QGroupBox(QStringLiteral("Select reference type"));
    ReferenceButtons = new QButtonGroup(this);
    auto *radioLayout = new QVBoxLayout(ReferenceRadioGroup);
    const QString types[] = {QStringLiteral("Use reference shot or manual azimuth information"),
                             QStringLiteral("Use magnetic azimuth from any static reading"),
                             QStringLiteral("Tie in to existing survey")};
    // Button id i is page index i, so these captions must stay in the order of the addTab calls
    // below.
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(types[i]);
        ReferenceButtons->addButton(radio, i);
        radioLayout->addWidget(radio);
    }
    ReferenceButtons->button(0)->setChecked(true);

    // All seven unit labels exist before the layouts take them; Load fills 0 (list heading), 1 and
    // 6 (angles) and 2 to 5 (lengths).
    for (QLabel *&label : LableUnit)
        label = new QLabel;

    // Reference or manual.
    auto *referenceTab = new QWidget;
    auto *referenceLayout = new QVBoxLayout(referenceTab);
    referenceLayout->addWidget(LableUnit[0]);
    CheckListAzimuth = new QListWidget;
    QFont listFont = CheckListAzimuth->font();
    listFont.setPointSize(10);
    CheckListAzimuth->setFont(listFont);
    referenceLayout->addWidget(CheckListAzimuth);
    auto *overrideRow = new QHBoxLayout;
    CheckOverrideAz = new QCheckBox(QStringLiteral("Override azimuth or sighted reference angle"));
    EditOverrideAz = ZeroEdit();
    ButtonReset = new QPushButton(QStringLiteral("Reset"));
    ButtonReset->setToolTip(QStringLiteral("Reset selection and azimuth override"));
    overrideRow->addWidget(CheckOverrideAz);
    overrideRow->addWidget(EditOverrideAz);
    overrideRow->addWidget(LableUnit[1]);
    overrideRow->addWidget(ButtonReset);
    referenceLayout->addLayout(overrideRow);
    for (const char *legend : {"Legend:", "# - Reference is the known surface azimuth of a non-vertical hole, or",
                               "the known sighted (or magnetic) toolface azimuth for a vertical hole.",
                               "* - Use a selected station as the reference"})
        referenceLayout->addWidget(new QLabel(QString::fromLatin1(legend)));

    // Magnetic.
    auto *magneticTab = new QWidget;
    Memo1 = Memo(kMemo1);
    (new QVBoxLayout(magneticTab))->addWidget(Memo1);

    // Tie-in.
    auto *tieInTab = new QWidget;
    auto *tieInLayout = new QVBoxLayout(tieInTab);
    Memo2 = Memo(kMemo2);
    tieInLayout->addWidget(Memo2);
    auto *fields = new QFormLayout;
    EditTieInDepth = ZeroEdit();
    EditTieInAzimuth = ZeroEdit();
    EditTieInEasting = ZeroEdit();
    EditTieInNorthing = ZeroEdit();
    EditTieInElevation = ZeroEdit();
    auto row = [](QLineEdit *edit, QLabel *unit) {
        auto *box = new QHBoxLayout;
        box->addWidget(edit);
        box->addWidget(unit);
        return box;
    };
    fields->addRow(QStringLiteral("Depth:"), row(EditTieInDepth, LableUnit[2]));
    // Azimuth takes label 6, the angle unit, while the other rows take the length labels 2 to 5.
    fields->addRow(QStringLiteral("Azimuth:"), row(EditTieInAzimuth, LableUnit[6]));
    fields->addRow(QStringLiteral("Easting:"), row(EditTieInEasting, LableUnit[3]));
    fields->addRow(QStringLiteral("Northing:"), row(EditTieInNorthing, LableUnit[4]));
    fields->addRow(QStringLiteral("Elevation:"), row(EditTieInElevation, LableUnit[5]));
    tieInLayout->addLayout(fields);

    AzimuthPage = new QTabWidget;
    AzimuthPage->addTab(referenceTab, QStringLiteral("Reference or Manual"));
    AzimuthPage->addTab(magneticTab, QStringLiteral("Magnetic"));
    AzimuthPage->addTab(tieInTab, QStringLiteral("Tie-In"));

    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    StatusBar = new QStatusBar;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ReferenceRadioGroup);
    layout->addWidget(AzimuthPage);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);

    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
    // idClicked comes only from a click, not from setChecked, so the selection made by Load and by
    // the tab handler below never raises the tie-in warning.
    connect(ReferenceButtons, &QButtonGroup::idClicked, this, [this](int id) { ReferenceRadioGroupClick(id); });
    // The page and the radio group always agree.
    connect(AzimuthPage, &QTabWidget::currentChanged, this, [this](int page) {
        if (QAbstractButton *radio = ReferenceButtons->button(page))
            radio->setChecked(true);
    });
    // A mouse click ticks the line through the list rules; AzimuthCheckListClickCheck takes the
    // row, not the item.
    connect(CheckListAzimuth, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { AzimuthCheckListClickCheck(CheckListAzimuth->row(item)); });
    // The line the arrows (or a click) make current is the selected item OK
    // reads; Space ticks it as a click does.
    connect(CheckListAzimuth, &QListWidget::currentRowChanged, this, [this](int line) {
        // Filling keeps ShowChoice's clear and setCurrentRow from counting as a move; a row of -1,
        // which a cleared list reports, is ignored.
        if (!Filling && line >= 0 && line < static_cast<int>(Choice.Items.size())) {
            Choice.SelectedItem = line;
            MovedSinceTick = true;
        }
    });
    CheckListAzimuth->installEventFilter(this);
    // Typing an override ticks the override box; Load and Reset write the text under Filling, so
    // their own writes leave the box as it was.
    connect(EditOverrideAz, &QLineEdit::textChanged, this, [this] {
        if (!Filling)
            CheckOverrideAz->setChecked(true);
    });
}

// The order matters: the override text is written under Filling, ShowChoice draws the list, the
// first page and reference type are chosen, and only then does FormShow record the state just
// shown, for Reset.
void TAzimuthForm::Load(const TAzimuthChoice &choice, const QString &angleUnit, const QString &depthUnit,
                        bool insertZeroDepth, bool quiet)
{
    Choice = choice;
    MovedSinceTick = false;
    InsertZeroDepth = insertZeroDepth;
    QuietMode = quiet;
    LableUnit[0]->setText(QStringLiteral("Angles values in ") + angleUnit);
    LableUnit[1]->setText(angleUnit);
    LableUnit[6]->setText(angleUnit);
    for (int i = 2; i <= 5; ++i)
        LableUnit[i]->setText(depthUnit);
    Filling = true;
    bool ok = false;
    const double overrideValue = choice.EditOverrideAz.toDouble(&ok);
    EditOverrideAz->setText(ok ? FloatToText(overrideValue) : choice.EditOverrideAz);
    Filling = false;
    ShowChoice();
    ReferenceButtons->button(0)->setChecked(true);
    AzimuthPage->setCurrentIndex(0);
    FormShow();
}

// The list is rebuilt only when the item count changed; otherwise texts and check states are
// updated in place, which keeps the scroll position.
void TAzimuthForm::ShowChoice()
{
    Filling = true;
    if (CheckListAzimuth->count() != static_cast<int>(Choice.Items.size())) {
        CheckListAzimuth->clear();
        for (const TAzimuthListItem &item : Choice.Items) {
            auto *line = new QListWidgetItem(item.Text, CheckListAzimuth);
            // Clicks are handled by the list rules, not by the box itself.
            line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    for (int i = 0; i < CheckListAzimuth->count(); ++i) {
        QListWidgetItem *line = CheckListAzimuth->item(i);
        line->setText(Choice.Items[static_cast<size_t>(i)].Text);
        line->setCheckState(QtState(Choice.Items[static_cast<size_t>(i)].State));
    }
    CheckListAzimuth->setCurrentRow(Choice.SelectedItem);
    CheckOverrideAz->setChecked(Choice.CheckOverrideAz);
    Filling = false;
}

// Records the override box, its text and the index of the Checked item, the baseline that Reset
// restores and that the click rules receive; with no Checked item the index is -1, and with
// several the last one wins.
void TAzimuthForm::FormShow()
{
    ShownOverrideChecked = CheckOverrideAz->isChecked();
    ShownOverrideText = EditOverrideAz->text();
    ShownCheckedItem = -1;
    for (size_t i = 0; i < Choice.Items.size(); ++i)
        if (Choice.Items[i].State == TCheckState::Checked)
            ShownCheckedItem = static_cast<int>(i);
    AzimuthPage->setCurrentIndex(0);
}

// A show from code, not one the window system makes, centres the dialog on its parent; every show
// returns to the first page.
void TAzimuthForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        platform::CentreOnWindow(this, parentWidget());
    AzimuthPage->setCurrentIndex(0);
}

// Items and selection come from the internal copy, and the override box from the widget. The
// override text is normalised: a parsable text is stored as its 17-significant-digit form, and an
// unparsable one as "0".
void TAzimuthForm::Store(TAzimuthChoice &choice) const
{
    choice.Items = Choice.Items;
    choice.SelectedItem = Choice.SelectedItem;
    choice.CheckOverrideAz = CheckOverrideAz->isChecked();
    double value = 0;
    choice.EditOverrideAz = TextToFloat(EditOverrideAz->text().trimmed(), &value) ? QString::number(value, 'g', 17)
                                                                                 : QStringLiteral("0");
}

// Reads each tie-in edit through EditValue in the order depth, azimuth, easting, northing,
// elevation; an unparsable edit gives 0.
TTieIn TAzimuthForm::TieIn() const
{
    return {EditValue(EditTieInDepth), EditValue(EditTieInAzimuth), EditValue(EditTieInEasting),
            EditValue(EditTieInNorthing), EditValue(EditTieInElevation)};
}

// checkedId is -1 when no radio is checked; max turns that into 0, the first reference type.
int TAzimuthForm::ReferenceType() const
{
    return std::max(0, ReferenceButtons->checkedId());
}

// Rows outside the list, such as -1 when no line is current, do nothing. The override box is
// copied into Choice first so that the rules see it as it stands; ShowChoice then draws their
// outcome.
void TAzimuthForm::AzimuthCheckListClickCheck(int item)
{
    try {
        if (item < 0 || item >= static_cast<int>(Choice.Items.size()))
            return;
        // A tick clears the move flag, so OK does not tick the same line a second time.
        MovedSinceTick = false;
        Choice.CheckOverrideAz = CheckOverrideAz->isChecked();
        vClickAzimuthItem(Choice, item, Choice.Items[static_cast<size_t>(item)].State, ShownCheckedItem);
        ShowChoice();
    }
    VORTREL_CATCH("TAzimuthForm")
}

// Only an unmodified Space on the list is taken; every other event goes on to QDialog.
bool TAzimuthForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (watched == CheckListAzimuth && (press || event->type() == QEvent::KeyRelease)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            // A held space bar ticks once (its releases are noted too).
            if (!platform::IsKeyRepeat(key) && press)
                AzimuthCheckListClickCheck(CheckListAzimuth->currentRow());
            // A press is consumed so that the list's own Space handling never runs; a release
            // returns false and passes on.
            return press;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// vResetAzimuthChoice returns Choice to the state FormShow recorded; the override text is written
// under Filling so the edit handler does not tick the box, and ShowChoice then draws both.
void TAzimuthForm::ButtonResetClick()
{
    try {
        vResetAzimuthChoice(Choice, ShownCheckedItem, ShownOverrideChecked, ShownOverrideText);
        Filling = true;
        EditOverrideAz->setText(ShownOverrideText);
        Filling = false;
        ShowChoice();
    }
    VORTREL_CATCH("TAzimuthForm")
}

// Checks the radio and turns the page itself, so a call from a test leaves both in step. Tie-in
// without zero-depth insertion keeps the selection but shows the error, whose quiet flag comes
// from QuietMode.
void TAzimuthForm::ReferenceRadioGroupClick(int item)
{
    try {
        ReferenceButtons->button(item)->setChecked(true);
        AzimuthPage->setCurrentIndex(item);
        if (item == REFERENCE_TYPE_TIE_IN && !InsertZeroDepth)
            ShowError(QStringLiteral("To use this option, you must first enable the option to insert a zero-depth "
                                     "reading\n(Tools|Setup|Processing). Additionally, the current survey should "
                                     "not contain a zero-depth reading."),
                      QuietMode);
    }
    VORTREL_CATCH("TAzimuthForm")
}

void TAzimuthForm::ButtonCancelClick() { done(AZIMUTH_RESULT_CANCEL); }

void TAzimuthForm::ButtonOKClick()
{
    try {
        // OK takes the current line: one the arrows reached without ticking it
        // is taken as a click takes it (its tick and override rule), so the
        // keyboard chooses as the mouse does.
        const int current = CheckListAzimuth->currentRow();
        // A line the arrows reached that is still unticked is ticked here as a click would tick
        // it; a line already ticked is left alone, so OK never unticks it.
        if (MovedSinceTick && current >= 0 && current < static_cast<int>(Choice.Items.size())
            && Choice.Items[static_cast<size_t>(current)].State == TCheckState::Unchecked)
            AzimuthCheckListClickCheck(current);
        setResult(AZIMUTH_RESULT_LIST);
        bool valid = true;
        // Every number edit is checked, the tie-in ones even when another type is chosen; each
        // failing edit is reset to "0", and the loop carries on so that all of them are corrected
        // at once.
        for (QLineEdit *edit : {EditOverrideAz, EditTieInDepth, EditTieInNorthing, EditTieInEasting,
                                EditTieInElevation, EditTieInAzimuth}) {
            platform::LineEditField field(edit);
            // The box state is saved first because a text ValidateEdit rewrites fires textChanged,
            // and the override edit's handler would then tick the box.
            const bool overrideState = CheckOverrideAz->isChecked();
            if (!ValidateEdit(field, kValidateFloat)) {
                edit->setText(QStringLiteral("0"));
                valid = false;
            }
            CheckOverrideAz->setChecked(overrideState); // a trimmed text is no user change
        }
        // An invalid entry returns with the invalid code and leaves the dialog open.
        if (!valid) {
            setResult(AZIMUTH_RESULT_INVALID);
            return;
        }
        Choice.CheckOverrideAz = CheckOverrideAz->isChecked();
        const int result = iAzimuthOkResult(ReferenceType(), Choice);
        // A hidden form, as when a test drives this handler, only records the result instead of
        // closing.
        if (isVisible())
            done(result);
        else
            setResult(result);
    }
    VORTREL_CATCH("TAzimuthForm")
}

void TAzimuthForm::reject()
{
    // The close box and Escape count as Cancel.
    done(AZIMUTH_RESULT_CANCEL);
}

// Returns the main window's direct child named "AzimuthForm" and creates it on first use; the
// object name the constructor sets is what the next call finds.
TAzimuthForm *AzimuthFormOf(QWidget *mainWindow)
{
    auto *form = mainWindow ? mainWindow->findChild<TAzimuthForm *>(QStringLiteral("AzimuthForm"),
                                                                     Qt::FindDirectChildrenOnly)
                            : nullptr;
    if (form)
        return form;
    // Without a main window, one parentless form is kept; QPointer turns null if that form is
    // deleted, and a new one is then made.
    static QPointer<TAzimuthForm> unowned;
    if (!mainWindow) {
        if (!unowned)
            unowned = new TAzimuthForm(nullptr);
        return unowned;
    }
    return new TAzimuthForm(mainWindow);
}
