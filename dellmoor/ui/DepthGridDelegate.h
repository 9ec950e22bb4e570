#pragma once
// The in-place editors of the depth/time grid: the function list in column
// 4, date and time pickers in columns 6 and 7, a time picker in column 8 and
// a text editor elsewhere. The pickers hold the cell's broken-down value in
// UTC, so they step through every clock reading without a daylight-saving
// jump; their row grows to hold them while they are open. An editor closed
// without a change leaves its cell alone.
#include <QStyledItemDelegate>

class QTableView;

class TDepthGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDepthGridDelegate(QTableView *view);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

protected:
    // An editor stays open while a message box over the window has the
    // focus (the refused save's "finish the edit first"): the user goes on
    // with it once the box is answered.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QTableView *view_;
    // Set while a change is handed over: a message box shown for it takes
    // the focus from the editor, which must not hand the change over again.
    mutable bool committing_ = false;
};
