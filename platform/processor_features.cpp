#include "platform/processor_features.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// A C header; Clang's C++ has no _Bool, which it uses.
#if defined(__clang__)
#define _Bool bool // NOLINT(bugprone-reserved-identifier)
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define SCREENLIFT_LIBC_CPU_FEATURES 1
#endif

namespace screenlift {

// The C library has asked the processor already; asking it again costs a
// trap into the hypervisor per question on a virtual machine.
ProcessorFeatures processor_features() {
#if defined(SCREENLIFT_LIBC_CPU_FEATURES)
    return ProcessorFeatures{CPU_FEATURE_ACTIVE(AVX2), CPU_FEATURE_ACTIVE(AVX512BW)};
#elif defined(__x86_64__)
    __builtin_cpu_init();
    return ProcessorFeatures{__builtin_cpu_supports("avx2") != 0,
                             __builtin_cpu_supports("avx512bw") != 0};
#else
    return ProcessorFeatures{};
#endif
}

} // namespace screenlift
