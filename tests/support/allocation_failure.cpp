/*
 * Replaces the program's global operator new and delete, so that every plain or array allocation
 * passes through one function that can count it and make it fail. Two globals carry the state: a
 * threshold, zero when unarmed, and the count since arming.
 */
#include "tests/support/allocation_failure.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace screenlift::testing {
namespace {

// The allocation to fail first, 0 while none is counted; the count so far.
std::int64_t g_fail_from = 0;
std::int64_t g_counted = 0;

void* allocate(std::size_t size) {
    // Counting happens only while armed. With a threshold of 3, two allocations succeed and the
    // third and all later ones throw.
    if (g_fail_from > 0 && ++g_counted >= g_fail_from) {
        throw std::bad_alloc();
    }
    for (;;) {
        // malloc(0) may return null, which would look like exhaustion, so one byte is asked for.
        if (void* memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        // The handler may have freed memory, so the loop tries again.
        handler();
    }
}

} // namespace

void fail_allocations_from(std::int64_t nth) {
    g_counted = 0;
    g_fail_from = nth;
}

void count_allocations() {
    // A threshold that is never reached in practice.
    fail_allocations_from(std::numeric_limits<std::int64_t>::max());
}

std::int64_t stop_failing_allocations() {
    g_fail_from = 0;
    return g_counted;
}

} // namespace screenlift::testing

void* operator new(std::size_t size) {
    return screenlift::testing::allocate(size);
}

void* operator new[](std::size_t size) {
    return screenlift::testing::allocate(size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
