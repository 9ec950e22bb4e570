#pragma once
// The initial rotation guess of the block fits: an exhaustive search of a
// guess grid for the axis whose gyro channels agree best on the interval's
// rotation angle.
//
// At an axis u a channel k sees the projection pr = u . c_k of the axis on its
// sensitive axis c_k and implies the angle f_k / (pr s_k) (f_k its residual
// angle sum, s_k its scale).
// - R4: the three channels' angles, their mean and, as the spread, the root
//   of their summed squared deviations from it.
// - R7 to R9: the channels not excluded whose |pr| is at least the threshold,
//   weighted by pr^2: their weighted mean and, as the spread, the weighted
//   squared deviations over the spread channels divided by the number of
//   channels used. An axis no channel sees is no candidate.
// The pick is the axis of least spread, the first in grid order among equal
// spreads; a spread that is not finite never wins.
//
// Most axes are ruled out by a lower bound of their spread that takes no
// division and bounds the rounding of both its own arithmetic and the spread's
// (see Guesssearch.cpp); the others get the spread computed as above, so the
// pick, its angle and its spread are those of the plain search, bit for bit.
#include "brantholm/core/fit/Guessgrid.h"

#include <cfloat>
#include <cstdint>

inline constexpr int GUESS_MAX_CHANNELS = 7;

// One interval's channels.
struct TGuessChannels {
    int Count = 0;       // 3 (R4), 6 (R7/R8) or 7 (R9)
    int SpreadCount = 0; // R7 to R9: channels 0 .. SpreadCount-1 enter the spread, the others only the mean
    double Residual[GUESS_MAX_CHANNELS] = {};    // f_k
    double Scale[GUESS_MAX_CHANNELS] = {};       // s_k
    double Cosines[GUESS_MAX_CHANNELS][3] = {};  // c_k
    uint8_t Excluded[GUESS_MAX_CHANNELS] = {};   // R7 to R9: non-zero leaves the channel out
    double Threshold = 0;                        // R7 to R9: least |pr| of a channel used
};

struct TGuessPick {
    bool Found = false;
    double Spread = DBL_MAX; // DBL_MAX while none found
    double Angle = 0;
    double Axis[3] = {0, 0, 0};
};

TGuessPick GuessSearchR4(const TGuessGrid &grid, const TGuessChannels &channels);
TGuessPick GuessSearchR7R9(const TGuessGrid &grid, const TGuessChannels &channels);
