#pragma once
// Memory of the decoded R9 records. A record is sized for 480 Hz (2400 rows)
// while most surveys run far slower, and every fit thread keeps records of
// its own: so records come in slabs of one large page, mapped zero from the
// system (rows no block writes take no memory unless the slab is one large
// page), and a slab a store lets go is kept, still mapped, for the next
// store — the fit threads of the next hole then find their memory in place
// instead of faulting it in page by page.
#include "brantholm/core/data/Shotintervalclass.h"

#include <array>
#include <cstddef>

// The records of one slab, and how many rows of each a block has written
// since the slab was mapped (later rows are zero).
struct TR9Slab {
    static constexpr std::size_t Bytes = std::size_t{2} << 20; // one large page on x86-64
    static constexpr std::size_t Records = Bytes / sizeof(GYRO_R9_DATA_STORAGE_TYPE);
    static_assert(Records >= 1);

    GYRO_R9_DATA_STORAGE_TYPE *Record = nullptr; // Records records; nullptr: no slab
    std::array<int, Records> WrittenRows{};
};

// A slab kept from an earlier store, or a new one; Record is nullptr when
// memory runs out. A new slab asks for one large page when its blocks fill
// most of their records (`largePage`): the system then clears 2 MiB at
// once, dearer than the few pages a slow rate's rows touch.
TR9Slab TakeR9Slab(bool largePage);
// Keeps the slab for the next store (a few at most), or unmaps it.
void GiveBackR9Slab(const TR9Slab &slab) noexcept;
