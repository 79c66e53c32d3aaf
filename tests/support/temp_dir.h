#pragma once

// A fresh directory per test, removed again afterwards, with small helpers to
// put files in and read them back as bytes.

#include "tests/support/bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace screenlift::testing {

// Every entry of `directory`: regular files with their bytes, subdirectories
// as "NAME/", anything else with no bytes. Links are followed.
Files snapshot(const std::filesystem::path& directory);
// Creates each entry of `files` in `directory` (a "NAME/" as a directory).
void lay_out(const std::filesystem::path& directory, const Files& files);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&&) = delete;
    TempDir& operator=(TempDir&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return m_path / name;
    }

    void write(const std::string& name, const Bytes& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    [[nodiscard]] Bytes read(const std::string& name) const;
    [[nodiscard]] bool exists(const std::string& name) const;
    // The names in the directory, sorted.
    [[nodiscard]] std::vector<std::string> names() const;
    [[nodiscard]] Files files() const { return snapshot(m_path); }
    void put(const Files& files) const { lay_out(m_path, files); }

private:
    std::filesystem::path m_path;
};

} // namespace screenlift::testing
