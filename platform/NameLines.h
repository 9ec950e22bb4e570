#pragma once
// File names as lines of a list and as typed text, every name told apart.
// A name is shown as a person reads it (ShownFileName: a byte that is no
// UTF-8 as its Windows-1252 character), but two names can read alike: "laté"
// in UTF-8 and "lat\xe9" from a Windows stick, "tr" and "tr ", an "é" made
// of one character or of "e" and an accent. Such look-alikes are each shown
// in their distinct form, in which a byte that is no UTF-8 reads "\xE9", a
// blank at an end "\x20", a backslash "\\", and a character that shows
// nothing or shows as another (an accent on its own, a no-break space) as
// "\u0301". A character that would break the line or show nothing (a line
// feed, a tab, another control) is shown escaped in every form ("\n").
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// `typed` with a leading "~" ("~" alone or "~/...") read as the home folder,
// as file dialogs read it; any other text as it is.
QString WithHomeFolder(const QString &typed);

// `name` as it reads, on one line.
QString ReadableFileName(const QString &name);

// `name` in a form no other name has.
QString DistinctFileName(const QString &name);

// The name whose readable or distinct form is `text`, when `text` holds an
// escape and each of its escapes is whole; nothing otherwise.
std::optional<QString> FileNameOfEscaped(const QString &text);

// The lines of a list of `names`, in their order: each name as it reads, a
// name that reads like another (but for blanks at its ends, or the way its
// letters are composed) in its distinct form; no two lines alike.
QStringList NameLines(const QStringList &names);

} // namespace platform
