#pragma once
// Names of the files written for one hole (results, exports, diagnostic
// files): the hole name made safe as a file name in the data folder.
#include <QString>

// The hole name as a file name: control characters removed, '/' and '\'
// and every ".." replaced by '_', cut to MAX_FILE_STEM characters, blanks
// trimmed; "_" when nothing is left.
inline constexpr int MAX_FILE_STEM = 100;
QString SafeFileStem(const QString &holeName);

// dataDirectory + SafeFileStem(holeName) + extension (with its dot);
// empty when the result would not lie directly in dataDirectory.
QString ResultFilePath(const QString &dataDirectory, const QString &holeName, const QString &extension);
