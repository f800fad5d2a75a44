#pragma once
// Allocations through the system allocator's C++ entry, counted on one thread while a
// test asks for it. The sanitizers keep their own allocator: there nothing is counted.

#include <cstdint>

namespace quill::test {

// From 0, on the calling thread.
void StartCountingNew();
// The allocations since StartCountingNew; counting stops.
uint64_t StopCountingNew();

} // namespace quill::test
