#pragma once
// The processing intervals of the open survey: pairs of consecutive stations.
#include "brantholm/core/data/RecordTable.h"

#include <cstdint>
#include <span>
#include <vector>

struct STATIC_STATION_INTERVAL_TYPE {
    int32_t StartStation; // station index that starts the interval, UNSET_INDEX until set
    int32_t EndStation;   // station index that ends it (the next interval's start)
};
static_assert(sizeof(STATIC_STATION_INTERVAL_TYPE) == 8);
static_assert(offsetof(STATIC_STATION_INTERVAL_TYPE, EndStation) == 4);

class TStationInterval {
public:
    TStationInterval();

    int Clear();
    int Count() const;
    int LastIndex() const; // -1 when empty

    // Appends an interval with both stations UNSET_INDEX. 0 ok, 1 when memory runs out.
    int Add();

    // The interval, or nullptr when the index is outside the table.
    STATIC_STATION_INTERVAL_TYPE *GetRecord(int index);
    const STATIC_STATION_INTERVAL_TYPE *GetRecord(int index) const;

    // Checked access: std::out_of_range outside the table.
    STATIC_STATION_INTERVAL_TYPE &At(int index);
    const STATIC_STATION_INTERVAL_TYPE &At(int index) const;
    std::span<STATIC_STATION_INTERVAL_TYPE> Records() { return Intervals; }
    std::span<const STATIC_STATION_INTERVAL_TYPE> Records() const { return Intervals; }

private:
    std::vector<STATIC_STATION_INTERVAL_TYPE> Intervals;
};
