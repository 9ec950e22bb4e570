#pragma once
// The candidate axes of the initial rotation guess: x and y from -1, z from
// -1 (the whole sphere) or from 0 (the upper half), each by repeated addition
// of the step while at most 1, x the outer loop and z the inner; a point
// closer to the origin than half a step is skipped, the others are made unit
// length. The grid of a step is built the first time a guess asks for it and
// then shared, read-only, by every interval processor of the process.
#include <cstddef>
#include <memory>
#include <vector>

// The searches walk the grid in blocks of this many points.
inline constexpr std::size_t GUESS_GRID_BLOCK = 256;

// The axes as three coordinate arrays (so that a search's loops over them
// vectorise), in grid order. The arrays are padded with zero points to a
// whole number of blocks; Count tells the real points.
struct TGuessGrid {
    std::vector<double> X, Y, Z;
    std::size_t Count = 0;
};

// The grid of `step` (empty for a step that is not positive). Safe to call
// from several threads.
std::shared_ptr<const TGuessGrid> GuessGridOf(double step, bool upperHalf);
