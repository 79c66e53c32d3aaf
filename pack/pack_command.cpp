#include "pack/pack_command.h"

#include "pack/run_length_encoder.h"
#include "pack/text_screen_image.h"
#include "platform/host.h"
#include "services/bmp_reader.h"
#include "services/command_error.h"
#include "services/shown_name.h"
#include "services/text_screen_image.h"
#include "services/whole_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <vector>

namespace screenlift {
namespace {

constexpr const char* kPackUsage =
    "usage: screenlift pack PICTURE.BMP OUT.BIN\n"
    "       screenlift pack SCREEN.BIN OUT.BIN\n"
    "Packs a 1-bit BMP into a run-length picture (pixels of palette entry 0 are\n"
    "value 0, of entry 1 value 1), or a bare 4000-byte text screen into a text\n"
    "screen image, the forms the run lifts from. OUT is replaced as a whole, or\n"
    "left as it was when anything fails. See screenlift(1).\n";

// A picture's rows are checked for an ending signal this often, so that
// Ctrl-C stops the packing of a large one soon.
constexpr std::int64_t kRowsBetweenSignalChecks = 256;

// The BMP's rows packed as they are read, so that memory holds a block of
// rows and the packed picture, not the BMP.
std::vector<std::uint8_t> pack_picture(Os& os, InputFile& input, const BmpHeader& bmp) {
    RunLengthEncoder encoder(bmp.width, bmp.height);
    BmpRows rows(input, bmp);
    for (std::int64_t y = 0; y < bmp.height; ++y) {
        if (y % kRowsBetweenSignalChecks == 0) {
            stop_if_signalled(os);
        }
        if (!encoder.add_row(rows.next())) {
            break;
        }
    }
    RunLengthPicture packed = encoder.finish();
    if (!packed.ok()) {
        fail_command(shown_name(input.name()) + ": " + packed.problem);
    }
    return std::move(packed.bytes);
}

// What a file that is no BMP becomes, told by its bytes.
std::vector<std::uint8_t> pack_bytes(const std::string& input,
                                     const std::vector<std::uint8_t>& file) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (size == kScreenBytes) {
        return make_text_screen_image(file);
    }
    if (size == kSignatureBytes + kScreenBytes &&
        std::equal(kTextScreenHeader.begin(), kTextScreenHeader.end(), file.begin())) {
        fail_command(input + ": already a text screen image (its 7-byte header and a 4000-byte "
                             "screen); expected a 1-bit BMP or a bare 4000-byte text screen");
    }
    fail_command(input + ": " + std::to_string(size) +
                 " bytes that are not a BMP; expected a 1-bit BMP or a bare 4000-byte text "
                 "screen");
}

std::vector<std::uint8_t> pack_input(Os& os, InputFile& input, const char*& step) {
    const std::string shown = shown_name(input.name());
    const std::int64_t size = input.size();
    std::array<std::uint8_t, 2> start{};
    if (size >= 2) {
        input.read(0, start);
    }
    if (has_bmp_signature(start)) {
        // A screen may start with the letters B and M (a "B" in magenta on
        // red): a file of a screen's size that is no BMP at all is taken as
        // a screen. The headers are read only up to the format's limit.
        const BmpHeaderReading reading = read_bmp_header(input, kMaxWordValue);
        if (reading.ok()) {
            step = "pack";
            return pack_picture(os, input, reading.header);
        }
        if (size != kScreenBytes || read_bmp_header(input).ok()) {
            const std::string limit =
                run_length_size_problem(reading.header.width, reading.header.height);
            fail_command(shown + ": " + (limit.empty() ? reading.problem : limit));
        }
    }
    // Anything else is told by its size first, so only a file that can be
    // packed is read whole.
    if (size > kSignatureBytes + kScreenBytes) {
        fail_command(shown + ": " + std::to_string(size) +
                     " bytes that are not a BMP; expected a 1-bit BMP or a bare 4000-byte text "
                     "screen");
    }
    const std::vector<std::uint8_t> file = input.read_all();
    step = "pack";
    return pack_bytes(shown, file);
}

} // namespace

void pack_file(Os& os, const std::string& input, const std::string& output) {
    const char* step = "read";
    try {
        InputFile file(os, input, kMaxPackInputBytes);
        const std::vector<std::uint8_t> packed = pack_input(os, file, step);
        replace_file(os, output, packed, &file);
    } catch (const std::bad_alloc&) {
        fail_command(shown_name(input) + ": not enough memory to " + step + " it");
    }
}

int pack_command(std::span<const std::string> args) {
    std::vector<std::string> names;
    bool options_end = false;
    for (const std::string& arg : args) {
        if (!options_end && (arg == "--help" || arg == "-h")) {
            std::fputs(kPackUsage, stdout);
            return 0;
        }
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            fail_usage("screenlift pack: unknown option " + shown_name(arg) + "\n" + kPackUsage);
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) {
        fail_usage(std::string(names.size() < 2 ? "screenlift pack: IN and OUT are needed\n"
                                                : "screenlift pack: only IN and OUT are taken\n") +
                   kPackUsage);
    }
    prepare_process();
    // Ctrl-C then stops the command where it leaves no temporary file behind.
    note_ending_signals();
    HostOs os(".");
    pack_file(os, names[0], names[1]);
    stop_if_signalled(os);
    return 0;
}

} // namespace screenlift
