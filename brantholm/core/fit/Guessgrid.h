#pragma once
// The candidate axes of the initial rotation guess: x and y from -1, z from
// -1 (the whole sphere) or from 0 (the upper half), each by repeated addition
// of the step while at most 1, x the outer loop and z the inner; a point
// closer to the origin than half a step is skipped, the others are made unit
// length. The grid of a step is built the first time a guess asks for it and
// then shared, read-only, by every interval processor of the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The longest run of neighbouring axes.
inline constexpr std::uint32_t GUESS_RUN_LENGTH = 12;

// Up to GUESS_RUN_LENGTH consecutive axes of one z line (the same x and y):
// Radius bounds their distance from the middle one, First + Count / 2.
struct TGuessRun {
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
    double Radius = 0;
};

// The axes as three coordinate arrays (so that a search's loops over them
// vectorise), in grid order, followed by a zero point (a search may read two
// at a time); Count tells the real points. The runs cover them in order.
struct TGuessGrid {
    std::vector<double> X, Y, Z;
    std::size_t Count = 0;
    std::vector<TGuessRun> Runs;
};

// The grid of `step` (empty for a step that is not positive). Safe to call
// from several threads.
std::shared_ptr<const TGuessGrid> GuessGridOf(double step, bool upperHalf);
