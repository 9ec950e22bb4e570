#pragma once
// Ready-made survey designs: one per tool generation, the older R4 layouts,
// closed-form cases, a multi-hole survey, pauses and references, noise, the
// "R" axis convention, and damaged variants for the readers' error paths.
#include <QByteArray>
#include <QStringList>

namespace toolsim {

QStringList PresetNames();
// The design text of a preset; empty for an unknown name.
QByteArray PresetDesign(const QString &name);

} // namespace toolsim
