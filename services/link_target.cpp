#include "services/link_target.h"

#include <array>
#include <string_view>
#include <vector>

namespace screenlift {
namespace {

constexpr std::array<std::string_view, 2> kSystemTrees = {"/dev", "/proc"};
// Links followed before giving up, as Linux gives up on a name.
constexpr int kMostLinks = 40;
// Directories climbed from a link's target towards the root; a path of
// PATH_MAX bytes has fewer.
constexpr int kMostLevels = 2048;

// The absolute path `path` with "." and ".." taken as words and repeated
// slashes dropped.
std::string lexically_normal(std::string_view path) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view word = path.substr(at, slash - at);
        if (word == "..") {
            if (!words.empty()) {
                words.pop_back();
            }
        } else if (!word.empty() && word != ".") {
            words.push_back(word);
        }
        at = slash + 1;
    }
    std::string normal;
    for (const std::string_view word : words) {
        normal += '/';
        normal += word;
    }
    return normal.empty() ? "/" : normal;
}

bool lies_in(std::string_view path, std::string_view tree) {
    return path == tree ||
           (path.starts_with(tree) && path.size() > tree.size() && path[tree.size()] == '/');
}

struct Tree {
    std::string_view name;
    FileIdentity identity;
};

// The system tree that holds the directory `directory`, found by climbing
// its ".." entries (so through whatever links led there); "" for none.
std::string_view tree_holding(Os& os, std::string directory, const std::vector<Tree>& trees) {
    FileIdentity here = os.identify_file(directory);
    for (int level = 0; level < kMostLevels && here.ok(); ++level) {
        for (const Tree& tree : trees) {
            if (here.same_file(tree.identity)) {
                return tree.name;
            }
        }
        directory += "/..";
        const FileIdentity above = os.identify_file(directory);
        if (above.same_file(here)) {
            break; // the root is its own parent
        }
        here = above;
    }
    return "";
}

// The part of `name` up to its last slash, or "" for a name without one.
std::string directory_part(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

std::vector<Tree> system_trees(Os& os) {
    std::vector<Tree> trees;
    for (const std::string_view tree : kSystemTrees) {
        const FileIdentity identity = os.identify_file(std::string(tree));
        if (identity.ok()) {
            trees.push_back(Tree{tree, identity});
        }
    }
    return trees;
}

// The system tree that holds the directory of `name`.
std::string_view tree_holding_name(Os& os, const std::string& name,
                                   const std::vector<Tree>& trees) {
    const std::string directory = directory_part(name);
    return tree_holding(os, directory.empty() ? "." : directory, trees);
}

// The system tree that one of the links from `name` on leads into, or "".
std::string_view system_tree_reached(Os& os, const std::string& name,
                                     const std::vector<Tree>& trees) {
    std::string link = name;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        const LinkText text = os.read_link(link);
        if (!text.ok() || text.text.empty()) {
            break;
        }
        const bool absolute = text.text.front() == '/';
        if (absolute) {
            for (const std::string_view tree : kSystemTrees) {
                if (lies_in(lexically_normal(text.text), tree)) {
                    return tree;
                }
            }
        }
        // A relative link's text goes on from the link's own directory.
        std::string target = absolute ? text.text : directory_part(link) + text.text;
        if (const std::string_view tree = tree_holding_name(os, target, trees); !tree.empty()) {
            return tree;
        }
        const OsResult type = os.name_type(target);
        if (!type.ok() || static_cast<FileType>(type.value) != FileType::SymbolicLink) {
            break;
        }
        link = std::move(target);
    }
    return "";
}

std::string kind_text(FileType type) {
    switch (type) {
    case FileType::Directory:
        return "a directory";
    case FileType::Fifo:
        return "a FIFO";
    case FileType::Socket:
        return "a socket";
    case FileType::CharacterDevice:
    case FileType::BlockDevice:
        return "a device";
    case FileType::Regular:
    case FileType::SymbolicLink:
    case FileType::Other:
        break;
    }
    return "";
}

} // namespace

std::string refused_link(Os& os, const std::string& name) {
    // Leading nowhere (ENOENT), round in a loop (ELOOP) or unreadable: no
    // file is reached through the link, and the rename replaces it alone.
    if (const OsResult target = os.target_type(name); target.ok()) {
        const auto type = static_cast<FileType>(target.value);
        if (type != FileType::Regular) {
            const std::string kind = kind_text(type);
            return kind.empty() ? "a symbolic link, not to a regular file"
                                : "a symbolic link to " + kind + ", not a regular file";
        }
    }
    const std::vector<Tree> trees = system_trees(os);
    if (const std::string_view tree = system_tree_reached(os, name, trees); !tree.empty()) {
        return "a symbolic link into " + std::string(tree) + ", not a regular file";
    }
    // A link that is itself the system's, such as /dev/fd/1.
    if (const std::string_view tree = tree_holding_name(os, name, trees); !tree.empty()) {
        return "a symbolic link in " + std::string(tree) + ", not a regular file";
    }
    return "";
}

} // namespace screenlift
