#pragma once
// The depth/time grid as a table model: shows the core grid's cells in the
// user's locale and hands every edit to the core's editing rules.
#include "dellmoor/core/DepthGrid.h"

#include <QAbstractTableModel>

class TDepthGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDepthGridModel(TDepthGrid &grid, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Edit role values: column 4 the item index (int), 5 the name (text),
    // 6 to 8 a date and time (QDateTime in UTC holding the broken-down
    // value), 9 and 10 a number (double). False when the change was refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The grid's rows changed as a whole (read, insert, delete).
    void Reset();

    static QString DateTimeFormat(int column);

private:
    TDepthGrid &grid_;
};
