// `screenlift show` over any file. The first input byte chooses the command
// line: bit 0 --png (else the terminal), bit 1 --cell 8, bit 2 --ice; the
// rest is FILE. A run either fails with a message naming FILE and writes
// nothing, or shows it: on the terminal exactly 25 lines of 80 cells of valid
// UTF-8 whose only control bytes are SGR sequences and the line feeds after
// each line's reset; as PNG, OUT alone is written, a PNG of the size the
// input asks for.

#include "formats/bmp_reader.h"
#include "formats/screen_file.h"
#include "fuzz/harness.h"
#include "services/command_error.h"
#include "show/show_command.h"
#include "tests/support/terminal_cells.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using screenlift::fuzzing::Bytes;
using screenlift::fuzzing::MemoryOs;

std::uint32_t big_endian_at(const Bytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

void check_terminal_text(std::string_view text) {
    const screenlift::testing::ShownText shown = screenlift::testing::read_terminal_text(text);
    FUZZ_CHECK(shown.error.empty());
    FUZZ_CHECK(shown.lines.size() == screenlift::kScreenRows);
    for (const auto& line : shown.lines) {
        FUZZ_CHECK(line.size() == screenlift::kScreenColumns);
    }
    // Every line feed closes a line that has just been reset.
    std::size_t line_feeds = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') {
            FUZZ_CHECK(at >= 4 && text.substr(at - 4, 4) == "\x1b[0m");
            ++line_feeds;
        }
    }
    FUZZ_CHECK(line_feeds == screenlift::kScreenRows && text.ends_with('\n'));
}

} // namespace

// The entry point libFuzzer calls; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool png = (data[0] & 1U) != 0;
    const bool eight = (data[0] & 2U) != 0;
    const bool ice = (data[0] & 4U) != 0;
    const Bytes file(data + 1, data + size);

    MemoryOs os;
    os.put_file("FILE", file);
    screenlift::ShowOptions options{.file = "FILE"};
    if (png) {
        options.png = "OUT.png";
        options.cell_width = eight ? 8 : 9;
    }
    if (ice) {
        options.bit7 = screenlift::Bit7::BrightBackground;
    }

    try {
        screenlift::run_show(os, options);
    } catch (const screenlift::CommandError& error) {
        FUZZ_CHECK(error.failure() == screenlift::CommandFailure::Error);
        FUZZ_CHECK(error.message().starts_with("FILE: "));
        FUZZ_CHECK(os.names() == std::vector<std::string>{"FILE"});
        FUZZ_CHECK(os.console.empty());
        FUZZ_CHECK(os.open_handles() == 0);
        return 0;
    }
    FUZZ_CHECK(os.open_handles() == 0);
    if (!png) {
        FUZZ_CHECK(os.names() == std::vector<std::string>{"FILE"});
        check_terminal_text(os.console);
        return 0;
    }
    FUZZ_CHECK(os.console.empty());
    FUZZ_CHECK(os.names() == (std::vector<std::string>{"FILE", "OUT.png"}));
    const Bytes& out = *os.file("OUT.png");
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    FUZZ_CHECK(out.size() > 33 &&
               std::equal(std::begin(kPngSignature), std::end(kPngSignature), out.begin()));
    // IHDR: the width and height, the bit depth and the palette colour type.
    const screenlift::BmpReading bmp = screenlift::read_bmp(file);
    if (screenlift::has_bmp_signature(file) && bmp.ok()) {
        FUZZ_CHECK(big_endian_at(out, 16) == bmp.picture.width);
        FUZZ_CHECK(big_endian_at(out, 20) == bmp.picture.height);
        FUZZ_CHECK(out[24] == 1);
    } else {
        FUZZ_CHECK(screenlift::read_screen(file).has_value());
        FUZZ_CHECK(big_endian_at(out, 16) == (eight ? 640U : 720U));
        FUZZ_CHECK(big_endian_at(out, 20) == 400U);
        FUZZ_CHECK(out[24] == 4);
    }
    FUZZ_CHECK(out[25] == 3);
    return 0;
}
