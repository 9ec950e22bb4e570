#pragma once
// What is not a file of its kind, as every reader of every program must
// refuse it at once, by name and with what it is: a directory, a named pipe
// without a writer (an open that waits would wait for ever), a link to
// /dev/zero (a read that never ends), a link to /dev/null, a sparse regular
// file one byte larger than its kind can be, a link to nothing.
#include "platform/InputFile.h"

#include <QString>
#include <vector>

namespace testing_support {

struct SpecialFile {
    enum Form { Directory, NamedPipe, EndlessDevice, EmptyDevice, TooLarge, DanglingLink };
    Form Made;
    const char *What;  // for the test's messages
    QString Reason;    // what the refusal says about it
};

// The cases for a reader of `kind`.
std::vector<SpecialFile> SpecialFiles(const TInputFileKind &kind);

// Makes `file` at `path` (whatever was there is removed first). False when it
// cannot be made.
bool MakeSpecialFile(const SpecialFile &file, const TInputFileKind &kind, const QString &path);

} // namespace testing_support
