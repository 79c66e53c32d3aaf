#pragma once

// Allocations made to fail, for in-process tests of running out of memory. A
// test program that calls these gets an operator new of its own, which counts
// the allocations and, once armed, throws std::bad_alloc for the chosen one
// and every one after it, as a process that has reached its memory limit
// sees. Unarmed, it allocates as the usual one does. Aligned allocations are
// neither counted nor failed.

#include <cstdint>

namespace screenlift::testing {

// From now on the nth allocation (1-based) and every later one fail.
void fail_allocations_from(std::int64_t nth);
// From now on allocations are counted, and none fails.
void count_allocations();
// Allocations succeed again; returns how many were counted since the last
// fail_allocations_from or count_allocations.
std::int64_t stop_failing_allocations();

} // namespace screenlift::testing
