#include "lib/common/ui/PortCombo.h"

QComboBox *NewPortCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // A typed path is taken by the link, not added as an item of its own.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Room for a usual device path with its mark before any item is listed.
    combo->setMinimumContentsLength(int(QStringLiteral("/dev/ttyUSB0 (connected)").size()));
    return combo;
}
