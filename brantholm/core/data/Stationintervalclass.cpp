/*
 * Keeps the processing intervals as a vector of start/end station index pairs, grown ten at a
 * time. Each new interval starts with both indices UNSET_INDEX for the caller to fill.
 */
#include "brantholm/core/data/Stationintervalclass.h"

TStationInterval::TStationInterval()
{
    Clear();
}

int TStationInterval::Clear()
{
    Intervals.clear();
    return 0;
}

int TStationInterval::Count() const
{
    return static_cast<int>(Intervals.size());
}

int TStationInterval::LastIndex() const
{
    return Count() - 1;
}

int TStationInterval::Add()
{
    // A memory failure returns 1 and leaves the table unchanged.
    return AppendRecord(Intervals, 10, STATIC_STATION_INTERVAL_TYPE{UNSET_INDEX, UNSET_INDEX});
}

STATIC_STATION_INTERVAL_TYPE *TStationInterval::GetRecord(int index)
{
    return RecordOrNull(Intervals, index);
}

const STATIC_STATION_INTERVAL_TYPE *TStationInterval::GetRecord(int index) const
{
    return RecordOrNull(Intervals, index);
}

STATIC_STATION_INTERVAL_TYPE &TStationInterval::At(int index)
{
    return CheckedRecord(Intervals, index, "Intervals");
}

const STATIC_STATION_INTERVAL_TYPE &TStationInterval::At(int index) const
{
    return CheckedRecord(Intervals, index, "Intervals");
}
