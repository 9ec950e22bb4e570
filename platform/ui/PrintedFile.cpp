#include "platform/ui/PrintedFile.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/ui/FileDialogs.h"

#include <QPrinter>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// What a print of ours names as the PDF file's creator: the mark by which an
// abandoned copy is told from a person's own PDF file of a like name.
const QString kCreator = QStringLiteral("Vortrel print");

// The creator entry as the printer writes it into the file's information
// dictionary: a text string in UTF-16 with its byte order mark, high byte
// first, parentheses and backslashes escaped.
QByteArray CreatorEntry()
{
    QByteArray entry("/Creator (\xFE\xFF");
    for (const QChar c : kCreator) {
        for (const char part : {char(c.unicode() >> 8), char(c.unicode() & 0xFF)}) {
            if (part == '(' || part == ')' || part == '\\')
                entry.append('\\');
            entry.append(part);
        }
    }
    return entry.append(')');
}

} // namespace

PrintedFile::PrintedFile(QPrinter &printer, const DialogFolder *folder)
    : printer_(printer)
    , shownName_(printer.outputFileName())
    , creator_(printer.creator())
{
    if (shownName_.isEmpty())
        return;
    printer_.setCreator(kCreator);
    target_ = folder ? folder->Chosen(shownName_) : shownName_;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        // The job goes nowhere, and Finish says why.
        pipeFailure_ = QString::fromLocal8Bit(std::strerror(errno));
        printer_.setOutputFileName(QStringLiteral("/dev/null"));
        return;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    gatherer_ = std::thread([this] { Gather(); });
    // The printer opens the pipe by this name as it would a file.
    printer_.setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(writeEnd_));
}

PrintedFile::~PrintedFile()
{
    if (writeEnd_ >= 0)
        ::close(writeEnd_);
    if (gatherer_.joinable())
        gatherer_.join();
    if (readEnd_ >= 0)
        ::close(readEnd_);
    if (!shownName_.isEmpty()) {
        printer_.setOutputFileName(shownName_);
        printer_.setCreator(creator_);
    }
}

// On the gatherer's thread: everything the printer sends, until it and this
// object have closed their ends of the pipe.
void PrintedFile::Gather()
{
    char block[65536];
    for (;;) {
        const ssize_t length = ::read(readEnd_, block, sizeof block);
        if (length > 0)
            data_.append(block, length);
        else if (length == 0 || errno != EINTR)
            return;
    }
}

namespace {

// A PDF file to its end mark (a job cut short has none).
bool WholePdf(const QByteArray &data)
{
    return data.startsWith("%PDF-") && data.trimmed().endsWith("%%EOF");
}

// What follows the end mark of a print's copy until the copy is in place:
// a PDF file a print put in place never ends so (the line goes once the
// file has its name), nor does a copy a person makes of one.
const QByteArray kCopyMark = QByteArrayLiteral("%Vortrel print copy, not yet in place\n");

// A copy a print of ours left before putting it in place: a whole PDF file
// that names our creator, followed by the copy's mark.
bool AbandonedPrint(const QByteArray &data)
{
    return data.endsWith(kCopyMark) && WholePdf(data.chopped(kCopyMark.size())) && data.contains(CreatorEntry());
}

// The end of a print's temporary copy's name ("out.pdf.Ab12Cd.printing").
// A person's file may end so too ("out.pdf.backup.printing", even a copy of
// an earlier print): only a file with the copy's mark is taken for an
// abandoned copy.
const QByteArray kCopySuffix = QByteArrayLiteral(".printing");
// No print is larger: a larger file is no print's copy, and is not read.
constexpr qint64 kLargestPrint = qint64(256) << 20;

// Whether `name` is a PDF file's name: ".pdf" at its end, as a print dialog gives.
bool PdfFileName(QByteArrayView name)
{
    return name.size() > 4 && QByteArrayView(name.last(4)).compare(".pdf", Qt::CaseInsensitive) == 0;
}

} // namespace

bool PrintedFile::Finish(QString *reason)
{
    if (target_.isEmpty())
        return true;
    // A print killed after its file was whole and named, before it was put
    // in place, left that copy beside its target: such whole copies of PDF
    // files (and of this one), marked as copies, go at the next print into
    // the folder.
    QString refusal;
    const QByteArray targetName = FileNameBytes(ReplaceTarget(target_, &refusal)).split('/').last();
    RemoveAbandonedCopies(
        target_, kCopySuffix, [&targetName](QByteArrayView name) { return PdfFileName(name) || name == targetName; },
        AbandonedPrint, kLargestPrint);
    if (writeEnd_ < 0) {
        *reason = pipeFailure_;
        return false;
    }
    ::close(writeEnd_);
    writeEnd_ = -1;
    gatherer_.join();
    if (!WholePdf(data_)) {
        *reason = data_.isEmpty() ? QStringLiteral("nothing was printed")
                                  : QStringLiteral("the printer did not finish the file");
        return false;
    }
    ReplacingFile file(target_, QString::fromLatin1(kCopySuffix));
    if (!file.Create()) {
        *reason = file.Reason();
        return false;
    }
    int error = WriteWhole(file.handle(), data_);
    if (error == 0)
        error = WriteWhole(file.handle(), kCopyMark);
    if (error != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    // The copy loses its mark once it is named and synced, before it is
    // renamed into place: the file in place never carries it. Should this
    // process end between the cut and the rename, the copy left is whole
    // but unmarked, and no later print takes it for an abandoned one: it
    // stays beside the target as a person's file would (clutter, never a
    // loss).
    const int copy = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!file.Finish()) {
        ::close(copy);
        *reason = file.Reason();
        return false;
    }
    if (::ftruncate(copy, off_t(data_.size())) != 0 || ::fsync(copy) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(copy);
        ::unlink(FileNameBytes(file.TemporaryName()).constData());
        return false;
    }
    ::close(copy);
    if (!file.Place()) {
        *reason = file.Reason();
        return false;
    }
    return true;
}

} // namespace platform
