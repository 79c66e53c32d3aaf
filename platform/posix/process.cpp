#include "platform/host.h"
#include "platform/posix/host_parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace screenlift {
namespace {

// Blocks up to this size come from the heap and stay there when freed.
constexpr int kKeptBlockBytes = 32 * 1024 * 1024;

} // namespace

void prepare_process() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            if (fd == STDOUT_FILENO) {
                posix::note_output_closed();
            }
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
    // Memory freed by one picture is taken again by the next; left to the
    // defaults, each block above 128 KiB is mapped afresh and every page of
    // it faults in zeroed from the kernel again.
    mallopt(M_MMAP_THRESHOLD, kKeptBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptBlockBytes);
#endif
}

void prepare_standard_streams() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

int change_directory(const std::string& directory) {
    return ::chdir(directory.c_str()) == 0 ? 0 : errno;
}

} // namespace screenlift
