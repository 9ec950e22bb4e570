#pragma once
// Writing a file that replaces another: the bytes go to a temporary file in the
// same folder, are flushed to disk and renamed over the target, so a reader or a
// crash never sees half a file and a failure leaves the old file intact.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Replaces (or creates) `path` with `data`. On failure returns false, sets
// `error` to a readable reason and leaves any existing file unchanged.
bool ReplaceFile(const QString &path, const QByteArray &data, QString *error = nullptr);

// Appends one line and the CR LF line end the suite's text files use.
inline void AppendCrLfLine(QByteArray &out, QByteArrayView line)
{
    out.append(line);
    out.append("\r\n", 2);
}

} // namespace platform
