#pragma once
// Looking after the tool outside a survey: clearing its survey memory,
// erasing the calibration it holds, and downloading its event log and a dump
// of its raw memory into dated files in the program's data folder.
//
// Clear memory: wake ("!" ESC, twice), 0x03 → '?' (asked twice at most),
// "Y" → '>'. Erase: the store of a record of 3280 bytes 0xFF. Event log:
// 0x0C → '?', "Y" and the log up to '>'. Raw dump (after wake and identify):
// firmware below 3.925 0x04 and the dump up to '>'; else 0x04 → '?', "F" →
// '~' (extended memory: "Y" → '#', "." and its dump up to '#') or '?', then
// "." and the dump up to '>'.
//
// The downloads write each chunk as it arrives into a file of their own
// beside the dated file ("<dated file>.XXXXXX.part", as the survey download
// does), which takes the dated name at the end, whatever arrived: a failed
// download keeps what came there, and one that ends with the program leaves
// it in the ".part" file. A file of the same name from an earlier download is
// never replaced. Success is told only when the tool ended its reply and the
// file is on disk; a download cut off says how far it came and where what
// arrived is kept (nothing arrived: no file is left).
//
// Erase cal and the raw dump begin with a stop ("!"), which ends a survey the
// tool is recording. While a survey runs they ask first (default No); on Yes,
// once the tool has answered, the program ends the survey too, as Stop does
// (SurveyStopped). Clear memory is not offered during a survey; the event log
// sends no stop, and a recording tool does not answer it.
#include "corvell/core/FieldCalibration.h"
#include "corvell/core/ToolIdentify.h"
#include "platform/FileReplace.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// How long the exchanges wait (milliseconds); tests shorten them.
struct TUpkeepTimes {
    int32_t WakeMs = 2000;         // clear memory: the first "!" ESC
    int32_t WakeAgainMs = 1000;    // and the second
    int32_t ClearAskMs = 1000;     // 0x03 → '?'
    int32_t ClearYesMs = 1000;     // "Y" → '>'
    int32_t LogAskMs = 5000;       // 0x0C → '?'
    int32_t DumpAskMs = 5000;      // 0x04 → '?', "F", "Y"
    int32_t SilenceMs = 1000;      // between chunks of a capture into a file
    TStoreTimes Store;             // a calibration store into the tool
};

// The window's side; every hook is optional.
struct TUpkeepHooks {
    std::function<void(const QString &text, bool blink)> SetStatus;
    std::function<void(bool busy)> SetBusyCursor;
    std::function<void(const QString &)> OpenProgress; // new progress window, counter 0, this status text
    std::function<void()> CountProgressRecord;
    std::function<void()> CloseProgress;               // closes and frees it
    std::function<void()> MemoryCleared;               // memory gauge 0, "N/A" left
    std::function<bool()> SurveyRunning;               // a survey runs in the program
    // The tool answered the stop of an action the operator let end the
    // running survey: the program ends it as Stop does (no longer running,
    // its download due).
    std::function<void()> SurveyStopped;
};

struct TToolUpkeep {
    explicit TToolUpkeep(TToolContact &tool) : Tool(tool) {}
    TToolUpkeep(const TToolUpkeep &) = delete;
    TToolUpkeep &operator=(const TToolUpkeep &) = delete;

    TToolContact &Tool;                  // link, reply buffer, identity (FirmwareVersion)
    TSerialLinkHost *LinkHost = nullptr; // the link's host outside the downloads (echo); may be null
    QString Folder;                      // where the files go (TempFilesPath), ends with '/'
    std::function<QDateTime()> LocalNow; // empty: the system's local time
    TUpkeepTimes Times;
    TUpkeepHooks Hooks;

    bool CommBusy = false;               // set during the downloads
    int32_t DownloadMode = 0;            // CAPTURE_EVENT_LOG or CAPTURE_RAW_DATA once a download ran
    int32_t RecordCount = 0;             // progress steps of the last download
    QString LastFile;                    // the file the last download wrote ("" none)
    std::unique_ptr<platform::ReplacingFile> EventLogFile;
    std::unique_ptr<platform::ReplacingFile> RawDumpFile;
};

// "yyyy-mm-dd hh_mm" of a local time.
QString DatedFileStem(const QDateTime &local);

// The path of a download's file: Folder + stem + suffix ("_log.txt",
// "_raw.txt"); when a file of that name exists already, " (2)", " (3)", ...
// follow the stem.
QString UnusedDatedPath(const QString &folder, const QString &stem, const QString &suffix);

// At the program's start: what the downloads that ended with the program
// (killed, power lost) left as "<dated file>.XXXXXX.part" in `folder` takes
// the dated name (or the next free one, as UnusedDatedPath), and the operator
// is told where and how much; empty ones are removed. The paths kept.
QStringList KeepInterruptedDownloads(const QString &folder);

void ActionClearMemoryExecute(TToolUpkeep &upkeep);
// The port stays open afterwards.
void ToolsEraseCalClick(TToolUpkeep &upkeep);
void ActionDownloadLogExecute(TToolUpkeep &upkeep);
void ActionDownloadRawDataExecute(TToolUpkeep &upkeep);
