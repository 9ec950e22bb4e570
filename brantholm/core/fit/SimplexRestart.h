#pragma once
// Convergence of the alignment fits. The fits' simplex passes stop once the
// worst vertex costs less than an absolute tolerance (or once the costs of the
// vertices agree to a relative tolerance), and the costs rise with a high
// power of the distance from their minimum: a cost below 1e-10 still leaves
// a rotation several tenths of a degree away from the best one. The restarts
// here carry the minimisation on from the best vertex with the same cost
// until a restart no longer moves the turn or no longer lowers the cost.
#include "brantholm/core/fit/NelderMead.h"

#include <span>

struct SimplexRestartResult {
    int Restarts = 0;    // minimisations run
    double Cost = 0.0;   // cost of the best vertex (row 0 on return)
};

struct SimplexRestartRules {
    std::span<const double> Offsets; // n x n start-row offsets, row by row
    int Watched = 0;                 // the elements progress is measured on: 0 .. Watched - 1; 0 for all
    double Ftol = 0.0;               // relative stopping rule of each minimisation
    uint16_t IterationCap = 0;
    bool DimensionSteps = false;     // NelderMeadOptions::DimensionSteps for the restarts
};

// Restarts `simplex` from its best vertex: rows 0..n-1 become the best vertex
// plus the rows of the offsets (the sign alternates from one restart to the
// next, and after progress the rows are scaled to ten times the move the
// last restart made, at most the full rows), row n keeps the best vertex,
// and NelderMeadMinimise runs with the relative stopping rule (costs taken
// relative to the best cost, so that the rule holds however small the costs
// become), the iteration cap, and a stop once the simplex has shrunk to 1e-7
// of the offsets in every element. A restart makes progress when it lowers
// the best cost by at least a relative 1e-3 and moves one of the watched
// elements, the turn the fit is for, by more than 1e-6 of its offsets. A
// restart without progress is followed by one with offsets a hundred times
// smaller; the search stops after four such restarts in a row, after 50
// restarts, or once the cost is negligible (below 1e-40). An evaluation that
// failed during a restart (it sets `failed` and returns a cost no vertex
// keeps) does not end the fit: `failed` is cleared after every restart. On
// return the best vertex is in row 0 and every cost is absolute.
SimplexRestartResult RestartFromBest(Simplex &simplex, CostFunctionRef cost, const SimplexRestartRules &rules,
                                     bool &failed);

// The same, first without the elements first .. first + count - 1 (the drift
// curves of the fits' non-linear offset models): they are set to 0 in the
// best vertex and the restart rows leave them there, so the minimisation
// finds the best the model without them reaches; the restarts with every
// element follow from there. The curves are free in the costs (within the
// limit that keeps the drift from reversing) and, where the other elements
// fix every reading, a whole range of curves and turns reaches the lowest
// cost: this takes the one the least curvature needs. With count 0 it is
// RestartFromBest.
SimplexRestartResult RestartFromStraightDrift(Simplex &simplex, CostFunctionRef cost, const SimplexRestartRules &rules,
                                              int first, int count, bool &failed);
