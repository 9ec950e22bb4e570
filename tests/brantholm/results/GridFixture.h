#pragma once
// A result grid over a hand-built survey with the settings a test changes.
#include "HoleBuilder.h"

#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/results/Resultcolumns.h"
#include "brantholm/core/results/Resultgrid.h"

namespace results_test {

struct GridSetup {
    Survey Data;
    TResultColumns Columns;
    TProcessSwitches Switches;
    TResultDisplay Display;

    GridSetup()
    {
        Display.InstrumentType = 104;
        Display.DataFormatVersion = 3.8;
    }

    TResultGrid::Sources Sources() { return {Data.Holes, Data.Stations, Columns, Switches, Display}; }

    // The grid of hole `hole`, rebuilt in full form (or preliminary).
    TResultGrid Build(int hole, uint32_t columnDisplay = DEFAULT_COLUMN_DISPLAY, bool preliminary = false,
                      int *status = nullptr)
    {
        TResultGrid grid(hole, Columns, columnDisplay);
        const int result = grid.vRebuildGrid(Sources(), preliminary);
        if (status)
            *status = result;
        return grid;
    }
};

inline QString Cell(const TResultGrid &grid, int row, int column)
{
    return grid.Row(row).Cells[static_cast<size_t>(column)].Text;
}

} // namespace results_test
