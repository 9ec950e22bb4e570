/*
 * Builds a complete one-hole survey in memory from a Design, with known true orientations, so fits
 * can be checked against them. A Survey wires its own tables into a TProcessContext and makes a
 * calibration that fits the instrument. It walks the chain of stations, turning the true
 * orientation by a chosen axis and angle for each interval. It then fills the shot store with raw
 * blocks whose rates project those turns onto each gyro axis. R9 raw data is only written when the
 * processing calls back through RereadR9Interval, so the R9 store starts as file pointers.
 */
#pragma once
// Hand-built surveys for the fit tests and the benchmark: one hole, a chain of
// stations with known orientations, and between two stations a run of raw
// blocks in which the tool turns about a fixed tool axis at a constant rate.
// The gyro samples are integer counts of the chosen generation (R4 sample
// sums, R7/R8 16-bit packets with the Z sub-samples, R9 24-bit packets), with
// offsets that drift linearly, a sub-count dither, and optional noise.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/hole/Referenceapply.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "lib/common/NQ5Calib.h"
#include "lib/common/NQ5Proc.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace synthetic {

inline constexpr double kDeg = 0.017453292519943295;
using Matrix3 = std::array<std::array<double, 3>, 3>;

// The defaults give a four-station R9 survey with drift and no noise. Time is counted in 5 s
// blocks, one per station plus motionBlocks of turning between two stations.
struct Design {
    int instrumentType = INSTRUMENT_R9;
    int samplingRate = 100;   // R9 samples per second
    int stations = 4;
    int motionBlocks = 4;     // raw blocks between two stations (5 s each)
    double noise = 0;         // gyro noise, counts per reading (standard deviation)
    double drift = 0.4;       // offset drift, counts per reading per second
    uint64_t seed = 1;
    double inclination = 30 * kDeg;
    double azimuth = 40 * kDeg;
    double toolface = 20 * kDeg;
    double maxAngle = 0.6;    // largest interval rotation (rad)
    // Block indices start at 0, so -1 marks no block; this is only used when instrumentType is R4.
    int invalidBlock = -1;    // R4: this raw record is stored as invalid (no readings)
};

// Deterministic random numbers keyed by (seed, block, sample, channel).
inline uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
// The top 53 bits of the mixed key are scaled into [0, 1), so the same key always gives the same
// value.
inline double Uniform(uint64_t key) // [0, 1)
{
    return static_cast<double>(Mix(key) >> 11) * (1.0 / 9007199254740992.0);
}
inline double Gaussian(uint64_t key)
{
    // The tiny offset keeps the log finite when the uniform draw is exactly zero. The two draws
    // use keys 2k+1 and 2k+2, so neighbouring keys do not share a draw.
    const double u1 = Uniform(key * 2 + 1) + 1e-300;
    const double u2 = Uniform(key * 2 + 2);
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

inline Matrix3 StartOrientation(double inc, double az, double tf)
{
    // Row 2 is the tool axis, which has azimuth atan2(0, sin inc) = 0 and inclination inc before
    // the turn. The turn below then sets the azimuth to az and leaves the inclination unchanged.
    const Matrix3 o0 = {{{std::sin(tf), -std::cos(inc) * std::cos(tf), std::sin(inc) * std::cos(tf)},
                         {std::cos(tf), std::cos(inc) * std::sin(tf), -std::sin(inc) * std::sin(tf)},
                         {0, std::sin(inc), std::cos(inc)}}};
    // Turn about the vertical so that the azimuth grows by az.
    const double up[3] = {0, 0, 1};
    const Quaternion q = QuatFromAxisAngle(up, az);
    Matrix3 o;
    for (int r = 0; r < 3; ++r) {
        const Vector3 v = QuatRotate(q, o0[r], false);
        o[r] = v;
    }
    return o;
}

inline double Azimuth(const Matrix3 &o) { return std::atan2(o[2][0], o[2][1]); }
inline double Inclination(const Matrix3 &o) { return std::acos(std::clamp(o[2][2], -1.0, 1.0)); }
inline double Toolface(const Matrix3 &o) { return std::atan2(o[0][0], o[0][1]); }

inline Matrix3 OrientationOf(const ResultType &s)
{
    Matrix3 o;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o[r][c] = s.Orientation[r][c];
    return o;
}

// The smallest difference of two angles.
inline double AngleDifference(double a, double b)
{
    // std::remainder by 2π gives a value in [-π, π], so 359° and 1° differ by -2° and not by 358°.
    return std::remainder(a - b, 6.283185307179586);
}

class Survey {
public:
    // Context holds references to the tables declared above it, so these members must stay
    // declared before Context. The calibration must be built before its address is stored.
    explicit Survey(const Design &d)
        : D(d)
        , Context{Holes, Stations, Intervals, Shots, Shot, Switches, Parameters}
    {
        BuildCalibration();
        Context.ActiveCalibration = &Calibration;
        Context.InstrumentType = d.instrumentType;
        Context.SamplingRate = d.instrumentType == INSTRUMENT_R9 ? d.samplingRate : 0;
        Context.SamplePeriod = d.instrumentType == INSTRUMENT_R9 ? 1.0 / d.samplingRate : 0;
        Context.GyroRateFactor = kR4RateFactor;
        Context.QuietMode = true;
        // The callback captures this, which is why copying is deleted: a copy would still send its
        // context and its rereads to the original.
        Context.RereadR9Interval = [this](int i) { return Reread(i); };
        BuildChain();
        BuildStore();
    }
    Survey(const Survey &) = delete;

    static constexpr double kR4RateFactor = 1e-6; // rad per count of an R4 sample sum, at scale 1
    static constexpr int kR4Aux = 40;             // readings per R4 sample

    Design D;
    THoles Holes;
    TStaticStation Stations;
    TStationInterval Intervals;
    TShotInterval Shots;
    TProcessShot Shot;
    TProcessSwitches Switches;
    TProcessParameters Parameters;
    CALIBRATION_RECORD_TYPE Calibration{};
    TProcessContext Context;
    std::vector<Matrix3> Truth;                 // per station
    std::vector<double> TruthAngle;             // per interval
    std::vector<std::array<double, 3>> TruthAxis;

    int Channels() const
    {
        return D.instrumentType == INSTRUMENT_R4 ? 3 : D.instrumentType == INSTRUMENT_R9 ? 7 : 6;
    }
    int BlocksPerInterval() const { return D.motionBlocks + 1; }
    // Each interval owns its start station's block and motionBlocks turning blocks, and one more
    // block holds the last station. For example, 4 stations and 4 motion blocks give 3·5+1 = 16
    // blocks, or 80 s.
    int TotalBlocks() const { return (D.stations - 1) * BlocksPerInterval() + 1; }
    // Seconds of survey data.
    double Duration() const { return 5.0 * TotalBlocks(); }

    // Counts of one reading of channel k at absolute time t (s) with the tool turning at `rate` (rad/s, tool axes).
    double Reading(int k, double t, const double (&rate)[3], uint64_t key) const
    {
        // The rate is projected onto the gyro's sensitive axis. R4 reads its three axes from
        // GyroCosines3, and the other generations read them from GyroCosines.
        const double *c = D.instrumentType == INSTRUMENT_R4 ? Calibration.GyroCosines3[k] : Calibration.GyroCosines[k];
        const double pr = rate[0] * c[0] + rate[1] * c[1] + rate[2] * c[2];
        double perRate = Calibration.GyroScale[k]; // counts per rad/s
        if (D.instrumentType == INSTRUMENT_R4)
            perRate = Calibration.GyroScale[k] * (0.5 / kR4Aux) / kR4RateFactor; // counts per rad per reading period
        // Each channel has its own offset, which drifts linearly with the survey time t. The
        // turning signal and the optional Gaussian noise are added to it.
        double value = Offset(k) + D.drift * t + perRate * pr;
        if (D.noise > 0)
            value += D.noise * Gaussian(key);
        return value;
    }

private:
    double Offset(int k) const { return 200.0 + 37.0 * k; }

    void BuildCalibration()
    {
        std::memset(&Calibration, 0, sizeof Calibration);
        // Every row below is a unit vector. For example, a² + z² = 2/3 + 1/3, and b² + h² + z² =
        // 1/6 + 1/2 + 1/3. The first four rows are the z axis and three axes tilted 120° apart
        // around it.
        const double a = std::sqrt(2.0 / 3.0), b = std::sqrt(1.0 / 6.0), h = std::sqrt(0.5), z = std::sqrt(1.0 / 3.0);
        const double cos7[7][3] = {{0, 0, 1}, {a, 0, z}, {-b, h, z}, {-b, -h, z}, {0, 1, 0}, {1, 0, 0}, {0, 0.6, 0.8}};
        for (int k = 0; k < 7; ++k)
            for (int j = 0; j < 3; ++j)
                Calibration.GyroCosines[k][j] = cos7[k][j];
        switch (D.instrumentType) {
        case INSTRUMENT_R4:
            // R4 uses the three tilted axes, rows 1 to 3, with scales 1.00, 1.01 and 1.02.
            for (int k = 0; k < 3; ++k) {
                for (int j = 0; j < 3; ++j)
                    Calibration.GyroCosines3[k][j] = cos7[k + 1][j];
                Calibration.GyroScale[k] = 1.0 + 0.01 * k;
            }
            break;
        case INSTRUMENT_R9:
            Calibration.Flags = CALIBRATION_SEVEN_GYROS;
            for (int k = 0; k < 7; ++k)
                Calibration.GyroScale[k] = 2.0e5 * (1 + 0.01 * k);
            break;
        default:
            Calibration.Flags = CALIBRATION_SIX_GYROS;
            for (int k = 0; k < 6; ++k)
                Calibration.GyroScale[k] = 3000.0 * (1 + 0.01 * k);
            break;
        }
    }

    void BuildChain()
    {
        Holes.AddHole();
        GYRO_HOLE_INFO_TYPE &hole = Holes.At(0);
        hole.HoleName = QStringLiteral("SYN");
        hole.FirstStationIndex = 0;
        // The stations occupy indices 0 to stations-1 of a single hole.
        hole.LastStationIndex = static_cast<int16_t>(D.stations - 1);
        hole.FirstIntervalIndex = 0;
        hole.LastIntervalIndex = static_cast<int16_t>(D.stations - 1);
        Matrix3 o = StartOrientation(D.inclination, D.azimuth, D.toolface);
        for (int i = 0; i < D.stations; ++i) {
            Truth.push_back(o);
            ResultType s{};
            // Station i sits at the start of its interval's blocks, so its time and ShotIndex
            // point at block i·BlocksPerInterval(). Its depths step by 10, starting at 10.
            const int block = i * BlocksPerInterval();
            s.Time = 1765702800u + static_cast<uint32_t>(5 * block);
            s.Depth = 10.0 * (i + 1);
            s.StationType = TARGET_DEPTH_SHOT;
            s.StationNumber = static_cast<int16_t>(i);
            s.ShotIndex = static_cast<int16_t>(block);
            s.Method = 0;
            s.Quality = s.Penalty = RESULT_NO_FIT;
            for (int c = 0; c < 3; ++c) {
                // Gravity is the negated third column and MagTangent is the tool-axis row, both
                // taken from the true orientation.
                s.Gravity[c] = -o[c][2];
                s.MagTangent[c] = o[2][c];
            }
            s.GravToolface = std::atan2(-o[1][2], o[0][2]);
            s.RotationAxis[2] = 1;
            Stations.Append(s);
            if (i + 1 == D.stations)
                break;
            // The next interval's turn: a varied axis and angle.
            std::array<double, 3> u = {std::sin(1.3 * i + 0.4), std::cos(0.7 * i), 0.5 + 0.4 * std::cos(1.9 * i)};
            NormalizeVector(u);
            // The angle stays between 0.15 and 1 times maxAngle. For example, i = 0 gives 0.6 ·
            // (0.15 + 0.85·|sin 0.3|) ≈ 0.241 rad.
            const double angle = D.maxAngle * (0.15 + 0.85 * std::fabs(std::sin(0.9 * i + 0.3)));
            TruthAxis.push_back(u);
            TruthAngle.push_back(angle);
            // The axis is given in tool axes and converted to world axes with the current
            // orientation before the turn. Each row is renormalised afterwards, so rounding does
            // not build up along the chain.
            const Vector3 world = ToWorldFrame(reinterpret_cast<const double(&)[3][3]>(o), u);
            const Quaternion q = QuatFromAxisAngle(world, angle);
            for (int r = 0; r < 3; ++r) {
                Vector3 row = QuatRotate(q, o[r], true);
                NormalizeVector(row);
                o[r] = row;
            }
        }
        for (int i = 0; i + 1 < D.stations; ++i) {
            Intervals.Add();
            Intervals.At(i).StartStation = i;
            Intervals.At(i).EndStation = i + 1;
        }
    }

    // The tool's rate during global block g (zero in a station's own block).
    void RateOf(int g, double (&rate)[3]) const
    {
        rate[0] = rate[1] = rate[2] = 0;
        const int interval = g / BlocksPerInterval();
        if (g % BlocksPerInterval() == 0 || interval >= D.stations - 1)
            return;
        // The interval's angle is spread evenly over its motion blocks. For example, 0.241 rad
        // over 4 blocks of 5 s gives about 0.012 rad/s about the tool axis.
        const double w = TruthAngle[static_cast<std::size_t>(interval)] / (5.0 * D.motionBlocks);
        for (int j = 0; j < 3; ++j)
            rate[j] = w * TruthAxis[static_cast<std::size_t>(interval)][static_cast<std::size_t>(j)];
    }

    uint64_t Key(int g, int sample, int k, int sub) const
    {
        // Block, sample, channel and sub-reading are folded into one key before the seed is mixed
        // in. This gives every reading its own reproducible random stream per seed.
        return Mix(D.seed ^ Mix(static_cast<uint64_t>(g) * 1000003u + static_cast<uint64_t>(sample) * 131u +
                                static_cast<uint64_t>(k) * 7u + static_cast<uint64_t>(sub)));
    }
    // A reading as the tool stores it: rounded with a sub-count dither.
    int64_t Count(int k, double t, const double (&rate)[3], uint64_t key) const
    {
        // A uniform draw from a derived key is added before flooring, so the stored integer equals
        // the model value on average.
        return static_cast<int64_t>(std::floor(Reading(k, t, rate, key) + Uniform(key ^ 0x5555)));
    }

    static void Put16(uint8_t *p, int64_t v)
    {
        // The value is truncated to 16-bit two's complement and written little-endian. Put24 and
        // Put32 do the same for 3 and 4 bytes.
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
        p[0] = static_cast<uint8_t>(u);
        p[1] = static_cast<uint8_t>(u >> 8);
    }
    static void Put24(uint8_t *p, int64_t v)
    {
        const auto u = static_cast<uint32_t>(static_cast<int32_t>(v));
        p[0] = static_cast<uint8_t>(u);
        p[1] = static_cast<uint8_t>(u >> 8);
        p[2] = static_cast<uint8_t>(u >> 16);
    }
    static void Put32(uint8_t *p, int64_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(u >> (8 * i));
    }

    void AddR4Block(int g)
    {
        uint8_t record[R4_RECORD_SIZE] = {};
        double rate[3];
        RateOf(g, rate);
        // Every R4 sample is a sum of kR4Aux readings per channel, written at offset 4 + 12·sample
        // + 4·channel. Its reading count goes in byte 124 + sample. Sub-keys start at 1.
        for (int j = 0; j < R4_SAMPLES; ++j) {
            for (int k = 0; k < 3; ++k) {
                int64_t sum = 0;
                for (int r = 0; r < kR4Aux; ++r) {
                    const double t = 5.0 * g - 2.5 + 0.5 * j; // the sample's model time
                    sum += Count(k, t, rate, Key(g, j, k, r + 1));
                }
                Put32(&record[4 + 12 * j + 4 * k], sum);
            }
            record[124 + j] = kR4Aux;
        }
        Shots.AddR4Record(record, false);
    }

    void AddR7R8Block(int g)
    {
        std::vector<uint8_t> packets(R7R8_PACKETS * DATA_PACKET_SIZE, 0);
        double rate[3];
        RateOf(g, rate);
        // Packets are 0.1 s apart and hold six channel counts from byte 2.
        for (int j = 0; j < R7R8_PACKETS; ++j) {
            uint8_t *p = &packets[static_cast<std::size_t>(j * DATA_PACKET_SIZE)];
            const double t = 5.0 * g - 2.5 + 0.1 * j;
            for (int k = 0; k < 6; ++k)
                Put16(p + 2 + 2 * k, Count(k, t, rate, Key(g, j, k, 0)));
            // Three extra channel-0 readings go at bytes 14 to 19, taken 0.075, 0.05 and 0.025 s
            // before the packet time. They use sub-keys 1 to 3, so they differ from the main
            // reading's key 0.
            for (int i = 0; i < 3; ++i)
                Put16(p + 14 + 2 * i, Count(0, t - (3 - i) * 0.025, rate, Key(g, j, 0, i + 1)));
        }
        const uint8_t flags[6] = {};
        Shots.AddR7R8Record(packets, flags, false);
    }

    void AddR9Block(int g)
    {
        // One 5 s block holds samplingRate·5 packets, for example 500 at 100 per second, each with
        // seven 24-bit counts. The buffer is a member, so it is reused for every block.
        const int n = 5 * D.samplingRate;
        R9Buffer.assign(static_cast<std::size_t>(n * DATA_PACKET_SIZE), 0);
        double rate[3];
        RateOf(g, rate);
        const double dt = 1.0 / D.samplingRate;
        for (int j = 0; j < n; ++j) {
            uint8_t *p = &R9Buffer[static_cast<std::size_t>(j * DATA_PACKET_SIZE)];
            const double t = 5.0 * g - 2.5 + dt * j;
            for (int k = 0; k < 7; ++k)
                Put24(p + 2 + 3 * k, Count(k, t, rate, Key(g, j, k, 0)));
        }
        const double statistics[R9_STATISTICS] = {};
        const uint8_t flags[7] = {};
        Shots.AddR9Record(R9Buffer, statistics, flags, false, false, D.samplingRate);
    }

    void BuildStore()
    {
        const uint8_t none[7] = {};
        // R4 and R7/R8 blocks are written in full here. R9 blocks get only a file pointer, and
        // their packets are made later by Reread.
        for (int g = 0; g < TotalBlocks(); ++g) {
            if (D.instrumentType == INSTRUMENT_R4 && g == D.invalidBlock) {
                const uint8_t record[R4_RECORD_SIZE] = {};
                Shots.AddR4Record(record, true);
            } else if (D.instrumentType == INSTRUMENT_R4)
                AddR4Block(g);
            else if (D.instrumentType == INSTRUMENT_R9)
                Shots.AddFilePointer(g, g, 0, 0, none, 0, 0);
            else
                AddR7R8Block(g);
        }
    }

    int Reread(int interval)
    {
        const int first = interval * BlocksPerInterval();
        // The loop is inclusive at both ends, so both station blocks bounding the interval are
        // covered. For example, interval 1 with 5 blocks per interval writes blocks 5 to 10.
        for (int g = first; g <= first + BlocksPerInterval(); ++g)
            AddR9Block(g);
        return 0;
    }

    std::vector<uint8_t> R9Buffer;
};

} // namespace synthetic
