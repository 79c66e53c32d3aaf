/*
 * Builds one table of the run's file names, each with its role and, for files lifted from another,
 * the name of that source, and answers questions about names from it. The table is made on first
 * use and kept until the program ends, so references and pointers into it stay valid. The plain
 * name list, the lookups and the wording of the inputs all walk this table, and some of them
 * depend on its order.
 */
#include "app/run_names.h"

#include <algorithm>

namespace screenlift {
namespace {

std::vector<RunName> make_run_names() {
    using enum RunNameRole;
    std::vector<RunName> names;
    std::vector<std::string> executables;
    for (const char episode : {'1', '2', '3', '4', '5', '6'}) {
        const bool later = episode == '4' || episode == '5';
        executables.push_back(kExecutableStem + std::string(1, episode) +
                              (later ? kLaterExecutableEnd : kExecutableEnd));
        names.push_back({executables.back(), Executable, {}});
    }
    // Pairs by position: executables[i] must belong to episode i + 1, as the loop above pushed
    // them. For i = 3 the digit is '4', giving 4LOADING.BIN with source KEEN4E.EXE.
    for (std::size_t i = 0; i < executables.size(); ++i) {
        const char episode = static_cast<char>('1' + i);
        names.push_back(
            {episode + std::string(episode <= '3' ? kEarlyScreenEnd : kLoadingScreenEnd),
             ExecutableScreen, executables[i]});
    }
    names.push_back({kPatchScriptName, PatchScript, {}});
    names.push_back({kHeaderTemplateName, Template, {}});
    names.push_back({kScratchName, Scratch, {}});
    for (const char episode : {'4', '5', '6'}) {
        // The std::string matters: a char added to a plain const char* would move the pointer
        // instead of joining text.
        const std::string stem = episode + std::string(kPictureStem);
        for (const char index : {'0', '1', '2', '3'}) {
            const bool picture = index == '1' || index == '2';
            names.push_back({stem + index + kPictureEnd, picture ? Picture : TextScreenImage, {}});
        }
        for (const char index : {'1', '2'}) {
            names.push_back({stem + index + kBmpEnd, Bitmap, stem + index + kPictureEnd});
        }
        // Episode 4 and index 0 give 4SCREEN0.BIN with source 4MSC0000.BIN.
        for (const char index : {'0', '3'}) {
            names.push_back({episode + std::string(kTextScreenStem) + index + kTextScreenEnd,
                             TextScreen, stem + index + kPictureEnd});
        }
    }
    return names;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first, since std::equal takes only the start of b and would read past
    // a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

const std::vector<RunName>& run_names() {
    static const std::vector<RunName> names = make_run_names();
    return names;
}

const std::vector<std::string>& run_file_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const RunName& entry : run_names()) {
            made.push_back(entry.name);
        }
        return made;
    }();
    return names;
}

const RunName* find_run_name(std::string_view name) {
    const std::vector<RunName>& names = run_names();
    const auto found = std::find_if(names.begin(), names.end(), [&](const RunName& entry) {
        return same_ignoring_case(entry.name, name);
    });
    return found == names.end() ? nullptr : &*found;
}

bool is_run_executable(std::string_view file_name) {
    const RunName* entry = find_run_name(file_name);
    return entry != nullptr && entry->role == RunNameRole::Executable;
}

std::optional<LiftedFrom> lifted_from(std::string_view file_name) {
    // Without a dot, rfind gives npos and substr keeps the whole name.
    const std::string_view stem = file_name.substr(0, file_name.rfind('.'));
    for (const RunName& entry : run_names()) {
        if (!same_ignoring_case(std::string_view(entry.name).substr(0, entry.name.rfind('.')),
                                stem)) {
            continue;
        }
        switch (entry.role) {
        case RunNameRole::Bitmap:
            return LiftedFrom{entry.source, LiftedForm::RunLengthPicture};
        case RunNameRole::TextScreen:
            return LiftedFrom{entry.source, LiftedForm::TextScreenImage};
        case RunNameRole::ExecutableScreen:
            return LiftedFrom{entry.name, LiftedForm::BareScreen};
        // Not a match yet: a picture shares its stem with its BMP and stands earlier in the table.
        // For 4MSC0001.BMP the walk passes the Picture entry here, then returns 4MSC0001.BIN at
        // the Bitmap entry.
        default:
            break;
        }
    }
    return std::nullopt;
}

bool is_input(RunNameRole role) {
    return role == RunNameRole::Executable || role == RunNameRole::Picture ||
           role == RunNameRole::TextScreenImage;
}

std::string run_inputs_in_words() {
    std::vector<std::string> executables;
    for (const RunName& entry : run_names()) {
        if (entry.role == RunNameRole::Executable) {
            executables.push_back(entry.name);
        }
    }
    // Relies on the table listing the executables in episode order; the result is "KEEN1.EXE to
    // KEEN6.EXE, eMSC000n.BIN".
    return executables.front() + " to " + executables.back() + ", e" + kPictureStem + "n" +
           kPictureEnd;
}

} // namespace screenlift
