#pragma once
// File names as lines of a list and as typed text, every name told apart.
// A name is shown as a person reads it, in a spelling that leads back to its
// bytes: a byte that is no UTF-8 reads "\xE9" in every form ("lat\xe9" from
// a Windows stick never reads as "laté", another folder's name), and a
// backslash "\\" where the text would otherwise read as an escape. Two
// names can still read alike: "tr" and "tr ", an "é" made of one character
// or of "e" and an accent. Such look-alikes are each shown in their distinct
// form, in which a blank at an end reads "\x20", every backslash "\\", and
// a character that shows nothing or shows as another (an accent on its own,
// a no-break space) "\u0301". A character that would break the line or show
// nothing (a line feed, a tab, another control) is shown escaped in every
// form ("\n").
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

// The name whose readable or distinct form is `text`, when `text` holds a
// backslash (one that begins no whole escape stands for itself); nothing
// when it holds none, or an escape of a NUL, a separator or no character.
std::optional<QString> FileNameOfEscaped(const QString &text);

// The lines of a list of `names`, in their order: each name as it reads, a
// name that reads like another (but for blanks at its ends, or the way its
// letters are composed) in its distinct form; no two lines alike.
QStringList NameLines(const QStringList &names);

// The names in `folder` that a list of it shows (folders, and files when
// `withFiles`), every byte kept.
QStringList ListedNamesIn(const QString &folder, bool withFiles);

// `name` (an absolute name) as text that leads back to it: each part as the
// list of its folder shows it (NameLines over ListedNamesIn with files), in
// its distinct form where that line would name another or more than one.
QString NameText(const QString &name);

// The name `text` leads to: each part the name of that very text, or the
// name its escapes spell, else the one whose line or reading it is; relative
// to `folder` unless it starts with '/'; "~" as the home folder; "." and
// ".." as the folder and the one above. Nothing when a part reads as more
// than one name (the spelt one and the one of the very text, two lines):
// `candidates` then gets their lines, the way the list tells them apart.
std::optional<QString> NameOfText(const QString &text, const QString &folder, QStringList *candidates = nullptr);

// A name in a field a person reads, and may edit: `name` as NameText spells
// it (a relative name relative to the current folder, a closing '/' kept,
// "" as ""), and the name the field's text leads to (NameOfText from the
// current folder: a relative text stays relative; the text as it stands
// when it reads as more than one name).
QString FieldText(const QString &name);
QString NameOfFieldText(const QString &text);

} // namespace platform
