// Which files hold a screen, and which bytes of them are the screen.

#include "formats/screen_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screenlift {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Steps of 7 modulo 256 repeat only after 256 bytes, so a screen taken from a slightly wrong
// offset does not compare equal. The seed keeps the cases' contents apart.
Bytes counting(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return bytes;
}

// Puts the header in front of `body`, whatever its length, so cases can make images too short or
// too long for a screen.
Bytes image(const Bytes& body) {
    Bytes bytes(kTextScreenHeader.size() + body.size());
    std::copy(kTextScreenHeader.begin(), kTextScreenHeader.end(), bytes.begin());
    std::copy(body.begin(), body.end(), bytes.begin() + kTextScreenHeader.size());
    return bytes;
}

// The screen: `body` cut or padded with zeros to 4000 bytes.
ScreenBytes screen_of(const Bytes& body) {
    // The braces zero the array, which supplies the padding when `body` is shorter.
    ScreenBytes screen{};
    std::copy_n(body.begin(), std::min(body.size(), screen.size()), screen.begin());
    return screen;
}

TEST(ReadScreen, FilesThatHoldAScreen) {
    const Bytes bare = counting(4000, 3);
    const Bytes body = counting(4000, 5);
    struct Case {
        const char* name;
        Bytes file;
        ScreenBytes expected;
    };
    // The last case is 7 bytes of header and 3993 of body, 4000 in all: it is read as a bare
    // screen, so the header's bytes are expected as the first bytes of the screen.
    const Case cases[] = {
        {"bare screen", bare, screen_of(bare)},
        {"image", image(body), screen_of(body)},
        {"image header alone", image({}), screen_of({})},
        {"short image", image(counting(10, 1)), screen_of(counting(10, 1))},
        {"long image", image(counting(6000, 2)), screen_of(counting(6000, 2))},
        // A screen may start as the header does: at a bare screen's length,
        // the length decides.
        {"header at a bare screen's length", image(counting(3993, 4)),
         screen_of(image(counting(3993, 4)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = read_screen(c.file);
        ASSERT_TRUE(screen.has_value());
        EXPECT_EQ(*screen, c.expected);
    }
}

TEST(ReadScreen, FilesThatHoldNone) {
    Bytes broken_header = image(counting(4000, 1));
    // Changes the last header byte only, so a check of just the first six would wrongly accept it.
    // At 4007 bytes the file cannot pass as a bare screen either.
    broken_header[6] = 0x0E;
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"one byte short", counting(3999, 0)},
        {"one byte long", counting(4001, 0)},
        {"header cut short", Bytes(kTextScreenHeader.begin(), kTextScreenHeader.begin() + 6)},
        {"another header", broken_header},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_FALSE(read_screen(file).has_value()) << name;
    }
}

} // namespace
} // namespace screenlift
