/*
 * Lays out, reads back and removes the directories that tests work in. Both directions go through
 * one Files value keyed by name, where a trailing slash marks a directory: snapshot fills such a
 * value from disk and lay_out writes one out. TempDir owns one directory from constructor to
 * destructor and passes its path to these two.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace screenlift::testing {

Files snapshot(const std::filesystem::path& directory) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // Tests on an entry report through this code instead of throwing, so a link whose target
        // is gone fails both tests below and is listed with no bytes.
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            files[name + "/"] = Bytes{};
            continue;
        }
        // A FIFO or a device is listed, never read: reading one could block.
        if (!entry.is_regular_file(ignored)) {
            files[name] = Bytes{};
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void lay_out(const std::filesystem::path& directory, const Files& files) {
    std::filesystem::create_directories(directory);
    for (const auto& [name, bytes] : files) {
        if (name.ends_with('/')) {
            // The marking slash is cut off again: "SAVES/" has six characters, and the first five
            // name the directory. One that is already there is no error.
            std::filesystem::create_directory(directory / name.substr(0, name.size() - 1));
            continue;
        }
        std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: names are drawn until one is free.
    std::random_device random;
    // An empty m_path means no directory has been made yet; it ends the loop on success and tells
    // the check below that all 100 draws failed.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() /
            ("screenlift-test-" + std::to_string(random()) + std::to_string(random()));
        std::error_code taken;
        // True only when this call made the directory, so one that already exists is never taken
        // over, nor removed by the destructor later.
        if (std::filesystem::create_directory(candidate, taken)) {
            m_path = candidate;
        }
    }
    if (m_path.empty()) {
        throw std::runtime_error("no temporary directory could be made");
    }
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "screenlift-test-XXXXXX").string();
    // The X's are overwritten in place with the name chosen, so the pattern must be a writable
    // string, and m_path can be set only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
#endif
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only entries behind; make them removable first.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    // The loop visits what is inside the directory but not the directory itself, which must be
    // writable too before its entries can be removed.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    // Sharing lay_out means its naming rule holds here too: a name ending in a slash makes a
    // directory and the bytes are not used.
    lay_out(m_path, Files{{name, bytes}});
}

void TempDir::write(const std::string& name, const std::string& text) const {
    write(name, Bytes(text.begin(), text.end()));
}

Bytes TempDir::read(const std::string& name) const {
    std::ifstream in(m_path / name, std::ios::binary);
    if (!in) {
        // Throwing keeps a file that cannot be opened apart from an empty one, which reads as no
        // bytes.
        throw std::runtime_error("cannot read " + name);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& name) const {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link to a missing target still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(m_path / name, ignored));
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        out.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace screenlift::testing
