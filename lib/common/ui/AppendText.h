#pragma once
// Appending text to the end of a log-like edit (debug, terminal and similar
// windows): an empty text does nothing; with a limit above 0 the oldest
// characters are dropped first, as many as the new text would carry the edit
// beyond the limit (the new text itself is inserted whole); the caret ends at
// the end and is scrolled into view.
#include <QColor>
#include <QString>

class QPlainTextEdit;
class QTextEdit;

// Inserts in the given colour, bold or regular.
void AppendRich(QTextEdit *edit, const QString &text, int limit, const QColor &colour, bool bold);
void AppendMemo(QPlainTextEdit *edit, const QString &text, int limit);
