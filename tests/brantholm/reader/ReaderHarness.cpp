#include "ReaderHarness.h"

#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Calib.h"
#include "support/ParameterTemplates.h"


namespace reader_test {

QByteArray CalibrationLines(uint8_t fill, const std::vector<int> &chunks)
{
    CALIBRATION_RECORD_TYPE record;
    FillCalibration(record, fill);
    QByteArray out;
    for (int n : chunks)
        out += CalibrationChunkLine(record, n) + "\r\n";
    return out;
}

QByteArray CalibrationLines(uint8_t fill)
{
    std::vector<int> all;
    for (int n = 1; n <= 41; ++n)
        all.push_back(n);
    return CalibrationLines(fill, all);
}

QByteArray StandardHeader(int revision)
{
    return depthfile::SerialNumberLine("QX400123") + "\r\n" + depthfile::FirmwareLine(revision, 1.5) + "\r\n" +
           CalibrationLines(0x11);
}

ReaderHarness::ReaderHarness() : savedTempFilesPath_(TempFilesPath)
{
    testing_support::CopyParameterTemplates(dir.file(QStringLiteral("common/CommonCopy")));
    TempFilesPath = dir.file(QStringLiteral("common/"));
    reader = std::make_unique<TSurveyReader>(holes, stations, intervals, shots, calib, hooks);
    reader->Options.QuietMode = true;
}

ReaderHarness::~ReaderHarness()
{
    reader.reset();
    TempFilesPath = savedTempFilesPath_;
}

void ReaderHarness::Write(const QByteArray &depth, const QByteArray &data)
{
    dir.write(QStringLiteral("Survey1.dth"), depth);
    dir.write(QStringLiteral("Survey1.sry"), data);
}

int ReaderHarness::Open(const QByteArray &depth, const QByteArray &data, const QString &openName)
{
    Write(depth, data);
    return reader->iOpenSurvey(dir.file(openName.isEmpty() ? QStringLiteral("Survey1.dth") : openName));
}

QStringList ReaderHarness::Boxes() const
{
    QStringList texts;
    for (const platform::MessageRequest &request : messages.Shown())
        texts.append(request.text);
    return texts;
}

bool ReaderHarness::BoxStartsWith(const QString &prefix) const
{
    for (const QString &text : Boxes())
        if (text.startsWith(prefix))
            return true;
    return false;
}

} // namespace reader_test
