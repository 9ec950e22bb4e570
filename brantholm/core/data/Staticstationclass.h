#pragma once
// Every static reading of the open survey with its results, in one table.
#include "brantholm/core/data/StationType.h"
#include "lib/common/ResultType.h"

#include <span>
#include <vector>

class TStaticStation {
public:
    TStaticStation();

    int Clear();
    int Count() const;
    int LastIndex() const; // -1 when empty

    // Appends a copy of the record. 0 ok, 1 when memory runs out.
    int Append(const ResultType &record);

    // Opens a slot at `position` (0..Count()): every record from there on moves
    // up by one and its StationNumber grows by 1; then, when `source` is not
    // negative, the record now at index `source` is copied into `position`.
    // Without a source the slot keeps its old record (whose renumbered copy
    // moved up), or is all zero when position is the end. 0 ok, 1 when memory
    // runs out (nothing changes). A position or source outside the grown
    // table throws std::out_of_range.
    int InsertAt(int position, int source);

    // RotationAngle 0 and RotationAxis (0, 0, 1). std::out_of_range outside the table.
    void ResetRotation(int index);

    // The record, or nullptr when the index is outside the table.
    ResultType *GetRecord(int index);
    const ResultType *GetRecord(int index) const;

    // Checked access: std::out_of_range outside the table.
    ResultType &At(int index);
    const ResultType &At(int index) const;

    // The whole table, e.g. for sorting a hole's range.
    std::span<ResultType> Records() { return Stations; }
    std::span<const ResultType> Records() const { return Stations; }

private:
    std::vector<ResultType> Stations;
};

// A station that gets no grid row and bounds no interval: no data, not a
// survey record, or kind 0.
inline bool bExcludedStation(const ResultType &station)
{
    return !IsIntervalBoundary(station.StationType);
}
