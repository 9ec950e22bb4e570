#include "brantholm/core/data/Holeclass.h"

THoles::THoles()
{
    Clear();
}

int THoles::Clear()
{
    Holes.clear();
    return 0;
}

int THoles::Count() const
{
    return static_cast<int>(Holes.size());
}

int THoles::LastIndex() const
{
    return Count() - 1;
}

int THoles::AddHole()
{
    if (Count() >= MaxHoles)
        return 1;
    return AppendRecord(Holes, 10);
}

GYRO_HOLE_INFO_TYPE &THoles::At(int index)
{
    return CheckedRecord(Holes, index, "Holes");
}

const GYRO_HOLE_INFO_TYPE &THoles::At(int index) const
{
    return CheckedRecord(Holes, index, "Holes");
}

int THoles::SetPrimaryToolfaceOffset(int index, double value)
{
    At(index).PrimaryToolfaceOffset = value;
    return 0;
}

int THoles::SetSecondaryToolfaceOffset(int index, double value)
{
    At(index).SecondaryToolfaceOffset = value;
    return 0;
}

int THoles::SetPrimaryScopePosition(int index, double value)
{
    At(index).PrimaryScopePosition = value;
    return 0;
}

int THoles::SetSecondaryScopePosition(int index, double value)
{
    At(index).SecondaryScopePosition = value;
    return 0;
}
