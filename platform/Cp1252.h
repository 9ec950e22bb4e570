#pragma once
// Windows-1252, the 8-bit code page of the suite's text files (depth/time files,
// result text files, DXF, the older program log). Our own table: Qt 6 has no
// legacy codecs without the Core5Compat module.
#include <QByteArray>
#include <QString>

namespace platform {

// Decodes 8-bit text. The five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control of the same value, as Windows does.
QString FromCp1252(const QByteArray &bytes);

// Encodes text; characters the code page cannot hold become '?'.
QByteArray ToCp1252(const QString &text);

} // namespace platform
