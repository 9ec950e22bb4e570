#pragma once
// The files toolsim is named on its command line (a design, a calibration
// record, a firmware image, a clock file, a truth file, result files) are
// reached by the bytes of their names, as the suite's programs reach theirs
// (platform/FileNames.h): a test that puts them into a folder named in no
// UTF-8 gets exactly those files, never a look-alike's or none.
#include "platform/InputFile.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>

namespace toolsim {

// A design file: some lines of keys, kilobytes at the most.
inline constexpr TInputFileKind DESIGN_FILE{"design file", qint64(1) << 20};
// A file that holds one number (the tool's clock file).
inline constexpr TInputFileKind NUMBER_FILE{"clock file", 4096};
// A truth file or a result file: a line a station.
inline constexpr TInputFileKind TABLE_FILE{"table", qint64(1) << 30};

// The whole of the file `name`, read by the bytes of its name; false with
// `reason` set (platform's reasons) when it cannot be read.
bool ReadNamedFile(const QString &name, const TInputFileKind &kind, QByteArray *bytes, QString *reason);

// Writes `name` and a line feed to `out`: by its bytes on a file or a
// terminal, so that a caller finds the file by what it reads; as text on a
// string.
void WriteNameLine(QTextStream &out, const QString &name);

} // namespace toolsim
