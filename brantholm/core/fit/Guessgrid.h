#pragma once
// The candidate axes of the initial rotation guess: x and y from -1, z from
// -1 (the whole sphere) or from 0 (the upper half), each by repeated addition
// of the step while at most 1, x the outer loop and z the inner; a point
// closer to the origin than half a step is skipped, the others are made unit
// length. The grid of a step is built the first time a guess asks for it and
// then shared, read-only, by every interval processor of the process.
#include <array>
#include <memory>
#include <vector>

using TGuessGrid = std::vector<std::array<double, 3>>;

// The grid of `step` (empty for a step that is not positive). Safe to call
// from several threads.
std::shared_ptr<const TGuessGrid> GuessGridOf(double step, bool upperHalf);
