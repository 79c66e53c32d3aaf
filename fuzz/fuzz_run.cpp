// A whole run over a small directory decoded from the input. The first byte,
// when its top bit is set, limits the medium to what the files hold plus
// 128 bytes for each unit of its low seven bits (a disk that fills up). Then
// come records of one entry each, until the input ends:
//   byte 0    the name: an index into the names below (the names a run reads
//             or writes, then a few it must never touch);
//   byte 1    bit 0 lower case, bit 1 only the first letter lower case,
//             bit 2 read-only, bit 3 a directory instead of a file,
//             bits 4-5 the content goes after 5999 (1) or 99999 (2) zero
//             bytes, so that a signature there is at a first scan position;
//             bit 6 a FIFO instead of a file; bit 7 a symbolic link to a
//             file outside the directory that holds the content (with bit 6:
//             a link that leads nowhere);
//   bytes 2-3 the content's length, low byte first (cut at the input's end);
//   the content.
// Whatever the directory holds, the run must end with status 0 or 1 and its
// report, close every handle, leave every entry whose name is none of the
// run's exactly as it was (every file outside among them), never open a FIFO,
// leave every link a link (or delete it, as an empty input), and never change
// a file it only reads. A run that
// ends well has also deleted every empty input it probed and leaves a patch
// script only when it holds entries.

#include "app/run_driver.h"
#include "fuzz/harness.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using screenlift::EntryKind;
using screenlift::MemoryOs;
using screenlift::testing::Bytes;
using Protection = screenlift::MemoryOs::Protection;

// The run's names, in the order of its table (fuzz/make_corpus.py's NAMES
// follow it).
const std::vector<std::string>& run_names = screenlift::run_file_names();
// Near misses of the run's names, which it must leave alone.
constexpr std::array<std::string_view, 5> kOtherNames{
    "KEEN6E.EXE", "4MSC0000.BMP", "4SCREEN1.BIN", "7MSC0001.BIN", "README.TXT",
};
const std::size_t kNameCount = run_names.size() + kOtherNames.size();
constexpr std::size_t kRecordHeader = 4;
constexpr std::size_t kCapacityUnit = 128;
constexpr std::array<std::size_t, 4> kPadding{0, 5999, 99999, 0};

std::string name_of(std::uint8_t index, std::uint8_t flags) {
    const std::size_t i = index % kNameCount;
    std::string name(i < run_names.size() ? run_names[i] : kOtherNames[i - run_names.size()]);
    for (std::size_t at = 0; at < name.size(); ++at) {
        const bool lower = (flags & 1U) != 0 || ((flags & 2U) != 0 && at == 0);
        if (lower && name[at] >= 'A' && name[at] <= 'Z') {
            name[at] = static_cast<char>(name[at] - 'A' + 'a');
        }
    }
    return name;
}

std::string upper_case(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

bool is_run_name(const std::string& name) {
    return std::find(run_names.begin(), run_names.end(), upper_case(name)) != run_names.end();
}

// The run's names of files it only reads: it may delete an empty one, but
// never writes to one.
bool is_input_name(const std::string& name) {
    const std::string upper = upper_case(name);
    return is_run_name(name) && (upper.ends_with(screenlift::kExecutableEnd) ||
                                 upper == screenlift::kHeaderTemplateName ||
                                 (upper.substr(1).starts_with(screenlift::kPictureStem) &&
                                  upper.ends_with(screenlift::kPictureEnd)));
}

// Entries of two lines each, in episode order: "%patchfile $", a number in
// upper-case hex without leading zeros, a blank, the screen file's name; then
// a line holding one blank.
bool well_formed_patch(const Bytes& bytes) {
    std::vector<std::string> screens;
    for (const char episode : {'1', '2', '3', '4', '5', '6'}) {
        screens.push_back(episode + std::string(episode <= '3' ? screenlift::kEarlyScreenEnd
                                                               : screenlift::kLoadingScreenEnd));
    }
    constexpr std::string_view kStart = "%patchfile $";
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t screen = 0;
    while (!text.empty()) {
        if (!text.starts_with(kStart)) {
            return false;
        }
        text.remove_prefix(kStart.size());
        const std::size_t digits = text.find_first_not_of("0123456789ABCDEF");
        if (digits == 0 || digits == std::string_view::npos || text[0] == '0') {
            return false;
        }
        text.remove_prefix(digits);
        while (screen < screens.size() && !text.starts_with(" " + screens[screen] + "\r\n \r\n")) {
            ++screen;
        }
        if (screen == screens.size()) {
            return false;
        }
        text.remove_prefix(screens[screen++].size() + 6);
    }
    return !bytes.empty();
}

struct Entry {
    EntryKind kind = EntryKind::Missing;
    bool read_only = false;
    Bytes bytes;

    bool operator==(const Entry&) const = default;
};

Entry entry_of(const MemoryOs& os, const std::string& name) {
    const Bytes* bytes = os.file(name);
    return Entry{os.kind(name), os.read_only(name), bytes != nullptr ? *bytes : Bytes{}};
}

} // namespace

// The entry point libFuzzer calls; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryOs os;
    std::size_t at = 0;
    const std::uint8_t capacity = size > 0 ? data[at++] : 0;
    while (at + kRecordHeader <= size) {
        const std::uint8_t index = data[at];
        const std::uint8_t flags = data[at + 1];
        const std::size_t wanted = data[at + 2] | static_cast<std::size_t>(data[at + 3]) << 8U;
        at += kRecordHeader;
        const std::size_t length = std::min(wanted, size - at);
        Bytes content(kPadding[(flags >> 4U) & 3U], 0);
        content.insert(content.end(), data + at, data + at + length);
        at += length;
        const std::string name = name_of(index, flags);
        if ((flags & 0x80U) != 0) {
            const std::string outside = "../OUTSIDE" + std::to_string(index);
            if ((flags & 0x40U) == 0) {
                os.put_file(outside, std::move(content));
            }
            os.put_link(name, outside);
        } else if ((flags & 0x40U) != 0) {
            os.put_other(name);
        } else if ((flags & 8U) != 0) {
            os.put_directory(name);
        } else {
            os.put_file(name, std::move(content),
                        (flags & 4U) != 0 ? Protection::ReadOnly : Protection::Writable);
        }
    }
    if ((capacity & 0x80U) != 0) {
        os.limit_capacity(os.used_bytes() + (capacity & 0x7FU) * kCapacityUnit);
    }

    std::vector<std::pair<std::string, Entry>> others;
    std::vector<std::pair<std::string, Entry>> inputs;
    std::vector<std::string> links;
    for (const std::string& name : os.names()) {
        if (os.is_link(name)) {
            links.push_back(name);
        }
        if (!is_run_name(name)) {
            others.emplace_back(name, entry_of(os, name));
        } else if (is_input_name(name) && os.file(name) != nullptr && !os.file(name)->empty()) {
            inputs.emplace_back(name, entry_of(os, name));
        }
    }
    const int status = screenlift::run_program(os);
    screenlift::fuzzing::check_run_end(status, os);
    FUZZ_CHECK(os.irregular_opens() == 0);
    for (const std::string& name : links) {
        FUZZ_CHECK(os.is_link(name) ||
                   (is_input_name(name) && os.kind(name) == EntryKind::Missing));
    }
    for (const auto& [name, before] : others) {
        FUZZ_CHECK(entry_of(os, name) == before);
    }
    for (const auto& [name, before] : inputs) {
        FUZZ_CHECK(entry_of(os, name) == before);
    }
    if (status == 0) {
        // Each input is probed once; the template alone is created when absent.
        for (const std::string& name : run_names) {
            const Bytes* left = os.file(name);
            FUZZ_CHECK(!is_input_name(name) || name == screenlift::kHeaderTemplateName ||
                       left == nullptr || !left->empty());
        }
        const Bytes* patch = os.file(screenlift::kPatchScriptName);
        FUZZ_CHECK(patch == nullptr || well_formed_patch(*patch));
    }
    for (const std::string& name : os.names()) {
        FUZZ_CHECK(is_run_name(name) ||
                   std::any_of(others.begin(), others.end(),
                               [&name](const auto& other) { return other.first == name; }));
    }
    return 0;
}
