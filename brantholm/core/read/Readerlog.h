#pragma once
// Log and error-box shorthands of the survey reader: the source field is the
// unit that reports.
#include "lib/common/Dialogs.h"

#include <QString>

#define READER_LOG(text) LogToFile((text), QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize)
#define READER_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))

// Where in the survey's files a message points: " (line 12 of /x/a.dth)",
// or " (/x/a.dth)" without a line number; nothing without a file.
inline QString InSurveyFile(const QString &file, int line = 0)
{
    if (file.isEmpty())
        return {};
    return line > 0 ? QStringLiteral(" (line %1 of %2)").arg(line).arg(file) : QStringLiteral(" (%1)").arg(file);
}

// A survey data file in the tool's binary form: what the program does not do.
inline QString BinarySurveyDataText(const QString &file)
{
    return QStringLiteral("The survey data file %1 is in the tool's binary form, which this program does not "
                          "process (it processes the text form the field program downloads). Cannot process data.")
        .arg(file);
}
