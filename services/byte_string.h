#pragma once

// Counted byte strings of 0 to 32767 bytes, used for text and raw file data
// alike, and the operations the stages build names and buffers with. Bytes
// are unsigned; every failure raises "Illegal function call".

#include "services/run_error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace screenlift {

using ByteString = std::string;

constexpr std::size_t kMaxStringBytes = 32767;

// The one-byte string of `code`; a code outside 0 to 255 raises.
ByteString char_from_code(int code, Site site = Site::current());
// The last `count` bytes (all of them when count is at least the length); a
// negative count raises.
ByteString rightmost(const ByteString& text, int count, Site site = Site::current());
// left then right; a result over 32767 bytes raises.
ByteString concatenate(const ByteString& left, const ByteString& right,
                       Site site = Site::current());

inline std::span<std::uint8_t> as_bytes(ByteString& text) {
    return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}
inline std::span<const std::uint8_t> as_bytes(const ByteString& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace screenlift
