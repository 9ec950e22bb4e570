#pragma once
// Counts the operator new calls of a stretch of code. Linking this library
// replaces the program's operator new and delete with counting versions.

namespace testing_support {

void StartCountingAllocations();
// The number of allocations since StartCountingAllocations.
int StopCountingAllocations();

} // namespace testing_support
