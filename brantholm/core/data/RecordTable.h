#pragma once
// Helpers shared by the record tables (holes, stations, intervals, raw store).
// An index outside a table is a programming error and fails loudly instead of
// touching foreign memory; an append that cannot get memory reports 1.
#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

// Index fields of the records hold this until they are set.
inline constexpr int UNSET_INDEX = -9999;

// Throws std::out_of_range naming the table when index is not in [0, count).
inline void CheckRecordIndex(long long index, std::size_t count, const char *table)
{
    if (index < 0 || static_cast<unsigned long long>(index) >= count)
        throw std::out_of_range(std::string(table) + ": index " + std::to_string(index) +
                                " outside 0.." + std::to_string(static_cast<long long>(count) - 1));
}

// The record at index; std::out_of_range outside the table.
template <class Vector>
auto &CheckedRecord(Vector &records, long long index, const char *table)
{
    CheckRecordIndex(index, records.size(), table);
    return records[static_cast<std::size_t>(index)];
}

// The record at index, or nullptr outside the table.
template <class Vector>
auto *RecordOrNull(Vector &records, long long index)
{
    return index < 0 || static_cast<unsigned long long>(index) >= records.size()
               ? nullptr
               : &records[static_cast<std::size_t>(index)];
}

// Makes room before an append: when fewer than `step` free slots remain the
// capacity is raised by at least `step` records (geometrically for long tables,
// so that appending stays linear). Throws std::bad_alloc or std::length_error.
template <class Vector>
void GrowForAppend(Vector &records, std::size_t step)
{
    if (records.capacity() - records.size() < step)
        records.reserve(records.capacity() + std::max(step, records.capacity() / 2));
}

// Grows as above and appends a record built from args. 0 ok; 1 when memory
// runs out, the table unchanged.
template <class Vector, class... Args>
int AppendRecord(Vector &records, std::size_t step, Args &&...args)
{
    try {
        GrowForAppend(records, step);
    } catch (const std::bad_alloc &) {
        return 1;
    } catch (const std::length_error &) {
        return 1;
    }
    records.emplace_back(std::forward<Args>(args)...); // cannot reallocate now
    return 0;
}
