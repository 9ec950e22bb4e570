#pragma once
// The combo box in which the user chooses the tool's serial port: it lists
// the machine's ports (TFormSerial::SelectPort fills it), and a device path
// can be typed into it as well (a USB adapter the list does not find, the
// pseudo-terminal of a simulated tool). The link takes the typed path
// (PortFromCombo) and keeps it in the list while it exists. The box is as
// wide as its longest item.
#include <QComboBox>

QComboBox *NewPortCombo(QWidget *parent);
