#pragma once
// A window's icon compared with the drawing a program's desktop entry shows:
// the program's "<program>.svg" of the source tree, which the installation
// puts into the icon theme, drawn at the sizes window managers ask for most.
#include <QIcon>
#include <QString>
#include <gtest/gtest.h>

namespace testing_support {

::testing::AssertionResult IsProgramsDrawing(const QIcon &icon, const QString &program);

} // namespace testing_support
