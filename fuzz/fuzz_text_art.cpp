// `pack --bare` on arbitrary bytes, over the in-memory host, as the way back
// from text-art editors. Whatever the input, the command either refuses it
// with one line (or, for a BMP, as wrong use), leaving nothing but the
// input, or writes a 4000-byte screen, with at most one note; and that
// screen, exported again by `show --xb` and `show --sauce`, packs back to
// itself, bare and as a text screen image (unless, as a file, it reads as a
// BMP or an XBin itself).

#include "formats/input_kind.h"
#include "formats/text_screen_format.h"
#include "fuzz/harness.h"
#include "pack/pack_command.h"
#include "services/command_error.h"
#include "show/show_command.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using screenlift::CommandError;
using screenlift::CommandFailure;
using screenlift::ScreenForm;
using screenlift::fuzzing::Bytes;
using screenlift::fuzzing::MemoryOs;

// A bare screen's size, a text screen image's header and its whole size, as
// indices.
constexpr auto kScreenSize = static_cast<std::size_t>(screenlift::kScreenBytes);
constexpr auto kHeaderSize = static_cast<std::ptrdiff_t>(screenlift::kSignatureBytes);
constexpr auto kImageSize =
    static_cast<std::size_t>(screenlift::kSignatureBytes + screenlift::kScreenBytes);

// Exports `screen` with `options` and packs the export back in `form`.
Bytes export_and_pack(const Bytes& screen, screenlift::ShowOptions options, ScreenForm form) {
    MemoryOs os;
    os.put_file("SCREEN", screen);
    options.file = "SCREEN";
    screenlift::run_show(os, options);
    screenlift::pack_file(os, "EXPORT", "BACK", form);
    FUZZ_CHECK(os.errors.empty());
    FUZZ_CHECK(os.open_handles() == 0);
    FUZZ_CHECK(os.names() == (std::vector<std::string>{"BACK", "EXPORT", "SCREEN"}));
    return *os.file("BACK");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    MemoryOs os;
    os.put_file("IN", input);
    try {
        screenlift::pack_file(os, "IN", "OUT", ScreenForm::Bare);
    } catch (const CommandError& error) {
        if (error.failure() == CommandFailure::Usage) {
            // --bare is for screens: only a picture makes it wrong use.
            const screenlift::InputKind kind = screenlift::classify_input(input).kind;
            FUZZ_CHECK(kind == screenlift::InputKind::Bmp || kind == screenlift::InputKind::Png);
        } else {
            FUZZ_CHECK(error.message().rfind("IN: ", 0) == 0);
            FUZZ_CHECK(error.message().find('\n') == std::string::npos);
        }
        FUZZ_CHECK(os.names() == std::vector<std::string>{"IN"});
        FUZZ_CHECK(os.errors.empty());
        FUZZ_CHECK(os.open_handles() == 0);
        return 0;
    }
    FUZZ_CHECK(os.names() == (std::vector<std::string>{"IN", "OUT"}));
    FUZZ_CHECK(os.open_handles() == 0);
    FUZZ_CHECK(os.errors.empty() || (os.errors.rfind("screenlift: IN: its ", 0) == 0 &&
                                     std::count(os.errors.begin(), os.errors.end(), '\n') == 1 &&
                                     os.errors.back() == '\n'));
    const Bytes screen = *os.file("OUT");
    FUZZ_CHECK(screen.size() == kScreenSize);
    const screenlift::InputClass input_class = screenlift::classify_input(input);
    FUZZ_CHECK(std::equal(screen.begin(), screen.end(), input_class.screen.begin()));

    // A screen that as a file of its own reads as a BMP or an XBin is taken
    // as one (the rule for the files that could be two things); only the
    // others come back through show as bare screens.
    if (screenlift::classify_input(screen).kind != screenlift::InputKind::BareScreen) {
        return 0;
    }
    // The export's options vary with the input, so that each form is met.
    const screenlift::Bit7 bit7 =
        (size & 1U) != 0 ? screenlift::Bit7::BrightBackground : screenlift::Bit7::Blink;
    const screenlift::ShowOptions xbin{.xb = "EXPORT", .bit7 = bit7};
    const screenlift::ShowOptions binary_text{
        .sauce = "EXPORT", .cell_width = (size & 2U) != 0 ? 8 : 9, .bit7 = bit7};
    for (const auto& options : {xbin, binary_text}) {
        FUZZ_CHECK(export_and_pack(screen, options, ScreenForm::Bare) == screen);
    }
    const Bytes image = export_and_pack(screen, xbin, ScreenForm::Image);
    FUZZ_CHECK(image.size() == kImageSize);
    FUZZ_CHECK(std::equal(screenlift::kTextScreenHeader.begin(),
                          screenlift::kTextScreenHeader.end(), image.begin()));
    FUZZ_CHECK(std::equal(screen.begin(), screen.end(), image.begin() + kHeaderSize));
    return 0;
}
