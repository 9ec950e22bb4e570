#pragma once
// A survey reader with its containers, recorded process hooks and message
// boxes, and helpers that write a survey into a temporary folder and open it.
#include "ReaderTestHooks.h"
#include "SurveyBuilder.h"
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "platform/ScriptedMessageService.h"
#include "support/TempDir.h"

#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace reader_test {

// Headless hooks that remember what the pipeline asked for.
class RecordingHooks : public TSurveyReaderHooks {
public:
    bool SelectHoles(const QStringList &names, std::vector<bool> &checked) override
    {
        selectionShown = names;
        if (cancelSelection)
            return false;
        if (!answer.empty())
            checked = answer;
        return true;
    }
    int ProcessHole(TSurveyReader &, int holeIndex) override
    {
        processed.push_back(holeIndex);
        return 0;
    }
    void AddDebugMemo(const QString &text) override { memo.append(text); }
    // With keepR9Blocks: every R9 block as the station pass decoded it, by
    // its index in the raw store.
    void DebugRecord(TSurveyReader &reader) override
    {
        if (!keepR9Blocks || reader.InstrumentType != INSTRUMENT_R9)
            return;
        const uint8_t *packets = &reader.R9Packets[0][0];
        r9Blocks.resize(reader.ShotIntervals.Count(INSTRUMENT_R9));
        r9Blocks.emplace_back(packets, packets + reader.R9PacketCount * TSurveyReader::PACKET_SIZE);
    }

    QStringList selectionShown;
    bool cancelSelection = false;
    std::vector<bool> answer;
    std::vector<int> processed;
    QStringList memo;
    bool keepR9Blocks = false;
    std::vector<std::vector<uint8_t>> r9Blocks;
};

// The ":CA" lines of a whole calibration record filled with `fill`.
QByteArray CalibrationLines(uint8_t fill, const std::vector<int> &chunks);
QByteArray CalibrationLines(uint8_t fill);
// Makes `record` one that can process the data of a tool of hardware
// `revision` (its reserved bytes stay as they are); and the ":CA" lines of
// such a record.
void MakeCalibrationUsable(CALIBRATION_RECORD_TYPE &record, int revision);
QByteArray UsableCalibrationLines(int revision);

class ReaderHarness {
public:
    ReaderHarness();
    ~ReaderHarness();

    // Writes <base>.dth and <base>.sry and opens the survey by `openName`
    // (default: the depth/time file).
    int Open(const QByteArray &depth, const QByteArray &data, const QString &openName = QString());
    // Writes the files only.
    void Write(const QByteArray &depth, const QByteArray &data);
    QString Path(const QString &name) const { return dir.file(name); }
    // Box texts shown so far.
    QStringList Boxes() const;
    bool BoxStartsWith(const QString &prefix) const;

    testing_support::TempDir dir;
    RecordedProcessHooks process;
    platform::ScriptedMessageService messages;
    RecordingHooks hooks;
    THoles holes;
    TStaticStation stations;
    TStationInterval intervals;
    TShotInterval shots;
    TCalib calib;
    std::unique_ptr<TSurveyReader> reader;

private:
    QString savedTempFilesPath_;
};

// A depth/time header that carries a whole calibration and a ":FW" line.
QByteArray StandardHeader(int revision);

} // namespace reader_test
