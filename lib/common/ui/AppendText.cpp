/*
 * Appends text to the end of a rich or plain text edit, first dropping the oldest characters when
 * a limit is given. Both entry points share EndCursor, which trims the document and returns a
 * cursor at the end. Each then inserts at that cursor, gives the cursor back to the edit and
 * scrolls it into view.
 */
#include "lib/common/ui/AppendText.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Drops the oldest characters so that `incoming` more fit within `limit`,
// then leaves the cursor at the end.
QTextCursor EndCursor(QTextDocument *document, qsizetype incoming, int limit)
{
    QTextCursor cursor(document);
    // characterCount() counts the closing paragraph separator as well.
    const qsizetype length = document->characterCount() - 1;
    // A limit of 0 or below turns trimming off. For example, length 95, incoming 10 and limit 100
    // give drop = min(95, 5) = 5. With length 20, incoming 150 and limit 100, drop is capped at
    // 20, so the old text goes entirely and the new text still goes in whole.
    if (limit > 0 && length + incoming > limit) {
        const qsizetype drop = std::min(length, length + incoming - limit);
        cursor.setPosition(0);
        cursor.setPosition(static_cast<int>(drop), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

} // namespace

void AppendRich(QTextEdit *edit, const QString &text, int limit, const QColor &colour, bool bold)
{
    if (!edit || text.isEmpty())
        return;
    QTextCursor cursor = EndCursor(edit->document(), text.size(), limit);
    // A fresh format stops the inserted text from taking on the colour or weight of the character
    // before the cursor.
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(text, format);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

void AppendMemo(QPlainTextEdit *edit, const QString &text, int limit)
{
    if (!edit || text.isEmpty())
        return;
    QTextCursor cursor = EndCursor(edit->document(), text.size(), limit);
    cursor.insertText(text);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}
