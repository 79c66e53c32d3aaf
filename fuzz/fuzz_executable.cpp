// A whole run over a directory that holds an executable built from the
// input, as KEEN1.EXE, KEEN4E.EXE or both. The first input byte chooses:
//   bit 0     the layout counts from KEEN4E.EXE's first scan position
//             (100000) instead of KEEN1.EXE's (6000);
//   bits 1-2  where the rest of the input goes: 0 it is the whole file;
//             1 its byte 7 lies at the first scan position, after zero bytes;
//             2 it straddles the end of the first 16 KiB scan block;
//             3 as 1, after bytes FD (the signature's first byte);
//   bit 3     an older 5000-byte screen file is there already;
//   bit 4     the file is both executables, else only the chosen one.
// The harness finds the first signature itself and checks the screen file
// (exactly the 4000 bytes behind it), the patch script entry (its 0-based
// offset less the episode's shift, in hex) and that nothing else changed.

#include "app/run_driver.h"
#include "fuzz/harness.h"
#include "tests/support/fixtures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using screenlift::EntryKind;
using screenlift::MemoryOs;
using screenlift::testing::Bytes;

using screenlift::testing::Episode;
using screenlift::testing::kEpisodes;
using screenlift::testing::kSignature;

// The two executables the input may become.
const std::array<Episode, 2> kForms{kEpisodes[0], kEpisodes[3]};
constexpr std::size_t kFirstScanBlock = std::size_t{16} * 1024;
constexpr std::size_t kOlderScreenBytes = 5000;

struct Executable {
    Bytes bytes;
    std::size_t start = 0; // where the input's bytes begin, after the filler
};

Executable build_executable(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    const Bytes rest = size > 0 ? Bytes(data + 1, data + size) : Bytes{};
    const std::size_t first = kForms[flags & 1U].first_scan_position;
    std::size_t start = 0;
    std::uint8_t filler = 0;
    switch ((flags >> 1U) & 3U) {
    case 1:
        start = first - 8;
        break;
    case 2:
        start = first - 1 + kFirstScanBlock - 16;
        break;
    case 3:
        start = first - 8;
        filler = 0xFD;
        break;
    default:
        break;
    }
    Executable out{Bytes(start, filler), start};
    out.bytes.insert(out.bytes.end(), rest.begin(), rest.end());
    return out;
}

} // namespace

// The entry point libFuzzer calls; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    const bool older_screens = (flags & 8U) != 0;
    std::vector<Episode> forms{kForms[flags & 1U]};
    if ((flags & 16U) != 0) {
        forms.assign(kForms.begin(), kForms.end());
    }
    const auto [executable, start] = build_executable(data, size);
    const Bytes older(kOlderScreenBytes, 0xEE);

    MemoryOs os;
    for (const Episode& form : forms) {
        os.put_file(form.executable, executable);
        if (older_screens) {
            os.put_file(form.screen_file, older);
        }
    }
    const int status = screenlift::run_program(os);
    screenlift::fuzzing::check_run_end(status, os);
    FUZZ_CHECK(status == 0);
    std::string console;
    for (int episode = 1; episode <= 6; ++episode) {
        console += "Looking for episode " + std::to_string(episode) + " data...\r\n";
    }
    FUZZ_CHECK(os.console == console);

    std::string patch;
    std::vector<std::string> names;
    for (const Episode& form : forms) {
        if (executable.empty()) {
            FUZZ_CHECK(os.kind(form.executable) == EntryKind::Missing); // deleted by its probe
        } else {
            FUZZ_CHECK(os.file(form.executable) != nullptr &&
                       *os.file(form.executable) == executable);
            names.emplace_back(form.executable);
        }
        // The first signature that starts at or after the first scan position
        // and lies wholly inside the file. The filler (all 00 or all FD) holds
        // none, so the search may begin just before the input's bytes.
        const std::size_t first =
            std::max(form.first_scan_position - 1, start - std::min<std::size_t>(start, 6));
        const auto from =
            executable.begin() + static_cast<std::ptrdiff_t>(std::min(first, executable.size()));
        const auto found =
            std::search(from, executable.end(), kSignature.begin(), kSignature.end());
        const Bytes* screen = os.file(form.screen_file);
        if (found == executable.end()) {
            FUZZ_CHECK(older_screens ? screen != nullptr && *screen == older
                                     : os.kind(form.screen_file) == EntryKind::Missing);
            if (older_screens) {
                names.emplace_back(form.screen_file);
            }
            continue;
        }
        const std::int64_t offset = found - executable.begin();
        Bytes expected(screenlift::testing::kScreenBytes, 0);
        const auto body = found + static_cast<std::ptrdiff_t>(kSignature.size());
        std::copy_n(
            body,
            std::min<std::ptrdiff_t>(executable.end() - body, screenlift::testing::kScreenBytes),
            expected.begin());
        FUZZ_CHECK(screen != nullptr && *screen == expected);
        patch += screenlift::testing::patch_entry(form, static_cast<std::size_t>(offset));
        names.emplace_back(form.screen_file);
    }
    if (patch.empty()) {
        FUZZ_CHECK(os.kind("PATCH.PAT") == EntryKind::Missing);
    } else {
        const Bytes* written = os.file("PATCH.PAT");
        FUZZ_CHECK(written != nullptr && std::string(written->begin(), written->end()) == patch);
        names.emplace_back("PATCH.PAT");
    }
    std::sort(names.begin(), names.end());
    FUZZ_CHECK(os.names() == names);
    return 0;
}
