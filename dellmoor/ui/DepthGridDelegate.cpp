/*
 * Supplies the grid's cell editors and carries values between them and the model. createEditor
 * picks a combo box, a date/time picker or a line edit by column. setEditorData fills the editor
 * from the model and stores that starting value as a property. setModelData compares the editor
 * with that property and calls the model's setData only on a change. Pickers make their row taller
 * while open, and destroyEditor restores the default height. The committing_ flag and the
 * focus-out filter stop a message box raised during a commit from handing the change over twice or
 * closing the editor.
 */
#include "dellmoor/ui/DepthGridDelegate.h"

#include "dellmoor/core/DepthGrid.h"
#include "dellmoor/ui/DepthGridModel.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

namespace {

// The value an editor started with, to tell a change from a mere close.
constexpr char kInitial[] = "initialValue";

// Start value for a picker on an empty cell. Every branch returns a value built in UTC, so the
// picker shows these fields exactly.
QDateTime EmptyCellStart(int column)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    switch (column) {
    // For the local-time column, the current moment goes through TimeToDateTime, and its
    // broken-down result is held as UTC seconds. If the conversion gives nothing, the picker
    // starts at the current UTC time.
    case ColLocalTime: {
        const std::optional<TCellTime> local = TimeToDateTime(now.toSecsSinceEpoch(), true);
        return QDateTime::fromSecsSinceEpoch(local.value_or(now.toSecsSinceEpoch()), Qt::UTC);
    }
    // An empty stopwatch cell starts at StopwatchBase rather than at the clock.
    case ColStopwatch:
        return QDateTime::fromSecsSinceEpoch(StopwatchBase, Qt::UTC);
    }
    return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

TDepthGridDelegate::TDepthGridDelegate(QTableView *view) : QStyledItemDelegate(view), view_(view) {}

QWidget *TDepthGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    switch (index.column()) {
    case ColFunction: {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("FunctionCombo"));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(13);
        combo->setFont(font);
        for (const TFunctionItem &item : FunctionList())
            combo->addItem(QString::fromLatin1(item.text));
        return combo;
    }
    case ColLocalTime:
    case ColUtcTime:
    case ColStopwatch: {
        auto *picker = new QDateTimeEdit(parent);
        picker->setObjectName(index.column() == ColStopwatch ? QStringLiteral("TimePicker")
                                                             : QStringLiteral("DateTimePicker"));
        picker->setTimeSpec(Qt::UTC);
        picker->setDisplayFormat(TDepthGridModel::DateTimeFormat(index.column()));
        picker->setCalendarPopup(false);
        // The picker's size hint plus 4 pixels sets the row height; destroyEditor puts the default
        // back.
        view_->setRowHeight(index.row(), picker->sizeHint().height() + 4);
        return picker;
    }
    default: {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("CellEditor"));
        return edit;
    }
    }
}

void TDepthGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An empty cell gives index -1, so the combo starts with no item chosen.
        combo->setCurrentIndex(value.isValid() ? value.toInt() : -1);
        combo->setProperty(kInitial, combo->currentIndex());
    } else if (auto *picker = qobject_cast<QDateTimeEdit *>(editor)) {
        // The value is converted to UTC so the picker's UTC spec shows the same fields the model
        // put in.
        picker->setDateTime(value.isValid() ? value.toDateTime().toUTC() : EmptyCellStart(index.column()));
        picker->setProperty(kInitial, picker->dateTime());
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // The display text is used, not the edit value. The model formats numbers without group
        // separators, so this text reads back through TextToFloat.
        edit->setText(index.data(Qt::DisplayRole).toString());
        edit->setProperty(kInitial, edit->text());
    }
}

void TDepthGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // A second call made while a change is being handed over is ignored, for example from the
    // focus loss a message box causes.
    if (committing_)
        return;
    committing_ = true;
    // Done clears committing_ when the function returns by any path, including each early return
    // below.
    const struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done {committing_};
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // If the choice is unchanged, nothing happens, so closing the list does not call
        // ChooseFunction.
        if (combo->currentIndex() == combo->property(kInitial).toInt())
            return;
        if (!model->setData(index, combo->currentIndex(), Qt::EditRole)) {
            // The choice cannot stand: the editor opens again on the cell.
            QPointer<QTableView> view = view_;
            const QPersistentModelIndex cell(index);
            // The reopen is queued so it runs after control returns to the event loop and this
            // editor has closed. QPointer and the persistent index skip it if the view or the row
            // is gone by then.
            QMetaObject::invokeMethod(
                view_,
                [view, cell] {
                    if (view && cell.isValid())
                        view->edit(cell);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (auto *picker = qobject_cast<QDateTimeEdit *>(editor)) {
        if (picker->dateTime() != picker->property(kInitial).toDateTime())
            model->setData(index, picker->dateTime(), Qt::EditRole);
        return;
    }
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit || edit->text() == edit->property(kInitial).toString())
        return;
    // A name goes to the model as typed, with no number check.
    if (index.column() == ColName) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    // Numbers as the user types them; anything else is refused with a
    // message and the cell keeps its value.
    double number = 0;
    // The trimmed text is parsed, but the no-change test above compares the untrimmed text.
    if (TextToFloat(edit->text().trimmed(), &number))
        model->setData(index, number, Qt::EditRole);
    else
        ShowError(QStringLiteral("Invalid floating point number: ") + edit->text(), false);
}

bool TDepthGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // QStyledItemDelegate commits and closes an editor when it loses focus. Returning false lets
    // the event pass on and keeps the editor open while a modal box in another window is active.
    if (event->type() == QEvent::FocusOut) {
        const QWidget *box = QApplication::activeModalWidget();
        const auto *editor = qobject_cast<QWidget *>(object);
        if (box && editor && box != editor->window())
            return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void TDepthGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // Only pickers raised the row height, so only they restore it. An invalid index means there is
    // no row left to resize.
    if (qobject_cast<QDateTimeEdit *>(editor) && index.isValid())
        view_->setRowHeight(index.row(), view_->verticalHeader()->defaultSectionSize());
    QStyledItemDelegate::destroyEditor(editor, index);
}
