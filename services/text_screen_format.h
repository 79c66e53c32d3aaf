#pragma once

// A text screen image: the 7-byte header that BASIC's BSAVE writes (the byte
// FDh, then segment B800h of colour text video memory, offset 0, length 4000),
// then the 4000 character and attribute bytes of an 80x25 colour text screen.
// The header is the signature the executables are searched for.

#include <array>
#include <cstdint>

namespace screenlift {

constexpr std::int64_t kSignatureBytes = 7;
constexpr std::int64_t kScreenBytes = 4000;
constexpr std::array<std::uint8_t, kSignatureBytes> kTextScreenHeader{0xFD, 0x00, 0xB8, 0x00,
                                                                      0x00, 0xA0, 0x0F};

} // namespace screenlift
