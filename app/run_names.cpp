#include "app/run_names.h"

#include <algorithm>
#include <array>

namespace screenlift {
namespace {

constexpr std::array<std::string_view, 39> kRunFileNames{
    "KEEN1.EXE",    "KEEN2.EXE",    "KEEN3.EXE",    "KEEN4E.EXE",   "KEEN5E.EXE",   "KEEN6.EXE",
    "1SCREEN0.BIN", "2SCREEN0.BIN", "3SCREEN0.BIN", "4LOADING.BIN", "5LOADING.BIN", "6LOADING.BIN",
    "PATCH.PAT",    "HEADER.000",   "TEMP.000",     "4MSC0000.BIN", "4MSC0001.BIN", "4MSC0002.BIN",
    "4MSC0003.BIN", "4MSC0001.BMP", "4MSC0002.BMP", "4SCREEN0.BIN", "4SCREEN3.BIN", "5MSC0000.BIN",
    "5MSC0001.BIN", "5MSC0002.BIN", "5MSC0003.BIN", "5MSC0001.BMP", "5MSC0002.BMP", "5SCREEN0.BIN",
    "5SCREEN3.BIN", "6MSC0000.BIN", "6MSC0001.BIN", "6MSC0002.BIN", "6MSC0003.BIN", "6MSC0001.BMP",
    "6MSC0002.BMP", "6SCREEN0.BIN", "6SCREEN3.BIN",
};

// The executables lead the table.
constexpr std::size_t kExecutables = 6;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_in_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

std::span<const std::string_view> run_file_names() {
    return kRunFileNames;
}

bool is_run_executable(std::string_view file_name) {
    return std::any_of(kRunFileNames.begin(), kRunFileNames.begin() + kExecutables,
                       [&](std::string_view name) { return equal_in_any_case(name, file_name); });
}

std::optional<LiftedFrom> lifted_from(std::string_view file_name) {
    std::string stem(file_name.substr(0, file_name.rfind('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(), upper);
    if (stem.size() != 8) {
        return std::nullopt;
    }
    const char episode = stem[0];
    const char index = stem[7];
    const std::string_view middle = std::string_view(stem).substr(1, 6);
    if (episode >= '1' && episode <= '3' && stem.substr(1) == "SCREEN0") {
        return LiftedFrom{stem + ".BIN", LiftedForm::BareScreen};
    }
    if (episode < '4' || episode > '6') {
        return std::nullopt;
    }
    if (stem.substr(1) == "LOADING") {
        return LiftedFrom{stem + ".BIN", LiftedForm::BareScreen};
    }
    if (middle == "SCREEN" && (index == '0' || index == '3')) {
        return LiftedFrom{std::string{episode} + "MSC000" + index + ".BIN",
                          LiftedForm::TextScreenImage};
    }
    if (middle == "MSC000" && (index == '1' || index == '2')) {
        return LiftedFrom{stem + ".BIN", LiftedForm::RunLengthPicture};
    }
    return std::nullopt;
}

} // namespace screenlift
