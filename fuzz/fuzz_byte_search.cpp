// Every search path this processor runs against memmem on the same bytes,
// and the search for the first non-zero byte against a plain loop.
// The first input byte chooses the needle: 0 the text screen signature, else
// its low 5 bits + 1 are the length of a needle taken from the input's end.
// The haystack is the rest; every search begins at the offset the second
// byte gives (taken modulo the haystack's length + 1).

#include "app/byte_search.h"
#include "fuzz/harness.h"
#include "tests/support/fixtures.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

// The entry point libFuzzer calls; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    std::span<const std::uint8_t> rest(data + 2, size - 2);
    std::span<const std::uint8_t> needle(screenlift::testing::kSignature);
    if (data[0] != 0) {
        const std::size_t length = std::min<std::size_t>((data[0] & 31U) + 1, rest.size());
        needle = rest.last(length);
        rest = rest.first(rest.size() - length);
    }
    const std::size_t from = data[1] % (rest.size() + 1);
    const std::span<const std::uint8_t> haystack = rest.subspan(from);

    std::optional<std::size_t> expected;
    const void* hit = memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
    if (hit != nullptr) {
        expected =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - haystack.data());
    }
    for (const screenlift::SearchPath path : screenlift::available_search_paths()) {
        FUZZ_CHECK(screenlift::find_bytes_on(path, haystack, needle) == expected);
    }
    FUZZ_CHECK(screenlift::find_bytes(haystack, needle) == expected);

    std::size_t nonzero = 0;
    while (nonzero < haystack.size() && haystack[nonzero] == 0) {
        ++nonzero;
    }
    FUZZ_CHECK(screenlift::find_nonzero(haystack) == nonzero);
    return 0;
}
