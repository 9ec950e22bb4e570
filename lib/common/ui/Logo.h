#pragma once
// The maker's logo, one drawing for every program and every size. It is asked
// for by its picture name: "LOGO_216X70" (the mark beside the maker's name,
// 216 x 70) and "LOGO_32X32" (the mark alone, 32 x 32). Both are transparent
// around the drawing.
#include <QPixmap>
#include <QString>

// The picture of that name; a null picture for a name the logo does not have.
QPixmap LogoPicture(const QString &name);
