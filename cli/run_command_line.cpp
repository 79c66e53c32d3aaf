#include "cli/run_command_line.h"

namespace screenlift {

RunCommandLine read_run_command_line(std::span<const std::string> words) {
    RunCommandLine line;
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        line.help = true;
        return line;
    }
    if (words.size() == 1 && words[0] == "--version") {
        line.version = true;
        return line;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-n" || words[i] == "--dry-run") {
            line.dry_run = true;
        } else if (words[i] == "-C" && i + 1 < words.size()) {
            line.directories.push_back(words[++i]);
        } else if (words[i].starts_with("-C") && words[i].size() > 2) {
            line.directories.push_back(words[i].substr(2));
        } else {
            line.wrong = true;
            return line;
        }
    }
    return line;
}

std::string joined_directory(const std::vector<std::string>& directories) {
    std::string joined;
    for (const std::string& directory : directories) {
        const bool absolute = directory.starts_with('/') || directory.starts_with('\\') ||
                              (directory.size() >= 2 && directory[1] == ':');
        if (joined.empty() || absolute) {
            joined = directory;
        } else {
            if (!joined.ends_with('/') && !joined.ends_with('\\')) {
                joined += '/';
            }
            joined += directory;
        }
    }
    return joined;
}

} // namespace screenlift
