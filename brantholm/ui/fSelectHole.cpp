/*
 * Builds and drives a check list of hole names, with a toggle button that checks or unchecks every
 * row, and OK and Cancel buttons that accept or reject the dialog. Fill loads the names and their
 * initial states, and CheckedStates reads them back. Each check change recomputes SelectAllMode
 * and the toggle caption, and ButtonAllClick then acts on that mode.
 */
#include "brantholm/ui/fSelectHole.h"

#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSelectHoleForm::TSelectHoleForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SelectHoleForm"));
    setWindowTitle(QStringLiteral("Select holes to process"));
    platform::SetBorderIcons(this, Qt::Dialog);
    platform::CentreWhenShown(this, owner);
    auto *layout = new QVBoxLayout(this);
    CheckListHoles = new QListWidget(this);
    CheckListHoles->setObjectName(QStringLiteral("CheckListHoles"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    CheckListHoles->setFont(font);
    layout->addWidget(CheckListHoles, 1);
    auto *buttons = new QHBoxLayout;
    ButtonAll = new QPushButton(QStringLiteral("Select mode not set yet"), this);
    ButtonAll->setObjectName(QStringLiteral("ButtonAll"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonAll);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonAll, &QPushButton::clicked, this, &TSelectHoleForm::ButtonAllClick);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // itemChanged fires on every check-state change of a row, so any edit by the user refreshes
    // the toggle button.
    connect(CheckListHoles, &QListWidget::itemChanged, this, [this] { CheckListHolesClick(); });
}

void TSelectHoleForm::Fill(const QStringList &names, const std::vector<bool> &checked)
{
    // Blocking signals keeps clear() and the per-item setup from firing itemChanged, which would
    // otherwise run CheckListHolesClick once per row.
    const QSignalBlocker quiet(CheckListHoles);
    CheckListHoles->clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *item = new QListWidgetItem(names[i], CheckListHoles);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Rows past the end of `checked` default to checked, so three names with checked {false}
        // give unchecked, checked, checked.
        const bool on = static_cast<size_t>(i) < checked.size() ? checked[static_cast<size_t>(i)] : true;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<bool> TSelectHoleForm::CheckedStates() const
{
    std::vector<bool> states;
    // There is one entry per row in list order, true only for checked rows, so the result lines up
    // with the names given to Fill.
    for (int i = 0; i < CheckListHoles->count(); ++i)
        states.push_back(CheckListHoles->item(i)->checkState() == Qt::Checked);
    return states;
}

void TSelectHoleForm::CheckListHolesClick()
{
    bool anyUnchecked = false;
    for (int i = 0; i < CheckListHoles->count(); ++i)
        anyUnchecked = anyUnchecked || CheckListHoles->item(i)->checkState() != Qt::Checked;
    // An empty list has no unchecked row, so the mode ends false and the caption reads "Deselect
    // all".
    SelectAllMode = anyUnchecked;
    ButtonAll->setText(anyUnchecked ? QStringLiteral("Select all") : QStringLiteral("Deselect all"));
}

void TSelectHoleForm::ButtonAllClick()
{
    {
        // Signals are blocked while every row changes, so the mode is read only once. The single
        // recompute after the block then flips it, and the next click does the opposite.
        const QSignalBlocker quiet(CheckListHoles);
        for (int i = 0; i < CheckListHoles->count(); ++i)
            CheckListHoles->item(i)->setCheckState(SelectAllMode ? Qt::Checked : Qt::Unchecked);
    }
    CheckListHolesClick();
}
