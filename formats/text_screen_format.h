#pragma once

// The 80x25 colour text screen, stated once for the run, the commands and the
// other formats: 25 rows of 80 cells, row by row, each cell a character byte
// (code page 437) and an attribute byte, 4000 bytes in all. A bare screen is
// those bytes alone, as the run writes them.
//
// A text screen image: the 7-byte header that BASIC's BSAVE writes (the byte
// FDh, then segment B800h of colour text video memory, offset 0, length 4000),
// then the screen. The header is the signature the executables are searched
// for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace screenlift {

constexpr std::size_t kScreenColumns = 80;
constexpr std::size_t kScreenRows = 25;
constexpr std::size_t kScreenCells = kScreenColumns * kScreenRows;
// Signed, as the run's positions and file sizes are.
constexpr std::int64_t kScreenBytes = 2 * static_cast<std::int64_t>(kScreenCells);

// A screen's bytes, held and seen.
using ScreenBytes = std::array<std::uint8_t, 2 * kScreenCells>;
using Screen = std::span<const std::uint8_t, 2 * kScreenCells>;

constexpr std::int64_t kSignatureBytes = 7;
constexpr std::array<std::uint8_t, kSignatureBytes> kTextScreenHeader{0xFD, 0x00, 0xB8, 0x00,
                                                                      0x00, 0xA0, 0x0F};
// The header's length field holds the screen's size.
static_assert(kTextScreenHeader[5] + 256 * kTextScreenHeader[6] == kScreenBytes);

// The screen's size and the header as messages give them: "80x25" and
// "FD 00 B8 00 00 A0 0F".
std::string screen_size_text();
std::string text_screen_header_text();

} // namespace screenlift
