// The cost functions: which switches and parameters act on them, the curve
// step's limits, failed evaluations, and the station offsets they start from.
#include "FitHelpers.h"
#include "Synthetic.h"

#include "brantholm/core/fit/Intervalfit.h"

#include <cmath>
#include <vector>

using namespace synthetic;

namespace {

// A processor whose state holds interval 0 of a small survey.
struct Prepared {
    explicit Prepared(int type, bool nonLinear = false)
        : S(MakeDesign(type))
        , P(S.Context)
    {
        S.Switches.CheckNonLinearR4 = nonLinear;
        S.Switches.CheckNonLinearR7R9 = nonLinear;
        P.vProcessInterval(0);
        P.State.FitFailed = false;
    }
    static Design MakeDesign(int type)
    {
        Design d;
        d.instrumentType = type;
        d.stations = 2;
        return d;
    }
    // A vertex near the designed rotation.
    std::vector<double> Vertex() const
    {
        const auto &u = S.TruthAxis[0];
        const double a = S.TruthAngle[0];
        const CALIBRATION_RECORD_TYPE &cal = S.Calibration;
        if (S.D.instrumentType == INSTRUMENT_R4)
            return {u[0], u[1], u[2], a, cal.GyroScale[0], cal.GyroScale[1], cal.GyroScale[2], 0, 0, 0};
        std::vector<double> p = {a * u[0], a * u[1], a * u[2]};
        const int channels = S.D.instrumentType == INSTRUMENT_R9 ? 7 : 6;
        for (int k = 0; k < channels; ++k)
            p.push_back(cal.GyroScale[k]);
        for (int k = 0; k < channels; ++k)
            p.push_back(0);
        return p;
    }
    double Cost(const std::vector<double> &p)
    {
        switch (S.D.instrumentType) {
        case INSTRUMENT_R4:
            return P.Costs.CostR4(p.data());
        case INSTRUMENT_R9:
            return P.Costs.CostR9(p.data());
        default:
            return P.Costs.CostR7R8(p.data());
        }
    }
    Survey S;
    TIntervalProcessor P;
};

TEST(FitCost, CurveParametersActOnlyWithTheNonLinearModel)
{
    for (int type : {INSTRUMENT_R4, INSTRUMENT_R7, INSTRUMENT_R9}) {
        for (bool nonLinear : {false, true}) {
            Prepared w(type, nonLinear);
            std::vector<double> p = w.Vertex();
            const double before = w.Cost(p);
            const std::size_t curve = type == INSTRUMENT_R4 ? 7 : type == INSTRUMENT_R9 ? 10 : 9;
            p[curve] = 0.05;
            const double after = w.Cost(p);
            if (nonLinear)
                EXPECT_NE(before, after) << type;
            else
                EXPECT_EQ(before, after) << type;
        }
    }
}

TEST(FitCost, DoglegTermIsInTheCostButNeverInThePenalty)
{
    Prepared w(INSTRUMENT_R7);
    w.S.Switches.CheckDogleg = true;
    w.S.Switches.EditDoglegLimit = 0.001; // tight: the dogleg term dominates
    w.P.State.DoglegLimit = w.S.Switches.EditDoglegLimit * w.S.Switches.DepthFactor / w.S.Switches.AngleFactor;
    const std::vector<double> p = w.Vertex();
    const double cost = w.Cost(p);
    EXPECT_GT(cost, w.P.State.FitPenalty);
    const double penalty = w.P.State.FitPenalty;
    // At a reference reading the dogleg term is off.
    w.P.State.IntervalAtReference = 1;
    EXPECT_EQ(w.Cost(p), penalty);
    EXPECT_EQ(w.P.State.FitPenalty, penalty);
}

TEST(FitCost, FlaggedChannelsTakeNoPartInTheCost)
{
    Prepared w(INSTRUMENT_R9);
    w.P.State.BlockChannelFlags[2] = 1;
    w.P.Costs.GyroResidualSumsR9(false);
    std::vector<double> p = w.Vertex();
    const double before = w.Cost(p);
    p[3 + 2] *= 1.5; // the scale of the flagged channel
    EXPECT_EQ(w.Cost(p), before);
    p[3 + 1] *= 1.5; // an unflagged one
    EXPECT_NE(w.Cost(p), before);
}

TEST(FitCost, CurveLimitKeepsTheDriftFromReversing)
{
    Prepared w(INSTRUMENT_R4, true);
    TFitState &st = w.P.State;
    const double T = st.IntervalDuration;
    const double d = w.S.Stations.At(1).GyroAverage[0] - w.S.Stations.At(0).GyroAverage[0];
    ASSERT_GT(d, 0);
    std::vector<double> p = w.Vertex();
    struct Case {
        double curve;
        double expectCurve;
        double expectSlope;
    };
    // Curve so large that the drift starts backwards: flat at the start.
    // Curve so negative that the drift ends backwards: flat at the end.
    // A small curve stays as given.
    const Case cases[] = {{2 * d / (T * T), d / (T * T), 0},
                          {-2 * d / (T * T), -d / (T * T), 2 * d / T},
                          {0.1 * d / (T * T), 0.1 * d / (T * T), d / T - 0.1 * d / T}};
    for (const Case &c : cases) {
        p[7] = c.curve;
        w.Cost(p);
        EXPECT_NEAR(st.IntervalGyroCurve[0], c.expectCurve, 1e-12 * std::fabs(c.expectCurve) + 1e-300);
        EXPECT_NEAR(st.IntervalGyroSlope[0], c.expectSlope, 1e-9 * std::fabs(d / T));
    }
    w.S.Switches.CheckLimitNonLinear = false;
    p[7] = 2 * d / (T * T);
    w.Cost(p);
    EXPECT_EQ(st.IntervalGyroCurve[0], p[7]);
}

// The non-linear costs take the residual sums from per-interval sums over
// the samples (moments) instead of summing every sample at each evaluation:
// the sums and the costs agree with the sums taken sample by sample.
TEST(FitCost, ResidualSumsFromMomentsEqualTheSampleSums)
{
    for (int type : {INSTRUMENT_R4, INSTRUMENT_R7, INSTRUMENT_R8, INSTRUMENT_R9}) {
        Prepared w(type, true);
        TFitState &st = w.P.State;
        std::vector<double> p = w.Vertex();
        const std::size_t curves = type == INSTRUMENT_R4 ? 7 : type == INSTRUMENT_R9 ? 10 : 9;
        const int channels = st.ChannelCount();
        const double T = st.IntervalDuration;
        for (int k = 0; k < channels; ++k) {
            const double d = w.S.Stations.At(1).GyroAverage[k] - w.S.Stations.At(0).GyroAverage[k];
            p[curves + static_cast<std::size_t>(k)] = (0.3 - 0.1 * k) * d / (T * T);
        }
        // Off the minimum by a few percent of the turn: near it the cost is
        // the square of a small difference and keeps fewer digits.
        p[type == INSTRUMENT_R4 ? 3 : 0] *= 1.03;
        const double fromMoments = w.Cost(p);
        double direct[FIT_CHANNELS] = {};
        for (int k = 0; k < channels; ++k) {
            const TChannelSamples &c = st.Channels[k];
            const double *t = st.Time(k);
            const double *t2 = st.Time2(k);
            long double sum = 0;
            for (int i = 0; i < c.Count(); ++i) {
                const long double weight = c.Weight.empty() ? 1.0L : c.Weight[static_cast<std::size_t>(i)];
                sum += c.Value[static_cast<std::size_t>(i)] -
                       weight * (st.IntervalGyroOffset[k] + static_cast<long double>(st.IntervalGyroSlope[k]) * t[i] +
                                 static_cast<long double>(st.IntervalGyroCurve[k]) * t2[i]);
            }
            direct[k] = static_cast<double>(sum) - st.EarthRateResidual[k];
            EXPECT_NEAR(st.GyroResiduals[k], direct[k], 1e-12 * std::fabs(direct[k]))
                << type << " channel " << k;
        }
        // The same cost with the sample sums in place (the linear model
        // takes the residual sums as they stand).
        w.S.Switches.CheckNonLinearR4 = false;
        w.S.Switches.CheckNonLinearR7R9 = false;
        std::copy(std::begin(direct), std::end(direct), st.GyroResiduals);
        const double fromSamples = w.Cost(p);
        EXPECT_NEAR(fromMoments, fromSamples, 1e-12 * fromSamples) << type;
    }
}

TEST(FitCost, FailedEvaluationReturnsAHugeCostAndMarksTheFit)
{
    struct Case {
        int type;
        std::size_t element;
        double value;
    };
    // A zero gyro scale, an axis of no length, a value that is not a number.
    const Case cases[] = {{INSTRUMENT_R7, 4, 0.0}, {INSTRUMENT_R4, 0, 0.0}, {INSTRUMENT_R9, 5, NAN}};
    for (const Case &c : cases) {
        Prepared w(c.type);
        std::vector<double> p = w.Vertex();
        if (c.type == INSTRUMENT_R4)
            p[0] = p[1] = p[2] = 0;
        else
            p[c.element] = c.value;
        EXPECT_EQ(w.Cost(p), FIT_FAILED_COST);
        EXPECT_TRUE(w.P.State.FitFailed);
        // A good vertex evaluates normally again.
        EXPECT_LT(w.Cost(w.Vertex()), 1.0);
    }
}

TEST(FitCost, ZeroRotationVectorCountsAsATinyAngle)
{
    Prepared w(INSTRUMENT_R7);
    std::vector<double> p = w.Vertex();
    p[0] = p[1] = p[2] = 0;
    const double cost = w.Cost(p);
    EXPECT_TRUE(std::isfinite(cost));
    EXPECT_FALSE(w.P.State.FitFailed);
}

} // namespace

TEST(StationAverages, ZOffsetIsTheMeanOfEveryZReadingOfTheStillBlock)
{
    // The Z channel of an R7 or R8 tool reads four times per packet, each
    // reading with noise of its own; the interval's sums take all four, and
    // so does the station's offset (the main readings alone, a quarter of
    // the still block, leave twice the offset noise). The other channels
    // read once per packet.
    for (int type : {INSTRUMENT_R7, INSTRUMENT_R8}) {
        Design d;
        d.instrumentType = type;
        d.stations = 2;
        d.noise = 3;
        Survey s(d);
        TIntervalProcessor processor(s.Context);
        processor.vProcessInterval(0);
        for (int i = 0; i < 2; ++i) {
            const ResultType &station = s.Stations.At(i);
            const auto index = static_cast<uint16_t>(station.ShotIndex);
            const GYRO_R4R7_DATA_STORAGE_TYPE &block = s.Shots.R4R7Record(index);
            const GYRO_R4R7_DATA_STORAGE_Z_TYPE &z = s.Shots.ZRecord(index);
            double every = 0, main = 0, x = 0;
            for (int j = 0; j < R7R8_PACKETS; ++j) {
                main += block.Samples[j][0];
                every += block.Samples[j][0] + z.ZSamples[j][0] + z.ZSamples[j][1] + z.ZSamples[j][2];
                x += block.Samples[j][5];
            }
            EXPECT_NEAR(station.GyroAverage[0], every / (4 * R7R8_PACKETS), 1e-9) << type << " station " << i;
            EXPECT_GT(std::fabs(every / (4 * R7R8_PACKETS) - main / R7R8_PACKETS), 0.01);
            EXPECT_NEAR(station.GyroAverage[5], x / R7R8_PACKETS, 1e-9) << type << " station " << i;
        }
    }
}
