/*
 * Runs a piece of a test as an unprivileged user by forking. The directory is handed over while
 * the process is still root, then the child drops its rights and reports a single yes or no
 * through its exit status. The parent keeps its own rights, since the drop cannot be undone and
 * happens only in the child.
 */
#include "tests/support/privileges.h"

#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace screenlift::testing {
namespace {

// A failed fork gives -1, which must not reach waitpid, where it means any child. Death by a
// signal counts as failure.
bool child_succeeded(pid_t child) {
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// lchown: a link is handed over itself, never what it points to. A failure
// shows as the refusal it leads to.
void hand_over(const std::filesystem::path& path) {
    if (lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
        return;
    }
}

} // namespace

bool drop_privileges() {
    if (geteuid() != 0) {
        return true;
    }
    // The user goes last: once it is changed, the process may no longer set its groups.
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedUser) == 0 &&
           setuid(kUnprivilegedUser) == 0 && geteuid() == kUnprivilegedUser;
}

void give_away(const std::filesystem::path& path) {
    if (geteuid() != 0) {
        return;
    }
    hand_over(path);
    std::error_code ignored;
    // Looks at the path itself, so a link to a directory is handed over but not walked.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
            hand_over(entry.path());
        }
    }
}

bool can_run_unprivileged(const std::filesystem::path& directory,
                          const std::filesystem::path& binary) {
    give_away(directory);
    const pid_t child = fork();
    if (child == 0) {
        const bool can = drop_privileges() &&
                         (binary.empty() || access(binary.c_str(), X_OK) == 0) &&
                         access(directory.c_str(), R_OK | X_OK) == 0;
        // _exit skips the exit handlers and the buffered output inherited from the parent, which
        // would otherwise run or appear twice.
        _exit(can ? 0 : 1);
    }
    return child_succeeded(child);
}

bool run_unprivileged(const std::filesystem::path& directory, const std::function<bool()>& body) {
    give_away(directory);
    const pid_t child = fork();
    if (child == 0) {
        const bool passed = drop_privileges() && body();
        std::fflush(nullptr); // what the body printed goes out before _exit
        _exit(passed ? 0 : 1);
    }
    return child_succeeded(child);
}

} // namespace screenlift::testing
