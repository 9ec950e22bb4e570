// Fit results of one small hand-built survey per generation and method,
// pinned bit for bit on this toolchain: a change of the fits or the costs
// that changes any result (an "optimisation" included) shows here.
// FITS_PRINT_GOLDEN=1 prints the table for a deliberate update.
#include "FitHelpers.h"
#include "Synthetic.h"

#include "brantholm/core/fit/Intervalfit.h"

#include <cstdio>
#include <cstring>

using namespace synthetic;

namespace {

struct GoldenCase {
    const char *name;
    int instrumentType;
    bool nonLinear;
    int method;
    // Per interval: quality, penalty, angle, axis x, y, z.
    double values[2][6];
};

const GoldenCase kGolden[] = {
#include "GoldenFitValues.inc"
};

class GoldenFits : public FitTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenFits, ResultsAreBitIdentical)
{
    const GoldenCase &c = GetParam();
    Design d;
    d.instrumentType = c.instrumentType;
    d.stations = 3;
    d.noise = c.instrumentType == INSTRUMENT_R9 ? 30 : 1;
    Survey s(d);
    s.Switches.CheckNonLinearR4 = c.instrumentType != INSTRUMENT_R4 || c.nonLinear;
    s.Switches.CheckNonLinearR7R9 = c.nonLinear;
    s.Switches.ExpertProcessingMethod = c.method;
    for (ResultType &st : s.Stations.Records())
        st.Method = static_cast<int16_t>(c.method == 0 ? 0 : 1);
    TIntervalProcessor processor(s.Context);
    const bool print = qEnvironmentVariableIsSet("FITS_PRINT_GOLDEN");
    if (print)
        std::printf("    {\"%s\", %d, %s, %d, {", c.name, c.instrumentType, c.nonLinear ? "true" : "false", c.method);
    for (int i = 0; i < 2; ++i) {
        processor.vProcessInterval(i);
        const ResultType &st = s.Stations.At(i);
        const double got[6] = {st.Quality,         st.Penalty,         st.RotationAngle,
                               st.RotationAxis[0], st.RotationAxis[1], st.RotationAxis[2]};
        if (print) {
            std::printf("{");
            for (double v : got)
                std::printf("%a, ", v);
            std::printf("}, ");
        }
        for (int k = 0; k < 6 && !print; ++k) {
            uint64_t a, b;
            std::memcpy(&a, &got[k], 8);
            std::memcpy(&b, &c.values[i][k], 8);
            EXPECT_EQ(a, b) << c.name << " interval " << i << " value " << k << ": " << got[k] << " vs "
                            << c.values[i][k];
        }
    }
    if (print)
        std::printf("}},\n");
}

INSTANTIATE_TEST_SUITE_P(Generations, GoldenFits, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenCase> &p) { return std::string(p.param.name); });

} // namespace
