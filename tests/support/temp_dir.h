#pragma once

// A fresh directory per test, removed again afterwards, with small helpers to
// put files in and read them back as bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace screenlift::testing {

using Bytes = std::vector<std::uint8_t>;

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

private:
    std::filesystem::path m_path;
};

} // namespace screenlift::testing
