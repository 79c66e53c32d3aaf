#pragma once

// Permissions do not bind root, so tests of files the tool may not write run
// their part as an ordinary user when the suite runs as root.

#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/types.h>
#endif

namespace screenlift::testing {

#ifdef _WIN32
// Windows has no user numbers: the read-only attribute binds every user
// where it binds at all (tests/support/windows_privileges.cpp).
constexpr int kUnprivilegedUser = -1;
#else
constexpr uid_t kUnprivilegedUser = 65534; // the usual "nobody"
#endif

// As root, becomes kUnprivilegedUser for good; false when that fails. A
// process that is not root stays as it is.
bool drop_privileges();

// As root, hands `path` and everything below it to kUnprivilegedUser, so the
// dropped process may use it.
void give_away(const std::filesystem::path& path);

// Whether a process that dropped its privileges may run `binary` (when not
// empty) and list and enter `directory`, which is given away first.
bool can_run_unprivileged(const std::filesystem::path& directory,
                          const std::filesystem::path& binary = {});

// Runs `body` in a child process that has dropped its privileges and returns
// its result (false also when the child cannot drop them or dies).
// `directory` is given away first.
bool run_unprivileged(const std::filesystem::path& directory, const std::function<bool()>& body);

} // namespace screenlift::testing
