/*
 * Tells what a file is by trying its signature first, then its exact length, then a trailing
 * record, and last the run-length form, which has to be walked to be told. classify_input reads a
 * short prefix, holds the whole file only when it is small enough, and returns at the first kind
 * that fits. A signature whose file does not read is kept aside as a refusal, so that later tests
 * get their turn before it is given. binary_text and xbin return either the screen's cells or a
 * problem phrase.
 */
#include "formats/input_kind.h"

#include "formats/run_length_format.h"
#include "formats/sauce_record.h"
#include "formats/text_screen_format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace screenlift {
namespace {

InputClass taken(InputKind kind) {
    InputClass input;
    input.kind = kind;
    return input;
}

// Up to `count` bytes of `file` from `offset` on (fewer at its end).
std::vector<std::uint8_t> bytes_at(ByteSource& file, std::int64_t offset, std::int64_t count) {
    // The clamp turns an offset past the end into an empty result instead of a huge size. From
    // offset 7, a 100-byte file gives 93 bytes and a 5000-byte one the full 4000 asked for.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::clamp<std::int64_t>(file.size() - offset, 0, count)));
    if (!bytes.empty()) {
        file.read(offset, bytes);
    }
    return bytes;
}

// The size test must come first, since std::equal would read past the end of a shorter prefix.
bool has_image_header(std::span<const std::uint8_t> start) {
    return start.size() >= kTextScreenHeader.size() &&
           std::equal(kTextScreenHeader.begin(), kTextScreenHeader.end(), start.begin());
}

// The cells before a SAUCE record that says binary text, or why they are
// not a screen; nothing when the file has no such record.
std::optional<InputClass> binary_text(std::span<const std::uint8_t> file) {
    const std::optional<TrailingSauce> sauce = find_trailing_sauce(file);
    if (!sauce || sauce->data_type != kSauceBinaryText) {
        return std::nullopt;
    }
    InputClass input = taken(InputKind::BinaryText);
    // The record's file type holds half the width, so 40 gives the 80 columns expected and 80
    // gives 160, which is refused.
    const std::size_t width = 2 * std::size_t{sauce->file_type};
    const std::size_t bytes = sauce->content_bytes;
    if (width != kScreenColumns) {
        input.problem = "binary text " + std::to_string(width) +
                        " columns wide, as its SAUCE record says; expected " +
                        std::to_string(kScreenColumns);
    } else if (bytes % 2 != 0) {
        // Odd lengths are refused before the next branch halves the count, so the cell count it
        // reports is exact.
        input.problem = "binary text of " + std::to_string(bytes) +
                        " bytes before its SAUCE record, an odd number; expected " +
                        std::to_string(kScreenBytes) + " (" + std::to_string(kScreenCells) +
                        " cells)";
    } else if (bytes != input.screen.size()) {
        input.problem = "binary text of " + std::to_string(bytes / 2) +
                        " cells before its SAUCE record; expected " + std::to_string(kScreenCells) +
                        " (" + screen_size_text() + ")";
    } else {
        std::copy_n(file.begin(), input.screen.size(), input.screen.begin());
    }
    return input;
}

// A file starting with the XBin signature: read as one when it is small
// enough to hold one, otherwise refused by its header alone.
InputClass xbin(ByteSource& file, const std::vector<std::uint8_t>* whole) {
    InputClass input = taken(InputKind::Xbin);
    // `whole` is null only for a file above kMaxTextArtBytes, which the size message below relies
    // on.
    if (whole != nullptr) {
        input.xbin = read_xbin(*whole);
        input.problem = input.xbin.problem;
        input.screen = input.xbin.screen;
        return input;
    }
    // Only the header is read: what it says against the file, or else the
    // file's size.
    input.problem = xbin_header_problem(bytes_at(file, 0, kXbinHeaderBytes));
    // A sound header still leaves the file too long, so this path always sets a problem and the
    // unfilled screen is not taken as ok.
    if (input.problem.empty()) {
        input.problem = "an XBin of " + std::to_string(file.size()) + " bytes; expected at most " +
                        std::to_string(kMaxTextArtBytes) + " for " + screen_size_text() + " cells";
    }
    return input;
}

// Low byte first: 40h 01h is 64 + 256 = 320. Callers check that both bytes lie inside the file.
std::uint32_t word_at(std::span<const std::uint8_t> file, std::size_t offset) {
    return file[offset] + 256U * file[offset + 1];
}

} // namespace

bool is_run_length_picture(std::span<const std::uint8_t> file) {
    if (file.size() < 4) {
        return false;
    }
    const std::size_t height = word_at(file, 0);
    const std::uint32_t width = word_at(file, 2);
    // Two words of height and width, then one offset word a row: 200 rows put the end of the table
    // at 404.
    const std::size_t table_end = 4 + 2 * height;
    if (height == 0 || width == 0 || table_end > file.size()) {
        return false;
    }
    // Rows that name one list are walked once. Lists may share their ends
    // (a row of 1s is a run of 0 before the runs of a row of 0s), but a file
    // whose lists overlap so as to be walked over and over is no picture a
    // writer makes.
    std::unordered_map<std::size_t, bool> walked;
    // Counted in bytes over all rows: a 1000-byte file allows 4000, which is 2000 words walked. A
    // row that repeats an earlier start costs nothing.
    std::size_t budget = 4 * file.size();
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t start = word_at(file, 4 + 2 * row);
        const auto [at, fresh] = walked.try_emplace(start, false);
        if (!fresh) {
            if (!at->second) {
                return false;
            }
            continue;
        }
        if (start < table_end) {
            return false;
        }
        std::uint64_t pixels = 0;
        std::size_t offset = start;
        for (;;) {
            // Tested before each word is read, so a list with no end mark stops at the end of the
            // file.
            if (offset + 2 > file.size() || budget < 2) {
                return false;
            }
            budget -= 2;
            const std::uint32_t word = word_at(file, offset);
            offset += 2;
            if (is_end_of_row(word)) {
                break;
            }
            // With a width of 320, runs of 100 and 220 and then the end mark are accepted; 100 and
            // 221 fail here, and 100 alone fails after the loop.
            pixels += word;
            if (pixels > width) {
                return false;
            }
        }
        if (pixels != width) {
            return false;
        }
        at->second = true;
    }
    return true;
}

bool ends_in_sauce_record(ByteSource& file) {
    // The length is tested first, so a large file is never loaded.
    if (file.size() > kMaxTextArtBytes) {
        return false;
    }
    return find_trailing_sauce(bytes_at(file, 0, file.size())).has_value();
}

InputClass classify_input(ByteSource& file, std::int64_t bmp_max_side) {
    const std::int64_t size = file.size();
    const bool screen_length = size == kScreenBytes;
    const std::vector<std::uint8_t> start = bytes_at(file, 0, kXbinHeaderBytes);
    std::optional<std::vector<std::uint8_t>> whole;
    // BMPs and PNGs are left unloaded here because their readers take what they need from the
    // source.
    if (size <= kMaxTextArtBytes && !has_bmp_signature(start) && !has_png_signature(start)) {
        whole = bytes_at(file, 0, size);
    }
    std::optional<InputClass> refused;
    if (has_bmp_signature(start)) {
        InputClass input = taken(InputKind::Bmp);
        input.bmp = read_bmp_header(file, bmp_max_side);
        if (input.bmp.ok()) {
            return input;
        }
        input.problem = input.bmp.problem;
        // A 4000-byte BMP refused only for the caller's limit stays a refused BMP; without this
        // second reading it would fall through and become a bare screen. The reading is skipped
        // when the caller's limit is no smaller than the default.
        if (screen_length && bmp_max_side < kMaxBmpSide && read_bmp_header(file).ok()) {
            return input;
        }
        refused = std::move(input);
    } else if (has_png_signature(start)) {
        InputClass input = taken(InputKind::Png);
        const PngReader png(file, bmp_max_side);
        input.png = png.header();
        input.problem = png.problem();
        if (input.ok()) {
            return input;
        }
        if (screen_length && bmp_max_side < kMaxBmpSide && PngReader(file).ok()) {
            return input;
        }
        refused = std::move(input);
    } else if (has_xbin_signature(start)) {
        InputClass input = xbin(file, whole ? &*whole : nullptr);
        if (input.ok()) {
            return input;
        }
        refused = std::move(input);
    }
    // The exact length lets the read fill the screen without passing the end of the file. A
    // refusal kept above is dropped here.
    if (screen_length) {
        InputClass input = taken(InputKind::BareScreen);
        file.read(0, input.screen);
        return input;
    }
    if (size <= kMaxTextArtBytes) {
        // Still empty for a refused BMP or PNG, whose first bytes may be the cells of binary text.
        if (!whole) {
            whole = bytes_at(file, 0, size);
        }
        // A result that carries a problem is returned too, so a matching record settles the kind
        // even when its size is wrong.
        if (std::optional<InputClass> text = binary_text(*whole)) {
            return std::move(*text);
        }
    }
    if (has_image_header(start)) {
        InputClass input = taken(InputKind::TextScreenImage);
        const std::vector<std::uint8_t> body =
            bytes_at(file, static_cast<std::int64_t>(kTextScreenHeader.size()), kScreenBytes);
        // A short body leaves the rest of the zeroed screen as it was: a 1007-byte file gives 1000
        // bytes and 3000 zeros.
        std::copy(body.begin(), body.end(), input.screen.begin());
        return input;
    }
    if (refused) {
        return std::move(*refused);
    }
    if (start.size() >= 2 && start[0] == 'M' && start[1] == 'Z') {
        return taken(InputKind::DosExecutable);
    }
    if (whole && is_run_length_picture(*whole)) {
        return taken(InputKind::RunLengthPicture);
    }
    return taken(InputKind::Unknown);
}

InputClass classify_input(std::span<const std::uint8_t> file, std::int64_t bmp_max_side) {
    MemorySource source(file);
    return classify_input(source, bmp_max_side);
}

} // namespace screenlift
