#include "pack/pack_command.h"

#include "pack/run_length_encoder.h"
#include "pack/text_screen_image.h"
#include "platform/host.h"
#include "services/bmp_reader.h"
#include "services/command_error.h"
#include "services/text_screen_image.h"
#include "services/whole_file.h"

#include <algorithm>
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

std::vector<std::uint8_t> pack_bytes(const std::string& input,
                                     const std::vector<std::uint8_t>& file) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (has_bmp_signature(file)) {
        // A screen may start with the letters B and M (a "B" in magenta on
        // red): a file of a screen's size that is no BMP at all is taken as
        // a screen. The pixels are read only up to the format's limit.
        BmpReading reading = read_bmp(file, kMaxWordValue);
        if (reading.ok()) {
            const BmpPicture& picture = reading.picture;
            RunLengthPicture packed =
                encode_run_length(picture.width, picture.height, picture.pixels);
            if (!packed.ok()) {
                fail_command(input + ": " + packed.problem);
            }
            return std::move(packed.bytes);
        }
        if (size != kScreenBytes || read_bmp(file).ok()) {
            const BmpPicture& refused = reading.picture;
            if (refused.width > kMaxWordValue || refused.height > kMaxWordValue) {
                // Too large for the format's 16-bit words: say so.
                fail_command(input + ": " +
                             encode_run_length(refused.width, refused.height, {}).problem);
            }
            fail_command(input + ": " + reading.problem);
        }
    }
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

} // namespace

void pack_file(Os& os, const std::string& input, const std::string& output) {
    try {
        const std::vector<std::uint8_t> file = read_whole_file(os, input, kMaxPackInputBytes);
        replace_file(os, output, pack_bytes(input, file));
    } catch (const std::bad_alloc&) {
        fail_command(input + ": too large to pack in the memory there is");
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
            fail_usage("screenlift pack: unknown option " + arg + "\n" + kPackUsage);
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
