#include "brantholm/core/fit/Fitstate.h"

#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/StationType.h"

#include <algorithm>

void TChannelSamples::Clear()
{
    Value.clear();
    Weight.clear();
    OwnTime.clear();
    OwnTime2.clear();
}

namespace {

void AppendTime(std::vector<double> &time, std::vector<double> &time2, double t)
{
    time.push_back(t);
    time2.push_back(t * t);
}

} // namespace

const double *TFitState::Time(int k) const
{
    return Channels[k].OwnTime.empty() ? SampleTime.data() : Channels[k].OwnTime.data();
}

const double *TFitState::Time2(int k) const
{
    return Channels[k].OwnTime2.empty() ? SampleTime2.data() : Channels[k].OwnTime2.data();
}

int TFitState::ChannelCount() const { return GyroSensorsNeeded(InstrumentType); }

void TFitState::vLoadIntervalSamples(const TShotInterval &shots)
{
    for (auto &channel : Channels)
        channel.Clear();
    std::fill(std::begin(Moments), std::end(Moments), TResidualMoments{});
    SampleTime.clear();
    SampleTime2.clear();
    std::fill(std::begin(BlockChannelFlags), std::end(BlockChannelFlags), uint8_t{0});
    std::fill(std::begin(EarthRateResidual), std::end(EarthRateResidual), 0.0);
    RawGyroEarthRate.clear();

    const int blocks = std::max(0, LastInterval - FirstInterval + 1);
    double t = 2.5;
    switch (InstrumentType) {
    case INSTRUMENT_R4:
        for (int k = 0; k < 3; ++k) {
            Channels[k].Value.reserve(static_cast<std::size_t>(blocks) * R4_SAMPLES);
            Channels[k].Weight.reserve(static_cast<std::size_t>(blocks) * R4_SAMPLES);
        }
        for (int b = FirstInterval; b <= LastInterval; ++b) {
            const GYRO_R4R7_DATA_STORAGE_TYPE &record = shots.R4R7Record(b);
            for (int j = 0; j < R4_SAMPLES; ++j) {
                for (int k = 0; k < 3; ++k) {
                    Channels[k].Value.push_back(record.Samples[j][k]);
                    Channels[k].Weight.push_back(record.Aux[j]);
                }
                AppendTime(SampleTime, SampleTime2, t);
                t += 0.5;
            }
        }
        break;
    case INSTRUMENT_R7:
    case INSTRUMENT_R8:
        for (int b = FirstInterval; b <= LastInterval; ++b) {
            const GYRO_R4R7_DATA_STORAGE_TYPE &record = shots.R4R7Record(b);
            const GYRO_R4R7_DATA_STORAGE_Z_TYPE &z = shots.ZRecord(b);
            for (int k = 0; k < 6; ++k)
                BlockChannelFlags[k] |= record.Flags[k];
            for (int j = 0; j < R7R8_PACKETS; ++j) {
                // The Z channel carries three sub-samples 75, 50 and 25 ms
                // before the packet's main sample.
                TChannelSamples &zc = Channels[0];
                for (int i = 0; i < 3; ++i) {
                    zc.Value.push_back(z.ZSamples[j][i]);
                    AppendTime(zc.OwnTime, zc.OwnTime2, t - (3 - i) * 0.025);
                }
                zc.Value.push_back(record.Samples[j][0]);
                AppendTime(zc.OwnTime, zc.OwnTime2, t);
                for (int k = 1; k < 6; ++k)
                    Channels[k].Value.push_back(record.Samples[j][k]);
                AppendTime(SampleTime, SampleTime2, t);
                t += 0.1;
            }
        }
        break;
    case INSTRUMENT_R9: {
        const int perBlock = 5 * SamplingRate;
        for (int k = 0; k < 7; ++k)
            Channels[k].Value.reserve(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(perBlock));
        for (int b = FirstInterval; b <= LastInterval; ++b) {
            const GYRO_R9_DATA_STORAGE_TYPE &record = shots.R9Record(b);
            for (int k = 0; k < 7; ++k)
                BlockChannelFlags[k] |= record.Flags[k];
            for (int j = 0; j < perBlock; ++j) {
                for (int k = 0; k < 7; ++k)
                    Channels[k].Value.push_back(record.Gyro[j][k]);
                AppendTime(SampleTime, SampleTime2, t);
                t += SamplePeriod;
            }
        }
        break;
    }
    default:
        break;
    }
}

void TFitState::vResetResults()
{
    IntervalRotationAxis[0] = 0;
    IntervalRotationAxis[1] = 0;
    IntervalRotationAxis[2] = 1;
    IntervalRotationAngle = 0;
    std::fill(std::begin(FittedGyroScale), std::end(FittedGyroScale), 0.0);
    FitQuality = RESULT_NO_FIT;
    FitPenalty = RESULT_NO_FIT;
    HybridUseGenerationFit = 0;
    FitFailed = false;
}
