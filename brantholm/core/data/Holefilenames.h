#pragma once
// Names of the files written for one hole (results, exports, diagnostic
// files): the hole name made safe as a file name in the data folder.
#include <QString>

// A file name may have 255 bytes; a stem keeps room for what follows it
// ("_ACCEL_GYRO_12.txt", ".txt.pending", a temporary file's own ending).
inline constexpr int MAX_FILE_STEM = 100;        // characters
inline constexpr int MAX_FILE_STEM_BYTES = 200;  // bytes in the file system's encoding

// The hole name as a file name: control characters removed, '/' and '\'
// and every ".." replaced by '_', cut to MAX_FILE_STEM characters and
// MAX_FILE_STEM_BYTES bytes, blanks trimmed; "_" when nothing is left.
QString SafeFileStem(const QString &holeName);

// The longest start of `stem` of whole characters that has at most
// `characters` UTF-16 units and `bytes` bytes in the file system's encoding.
QString CutFileStem(const QString &stem, int characters, int bytes);

// dataDirectory + SafeFileStem(holeName) + extension (with its dot);
// empty when the result would not lie directly in dataDirectory.
QString ResultFilePath(const QString &dataDirectory, const QString &holeName, const QString &extension);
