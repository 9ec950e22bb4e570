// R9 intervals are read again from the survey data file when they are
// fitted: through surveys written by the generator, the re-read gives the
// blocks the station pass decoded, and a file changed since the pass is
// reported, its changed blocks never used as data.
#include "ReaderHarness.h"
#include "brantholm/core/data/NumericalKit.h"
#include "support/GeneratedSurvey.h"

#include <QFileInfo>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

#ifdef TOOLSIM_PATH

using namespace reader_test;

namespace {
using testing_support::GenerateDesign;

// Three stations at the highest rate and at a low one.
QByteArray Design(int rate)
{
    return "[survey]\nstart = 2026-03-02 08:00:00\nseed = 5\ngeneration = R9\nrate = " + QByteArray::number(rate) +
           "\n[hole B1]\ncollar = 100 200 50\ndeclination = 2\nstation = 0 0 40 0\nstation = 10 5 40 15\n"
           "station = 20 6 41 30\n";
}

// Intervals with both stations (the last one of a hole has no end).
int WholeIntervals(const ReaderHarness &h)
{
    int count = 0;
    while (count < h.intervals.Count() && h.intervals.At(count).EndStation >= 0)
        ++count;
    return count;
}

// Opens the design's survey with the station pass's blocks kept.
void OpenDesign(ReaderHarness &h, int rate)
{
    h.hooks.keepR9Blocks = true;
    const QString depthFile = GenerateDesign(Design(rate), h.Path(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    ASSERT_EQ(h.reader->iOpenSurvey(depthFile), 0);
    ASSERT_EQ(h.reader->InstrumentType, INSTRUMENT_R9);
    ASSERT_EQ(h.reader->SamplingRate, rate);
    ASSERT_GE(WholeIntervals(h), 2);
    ASSERT_EQ(static_cast<int>(h.hooks.r9Blocks.size()), h.shots.Count(INSTRUMENT_R9));
}

int FirstBlock(const ReaderHarness &h, int interval)
{
    return h.stations.At(h.intervals.At(interval).StartStation).ShotIndex;
}

// Record `record` of `store` holds the samples the station pass decoded for
// block `block`.
bool HoldsPassBlock(const ReaderHarness &h, const TShotInterval &store, int record, int block)
{
    const std::vector<uint8_t> &packets = h.hooks.r9Blocks.at(block);
    const int samples = 5 * h.reader->SamplingRate;
    if (static_cast<int>(packets.size()) != samples * TSurveyReader::PACKET_SIZE)
        return false;
    const GYRO_R9_DATA_STORAGE_TYPE &stored = store.R9Record(record);
    for (int k = 0; k < samples; ++k) {
        const auto packet = std::span<const uint8_t>(packets).subspan(k * TSurveyReader::PACKET_SIZE + 2, 30);
        for (int channel = 0; channel < 7; ++channel)
            if (stored.Gyro[k][channel] != Decode24(packet, channel))
                return false;
        for (int slot = 0; slot < 3; ++slot) {
            const int16_t accel = static_cast<int16_t>(packet[24 + 2 * slot] | packet[25 + 2 * slot] << 8);
            if (stored.Accel[k][slot] != accel)
                return false;
        }
    }
    return true;
}

bool AllZero(const GYRO_R9_DATA_STORAGE_TYPE &record)
{
    for (const auto &sample : record.Gyro)
        for (const double value : sample)
            if (value != 0)
                return false;
    return true;
}
} // namespace

TEST(R9Reread, EveryIntervalReadsAsTheStationPassDecodedIt)
{
    for (const int rate : {480, 20}) {
        SCOPED_TRACE(rate);
        ReaderHarness h;
        OpenDesign(h, rate);
        for (int interval = 0; interval < WholeIntervals(h); ++interval) {
            SCOPED_TRACE(interval);
            h.shots.ClearR9();
            ASSERT_EQ(h.reader->iRereadR9Interval(interval), 0);
            const int first = FirstBlock(h, interval);
            const int last = h.stations.At(h.intervals.At(interval).EndStation).ShotIndex;
            // As a fit worker reads ahead: with a reader of its own.
            TSurveyReader own(*h.reader, TSurveyReader::RereadCopy{});
            TShotInterval ahead;
            ASSERT_EQ(own.iRereadR9BlocksAhead(first, last, ahead), 0);
            ASSERT_EQ(h.shots.LastR9Index(), last - first);
            ASSERT_EQ(ahead.LastR9Index(), last - first);
            EXPECT_GE(last - first, 2);
            for (int record = 0; record <= last - first; ++record) {
                EXPECT_TRUE(HoldsPassBlock(h, h.shots, record, first + record)) << record;
                EXPECT_EQ(std::memcmp(&h.shots.R9Record(record), &ahead.R9Record(record),
                                      offsetof(GYRO_R9_DATA_STORAGE_TYPE, Flags) + 7),
                          0)
                    << record;
            }
        }
        EXPECT_EQ(h.reader->R9BlocksChanged, 0);
        EXPECT_TRUE(h.Boxes().isEmpty()) << h.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.process.exitCodes.empty());
    }
}

// The survey data file changes on disk after the station pass: a digit of one
// block altered (the line still reads as data), or the file cut inside a
// block. The changed blocks are stored as bad data, the others as the pass
// read them; the first re-read that meets a change shows it, later ones log
// it; a read ahead of the interval's turn leaves it to the read in turn.
TEST(R9Reread, ASurveyDataFileChangedSinceThePassIsReportedAndItsChangesNotUsed)
{
    const struct {
        const char *what;
        bool cut; // else one digit of the middle block altered
    } cases[] = {{"digit altered", false}, {"cut short", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReaderHarness h;
        OpenDesign(h, 480);
        h.reader->Options.QuietMode = false;
        const int first = FirstBlock(h, 0);
        const int last = h.stations.At(h.intervals.At(0).EndStation).ShotIndex;
        ASSERT_GE(last - first, 2);
        const int changedBlock = first + (last - first) / 2;

        const QString name = QFileInfo(h.reader->SurveyDataFileName).fileName();
        const QString relative = QStringLiteral("gen/") + name;
        QByteArray text = h.dir.read(relative);
        const int64_t start = h.shots.FilePointer(changedBlock).DataPosition;
        if (c.cut) {
            text.truncate(start + 1000);
        } else {
            const qsizetype digit = text.indexOf('\n', start + 500) + 6; // a gyro digit of a data line
            text[digit] = text[digit] == '0' ? '1' : '0';
        }
        h.dir.write(relative, text);

        TSurveyReader own(*h.reader, TSurveyReader::RereadCopy{});
        TShotInterval ahead;
        EXPECT_EQ(own.iRereadR9BlocksAhead(first, last, ahead), 2);
        EXPECT_TRUE(h.Boxes().isEmpty());

        h.shots.ClearR9();
        ASSERT_EQ(h.reader->iRereadR9Interval(0), 0);
        ASSERT_EQ(h.shots.LastR9Index(), last - first);
        for (int block = first; block <= last; ++block) {
            const bool changed = c.cut ? block >= changedBlock : block == changedBlock;
            if (changed)
                EXPECT_TRUE(AllZero(h.shots.R9Record(block - first))) << block;
            else
                EXPECT_TRUE(HoldsPassBlock(h, h.shots, block - first, block)) << block;
        }
        EXPECT_EQ(h.reader->R9BlocksChanged, c.cut ? last - changedBlock + 1 : 1);
        ASSERT_EQ(h.Boxes().size(), 1) << h.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.BoxStartsWith(QStringLiteral("The survey data file ") + h.reader->SurveyDataFileName +
                                    QStringLiteral(" has changed since the survey was opened")))
            << h.Boxes().join(QLatin1Char('|')).toStdString();

        // Once per survey: the next interval's changes go to the log.
        if (c.cut) {
            h.shots.ClearR9();
            ASSERT_EQ(h.reader->iRereadR9Interval(1), 0);
            EXPECT_TRUE(AllZero(h.shots.R9Record(0)));
            EXPECT_GT(h.reader->R9BlocksChanged, last - changedBlock + 1);
            EXPECT_EQ(h.Boxes().size(), 1);
        }
        EXPECT_TRUE(h.process.exitCodes.empty());
    }
}

#endif
