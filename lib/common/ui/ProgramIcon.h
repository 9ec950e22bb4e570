#pragma once
// Each program's icon: the drawing its desktop entry shows (the program's
// "<program>.svg", installed into the icon theme), compiled into the program
// as the resource ":/icons/<program>.svg" (vortrel_install_program's UI
// library) and drawn at the sizes window managers and the frames of MDI
// children ask for. Each program makes it the application's window icon when
// its main window is created, so that every window of the program, an MDI
// child's frame included, shows it.
#include <QIcon>
#include <QString>

// The icon of `program` (its lower-case name: "brantholm", "corvell",
// "dellmoor", "fenwray"); a null icon for a program whose drawing is not
// compiled in.
QIcon ProgramIcon(const QString &program);
