#pragma once
// Writing the depth/time file (".dth"): the operator's record of one survey.
//
// One line per record, CR LF line ends, 8-bit text, numbers in the C locale
// whatever the user's regional settings. Timed records are
//   <tag> <time %10lu> <value> <time comment>
// and every record reaches the disk (written and synced) before the call that
// completes it returns, so a record survives a crash or a power loss right
// after it was taken. The file is never held open between events. A file
// created anew (the survey start) is written to a temporary file beside it and
// renamed over the old one when it is closed whole, so a failed start leaves
// the previous survey's file as it was.
//
// The line formatters are free functions so that other writers (the depth-file
// editor writes the comment with "UTC" in place of "GMT") and the tests share
// the one definition of each format.
#include "lib/common/DepthRecord.h"
#include "lib/common/NQ5Calib.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace platform {
class ReplacingFile;
}

namespace depthfile {

// "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d" of `time` (seconds since 1970 UTC) in
// local time (the process's time-zone rules) or in UTC. Empty (and logged)
// when the time cannot be broken down.
QByteArray FormatFileTime(uint32_t time, bool local);

// "(" + local time + ") (" + utcLabel + " " + UTC time + ")", or "N/A" when
// the comment cannot be formed. The control program writes "GMT".
QByteArray TimeComment(uint32_t time, const char *utcLabel = "GMT");

// Decimal text in the C locale: "%.<precision>f", right-aligned in `width`
// columns (a minimum width; larger values widen the field).
QByteArray FormatFixed(double value, int precision, int width = 0);
// "%<width>lu" of an unsigned 32-bit value.
QByteArray FormatUnsigned(uint32_t value, int width = 0);

// Line heads, each ending with the blank before the time comment.
// "<tag> %10lu %12.5lf " (DG, PS, PE, MD, AS, AU, AG, AM, TF, TS, TV, TW).
QByteArray TimedRecordHead(const char *tag, uint32_t time, double value);
// "<tag> %10lu %.5lf " (collar lines WX, WY, WZ).
QByteArray CollarRecordHead(const char *tag, uint32_t time, double value);
// "OS %10lu %10u ": the computer clock after a jump and the total correction
// (a negative correction is written as its unsigned 32-bit value).
QByteArray ClockOffsetHead(uint32_t computerTime, int32_t correction);
// ":SW %10lu ": the stopwatch zero (first shot time).
QByteArray StopwatchHead(uint32_t firstShotTime);

// Header lines, without their line end.
QByteArray SerialNumberLine(const QByteArray &serial);                        // ":SN %s"
QByteArray FirmwareLine(int hardwareRevision, double firmwareVersion);        // ":FW r%d V%.3lf"
QByteArray ProgramVersionLine(uint32_t packedVersion, const QString &text);   // ":PV %8.8lX %s"
QByteArray TimeZoneLine(uint32_t biasSecondsWest);                            // ":TZ %u"
QByteArray DaylightLine(bool observesDaylightSaving);                         // ":DT %u"
// The 41 ":CA" lines of a calibration record, each with CR LF.
QByteArray CalibrationLines(const CALIBRATION_RECORD_TYPE &record);

// Why a hole name cannot be written into the file, or empty when it can. A
// name is written as its UTF-8 bytes after "HN " or "NN "; a line break or
// other control character in it would end the line early and let the rest of
// the name be read as further records, so such names are refused.
QString HoleNameProblem(const QString &name);
// The control-character half of HoleNameProblem: for names that may be blank.
QString ControlCharacterProblem(const QString &name);

// The computer's time-zone bias in seconds west of UTC (standard time, as an
// unsigned 32-bit value: one hour east is 2^32 - 3600) and whether the zone
// observes daylight saving time, from the process's time-zone rules.
void CurrentTimeZone(uint32_t *biasSecondsWest, bool *observesDaylightSaving);

} // namespace depthfile

// One timed line of an event: its head (tag, time, value, trailing blank) and
// the time whose comment ends it.
struct TDepthLine {
    QByteArray head;
    uint32_t time;
};

// The writing state of one depth/time file: its path and the open stream,
// which is null between events.
class TDepthFile {
public:
    QString DepthFilePath;

    TDepthFile();
    ~TDepthFile();
    TDepthFile(const TDepthFile &) = delete;
    TDepthFile &operator=(const TDepthFile &) = delete;

    // Opens DepthFilePath for appending (creating it when missing). False on
    // success, true on failure; the caller then writes nothing.
    bool bOpenDepthFile();
    // Starts DepthFilePath anew for the header (the survey start, after the
    // operator agreed to replace an old file): the lines go to a temporary
    // file in the same folder, which vCloseDepthFile renames over the old file
    // once everything was written; after a failure the old file is left as it
    // was. False on success, true when the temporary file cannot be created
    // (the folder is missing or not writable).
    bool bCreateDepthFile();
    bool IsOpen() const;

    // Appends text to the line being built (a line head, header lines).
    // Nothing reaches the file until the line is completed.
    void Write(const QByteArray &text);
    // Writes the time comment of `time` and the line end, then writes the
    // whole pending text to the file and syncs it to disk.
    void vEndDepthLine(uint32_t time);
    // Completes a line that has no time comment (header lines): line end,
    // write and sync.
    void EndPlainLine();
    // Writes the 41 ":CA" lines of the calibration record in force, synced.
    // Without a record nothing is written and the write counts as failed.
    void vWriteCalibrationDump(const CALIBRATION_RECORD_TYPE *record);
    // "HN <name>" or "NN <name>" and its line end, synced. False on success;
    // true when the name is refused (problem text in `error`) or the write failed.
    bool bWriteHoleName(const char *tag, const QString &name, QString *error = nullptr);
    // Closes the stream (flushing anything pending first). A file started by
    // bCreateDepthFile replaces the old one here unless a write failed.
    void vCloseDepthFile();

    // True once a write or sync of this open failed (disk full, removed
    // medium); cleared by the next open.
    bool WriteFailed() const { return writeFailed_; }
    // The system's reason why the open, a write or the save failed ("Operation
    // not permitted", "No space left on device"), "" when none did or it is not
    // known; cleared by the next open.
    const QString &Problem() const { return problem_; }

    // The common calling order of one event: open, then each line's head and
    // time comment, close. Several lines of one event (the collar's WX, WY,
    // WZ and MD) share the one open. False on success, true when the file
    // could not be opened or written.
    bool bAppendRecords(std::initializer_list<TDepthLine> lines);
    bool bAppendRecord(const QByteArray &head, uint32_t time) { return bAppendRecords({{head, time}}); }

    // Syncs a file descriptor to disk (fsync unless replaced, for tests that
    // observe each sync). Returns 0 on success.
    std::function<int(int)> SyncFile;

private:
    void flushPending();
    void commitReplacement();

    int fd_ = -1;
    std::unique_ptr<platform::ReplacingFile> replacement_;
    QByteArray pending_;
    bool writeFailed_ = false;
    QString problem_;
};
