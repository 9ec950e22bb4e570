#pragma once
// What a program's own file (settings, processing parameters, log) may be
// found to be instead of a regular file, as the program must leave it: a
// named pipe, a device node of the test's own making (never a system one),
// links to either, a link to nothing, a sparse file too large for its kind;
// and a link to a regular file, which is written where it points.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace testing_support {

struct OwnFile {
    enum Form { NamedPipe, DeviceNode, LinkToDeviceNode, LinkToNamedPipe, DanglingLink, TooLarge, LinkToRegularFile };
    Form Made;
    const char *What;  // for the test's messages
    QString Reason;    // what the refusal says about it ("" for the link to a regular file)
};

// The forms for a file of at most `maxSize` bytes (0: no bound, no
// too-large form).
std::vector<OwnFile> OwnFileForms(const QString &kindName = QString(), qint64 maxSize = 0);

// Makes `file` at `path`, what a link points to beside it (`path` + ".target").
// False when it cannot be made (a device node needs the right to make one).
bool MakeOwnFile(const OwnFile &file, const QString &path, qint64 maxSize = 0);

// "" when what MakeOwnFile made is as it was made (the link to a regular file:
// still a link, to the same file, still a regular file), else what changed.
QString OwnFileChange(const OwnFile &file, const QString &path, qint64 maxSize = 0);

// The regular file a LinkToRegularFile points to.
QString OwnFileTarget(const QString &path);

} // namespace testing_support
