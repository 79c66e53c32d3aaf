// The features the host reports, against the compiler's own question to the
// processor (which also asks whether the system saves the wide registers).

#include "platform/processor_features.h"

#include <gtest/gtest.h>

namespace screenlift {
namespace {

TEST(ProcessorFeatures, AgreeWithTheProcessor) {
    const ProcessorFeatures features = processor_features();
#if defined(__x86_64__)
    __builtin_cpu_init();
    EXPECT_EQ(features.avx2, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(features.avx512bw, __builtin_cpu_supports("avx512bw") != 0);
#else
    EXPECT_FALSE(features.avx2);
    EXPECT_FALSE(features.avx512bw);
#endif
}

} // namespace
} // namespace screenlift
