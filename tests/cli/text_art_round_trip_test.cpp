// Both commands together, in-process on the in-memory host: a text screen out
// through each of show's exports for text-art editors and back through pack,
// in both of pack's forms.

#include "formats/xbin_format.h"
#include "pack/pack_command.h"
#include "platform/memory/memory_os.h"
#include "show/show_command.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace screenlift::testing {
namespace {

// Every character with random attributes, out through each export of show
// and back: the same screen, and no note, since the look is the VGA's.
TEST(TextArtRoundTrip, EveryExportComesBack) {
    const ShowOptions exports[] = {
        {.xb = "OUT"},
        {.xb = "OUT", .bit7 = Bit7::BrightBackground},
        {.sauce = "OUT"},
        {.sauce = "OUT", .cell_width = 8, .bit7 = Bit7::BrightBackground}};
    const Bytes numbers = screen_bytes(5);
    const Bytes lines(numbers.begin(), numbers.begin() + 1000);
    unsigned seed = 20;
    for (const auto& options : exports) {
        // Random attributes keep an XBin raw; a plain screen compresses. A
        // bare screen may start as a text screen image does.
        Bytes like_an_image = every_character_screen(seed++);
        std::copy(kSignature.begin(), kSignature.end(), like_an_image.begin());
        const std::pair<const char*, Bytes> screens[] = {
            {"random", every_character_screen(seed++)},
            {"plain", repeated({0xC4, 0x1F}, 3000) + lines},
            {"starting like an image", like_an_image},
        };
        for (const auto& [name, screen] : screens) {
            const bool xbin = !options.xb.empty();
            SCOPED_TRACE(std::string(xbin ? "XBin, " : "binary text, ") +
                         std::to_string(options.cell_width) + "-dot cells, " +
                         (options.bit7 == Bit7::BrightBackground ? "iCE, " : "") + name);
            MemoryOs os;
            os.put_file("SCREEN.BIN", screen);
            ShowOptions with_file = options;
            with_file.file = "SCREEN.BIN";
            run_show(os, with_file);
            if (xbin) {
                EXPECT_EQ((os.file("OUT")->at(10) & kXbinCompressed) != 0,
                          std::string(name) == "plain");
            }
            for (const ScreenForm form : {ScreenForm::Bare, ScreenForm::Image}) {
                pack_file(os, "OUT", "BACK.BIN", form);
                EXPECT_EQ(*os.file("BACK.BIN"),
                          form == ScreenForm::Bare ? screen : text_screen_image(screen));
            }
            EXPECT_EQ(os.errors, "");
        }
    }
}

} // namespace
} // namespace screenlift::testing
