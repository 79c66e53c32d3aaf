#include "app/run_names.h"

#include <array>
#include <cstddef>

namespace screenlift {
namespace {

using enum RunNameRole;

constexpr std::array<RunName, 39> kRunNames{{
    {"KEEN1.EXE", Executable, {}},
    {"KEEN2.EXE", Executable, {}},
    {"KEEN3.EXE", Executable, {}},
    {"KEEN4E.EXE", Executable, {}},
    {"KEEN5E.EXE", Executable, {}},
    {"KEEN6.EXE", Executable, {}},
    {"1SCREEN0.BIN", ExecutableScreen, "KEEN1.EXE"},
    {"2SCREEN0.BIN", ExecutableScreen, "KEEN2.EXE"},
    {"3SCREEN0.BIN", ExecutableScreen, "KEEN3.EXE"},
    {"4LOADING.BIN", ExecutableScreen, "KEEN4E.EXE"},
    {"5LOADING.BIN", ExecutableScreen, "KEEN5E.EXE"},
    {"6LOADING.BIN", ExecutableScreen, "KEEN6.EXE"},
    {"PATCH.PAT", PatchScript, {}},
    {"HEADER.000", Template, {}},
    {"TEMP.000", Scratch, {}},
    {"4MSC0000.BIN", TextScreenImage, {}},
    {"4MSC0001.BIN", Picture, {}},
    {"4MSC0002.BIN", Picture, {}},
    {"4MSC0003.BIN", TextScreenImage, {}},
    {"4MSC0001.BMP", Bitmap, "4MSC0001.BIN"},
    {"4MSC0002.BMP", Bitmap, "4MSC0002.BIN"},
    {"4SCREEN0.BIN", TextScreen, "4MSC0000.BIN"},
    {"4SCREEN3.BIN", TextScreen, "4MSC0003.BIN"},
    {"5MSC0000.BIN", TextScreenImage, {}},
    {"5MSC0001.BIN", Picture, {}},
    {"5MSC0002.BIN", Picture, {}},
    {"5MSC0003.BIN", TextScreenImage, {}},
    {"5MSC0001.BMP", Bitmap, "5MSC0001.BIN"},
    {"5MSC0002.BMP", Bitmap, "5MSC0002.BIN"},
    {"5SCREEN0.BIN", TextScreen, "5MSC0000.BIN"},
    {"5SCREEN3.BIN", TextScreen, "5MSC0003.BIN"},
    {"6MSC0000.BIN", TextScreenImage, {}},
    {"6MSC0001.BIN", Picture, {}},
    {"6MSC0002.BIN", Picture, {}},
    {"6MSC0003.BIN", TextScreenImage, {}},
    {"6MSC0001.BMP", Bitmap, "6MSC0001.BIN"},
    {"6MSC0002.BMP", Bitmap, "6MSC0002.BIN"},
    {"6SCREEN0.BIN", TextScreen, "6MSC0000.BIN"},
    {"6SCREEN3.BIN", TextScreen, "6MSC0003.BIN"},
}};

constexpr std::array<std::string_view, kRunNames.size()> kRunFileNames = [] {
    std::array<std::string_view, kRunNames.size()> names{};
    for (std::size_t i = 0; i < kRunNames.size(); ++i) {
        names[i] = kRunNames[i].name;
    }
    return names;
}();

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::span<const RunName> run_names() {
    return kRunNames;
}

std::span<const std::string_view> run_file_names() {
    return kRunFileNames;
}

std::optional<RunName> find_run_name(std::string_view name) {
    for (const RunName& entry : kRunNames) {
        if (same_ignoring_case(entry.name, name)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string run_inputs_in_words() {
    std::string_view first_executable;
    std::string_view last_executable;
    std::string screen_file;
    for (const RunName& entry : kRunNames) {
        if (entry.role == Executable) {
            if (first_executable.empty()) {
                first_executable = entry.name;
            }
            last_executable = entry.name;
        }
        if (entry.role == Picture && screen_file.empty()) {
            // The episode digit leads the name and the index ends its stem.
            screen_file = entry.name;
            screen_file.front() = 'e';
            screen_file[screen_file.find('.') - 1] = 'n';
        }
    }
    return std::string(first_executable) + " to " + std::string(last_executable) + ", " +
           screen_file;
}

} // namespace screenlift
