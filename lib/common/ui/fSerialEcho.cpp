/*
 * Turns the received bytes into display text with EchoText, then appends it under the given limit.
 */
#include "lib/common/ui/fSerialEcho.h"

#include "lib/common/fSerial.h"
#include "lib/common/ui/AppendText.h"

void EchoToRich(QTextEdit *edit, const char *bytes, int limit, const QColor &colour, bool bold)
{
    AppendRich(edit, EchoText(bytes), limit, colour, bold);
}

void EchoToMemo(QPlainTextEdit *edit, const char *bytes, int limit) { AppendMemo(edit, EchoText(bytes), limit); }
