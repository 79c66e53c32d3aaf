// Windows has no ordinary user to become: the read-only attribute binds
// every user, administrators too, wherever the file system keeps it. So a
// part meant for an ordinary user runs as it is, where a read-only file
// truly refuses to be written; where it does not (wine run as root, which
// maps the attribute to permission bits that bind nobody), it is skipped.

#include "tests/support/privileges.h"

#include <fstream>

#include <windows.h>

namespace screenlift::testing {

bool drop_privileges() {
    return true;
}

void give_away(const std::filesystem::path& /*path*/) {}

bool can_run_unprivileged(const std::filesystem::path& directory,
                          const std::filesystem::path& /*binary*/) {
    const std::filesystem::path probe = directory / "read-only-probe";
    std::ofstream(probe) << "x";
    SetFileAttributesW(probe.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    const HANDLE handle = CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool binds = handle == INVALID_HANDLE_VALUE;
    if (!binds) {
        CloseHandle(handle);
    }
    SetFileAttributesW(probe.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(probe.wstring().c_str());
    return binds;
}

bool run_unprivileged(const std::filesystem::path& directory, const std::function<bool()>& body) {
    return can_run_unprivileged(directory) && body();
}

} // namespace screenlift::testing
