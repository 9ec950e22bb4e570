/*
 * Builds the depth/time file's lines and writes them through one TDepthFile per event. The free
 * functions in depthfile format each line in the C locale. TDepthFile collects text in pending_
 * until a line is completed, then flushPending writes it either to an append-mode descriptor
 * (bOpenDepthFile) or to a ReplacingFile (bCreateDepthFile). vCloseDepthFile ends either kind: it
 * closes the descriptor, or commits or discards the replacement. writeFailed_ and problem_ are
 * cleared by each open and gather every failure up to the close, which callers read as the event's
 * result.
 */
#include "lib/common/DepthFile.h"

#include "lib/common/Dialogs.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"


#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kLineEnd[] = "\r\n";

void logProblem(const QString &text)
{
    // Every problem goes to one log under this source name, capped at MaxLogSize.
    LogToFile(text, QStringLiteral("lib\\common\\DepthFile"), 0, MaxLogSize);
}

// Right-aligns [begin, end) in at least `width` columns; a longer text is kept whole, not cut.
// Example: "3.14159" (7 characters) at width 12 gets 5 leading blanks.
QByteArray pad(const char *begin, const char *end, int width)
{
    QByteArray out;
    const int length = int(end - begin);
    if (width > length)
        out.fill(' ', width - length);
    out.append(begin, length);
    return out;
}

// Default for SyncFile, installed by bOpenDepthFile only when no other function was set.
int syncWithFsync(int fd)
{
    return ::fsync(fd);
}

// Makes the directory entry of a newly created file durable as well.
void syncParentFolder(const QString &path)
{
    // The folder must be opened by its absolute name, because a relative name has no folder part
    // to take.
    const QByteArray folder = platform::FileNameBytes(platform::FolderOf(platform::AbsoluteFileName(path)));
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

namespace depthfile {

QByteArray FormatFileTime(uint32_t time, bool local)
{
    const std::time_t t = std::time_t(time);
    std::tm fields {};
    // localtime_r or gmtime_r returns null when the time cannot be broken down; the caller then
    // gets an empty text.
    if ((local ? localtime_r(&t, &fields) : gmtime_r(&t, &fields)) == nullptr) {
        logProblem(QStringLiteral("Cannot convert time %1 to %2 time").arg(time).arg(local ? "local" : "UTC"));
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return QByteArray(text);
}

QByteArray TimeComment(uint32_t time, const char *utcLabel)
{
    const QByteArray local = FormatFileTime(time, true);
    const QByteArray utc = FormatFileTime(time, false);
    // When only one half fails, that half's parentheses are left empty rather than giving "N/A".
    if (local.isEmpty() && utc.isEmpty())
        return QByteArrayLiteral("N/A");
    return "(" + local + ") (" + QByteArray(utcLabel) + " " + utc + ")";
}

QByteArray FormatFixed(double value, int precision, int width)
{
    // Room for the widest fixed-notation double (about 309 integer digits) plus a sign, point and
    // the writers' decimals; if to_chars still fails, the field is all blanks.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return pad(text, text, width);
    return pad(text, result.ptr, width);
}

QByteArray FormatUnsigned(uint32_t value, int width)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return pad(text, result.ptr, width);
}

QByteArray TimedRecordHead(const char *tag, uint32_t time, double value)
{
    // Example: "DG", 5 and 12.5 give "DG" + " " + 9 blanks + "5" + " " + 4 blanks + "12.50000" + "
    // ".
    return QByteArray(tag) + ' ' + FormatUnsigned(time, 10) + ' ' + FormatFixed(value, 5, 12) + ' ';
}

QByteArray CollarRecordHead(const char *tag, uint32_t time, double value)
{
    // Without a width, so an eight-digit easting is never crowded against the time.
    return QByteArray(tag) + ' ' + FormatUnsigned(time, 10) + ' ' + FormatFixed(value, 5) + ' ';
}

QByteArray ClockOffsetHead(uint32_t computerTime, int32_t correction)
{
    return QByteArray(DepthTag::ClockOffset) + ' ' + FormatUnsigned(computerTime, 10) + ' '
           + FormatUnsigned(uint32_t(correction), 10) + ' ';
}

QByteArray StopwatchHead(uint32_t firstShotTime)
{
    return ":SW " + FormatUnsigned(firstShotTime, 10) + ' ';
}

QByteArray SerialNumberLine(const QByteArray &serial)
{
    return ":SN " + serial;
}

QByteArray FirmwareLine(int hardwareRevision, double firmwareVersion)
{
    char revision[16];
    const auto end = std::to_chars(revision, revision + sizeof revision, hardwareRevision).ptr;
    return ":FW r" + QByteArray(revision, int(end - revision)) + " V" + FormatFixed(firmwareVersion, 3);
}

QByteArray ProgramVersionLine(uint32_t packedVersion, const QString &text)
{
    char hex[16];
    // Uppercase, zero-padded to eight digits.
    std::snprintf(hex, sizeof hex, "%8.8X", unsigned(packedVersion));
    // The version text is converted to the 8-bit code page the file is written in.
    return ":PV " + QByteArray(hex) + ' ' + platform::ToCp1252(text);
}

QByteArray TimeZoneLine(uint32_t biasSecondsWest)
{
    return ":TZ " + FormatUnsigned(biasSecondsWest);
}

QByteArray DaylightLine(bool observesDaylightSaving)
{
    return observesDaylightSaving ? QByteArrayLiteral(":DT 1") : QByteArrayLiteral(":DT 0");
}

QByteArray CalibrationLines(const CALIBRATION_RECORD_TYPE &record)
{
    QByteArray out;
    // Chunks are numbered from 1, so that the numbers of a whole record add up to
    // DEPTH_CALIBRATION_CHUNK_SUM.
    for (int chunk = 1; chunk <= CALIBRATION_CHUNK_COUNT; ++chunk) {
        out.append(CalibrationChunkLine(record, chunk));
        out.append(kLineEnd);
    }
    return out;
}

QString HoleNameProblem(const QString &name)
{
    // Checked first: a name of only blanks or line breaks is reported as blank, not as having
    // control characters.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Hole name is blank.");
    return ControlCharacterProblem(name);
}

QString ControlCharacterProblem(const QString &name)
{
    for (const QChar c : name) {
        // C0 controls, DEL and the Unicode line and paragraph separators.
        if (c.unicode() < 32 || c.unicode() == 127 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("Please change hole name.\nHole name contains control characters.");
    }
    return {};
}

void CurrentTimeZone(uint32_t *biasSecondsWest, bool *observesDaylightSaving)
{
    // The offsets in force in January and July of this year: the smaller one
    // is standard time in either hemisphere; they differ when the zone
    // observes daylight saving time.
    const std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    long offsets[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        std::tm probe {};
        probe.tm_year = today.tm_year;
        probe.tm_mon = i == 0 ? 0 : 6;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        // -1 lets mktime decide from the rules whether daylight saving time is in force on that
        // date.
        probe.tm_isdst = -1;
        const std::time_t t = std::mktime(&probe);
        std::tm local {};
        localtime_r(&t, &local);
        // tm_gmtoff is seconds east of UTC.
        offsets[i] = local.tm_gmtoff;
    }
    // Example: with January at -18000 and July at -14400, standard is -18000, the bias is 18000
    // west, and daylight saving time is observed.
    const long standard = std::min(offsets[0], offsets[1]);
    *biasSecondsWest = uint32_t(int32_t(-standard));
    *observesDaylightSaving = offsets[0] != offsets[1];
}

} // namespace depthfile

TDepthFile::TDepthFile() = default;

TDepthFile::~TDepthFile()
{
    // A replacement started by bCreateDepthFile is committed here too, unless a write failed.
    vCloseDepthFile();
}

bool TDepthFile::IsOpen() const
{
    return fd_ >= 0 || replacement_ != nullptr;
}

bool TDepthFile::bOpenDepthFile()
{
    // Closes any earlier stream first, so its pending text is written before the state is reset.
    vCloseDepthFile();
    writeFailed_ = false;
    problem_.clear();
    pending_.clear();
    if (!SyncFile)
        SyncFile = syncWithFsync;
    const QByteArray path = platform::FileNameBytes(DepthFilePath);
    // An empty path fails without a problem text.
    if (path.isEmpty())
        return true;
    // Checked before the open, because the open creates the file.
    const bool existed = platform::FileExists(DepthFilePath);
    // O_NONBLOCK: a named pipe put in the file's place fails the open (no
    // reader) instead of holding the record until some program reads it.
    fd_ = ::open(path.constData(), O_APPEND | O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) {
        problem_ = QString::fromLocal8Bit(std::strerror(errno));
        logProblem(QStringLiteral("Could not open depth file ") + DepthFilePath + QStringLiteral(": ") + problem_);
        return true;
    }
    if (!existed)
        syncParentFolder(DepthFilePath);
    return false;
}

bool TDepthFile::bCreateDepthFile()
{
    vCloseDepthFile();
    writeFailed_ = false;
    problem_.clear();
    pending_.clear();
    if (DepthFilePath.isEmpty())
        return true;
    replacement_ = std::make_unique<platform::ReplacingFile>(DepthFilePath);
    // Unbuffered, so that a short write shows in the count at once.
    if (!replacement_->Create(QIODevice::Unbuffered)) {
        problem_ = replacement_->Reason();
        logProblem(QStringLiteral("Could not create depth file ") + DepthFilePath + QStringLiteral(": ")
                   + replacement_->errorString());
        // Leaves IsOpen false, so later writes are counted as failed.
        replacement_.reset();
        return true;
    }
    return false;
}

void TDepthFile::Write(const QByteArray &text)
{
    pending_.append(text);
}

void TDepthFile::flushPending()
{
    if (replacement_) {
        // The header of a new file is made durable by the commit at close.
        if (!writeFailed_ && replacement_->write(pending_) != pending_.size()) {
            writeFailed_ = true;
            if (replacement_->error() != QFileDevice::NoError)
                problem_ = replacement_->errorString();
        }
        pending_.clear();
        return;
    }
    // After a failed write the rest of the event is dropped rather than
    // appended behind a line that may have been cut short.
    if (fd_ < 0 || writeFailed_) {
        pending_.clear();
        writeFailed_ = true;
        return;
    }
    const char *data = pending_.constData();
    qsizetype left = pending_.size();
    while (left > 0) {
        // A short write advances and loops; EINTR retries the same part.
        const ssize_t written = ::write(fd_, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            writeFailed_ = true;
            problem_ = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        data += written;
        left -= written;
    }
    pending_.clear();
    // The sync runs even after a failed write, but then keeps the write's reason.
    if (SyncFile(fd_) != 0 && !writeFailed_) {
        writeFailed_ = true;
        problem_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (writeFailed_)
        logProblem(QStringLiteral("Error writing depth file ") + DepthFilePath
                   + (problem_.isEmpty() ? QString() : QStringLiteral(": ") + problem_));
}

void TDepthFile::vEndDepthLine(uint32_t time)
{
    // The comment uses the default "GMT" label.
    pending_.append(depthfile::TimeComment(time));
    pending_.append(kLineEnd);
    flushPending();
}

void TDepthFile::EndPlainLine()
{
    pending_.append(kLineEnd);
    flushPending();
}

void TDepthFile::vWriteCalibrationDump(const CALIBRATION_RECORD_TYPE *record)
{
    if (!record) {
        logProblem(QStringLiteral("No calibration to write into depth file ") + DepthFilePath);
        writeFailed_ = true;
        return;
    }
    pending_.append(depthfile::CalibrationLines(*record));
    flushPending();
}

bool TDepthFile::bWriteHoleName(const char *tag, const QString &name, QString *error)
{
    const QString problem = depthfile::HoleNameProblem(name);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return true;
    }
    // The name is written as UTF-8, unlike the code-page conversion used for the program version
    // line.
    pending_.append(QByteArray(tag) + ' ' + name.toUtf8());
    EndPlainLine();
    if (writeFailed_ && error)
        *error = QStringLiteral("Could not write to depth file ") + DepthFilePath;
    // Also true when an earlier line of this open failed, since writeFailed_ lasts until the next
    // open.
    return writeFailed_;
}

void TDepthFile::commitReplacement()
{
    // The last line's text must reach the temporary file before the rename.
    if (!pending_.isEmpty())
        flushPending();
    if (writeFailed_) {
        // The previous file stays in place, and this event's lines are lost.
        replacement_->Discard();
        logProblem(QStringLiteral("Error writing depth file ") + DepthFilePath
                   + QStringLiteral("; the previous file is left unchanged"));
    } else if (!replacement_->Commit()) {
        writeFailed_ = true;
        problem_ = replacement_->Reason();
        logProblem(QStringLiteral("Could not save depth file ") + DepthFilePath + QStringLiteral(": ")
                   + replacement_->errorString());
    } else {
        // Makes the rename durable.
        syncParentFolder(DepthFilePath);
    }
    replacement_.reset();
}

void TDepthFile::vCloseDepthFile()
{
    if (replacement_) {
        commitReplacement();
        return;
    }
    if (fd_ < 0)
        return;
    if (!pending_.isEmpty())
        flushPending();
    // A failed close marks the event failed but leaves problem_ as it was.
    if (::close(fd_) != 0)
        writeFailed_ = true;
    // Reset even on failure, so a second close does nothing.
    fd_ = -1;
}

bool TDepthFile::bAppendRecords(std::initializer_list<TDepthLine> lines)
{
    // Nothing is written when the open fails; open failures and write failures give the same
    // result.
    if (bOpenDepthFile())
        return true;
    for (const TDepthLine &line : lines) {
        Write(line.head);
        vEndDepthLine(line.time);
    }
    vCloseDepthFile();
    // Covers every line and the close.
    return writeFailed_;
}
