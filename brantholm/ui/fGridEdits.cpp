#include "brantholm/ui/fGridEdits.h"

#include "brantholm/core/results/Gridedits.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

namespace {

class TGridEdits;

// The grid's in-place editor: a line edit whose commit goes to the station
// record instead of the (read-only) model.
class TGridCellEditor : public QStyledItemDelegate {
public:
    TGridCellEditor(TGridEdits &edits, QObject *parent)
        : QStyledItemDelegate(parent)
        , Edits(edits)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // The text typed in the open editor when it differs from its cell's.
    bool HasTypedValue() const
    {
        const auto *line = qobject_cast<const QLineEdit *>(Open.data());
        return line && OpenIndex.isValid() && line->text() != OpenIndex.data(Qt::DisplayRole).toString();
    }
    // The editor starts with the text the cell shows.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(index.data(Qt::DisplayRole).toString());
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (Open == editor)
            Open = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override;
    // Ends an open edit as leaving the cell does: the typed value is
    // committed and the editor closes. False when the grid refused the value
    // (its box has said why): the editor then stays open with the text typed.
    // True when it took it or no editor was open.
    bool CloseEditor()
    {
        QWidget *editor = Open.data();
        if (!editor)
            return true;
        Taken = true;
        emit commitData(editor);
        if (!Taken)
            return false;
        Open = nullptr;
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }

private:
    TGridEdits &Edits;
    mutable QPointer<QWidget> Open;
    mutable QPersistentModelIndex OpenIndex;
    // The last commit was taken (or changed nothing).
    mutable bool Taken = true;
};

class TGridEdits : public QObject {
public:
    TGridEdits(TGridForm &form, TBrantholm &main)
        : QObject(&form)
        , Form(form)
        , Main(main)
        , Editor(new TGridCellEditor(*this, this))
    {
        QTableView &grid = *Form.GridResult;
        grid.setItemDelegate(Editor);
        grid.viewport()->setMouseTracking(true);
        grid.viewport()->installEventFilter(this);
        grid.horizontalHeader()->viewport()->installEventFilter(this);
        connect(grid.horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int column) { GridResultClickCell(0, column); });
    }

    // The commit of the cell editor at (gridRow, column) with `text` typed;
    // false when the value is refused.
    bool GridResultEditCellDone(int gridRow, int column, const QString &text)
    {
        try {
            if (gridRow < 1 || gridRow > Form.Grid.RowCount())
                return true;
            const TResultRow &row = Form.Grid.Row(gridRow - 1);
            // Leaving a cell as it was keeps the record as it was: its text
            // is rounded to the shown decimals.
            if (text == row.Cells[static_cast<size_t>(column)].Text)
                return true;
            double value = 0;
            if (!GridResultCellValidate(text, column, Units(), &value))
                return false;
            ResultType *station = Main.StaticStations->GetRecord(row.StationIndex);
            if (!station)
                return true;
            const int edit = iCommitGridEdit(*station, column, value, Units());
            Form.SetPendingEdit(CombinePendingEdits(Form.PendingEdit(), edit));
            Form.SetSaved(false);
            Form.KeepSelection = true;
        }
        VORTREL_CATCH("TGridForm", return false)
        return true;
    }

    bool CloseEditor() { return Editor->CloseEditor(); }
    bool HasTypedValue() const { return Editor->HasTypedValue(); }
    bool TakesEdits() const { return !Form.WaitsForPick(); }
    void RefuseEdit() { Form.vRefuseEditWhilePicking(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        try {
            QTableView &grid = *Form.GridResult;
            if (watched == grid.viewport()) {
                switch (event->type()) {
                case QEvent::MouseButtonRelease:
                    GridResultMouseUp(static_cast<QMouseEvent *>(event)->position().toPoint());
                    break;
                case QEvent::MouseMove:
                    GridResultMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
                    break;
                case QEvent::ToolTip:
                    ShowHint(static_cast<QHelpEvent *>(event), grid.viewport(), CellHint(grid, event));
                    return true;
                default:
                    break;
                }
            } else if (watched == grid.horizontalHeader()->viewport() && event->type() == QEvent::ToolTip) {
                ShowHint(static_cast<QHelpEvent *>(event), grid.horizontalHeader()->viewport(),
                         HeaderHint(*grid.horizontalHeader(), static_cast<QHelpEvent *>(event)->pos()));
                return true;
            }
        }
        VORTREL_CATCH("TGridForm")
        return false;
    }

private:
    // A value is typed in the units the grid shows.
    TEditUnits Units() const
    {
        const TResultDisplay &shown = Form.Grid.ShownDisplay();
        TEditUnits units;
        units.DepthFactor = shown.DepthFactor;
        units.AngleFactor = shown.AngleFactor;
        units.FullCircle = shown.FullCircle;
        units.HighResolution = Main.SetupForm ? Main.SetupForm->CheckBoxHighRes->isChecked() : Main.HighResolution;
        return units;
    }

    // A release on an editable number opens its editor at once; anywhere
    // else in the cells an open editor closes. A pick is taken by the grid's
    // click (TGridForm::PickRow); a range selection is left alone.
    void GridResultMouseUp(const QPoint &position)
    {
        QTableView &grid = *Form.GridResult;
        const QModelIndex index = grid.indexAt(position);
        if (!index.isValid() || Form.PickMode != TPickMode::None)
            return;
        if (grid.selectionModel() && grid.selectionModel()->selectedIndexes().size() > 1)
            return;
        if (GridResultCanEditCell(Form.Grid, index.row() + 1, index.column()))
            grid.edit(index);
        else
            Editor->CloseEditor();
    }

    // The cursor: while a pick is awaited a hand over rows that may be
    // picked and the no-entry sign elsewhere; the default cursor otherwise.
    void GridResultMouseMove(const QPoint &position)
    {
        QWidget *viewport = Form.GridResult->viewport();
        if (Form.PickMode == TPickMode::None) {
            viewport->unsetCursor();
            return;
        }
        const QModelIndex index = Form.GridResult->indexAt(position);
        const bool pickable =
            index.isValid() && ReferenceRowStation(Form.Grid, *Main.StaticStations, index.row() + 1) != nullptr;
        viewport->setCursor(pickable ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    }

    // Text wider than its column less 12 pixels of margin (and less its
    // marker bar, when it has one).
    static bool Overflows(const QString &text, const QFont &font, int width)
    {
        return width - 12 < QFontMetrics(font).horizontalAdvance(text);
    }

    QString CellHint(const QTableView &grid, QEvent *event) const
    {
        const QModelIndex index = grid.indexAt(static_cast<QHelpEvent *>(event)->pos());
        if (!index.isValid() || index.row() >= Form.Grid.RowCount())
            return {};
        const TResultCell &cell = Form.Grid.Row(index.row()).Cells[static_cast<size_t>(index.column())];
        QFont font = grid.font();
        font.setBold(cell.Bold);
        font.setItalic(cell.Italic);
        const int marker = cell.Image == MARKER_NONE ? 0 : MarkerWidth(grid);
        const bool overflow = Overflows(cell.Text, font, grid.columnWidth(index.column()) - marker);
        return GridCellHint(cell, index.row() + 1, index.column(), overflow, QString());
    }

    QString HeaderHint(const QHeaderView &header, const QPoint &position) const
    {
        const int column = header.logicalIndexAt(position);
        if (column < 0 || column >= RESULT_COLUMN_COUNT)
            return {};
        TResultCell cell;
        cell.Text = Form.Grid.HeaderText(column);
        const bool overflow = Overflows(cell.Text, header.font(), header.sectionSize(column));
        return GridCellHint(cell, 0, column, overflow, Main.Columns.ColumnHints.value(column));
    }

    static void ShowHint(QHelpEvent *event, QWidget *widget, const QString &hint)
    {
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), hint, widget);
    }

    // A click in the header's station cell selects every cell.
    void GridResultClickCell(int gridRow, int column)
    {
        try {
            if (gridRow == 0 && column == COL_STATION && Main.ActionEditSelectAll) {
                // The action's handler runs whether or not the idle step
                // has enabled the action for the grid yet.
                Form.GridResult->setFocus();
                emit Main.ActionEditSelectAll->triggered(false);
            }
        }
        VORTREL_CATCH("TGridForm")
    }

    TGridForm &Form;
    TBrantholm &Main;
    TGridCellEditor *Editor;
};

QWidget *TGridCellEditor::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // Whatever opens it (a click, a key typed, F2): a window that waits for
    // its reference pick shows preliminary results and takes no value.
    if (!Edits.TakesEdits()) {
        Edits.RefuseEdit();
        return nullptr;
    }
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    Open = editor;
    OpenIndex = index;
    return editor;
}

void TGridCellEditor::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        Taken = Edits.GridResultEditCellDone(index.row() + 1, index.column(), line->text());
}

} // namespace

void InstallGridEdits(TGridForm &form, TBrantholm &main) { new TGridEdits(form, main); }

bool TGridForm::bCommitOpenEdit()
{
    try {
        for (QObject *child : children())
            if (auto *edits = dynamic_cast<TGridEdits *>(child))
                return edits->CloseEditor();
    }
    VORTREL_CATCH("TGridForm", return false)
    return true;
}

bool TGridForm::HasTypedValue() const
{
    for (QObject *child : children())
        if (auto *edits = dynamic_cast<TGridEdits *>(child))
            return edits->HasTypedValue();
    return false;
}

void TGridForm::vRefuseEditWhilePicking()
{
    StatusBarResults->showMessage(QStringLiteral(
        "Values cannot be edited while the reference station is to be picked: click the row of the station to "
        "use as the reference first."));
}

TGridCell SelectionTopLeft(const QTableView &grid)
{
    TGridCell cell;
    const QItemSelectionModel *selection = grid.selectionModel();
    if (!selection)
        return cell;
    const QModelIndexList selected = selection->selectedIndexes();
    if (selected.isEmpty()) {
        const QModelIndex current = selection->currentIndex();
        if (current.isValid())
            cell = {current.row(), current.column()};
        return cell;
    }
    cell = {selected.front().row(), selected.front().column()};
    for (const QModelIndex &index : selected) {
        cell.Row = std::min(cell.Row, index.row());
        cell.Column = std::min(cell.Column, index.column());
    }
    return cell;
}

void SelectCell(QTableView &grid, TGridCell cell)
{
    QAbstractItemModel *model = grid.model();
    if (!model || cell.Row < 0 || cell.Column < 0 || cell.Row >= model->rowCount() ||
        cell.Column >= model->columnCount())
        return;
    grid.setCurrentIndex(model->index(cell.Row, cell.Column));
}
