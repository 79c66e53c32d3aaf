// A whole run over a directory that holds one run-length picture,
// 4MSC0001.BIN, and, as bits 0 and 1 of the first input byte choose, a proper
// BMP template HEADER.000 and a scratch file TEMP.000 left by an interrupted
// run. The rest of the input is the picture; when bit 2 is set, 1100 KiB of
// zero bytes and a second copy of it follow, so that run lists that reach past
// its end walk more than a mebibyte of input. The outcome is checked against
// a plain word-by-word decoding: a run that ends well has made exactly the
// BMP and console lines that decoding gives, and a run that fails has failed
// only because the file size does not fit 16 bits, leaving the template copy.

#include "app/run_driver.h"
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using screenlift::EntryKind;
using screenlift::testing::Bytes;
using screenlift::testing::MemoryOs;

constexpr const char* kPictureName = "4MSC0001.BIN";
constexpr const char* kBmpName = "4MSC0001.BMP";
constexpr const char* kTemplateName = "HEADER.000";
constexpr const char* kScratchName = "TEMP.000";
constexpr const char* kPatchName = "PATCH.PAT";
constexpr std::uint8_t kWithTemplate = 1;
constexpr std::uint8_t kWithStaleScratch = 2;
constexpr std::uint8_t kWithDistantCopy = 4;
constexpr std::size_t kDistance = std::size_t{1100} * 1024;
constexpr std::int64_t kHeaderBytes = 62;
constexpr std::int64_t kLargestImage = 65472; // H x S beyond this: the size does not fit
constexpr std::int64_t kWordBudget = std::int64_t{1} << 23;

Bytes bmp_template() {
    Bytes out{'B', 'M'};
    const auto u32 = [&out](std::uint32_t value) {
        for (unsigned shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    for (const std::uint32_t field : {0U, 0U, 62U, 40U, 0U, 0U}) {
        u32(field); // size, reserved, pixel offset, info size, width, height
    }
    out.insert(out.end(), {1, 0, 1, 0}); // planes, bits per pixel
    for (const std::uint32_t field : {0U, 0U, 2835U, 2835U, 2U, 0U, 0U, 0x00FFFFFFU}) {
        u32(field); // compression, image size, resolutions, colours, palette
    }
    return out;
}

// Bytes that are neither all 0 nor all 1, since any non-zero one is a set pixel.
Bytes stale_scratch() {
    Bytes out(3000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>((i * 37) & 0x81U);
    }
    return out;
}

// The scratch pixels at positions 1 to `limit`, decoded the plain way over
// what the stale file held; nothing when the picture takes more than the
// budget of run words (only the sizes are checked then).
std::optional<Bytes> decode_plainly(const Bytes& picture, std::int64_t height, std::int64_t limit,
                                    const Bytes& stale) {
    Bytes scratch(static_cast<std::size_t>(limit), 0);
    std::copy_n(stale.begin(), std::min(stale.size(), scratch.size()), scratch.begin());
    const auto size = static_cast<std::int64_t>(picture.size());
    std::int64_t budget = kWordBudget;
    std::int64_t pixel = 0;
    for (std::int64_t row = 0; row < height && pixel < limit; ++row) {
        std::uint8_t value = 1;
        const auto list =
            screenlift::fuzzing::word_at(picture, static_cast<std::size_t>(4 + 2 * row));
        for (std::int64_t at = list; at < size && pixel < limit; at += 2) {
            if (--budget < 0) {
                return std::nullopt;
            }
            const std::uint16_t word =
                screenlift::fuzzing::word_at(picture, static_cast<std::size_t>(at));
            if (word >> 8U == 255) {
                break;
            }
            value = static_cast<std::uint8_t>(value ^ 1U);
            for (std::int64_t n = 0; n < word && pixel < limit; ++n) {
                scratch[static_cast<std::size_t>(pixel++)] = value;
            }
        }
    }
    return scratch;
}

std::string console_lines(int first_episode, int last_episode) {
    std::string out;
    for (int episode = first_episode; episode <= last_episode; ++episode) {
        out += "Looking for episode " + std::to_string(episode) + " data...\r\n";
    }
    return out;
}

std::string row_lines(const char* label, std::int64_t height) {
    std::string out;
    for (std::int64_t row = 1; row <= height; ++row) {
        out += std::string(label) + " " + std::to_string(row) + " \r\n";
    }
    return out;
}

void put_word(Bytes& bmp, std::size_t offset, std::int64_t value) {
    bmp[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bmp[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

} // namespace

// The entry point libFuzzer calls; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput( // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    Bytes picture = size > 0 ? Bytes(data + 1, data + size) : Bytes{};
    if ((flags & kWithDistantCopy) != 0 && !picture.empty()) {
        const std::size_t length = picture.size();
        picture.resize(length + kDistance, 0);
        picture.insert(picture.end(), data + 1, data + 1 + length);
    }
    const Bytes header = (flags & kWithTemplate) != 0 ? bmp_template() : Bytes{};
    const Bytes stale = (flags & kWithStaleScratch) != 0 ? stale_scratch() : Bytes{};

    MemoryOs os;
    os.put_file(kPictureName, picture);
    if ((flags & kWithTemplate) != 0) {
        os.put_file(kTemplateName, header);
    }
    if ((flags & kWithStaleScratch) != 0) {
        os.put_file(kScratchName, stale);
    }
    const int status = screenlift::run_program(os);
    screenlift::fuzzing::check_run_end(status, os);

    const auto unchanged = [&os](const char* name, const Bytes& before, bool existed) {
        return existed ? os.file(name) != nullptr && *os.file(name) == before
                       : os.kind(name) == EntryKind::Missing;
    };
    if (picture.empty()) { // deleted by its probe; nothing else is touched
        FUZZ_CHECK(status == 0);
        FUZZ_CHECK(os.kind(kPictureName) == EntryKind::Missing);
        FUZZ_CHECK(os.kind(kBmpName) == EntryKind::Missing);
        FUZZ_CHECK(unchanged(kTemplateName, header, (flags & kWithTemplate) != 0));
        FUZZ_CHECK(unchanged(kScratchName, stale, (flags & kWithStaleScratch) != 0));
        FUZZ_CHECK(os.console == console_lines(1, 6));
        return 0;
    }

    const std::int64_t height = screenlift::fuzzing::word_at(picture, 0);
    const std::int64_t width = screenlift::fuzzing::word_at(picture, 2);
    const std::int64_t stride = 4 * ((width + 31) / 32);
    const std::int64_t file_size = kHeaderBytes + height * stride;
    FUZZ_CHECK(unchanged(kPictureName, picture, true));
    FUZZ_CHECK(unchanged(kTemplateName, header, true)); // created empty when absent
    const Bytes* bmp = os.file(kBmpName);
    FUZZ_CHECK(bmp != nullptr);
    Bytes expected = header;
    expected.resize(static_cast<std::size_t>(kHeaderBytes), 0);
    expected[2] = static_cast<std::uint8_t>(file_size & 0xFF);

    if (height * stride > kLargestImage) {
        const char* message = file_size / 256 > 32767 ? "Overflow" : "Illegal function call";
        FUZZ_CHECK(status == 1);
        FUZZ_CHECK(os.console.starts_with(console_lines(1, 4) + "\r\n" + message + " in module"));
        FUZZ_CHECK(*screenlift::fuzzing::last_report_text(os.console) == message);
        FUZZ_CHECK(*bmp == expected);
        FUZZ_CHECK(unchanged(kScratchName, stale, (flags & kWithStaleScratch) != 0));
        FUZZ_CHECK(os.file(kPatchName) != nullptr && os.file(kPatchName)->empty());
        FUZZ_CHECK(os.names().size() == ((flags & kWithStaleScratch) != 0 ? 5U : 4U));
        return 0;
    }

    FUZZ_CHECK(status == 0);
    FUZZ_CHECK((os.names() == std::vector<std::string>{kPictureName, kBmpName, kTemplateName}));
    FUZZ_CHECK(os.console == console_lines(1, 4) + row_lines("Decompressing row", height) +
                                 row_lines("Writing row", height) + console_lines(5, 6));
    FUZZ_CHECK(bmp->size() == static_cast<std::size_t>(file_size));
    put_word(expected, 2, file_size);
    put_word(expected, 18, width);
    put_word(expected, 22, height);
    put_word(expected, 34, height * stride);
    std::fill_n(expected.begin() + 58, 3, 84); // palette entry 1 of episode 4
    if (file_size == kHeaderBytes) {
        expected[61] = 0; // the write that extends the file lands here
    }
    const std::int64_t limit = height > 0 ? (height - 1) * width + 8 * stride : 0;
    const std::optional<Bytes> scratch = decode_plainly(picture, height, limit, stale);
    if (!scratch) {
        FUZZ_CHECK(std::equal(expected.begin(), expected.end(), bmp->begin()));
        return 0;
    }
    expected.resize(static_cast<std::size_t>(file_size), 0);
    for (std::int64_t row = 0; row < height; ++row) {
        // Row 1 is the last in the file; each takes 8 x S pixels from its start.
        const std::int64_t out = file_size - (row + 1) * stride;
        for (std::int64_t bit = 0; bit < 8 * stride; ++bit) {
            if ((*scratch)[static_cast<std::size_t>(row * width + bit)] != 0) {
                expected[static_cast<std::size_t>(out + bit / 8)] |=
                    static_cast<std::uint8_t>(0x80U >> static_cast<unsigned>(bit % 8));
            }
        }
    }
    FUZZ_CHECK(*bmp == expected);
    return 0;
}
