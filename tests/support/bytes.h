#pragma once

// The one byte container the test support, tests, fuzzers, bench and tools
// share, and a directory's contents by name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace screenlift::testing {

using Bytes = std::vector<std::uint8_t>;

// A directory's entries by name; a subdirectory is listed as "NAME/" with no
// bytes.
using Files = std::map<std::string, Bytes>;

} // namespace screenlift::testing
