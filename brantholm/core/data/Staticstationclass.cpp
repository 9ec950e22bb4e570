/*
 * Holds the survey's static stations in one vector, grown 50 records at a time through the shared
 * record-table helpers. GetRecord returns nullptr for an index outside the table, while At throws.
 */
#include "brantholm/core/data/Staticstationclass.h"

#include "brantholm/core/data/RecordTable.h"

#include <algorithm>

namespace {
constexpr std::size_t GrowthStep = 50;
}

TStaticStation::TStaticStation()
{
    Clear();
}

int TStaticStation::Clear()
{
    Stations.clear();
    return 0;
}

int TStaticStation::Count() const
{
    return static_cast<int>(Stations.size());
}

int TStaticStation::LastIndex() const
{
    return Count() - 1;
}

int TStaticStation::Append(const ResultType &record)
{
    return AppendRecord(Stations, GrowthStep, record);
}

int TStaticStation::InsertAt(int position, int source)
{
    // Both indices are checked against the grown size before anything changes, so a throw leaves
    // the table as it was.
    CheckRecordIndex(position, Stations.size() + 1, "Stations (insert position)");
    if (source >= 0)
        CheckRecordIndex(source, Stations.size() + 1, "Stations (insert source)");
    // Example: [A1,B2,C3] with position 1 and source 2 becomes [A,B,B,C] after the append and
    // shift; the two moved records become B3 and C4, and B3 is then copied into slot 1.
    if (AppendRecord(Stations, GrowthStep) != 0)
        return 1;
    const auto at = Stations.begin() + position;
    std::move_backward(at, Stations.end() - 1, Stations.end());
    for (auto moved = at + 1; moved != Stations.end(); ++moved)
        ++moved->StationNumber;
    if (source >= 0)
        *at = Stations[static_cast<std::size_t>(source)];
    return 0;
}

void TStaticStation::ResetRotation(int index)
{
    ResultType &station = At(index);
    station.RotationAngle = 0.0;
    station.RotationAxis[0] = 0.0;
    station.RotationAxis[1] = 0.0;
    station.RotationAxis[2] = 1.0;
}

ResultType *TStaticStation::GetRecord(int index)
{
    return RecordOrNull(Stations, index);
}

const ResultType *TStaticStation::GetRecord(int index) const
{
    return RecordOrNull(Stations, index);
}

ResultType &TStaticStation::At(int index)
{
    return CheckedRecord(Stations, index, "Stations");
}

const ResultType &TStaticStation::At(int index) const
{
    return CheckedRecord(Stations, index, "Stations");
}
