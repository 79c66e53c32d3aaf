#include "app/run_names.h"

namespace screenlift {
namespace {

std::vector<std::string> make_run_file_names() {
    std::vector<std::string> names;
    for (const char episode : {'1', '2', '3', '4', '5', '6'}) {
        const bool later = episode == '4' || episode == '5';
        names.push_back(kExecutableStem + std::string(1, episode) +
                        (later ? kLaterExecutableEnd : kExecutableEnd));
    }
    for (const char episode : {'1', '2', '3', '4', '5', '6'}) {
        names.push_back(episode +
                        std::string(episode <= '3' ? kEarlyScreenEnd : kLoadingScreenEnd));
    }
    names.insert(names.end(), {kPatchScriptName, kHeaderTemplateName, kScratchName});
    for (const char episode : {'4', '5', '6'}) {
        const std::string stem = episode + std::string(kPictureStem);
        for (const char index : {'0', '1', '2', '3'}) {
            names.push_back(stem + index + kPictureEnd);
        }
        for (const char index : {'1', '2'}) {
            names.push_back(stem + index + kBmpEnd);
        }
        for (const char index : {'0', '3'}) {
            names.push_back(episode + std::string(kTextScreenStem) + index + kTextScreenEnd);
        }
    }
    return names;
}

} // namespace

const std::vector<std::string>& run_file_names() {
    static const std::vector<std::string> names = make_run_file_names();
    return names;
}

} // namespace screenlift
