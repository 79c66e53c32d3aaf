// A whole run over a directory that holds one run-length picture,
// 4MSC0001.BIN, and, as bits 0 and 1 of the first input byte choose, a proper
// BMP template HEADER.000 and a scratch file TEMP.000 left by an interrupted
// run. The rest of the input is the picture; when bit 2 is set, 1100 KiB of
// zero bytes and a second copy of it follow, so that run lists that reach past
// its end walk more than a mebibyte of input. The outcome is checked against
// the plain word-by-word reference conversion: a run that ends well has made
// exactly the BMP and console lines it gives, and a run that fails has failed
// only because the file size does not fit 16 bits, leaving the template copy.

#include "app/run_driver.h"
#include "fuzz/harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference_decoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using screenlift::EntryKind;
using screenlift::MemoryOs;
using screenlift::testing::bmp_template;
using screenlift::testing::Bytes;
using screenlift::testing::reference_bitmap;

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

// Bytes that are neither all 0 nor all 1, since any non-zero one is a set pixel.
Bytes stale_scratch() {
    Bytes out(3000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>((i * 37) & 0x81U);
    }
    return out;
}

std::string console_lines(int first_episode, int last_episode) {
    std::string out;
    for (int episode = first_episode; episode <= last_episode; ++episode) {
        out += "Looking for episode " + std::to_string(episode) + " data...\r\n";
    }
    return out;
}

} // namespace

// The entry point libFuzzer calls; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    const std::int64_t stride = screenlift::testing::row_stride(width);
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
    FUZZ_CHECK(bmp->size() == static_cast<std::size_t>(file_size));
    const auto reference = reference_bitmap(picture, 4, header, stale, kWordBudget);
    FUZZ_CHECK(reference.has_value());
    FUZZ_CHECK(os.console == console_lines(1, 4) + reference->console + console_lines(5, 6));
    if (!reference->rows_known) {
        FUZZ_CHECK(std::equal(bmp->begin(), bmp->begin() + kHeaderBytes, reference->bmp.begin()));
        return 0;
    }
    FUZZ_CHECK(*bmp == reference->bmp);
    return 0;
}
