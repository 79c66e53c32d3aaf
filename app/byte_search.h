#pragma once

// Finding a short run of bytes in a block, at the speed the block is read.
//
// Each vector path tests a stretch of 16, 32 or 64 start positions at once:
// first the needle's first and last byte (two loads and compares), and only
// where some start of the stretch has both, every other needle byte over the
// whole stretch, which leaves exactly the starts that match. So most contents
// cost two compares per byte, and contents dense in first and last bytes
// cost one compare per needle byte, whatever the bytes; no start is ever
// verified on its own. On the AVX2 and AVX-512 paths the first byte's partner
// in the filter changes where stretch after stretch has candidates but no match,
// so that contents repeating a near miss are filtered by the byte they get
// wrong. The vector paths take needles of the text screen signature's 7
// bytes, the one needle the run searches for; others take the plain path.
//
// On x86-64 the fastest path the processor runs is picked once at run time
// (SSE2 is always there); in WebAssembly built with SSE2 (emscripten's
// -msse2 -msimd128, which turns it into WebAssembly SIMD) the SSE2 path
// runs; elsewhere the plain path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace screenlift {

enum class SearchPath { Plain, Sse2, Avx2, Avx512 };

// The paths this processor can run, the plain one first.
std::vector<SearchPath> available_search_paths();

// The 0-based offset of the first occurrence of `needle` that lies wholly
// inside `haystack`, or none. An empty needle is found at offset 0.
std::optional<std::size_t> find_bytes(std::span<const std::uint8_t> haystack,
                                      std::span<const std::uint8_t> needle);

// The same on a chosen path, which must be one of available_search_paths().
std::optional<std::size_t> find_bytes_on(SearchPath path, std::span<const std::uint8_t> haystack,
                                         std::span<const std::uint8_t> needle);

// The 0-based offset of the first byte of `bytes` that is not 0, or its
// size when there is none.
std::size_t find_nonzero(std::span<const std::uint8_t> bytes);

} // namespace screenlift
