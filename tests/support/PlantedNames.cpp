/*
 * Plants either a symbolic link to a victim file or a named pipe under a temporary file's name,
 * then reports what a write did to it. For a link, the constructor writes known text into the
 * victim, sets its mode and records that mode, and Damage compares both afterwards. For a pipe, a
 * non-blocking reader is kept open, and Damage reads one byte to see whether anything arrived.
 */
#include "support/PlantedNames.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {
namespace {

const QByteArray kVictimText = "someone else's file\n";

QByteArray Contents(const QByteArray &name)
{
    QFile file(QFile::decodeName(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

} // namespace

PlantedName::PlantedName(Form form, const QString &name)
    : form_(form), name_(QFile::encodeName(name)), victim_(name_ + ".victim")
{
    ::unlink(name_.constData());
    if (form == LinkToVictim) {
        QFile victim(QFile::decodeName(victim_));
        planted_ = victim.open(QIODevice::WriteOnly) && victim.write(kVictimText) == kVictimText.size();
        victim.close();
        struct stat status {};
        planted_ = planted_ && ::chmod(victim_.constData(), 0640) == 0 && ::stat(victim_.constData(), &status) == 0 &&
                   ::symlink(victim_.constData(), name_.constData()) == 0;
        victimMode_ = status.st_mode & 07777;
    } else {
        // The non-blocking open for reading returns at once although no writer exists, and holding
        // it open lets a later open for writing find a reader instead of blocking.
        planted_ = ::mkfifo(name_.constData(), 0600) == 0 &&
                   (reader_ = ::open(name_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
    }
}

PlantedName::~PlantedName()
{
    if (reader_ >= 0)
        ::close(reader_);
    ::unlink(victim_.constData());
}

std::string PlantedName::Damage() const
{
    if (form_ == LinkToVictim) {
        struct stat status {};
        if (Contents(victim_) != kVictimText)
            return "the victim was written: " + Contents(victim_).left(60).toStdString();
        if (::stat(victim_.constData(), &status) != 0 || (status.st_mode & 07777) != victimMode_)
            return "the victim's permissions changed";
        return {};
    }
    char byte = 0;
    // On the non-blocking reader, read gives 0 or -1 when nothing was written, so only a positive
    // count counts as damage.
    const ssize_t got = ::read(reader_, &byte, 1);
    if (got > 0)
        return "bytes were written into the pipe";
    return {};
}

} // namespace testing_support
