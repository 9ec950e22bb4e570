#pragma once
// Log and error-box shorthands of the survey reader: the source field is the
// unit that reports.
#include "lib/common/Dialogs.h"

#define READER_LOG(text) LogToFile((text), QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize)
#define READER_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))
