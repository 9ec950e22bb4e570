#pragma once
// The serial link's echo of received bytes into a window: decoded as UTF-8 up
// to the first NUL, control characters shown as their control pictures (line
// feed and carriage return kept), then appended (lib/common/ui/AppendText.h).
#include <QColor>

class QPlainTextEdit;
class QTextEdit;

void EchoToRich(QTextEdit *edit, const char *bytes, int limit, const QColor &colour, bool bold);
void EchoToMemo(QPlainTextEdit *edit, const char *bytes, int limit);
