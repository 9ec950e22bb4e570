#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> Counting{false};
std::atomic<int> Allocations{0};
} // namespace

void *operator new(std::size_t size)
{
    if (Counting)
        ++Allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace testing_support {

void StartCountingAllocations()
{
    Allocations = 0;
    Counting = true;
}

int StopCountingAllocations()
{
    Counting = false;
    return Allocations;
}

} // namespace testing_support
