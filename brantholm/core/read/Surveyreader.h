#pragma once
// Reading one survey: from a file name to stations, intervals and raw data.
//
// A survey is a depth/time file (".dth", the operator's record of stations,
// pauses, holes and references) and a survey data file (".sry", the tool's
// data stream) with one base name in one folder. TSurveyReader opens both,
// recognises the tool generation from the survey data header, reads the
// depth/time file's header lines up to the first hole, and then runs the
// station pass: every station request of the depth/time file is matched by
// time to a record (R4) or block (R7, R8, R9) of the survey data file, every
// record or block read is kept in the raw store, and the stations, holes and
// intervals are filled in for hole processing.
//
// The reader is the computation and file side of the main window; it owns no
// windows. What the user sees (hole selection, busy cursor, debug memo) and
// the stages other parts of the program own (calibration choice, hole
// processing, diagnostic files) are reached through TSurveyReaderHooks.
//
// Method names and result codes are the ones the rest of the program uses:
// the open pipeline 0, 201-205, 207, -1; the depth/time line readers 0-3 and
// 20-23; the survey data readers 30-32 and 50-57; the matchers 40-45, 60-65.
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Surveytimesequence.h"
#include "platform/InputFile.h"
#include "lib/common/NQ5Calib.h"
#include "lib/common/ResultType.h"
#include "lib/common/SurveyLayout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <vector>

class THoles;
class TStaticStation;
class TStationInterval;
class TShotInterval;
class TCalib;
struct TCalibrationChoice;
class TSurveyReader;

// Values of the command line that the reader uses (filled by the shell).
struct TSurveyOptions {
    bool QuietMode = false;            // batch mode: no boxes, default answers
    bool HasHoleList = false;          // hole names given on the command line
    QStringList HoleList;              // those names, in command-line order
    bool HasCalibrationOverride = false;
    bool HasCollarOverride = false;
    double CollarOverride[3] = {0, 0, 0}; // easting, northing, elevation (m)
    bool HasDeclinationOverride = false;
    double DeclinationOverride = 0;       // rad
    bool HasPrimaryOffsetOverride = false;
    double PrimaryOffsetOverride = 0;     // rad
    bool HasSecondaryOffsetOverride = false;
    double SecondaryOffsetOverride = 0;   // rad
    bool HasDepthStart = false;
    double DepthStart = 0;                // m
    bool HasDepthEnd = false;
    double DepthEnd = 0;                  // m
    bool HasFitWeightOverrides[6] = {};   // "ap", "as", "rp", "rs", "sp", "ss"
    double FitWeightOverrides[6] = {};
};

// Setup switches the reader consults whenever it needs them (the setup form
// writes them; the reader never does).
struct TReaderSwitches {
    bool CheckLocalTime = false;          // time texts and pseudo times in local time
    bool CheckEnableAllWarnings = false;  // also report bad data before the first station
    bool CheckEnableDebugOutput = false;  // debug and breakout files
    bool CheckDisplayDebugWindow = false; // debug memo
    bool CheckZeroAngleHorizontal = false; // mining convention: choose the mining parameter family
    bool CheckBoxIgnoreZ = false;         // the z accelerometer is not used
    int ExpertProcessingMethod = 0;       // item of the processing-method group
    double DepthFactor = 1.0;             // displayed length units per metre
};

// The user-facing steps and the stages other parts of the program own. Every
// method has a headless default, which is what batch mode and the tests use.
class TSurveyReaderHooks {
public:
    virtual ~TSurveyReaderHooks() = default;

    // Hourglass cursor on/off around the passes.
    virtual void SetBusy(bool /*busy*/) {}
    // Asks which holes to process (several holes, not in batch mode). `checked`
    // holds one entry per name, all true on entry. False: the user cancelled.
    virtual bool SelectHoles(const QStringList & /*names*/, std::vector<bool> & /*checked*/) { return true; }
    // A line for the debug window's memo.
    virtual void AddDebugMemo(const QString & /*text*/) {}
    // A line of the fits and interval dumps for the debug window's result memo.
    virtual void AddResultMemo(const QString & /*text*/) {}

    // Processes one chosen hole; its result does not change the open's result.
    virtual int ProcessHole(TSurveyReader & /*reader*/, int /*holeIndex*/) { return 0; }

    // Diagnostic outputs. OpenDebugFile: 0 opened or not wanted, non-zero failure.
    virtual int OpenDebugFile(TSurveyReader & /*reader*/, const QString & /*baseName*/) { return 0; }
    virtual void CloseDebugFile() {}
    virtual bool DebugFileOpen() const { return false; }
    virtual void WriteDebug(const QByteArray & /*text*/) {}
    virtual void WriteBreakout(const QByteArray & /*text*/) {}
    virtual void OpenHoleOutputFiles(TSurveyReader & /*reader*/, const QString & /*holeName*/) {}
    // The ":CA" lines have formed a whole calibration record (now the active one);
    // with debug output on, the debug file lists it.
    virtual void SurveyCalibrationLoaded(TSurveyReader & /*reader*/) {}
    // Semi-processed lines: a station about to be appended (NewStation), a block's
    // slow record found (before its data pass), one data line of the data pass
    // (R7/R8: the text line; R9: the decoded packet).
    virtual void WriteSemiStation(TSurveyReader & /*reader*/) {}
    virtual void WriteSemiInterval(TSurveyReader & /*reader*/) {}
    virtual void WriteSemiSampleR7R8(TSurveyReader & /*reader*/, const char * /*line*/, uint32_t /*blockTime*/,
                                     int /*index*/) {}
    virtual void WriteSemiSampleR9(TSurveyReader & /*reader*/, const uint8_t * /*packet*/, uint32_t /*blockTime*/,
                                   int /*index*/) {}
    // Per record or block of the station pass, after it is read.
    virtual void DebugRecord(TSurveyReader & /*reader*/) {}
    // Station request header of the R9 pass.
    virtual void DebugStationRequestR9(TSurveyReader & /*reader*/) {}
    // The interval dumps of hole processing, at their three points of a fit.
    virtual void DebugInterval(TSurveyReader & /*reader*/, TProcessContext::DebugDumpPoint /*point*/,
                               const TFitState & /*state*/) {}
};

class TSurveyReader {
public:
    static constexpr int LINE_BUFFER_SIZE = 1024;
    static constexpr int MAX_R7R8_PACKETS = 50;
    static constexpr int MAX_R9_PACKETS = 2400;
    static constexpr int PACKET_SIZE = 34;
    static constexpr int SLOW_RECORD_SIZE = 102;
    static constexpr int R4_RECORD_BUFFER = 256;
    static constexpr int G_HEADER_SIZE = 256;
    static constexpr int H_HEADER_SIZE = 84;
    static constexpr int SURVEY_OPEN_ATTEMPTS = 10;
    static constexpr int BAD_DATA_LOG_LIMIT = 30;

    TSurveyReader(THoles &holes, TStaticStation &stations, TStationInterval &intervals, TShotInterval &shots,
                  TCalib &calib, TSurveyReaderHooks &hooks);
    ~TSurveyReader();
    TSurveyReader(const TSurveyReader &) = delete;
    TSurveyReader &operator=(const TSurveyReader &) = delete;
    // A reader of its own for a thread that reads R9 blocks again while
    // `source` goes on: the survey data file and what the station pass
    // learnt of its blocks; the stores of `source`, of which it only reads
    // the block positions.
    struct RereadCopy {};
    TSurveyReader(const TSurveyReader &source, RereadCopy);

    // ---- open pipeline ----
    // Runs every stage for the survey named by `fileName` (any extension).
    int iOpenSurvey(const QString &fileName);
    int iOpenSurveyFiles();        // 0; 1 depth/time file not opened; 2 survey data file not opened
    void vResetSurveyState();
    // Checks exactly the holes the command line names (only with a hole list).
    void vSelectHolesFromCommandLine(const QStringList &names, std::vector<bool> &checked) const;
    void vCloseSurveyFiles();

    // ---- depth/time file ----
    int iReadDepthFileHeader();
    int iDispatchDepthLine();
    int iReadHeaderLine();
    int iReadAzimuthLine();
    int iReadDepthShotLine();
    int iReadHoleLine();
    int iReadDeclinationLine();
    int iReadPauseLine();
    int iReadToolfaceLine();
    int iReadCollarLine();
    int bSetHardwareRevision(int revision); // 0 accepted, 1 refused

    // ---- survey data file ----
    int iDetectInstrument();
    int iReadTextSurveyHeader();
    void vReadSerialAndVersion();
    int iReadR4Record();
    int iReadR7R8Block();
    int iReadR9Block();
    int iReadR9BlockData(uint32_t blockTime, bool writeSampleLines, bool lookAhead);
    void vScaleR4Sensors();
    void vScaleR7Sensors();
    void vScaleR8R9Sensors();
    int32_t iBcdStampToUtc(const uint8_t stamp[7]) const;

    // Calibration choice for the survey: 0, 203, 204, -1.
    int iLoadToolCalibration();
    // After the station pass: the chosen calibration judged by what it makes
    // of the survey's still readings (TCalib::iJudgeByStillReadings); the tool's
    // calibration files then brought up to date unless it was refused.
    int iJudgeCalibrationByStations();
    TCalibrationChoice CalibrationChoice();

    // ---- station pass ----
    int iReadStations();
    int iReadStationsR9();
    int iMatchR4Record();
    int iMatchR7R8Block();
    int iMatchR9Block();
    int iScaleStationReadings();
    // Decodes the blocks of one station interval into the raw store's R9 records.
    // A block is read only where the station pass found it, and must read as
    // it did then: one that no longer does (the file was changed or cut since)
    // is stored marked bad, counted in R9BlocksChanged and reported (the
    // first time in a survey as an error, then in the log).
    // 0 ok (bad and changed blocks are stored marked bad); 1 binary file or
    // file not reopened; 3 out of memory; 100 exception.
    int iRereadR9Interval(int intervalIndex);
    // The same for the blocks first..last of the station pass (an interval's
    // start and end stations' ShotIndex) into the R9 records of `into` (the
    // raw store's file pointers still locate the blocks), read ahead of the
    // interval's turn: no box whatever the options say, and a changed block
    // returns 2 at once, for the interval to be read again in its turn, where
    // the report shows. Touches no station.
    int iRereadR9BlocksAhead(int first, int last, TShotInterval &into);

    // ---- inputs set by the owner ----
    TSurveyOptions Options;
    TReaderSwitches Switches;

    // ---- containers ----
    THoles &Holes;
    TStaticStation &StaticStations;
    TStationInterval &StationIntervals;
    TShotInterval &ShotIntervals;
    TCalib &Calib;
    TSurveyReaderHooks &Hooks;

    // ---- survey files ----
    QString DataDirectory;      // folder of the survey, absolute, with a trailing '/'
    QString SurveyBaseName;
    QString DepthFileName;
    QString SurveyDataFileName;
    std::FILE *DepthFile = nullptr;
    std::FILE *SurveyDataFile = nullptr;
    QStringList HoleNames;      // the hole-selection list of the last open
    std::vector<bool> HoleChecked;

    // ---- depth/time reader state ----
    char LineBuffer[LINE_BUFFER_SIZE] = {};
    int32_t DepthLineNumber = 0;   // of the line in LineBuffer, from 1
    uint32_t TargetUtc = 0;
    double LineDepth = RESULT_NO_DEPTH;
    double LineAngle = RESULT_NO_DEPTH;
    double RecordBatteryVoltage = RESULT_NO_DEPTH;
    uint32_t PendingStationType = 0;
    bool HoleStarted = false;
    double CurrentPrimaryOffset = 0;
    double CurrentPrimaryScopePosition = 0;
    double CurrentSecondaryOffset = 0;
    double CurrentSecondaryScopePosition = 0;
    int32_t HardwareRevision = 0;
    double GyroRateFactor = 0;
    // The ":CA" chunks read; the survey calibration is complete when every
    // chunk 1 to 41 has been read.
    CalibrationChunkSet CalibrationChunks;
    // The line that carried each chunk (index chunk - 1; 0 not read).
    QList<int> CalibrationChunkLines;
    bool SurveyCalibrationComplete = false;
    // The depth of the hole's last station line and the way the depths went
    // to it (1 down, -1 up, 0 not yet known).
    double PreviousDepth = RESULT_NO_DEPTH;
    int DepthDirection = 0;
    // Tags of the lines before the first hole line already reported (each is
    // shown once, later ones go to the log).
    QByteArray ReportedBeforeHole;

    // ---- survey data reader state ----
    int InstrumentType = 100;
    bool BinarySurveyData = false;
    double DataFormatVersion = 0;
    int32_t SamplingRate = 0;
    double SamplePeriod = 0;
    uint8_t SurveyHeaderG[G_HEADER_SIZE] = {};
    uint8_t SurveyHeaderH[H_HEADER_SIZE] = {};
    char ToolSerialNumber[9] = {};
    int32_t SurveyLineNumber = 0;
    uint8_t R4Record[R4_RECORD_BUFFER] = {};
    uint8_t R7R8Packets[MAX_R7R8_PACKETS][PACKET_SIZE] = {};
    int R7R8PacketCount = 0;
    uint8_t R7R8SlowRecord[SLOW_RECORD_SIZE] = {};
    uint8_t R9Packets[MAX_R9_PACKETS][PACKET_SIZE] = {};
    int R9PacketCount = 0;
    uint8_t R9SlowRecord[SLOW_RECORD_SIZE] = {};
    bool R7R8InSync = false;
    bool R9InSync = false;
    int32_t BlockRecordCount = 0;
    int32_t LastSyncIndex = -9999;
    int64_t BlockPosition = 0;
    int32_t BlockLine = 0;
    int64_t SlowPosition = 0;
    int32_t SlowLine = 0;
    bool BlockDamaged = false;                 // a line of the last block's data pass is no whole record
    char LookAheadLine[LINE_BUFFER_SIZE] = {};
    // What each valid R9 block of the station pass read as
    // (R9BlockFingerprint), by the raw store's index: a re-read must find
    // the same.
    std::vector<size_t> R9BlockFingerprints;

    // ---- station pass state ----
    ResultType NewStation{};
    int32_t TargetPseudo = 0;
    uint32_t DataUtc = 0;
    int32_t DataPseudo = 0;
    uint8_t DataStamp[7] = {};
    bool SurveyStarted = false;
    bool HoleStartPending = true;
    int32_t BadGyroBefore = 0;
    int32_t BadGyroDuring = 0;
    int32_t OverrangeBefore = 0;
    int32_t OverrangeDuring = 0;
    bool FirmwareCheckPending = true;
    bool ShowGapMessages = true;
    // Station requests given up because the survey data file had ended, and the
    // time of the first of them (reported at the end of the pass).
    int32_t RequestsPastDataEnd = 0;
    uint32_t FirstRequestPastDataEnd = 0;
    // Damage found in the survey's files: depth/time lines refused (a value
    // that is no finite number, a line longer than the buffer) and station
    // requests that found no data. A batch run that saw any ends with
    // EXIT_SURVEY_DAMAGED after saving what it could process.
    int32_t RefusedDepthLines = 0;
    // The processing parameter template of the survey could not be read: the
    // fits ran with the parameters in force before it.
    bool ProcessParametersMissing = false;
    int32_t StationsWithoutData = 0;
    // R9 blocks that no longer read as in the station pass when their
    // interval was read again (the survey data file changed since).
    int32_t R9BlocksChanged = 0;

    // ---- damage in the survey data file ----
    // The tool writes its records whole, in order and 5 s apart: a line that
    // is no whole record of the survey's layout, a record where the layout
    // puts none, or a time that does not follow on is damage on the way from
    // the tool (bytes dropped, doubled or changed), not a reading of the tool.
    // The layout the header names (known once the header is read).
    surveylayout::TLayout DataLayout;
    bool DataLayoutKnown = false;
    // Byte offset of the next line ReadDataLine reads, and of the line it read last.
    int64_t DataOffset = 0;
    int64_t LineOffset = 0;
    // The first damage met since vClearDataDamage: byte offset (-1 none),
    // line and what is wrong.
    int64_t DamageOffset = -1;
    int32_t DamageLine = 0;
    QString DamageText;
    // Records or blocks of the station pass found damaged, and the first
    // damage of the survey (reported when it is met and at the end of the pass).
    int32_t DamagedSurveyData = 0;
    int64_t FirstDamageOffset = -1;
    void vClearDataDamage() { DamageOffset = -1; }
    // Notes damage at `offset` (of the line numbered `line`) unless some was
    // noted since vClearDataDamage.
    void vNoteDataDamage(int64_t offset, int32_t line, const QString &text);

private:
    bool ReadDepthLine();
    // Reports the line in LineBuffer as refused (file name, line number,
    // reason) and counts it; returns 1, the readers' "next line".
    int iRefuseDepthLine(const QString &reason);
    // Scans the time and the value of the timed line in LineBuffer and checks
    // the value against what a survey can hold for its tag (LineValueProblem).
    // True with TargetUtc and `value` set; false, with both unchanged, after
    // the line was refused.
    bool bScanLineValue(double &value);
    // True for the first line of its tag before the first hole line (to be
    // reported); later ones are logged here.
    bool bFirstBeforeHole(char tag);
    // Warns when the depth of a station line turns back against the way the
    // hole's depths went so far.
    void vFollowDepthDirection();
    // Reads the next line of the survey data file (false at its end, and at
    // the tool's closing '>' after its last record). Once the header is read,
    // every line is checked against the layout: one that is no whole record
    // sets LineDamaged and is noted as damage.
    bool ReadDataLine(char *buffer);
    bool LineDamaged = false;
    surveylayout::TLineState DataLineState;
    // Moves the survey data file to `position` (from a position read before).
    bool bSeekSurveyData(int64_t position);
    // Counts the damage noted for the record or block just read, reports it
    // (the survey's first as an error, later ones in the log) and marks the
    // station requested; false when none was noted.
    bool bTakeDataDamage(bool block);
    int iOpenOneSurveyFile(const QString &path, const TInputFileKind &kind, const char *mode,
                           const QString &logLabel, const QString &failText, int exitCode, std::FILE *&file);
    // Opens the survey data file again as text; false after "Could not
    // re-open data file " with its name and the reason.
    bool bReopenSurveyDataFile();
    int iReadBlock(bool r9);
    // After a block read whole: notes damage when the next whole record is
    // not the next block's sync record.
    void vCheckBlockEnd(bool r9);
    // A block's sync record has been met in this survey.
    bool SyncSeen = false;
    // The survey data file, just opened, reads through SurveyDataBuffer.
    void vBufferSurveyDataFile();
    // Of the packets in R9Packets and their count.
    size_t R9BlockFingerprint() const;
    int iRereadR9Range(int first, int last, TShotInterval &into, bool ahead);
    int iReadBlockData(bool r9, uint32_t blockTime, bool writeSampleLines, bool lookAhead);
    int iMatchBlock(bool r9);
    int iRunStationPass(bool r9);
    int iFinishStationPass();
    int iCompareTimes(bool r4, const QString &detail);
    bool bGapReportAborts(bool r4);
    void vLogBadData(const QString &text) const;
    // Large enough for several blocks of the highest rate: the lines of a
    // block come in a few reads, and a seek to the next block stays inside.
    std::vector<char> SurveyDataBuffer;
    bool R9ChangeReported = false;
    // The R4 record times and R7-R9 block times of the station pass.
    TTimeSequence DataTimes;
    int iAppendStation();
};

// Batch mode's exit code when the results were saved but the survey's files
// were damaged (depth/time lines refused, stations without data).
inline constexpr int EXIT_SURVEY_DAMAGED = 114;
// Every hole's results saved, but processed without the survey's processing
// parameter template (ProcessParametersMissing).
inline constexpr int EXIT_PARAMETERS_MISSING = 115;

// Reads one line as fgets does. A line longer than the buffer is read to its
// end (the buffer keeps its start) and `overlong` is set: it stays one line.
// With `nulByte`, it is set when the line holds a NUL byte (its text then
// ends early).
bool ReadTextLine(std::FILE *file, char *buffer, int size, bool &overlong, bool *nulByte = nullptr);

// Decodes up to `count` bytes written as two hex digits each; returns how many
// were whole (the rest of `out` is left as it was).
int DecodeHex(const char *text, uint8_t *out, int count);
// R4 stamp as "20yy-mm-dd hh:mm:ss" from its digits.
QString sFormatBcdStamp(const uint8_t stamp[7]);
// Packet accelerometer values (16-bit) to volts.
void vScaleR7PacketAccel(const uint16_t values[3], double out[3]);
void vScaleR8R9PacketAccel(const uint16_t values[3], double out[3]);
// Accelerometer calibration of a packet reading at a raw temperature (volts).
void vCalibratePacketAccel(const CALIBRATION_RECORD_TYPE &calibration, const double raw[3], double out[3],
                           double temperature);

// Mean, spread and range of accelerometer x, y, z (unsigned) and gyro
// channels 0-6 over `count` R9 packets, in that order.
void vComputeR9BlockStatistics(const uint8_t (*packets)[TSurveyReader::PACKET_SIZE], int count, double out[30]);
