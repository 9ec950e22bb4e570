#include "brantholm/core/data/R9RecordSlabs.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace {

// Enough for every fit thread's records of a few intervals at 480 Hz.
constexpr std::size_t KeptSlabs = 32;

struct TKeptSlabs {
    std::mutex Guard;
    std::vector<TR9Slab> Slabs;
};

TKeptSlabs &Kept()
{
    // Never destroyed: stores that go at exit still give their slabs back.
    static TKeptSlabs *kept = [] {
        auto *k = new TKeptSlabs;
        k->Slabs.reserve(KeptSlabs);
        return k;
    }();
    return *kept;
}

GYRO_R9_DATA_STORAGE_TYPE *MapSlab(bool largePage)
{
    // Twice the slab is mapped and its aligned middle kept, so that the
    // system can back it with one large page.
    constexpr std::size_t bytes = TR9Slab::Bytes;
    void *mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (base + bytes - 1) & ~(bytes - 1);
    if (aligned > base)
        munmap(mapped, aligned - base);
    if (base + 2 * bytes > aligned + bytes)
        munmap(reinterpret_cast<void *>(aligned + bytes), base + 2 * bytes - (aligned + bytes));
    auto *slab = reinterpret_cast<void *>(aligned);
    if (largePage)
        madvise(slab, bytes, MADV_HUGEPAGE); // a hint: without large pages the slab works as well
    return static_cast<GYRO_R9_DATA_STORAGE_TYPE *>(slab);
}

} // namespace

TR9Slab TakeR9Slab(bool largePage)
{
    TKeptSlabs &kept = Kept();
    {
        const std::lock_guard lock(kept.Guard);
        if (!kept.Slabs.empty()) {
            const TR9Slab slab = kept.Slabs.back();
            kept.Slabs.pop_back();
            return slab;
        }
    }
    TR9Slab slab;
    slab.Record = MapSlab(largePage);
    return slab;
}

void GiveBackR9Slab(const TR9Slab &slab) noexcept
{
    if (!slab.Record)
        return;
    TKeptSlabs &kept = Kept();
    {
        const std::lock_guard lock(kept.Guard);
        if (kept.Slabs.size() < KeptSlabs) {
            kept.Slabs.push_back(slab); // within the reserved room: no allocation
            return;
        }
    }
    munmap(slab.Record, TR9Slab::Bytes);
}
