// Damaged variants of a generated survey, for the error paths of the readers.
#include "toolsim/survey/Generator.h"

#include "toolsim/files/NamedFile.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"

namespace toolsim {

namespace {

// A file the generator has just written (nothing when it cannot be read).
QByteArray readAll(const QString &path, const TInputFileKind &kind)
{
    QByteArray bytes;
    QString why;
    return ReadNamedFile(path, kind, &bytes, &why) ? bytes : QByteArray();
}

bool replace(const QString &path, const QByteArray &bytes, QString *error)
{
    QString why;
    if (platform::ReplaceFile(path, bytes, &why))
        return true;
    *error = QStringLiteral("Could not write %1: %2").arg(path, why);
    return false;
}

// Start offsets of the lines of a text.
QList<qsizetype> lineStarts(const QByteArray &text)
{
    QList<qsizetype> starts {0};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && i + 1 < text.size())
            starts << i + 1;
    return starts;
}

} // namespace

bool ApplyDamage(const QByteArray &damage, const GeneratedFiles &files, QString *error)
{
    QByteArray data = readAll(files.surveyFile, SURVEY_DATA_FILE);
    const QList<qsizetype> starts = lineStarts(data);
    if (damage == "missing-data") {
        // A depth/time file whose survey data file was never downloaded.
        if (!platform::RemoveFile(files.surveyFile)) {
            *error = QStringLiteral("Could not remove ") + files.surveyFile;
            return false;
        }
        return true;
    }
    if (damage == "truncated-data") {
        // The download broke off in the middle of a record, 60 % of the way in.
        const qsizetype line = starts[qsizetype(starts.size() * 0.6)];
        return replace(files.surveyFile, data.left(line + 21), error);
    }
    if (damage == "garbled-record") {
        // One record in the middle of the survey holds characters that are not hex digits.
        const qsizetype line = starts[starts.size() / 2];
        data.replace(line + 1, 24, "XXGARBLEDXXRECORDXX!!?? ");
        return replace(files.surveyFile, data, error);
    }
    if (damage == "unknown-header") {
        // The header image names a kind no tool writes ('K').
        const qsizetype percent = data.indexOf('%');
        data.replace(percent + 1, 2, "4B");
        return replace(files.surveyFile, data, error);
    }
    if (damage == "binary-header") {
        // The header as raw bytes ("%G" + 255 bytes or "%H" + 83 bytes): recognised, never processed.
        const qsizetype percent = data.indexOf('%');
        const qsizetype at = data.indexOf('@', percent);
        const QByteArray image = QByteArray::fromHex(data.mid(percent + 1, at - percent - 1));
        QByteArray binary = image;
        binary.resize(image.startsWith('G') ? 256 : 84, '\0');
        const qsizetype end = data.indexOf('\n', at) + 1;
        return replace(files.surveyFile, '%' + binary + data.mid(end), error);
    }
    if (damage == "bad-calibration") {
        // Chunk 17 missing, chunk 5 twice and a chunk number out of range:
        // the chunk numbers never add up to a whole record.
        QByteArray depth = readAll(files.depthFile, DEPTH_TIME_FILE);
        QList<QByteArray> lines = depth.split('\n');
        QList<QByteArray> out;
        for (const QByteArray &line : lines) {
            if (line.startsWith(":CA17 "))
                continue;
            out << line;
            if (line.startsWith(":CA05 "))
                out << line;
            if (line.startsWith(":CA41 "))
                out << ":CA99 " + QByteArray(160, 'f') + '\r';
        }
        return replace(files.depthFile, out.join('\n'), error);
    }
    *error = QStringLiteral("Unknown damage ") + QString::fromLatin1(damage);
    return false;
}

} // namespace toolsim
