#pragma once

// Which vector instructions this processor runs, for the code that has a
// path for each: the processor must have them and the system must save
// their wide registers too.

namespace screenlift {

struct ProcessorFeatures {
    bool avx2 = false;
    bool avx512bw = false;
};

// The features of the processor the process runs on; none off x86-64.
ProcessorFeatures processor_features();

} // namespace screenlift
