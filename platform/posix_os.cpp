#include "platform/posix_os.h"

#include "platform/host.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace screenlift {
namespace {

OsResult failure() {
    return OsResult{0, errno};
}

int open_flags(Access access) {
    switch (access) {
    case Access::ReadWrite:
        return O_RDWR;
    case Access::WriteOnly:
        return O_WRONLY;
    case Access::ReadOnly:
        return O_RDONLY;
    }
    return O_RDONLY;
}

// The first signal that asked the process to end; 0 while none has come.
volatile std::sig_atomic_t g_pending_signal = 0;

// The temporary file a second ending signal removes before the process
// dies, relative to its directory's handle. Both are set and cleared only
// while the ending signals are blocked, together with the file's creation
// and its rename or removal, so the handler never sees a name that is not
// (or no longer) a file of this process's own. A name that would not fit
// could not be opened either (PATH_MAX is 4096).
char g_temporary_name[4096] = {};
int g_temporary_directory = -1;
volatile std::sig_atomic_t g_temporary_held = 0;

// The run stops at its next file operation and keeps its work; a second
// signal before then ends the process at once, in case that never comes.
// unlinkat is safe in a signal handler; nothing else here needs care.
extern "C" void note_ending_signal(int signal_number) {
    if (g_pending_signal != 0) {
        if (g_temporary_held != 0) {
            ::unlinkat(g_temporary_directory, g_temporary_name, 0);
        }
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    g_pending_signal = signal_number;
}

// The signals that ask the process to end, which a run notes and stops at.
constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The ending signals held back for the scope's life; one that comes meanwhile
// is delivered when it ends.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked() {
        sigset_t ending{};
        sigemptyset(&ending);
        for (const int signal_number : kNotedSignals) {
            sigaddset(&ending, signal_number);
        }
        sigprocmask(SIG_BLOCK, &ending, &m_before);
    }
    ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &m_before, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked(EndingSignalsBlocked&&) = delete;
    EndingSignalsBlocked& operator=(EndingSignalsBlocked&&) = delete;

private:
    sigset_t m_before{};
};

// The terminal settings to put back if a signal ends the key wait.
struct termios g_saved_terminal {};
volatile std::sig_atomic_t g_terminal_saved = 0;

extern "C" void restore_terminal_and_die(int signal_number) {
    if (g_terminal_saved != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Whether standard output was closed when the process started: /dev/null
// then stands in for it, and a command's result written there is lost.
bool g_output_closed = false;

// Blocks up to this size come from the heap and stay there when freed.
constexpr int kKeptBlockBytes = 32 * 1024 * 1024;

// The signals that end the key wait at once, the terminal settings put back
// first: the noted ones and SIGQUIT, which would leave the terminal without
// echo too.
constexpr int kKeyWaitEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Every byte to a standard stream, over short writes and EINTR (value: the
// count); a write that takes nothing counts as a full medium.
OsResult write_fully(int handle, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return failure();
        }
        if (put == 0) {
            return OsResult{0, ENOSPC};
        }
        done += static_cast<std::size_t>(put);
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

void sleep_ms(int ms) {
    struct timespec rest {
        ms / 1000, static_cast<long>(ms % 1000) * 1000000L
    };
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

} // namespace

PosixOs::PosixOs(const std::string& directory) {
    m_directory = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_directory < 0) {
        m_directory_error = errno;
    }
}

PosixOs::~PosixOs() {
    if (m_directory >= 0) {
        ::close(m_directory);
    }
}

OsResult PosixOs::open_file(const std::string& name, Access access, Links links) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    // Without O_NONBLOCK a FIFO would wait for a partner for ever; the caller
    // refuses anything but a regular file once it is open.
    const int flags = open_flags(access) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                      (links == Links::Refuse ? O_NOFOLLOW : 0);
    int handle = -1;
    do {
        handle = ::openat(m_directory, name.c_str(), flags);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? failure() : OsResult{handle, 0};
}

OsResult PosixOs::create_file(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    int handle = -1;
    do {
        handle = ::openat(m_directory, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? failure() : OsResult{handle, 0};
}

OsResult PosixOs::close_file(int handle) {
    // Linux frees the descriptor even when close reports an error, so it is
    // never retried.
    return ::close(handle) != 0 ? failure() : OsResult{};
}

OsResult PosixOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(handle, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failure();
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

OsResult PosixOs::write_at(int handle, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(handle, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The bytes that went out before the failure are counted with
            // it; what the failure means is the caller's to decide.
            return OsResult{static_cast<std::int64_t>(done), errno};
        }
        if (put == 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

OsResult PosixOs::truncate_file(int handle, std::int64_t length) {
    int rc = 0;
    do {
        rc = ::ftruncate(handle, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc != 0 ? failure() : OsResult{};
}

OsResult PosixOs::file_size(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        return failure();
    }
    return OsResult{static_cast<std::int64_t>(info.st_size), 0};
}

OsResult PosixOs::remove_file(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    return ::unlinkat(m_directory, name.c_str(), 0) != 0 ? failure() : OsResult{};
}

static EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::Regular;
    }
    return S_ISDIR(mode) ? EntryKind::Directory : EntryKind::Other;
}

OsResult PosixOs::can_write(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    if (::faccessat(m_directory, name.c_str(), W_OK, AT_EACCESS) == 0) {
        return OsResult{1, 0};
    }
    if (errno == EACCES || errno == EROFS) {
        return OsResult{0, 0};
    }
    return failure();
}

DirectoryListing PosixOs::list_directory() {
    DirectoryListing listing;
    if (m_directory < 0) {
        listing.error = m_directory_error;
        return listing;
    }
    const int handle = ::openat(m_directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* directory = ::fdopendir(handle);
    if (directory == nullptr) {
        listing.error = errno;
        ::close(handle);
        return listing;
    }
    // The directory is closed again whatever happens, memory running out
    // included.
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, ::closedir);
    errno = 0;
    while (const struct dirent* entry = ::readdir(directory)) {
        DirectoryEntry found{entry->d_name, EntryKind::Other, entry->d_type == DT_LNK};
        struct stat info {};
        if (entry->d_type == DT_REG) {
            found.kind = EntryKind::Regular;
        } else if (entry->d_type == DT_DIR) {
            found.kind = EntryKind::Directory;
        } else if (entry->d_type == DT_UNKNOWN &&
                   ::fstatat(m_directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.is_link = S_ISLNK(info.st_mode);
            found.kind = kind_of(info.st_mode);
        }
        if (found.is_link) {
            // What the link leads to; one that leads nowhere (or only to
            // itself) holds nothing.
            found.kind = ::fstatat(m_directory, entry->d_name, &info, 0) == 0
                             ? kind_of(info.st_mode)
                             : EntryKind::Missing;
        }
        listing.entries.push_back(std::move(found));
        errno = 0;
    }
    if (errno != 0) {
        listing.error = errno;
    }
    return listing;
}

namespace {

FileType type_of(const struct stat& info) {
    FileType type = FileType::Other;
    if (S_ISREG(info.st_mode)) {
        type = FileType::Regular;
    } else if (S_ISDIR(info.st_mode)) {
        type = FileType::Directory;
    } else if (S_ISFIFO(info.st_mode)) {
        type = FileType::Fifo;
    } else if (S_ISSOCK(info.st_mode)) {
        type = FileType::Socket;
    } else if (S_ISCHR(info.st_mode)) {
        type = FileType::CharacterDevice;
    } else if (S_ISBLK(info.st_mode)) {
        type = FileType::BlockDevice;
    } else if (S_ISLNK(info.st_mode)) {
        type = FileType::SymbolicLink;
    }
    return type;
}

FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_nlink), 0};
}

} // namespace

OsResult PosixOs::file_type(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        return failure();
    }
    return OsResult{static_cast<std::int64_t>(type_of(info)), 0};
}

OsResult PosixOs::name_type(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    struct stat info {};
    if (::fstatat(m_directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return failure();
    }
    return OsResult{static_cast<std::int64_t>(type_of(info)), 0};
}

OsResult PosixOs::target_type(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    struct stat info {};
    if (::fstatat(m_directory, name.c_str(), &info, 0) != 0) {
        return failure();
    }
    return OsResult{static_cast<std::int64_t>(type_of(info)), 0};
}

LinkText PosixOs::read_link(const std::string& name) {
    if (m_directory < 0) {
        return LinkText{"", m_directory_error};
    }
    // A link's text is at most PATH_MAX bytes; one that fills the buffer
    // may have been cut, so it is read again into a larger one.
    std::string text(256, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(m_directory, name.c_str(), text.data(), text.size());
        if (got < 0) {
            return LinkText{"", errno};
        }
        if (static_cast<std::size_t>(got) < text.size()) {
            text.resize(static_cast<std::size_t>(got));
            return LinkText{text, 0};
        }
        if (text.size() > 65536) {
            return LinkText{"", ENAMETOOLONG};
        }
        text.resize(text.size() * 2);
    }
}

OsResult PosixOs::sync_directory(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    int handle = -1;
    do {
        handle = ::openat(m_directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        return failure();
    }
    const OsResult synced = sync_file(handle);
    ::close(handle);
    return synced;
}

OsResult PosixOs::create_temporary(const std::string& name) {
    if (name.size() >= sizeof g_temporary_name) {
        return OsResult{0, ENAMETOOLONG};
    }
    const EndingSignalsBlocked blocked;
    const OsResult created = create_file(name);
    if (created.ok()) {
        name.copy(g_temporary_name, name.size());
        g_temporary_name[name.size()] = '\0';
        g_temporary_directory = m_directory;
        g_temporary_held = 1;
    }
    return created;
}

OsResult PosixOs::rename_temporary(const std::string& from, const std::string& to) {
    const EndingSignalsBlocked blocked;
    const OsResult renamed = rename_file(from, to);
    if (renamed.ok()) {
        g_temporary_held = 0;
    }
    return renamed;
}

OsResult PosixOs::remove_temporary(const std::string& name) {
    const EndingSignalsBlocked blocked;
    const OsResult removed = remove_file(name);
    g_temporary_held = 0;
    return removed;
}

FileIdentity PosixOs::identify_file(const std::string& name) {
    if (m_directory < 0) {
        return FileIdentity{0, 0, 0, m_directory_error};
    }
    struct stat info {};
    if (::fstatat(m_directory, name.c_str(), &info, 0) != 0) {
        return FileIdentity{0, 0, 0, errno};
    }
    return identity_of(info);
}

FileIdentity PosixOs::identify_handle(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        return FileIdentity{0, 0, 0, errno};
    }
    return identity_of(info);
}

OsResult PosixOs::sync_file(int handle) {
    int rc = 0;
    do {
        rc = ::fsync(handle);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 ? failure() : OsResult{};
}

OsResult PosixOs::rename_file(const std::string& from, const std::string& to) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    return ::renameat(m_directory, from.c_str(), m_directory, to.c_str()) != 0 ? failure()
                                                                               : OsResult{};
}

OsResult PosixOs::lock_directory(LockWait wait) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    if (wait == LockWait::No) {
        return ::flock(m_directory, LOCK_EX | LOCK_NB) != 0 ? failure() : OsResult{};
    }
    // A signal while waiting is how the user gives up (EINTR). One that came
    // just before a blocking flock would only be noted, and the wait would go
    // on for ever; so the ending signals stay blocked except inside ppoll,
    // which lets them in atomically, and the lock is tried every 50 ms.
    sigset_t ending{};
    sigset_t before{};
    sigemptyset(&ending);
    for (const int signal_number : kNotedSignals) {
        sigaddset(&ending, signal_number);
    }
    sigprocmask(SIG_BLOCK, &ending, &before);
    OsResult result;
    for (;;) {
        if (g_pending_signal != 0) {
            result = OsResult{0, EINTR};
            break;
        }
        if (::flock(m_directory, LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            result = failure();
            break;
        }
        struct timespec pause {
            0, 50000000 // 50 ms
        };
        ::ppoll(nullptr, 0, &pause, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

void PosixOs::unlock_directory() {
    if (m_directory >= 0) {
        ::flock(m_directory, LOCK_UN);
    }
}

bool PosixOs::output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool PosixOs::input_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

void PosixOs::write_console(std::span<const std::uint8_t> bytes) {
    // A closed or broken standard output: the bytes are dropped.
    write_fully(STDOUT_FILENO, bytes);
}

OsResult PosixOs::write_output(std::span<const std::uint8_t> bytes) {
    if (g_output_closed) {
        return OsResult{0, EBADF};
    }
    return write_fully(STDOUT_FILENO, bytes);
}

void PosixOs::write_error(std::string_view text) {
    write_fully(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool PosixOs::error_is_output() {
    struct stat output {};
    struct stat error {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
           output.st_dev == error.st_dev && output.st_ino == error.st_ino;
}

std::int64_t PosixOs::now_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string PosixOs::local_date() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char text[16] = {};
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d", &local) != 8) {
        return "00000000";
    }
    return text;
}

void PosixOs::wait_for_key(int pause_ms) {
    struct termios saved {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    g_saved_terminal = saved;
    g_terminal_saved = 1;
    struct sigaction old_actions[std::size(kKeyWaitEndingSignals)]{};
    struct sigaction restore {};
    restore.sa_handler = restore_terminal_and_die;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kKeyWaitEndingSignals); ++i) {
        sigaction(kKeyWaitEndingSignals[i], &restore, &old_actions[i]);
    }

    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);

    sleep_ms(pause_ms);
    tcflush(STDIN_FILENO, TCIFLUSH);
    unsigned char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }

    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    g_terminal_saved = 0;
    for (std::size_t i = 0; i < std::size(kKeyWaitEndingSignals); ++i) {
        sigaction(kKeyWaitEndingSignals[i], &old_actions[i], nullptr);
    }
}

int PosixOs::pending_signal() {
    return g_pending_signal;
}

void PosixOs::end_by_signal(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal_number);
    _exit(128 + signal_number); // only if the signal did not end the process
}

void prepare_process() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            if (fd == STDOUT_FILENO) {
                g_output_closed = true;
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

int write_standard_output_text(std::string_view text) {
    if (g_output_closed) {
        return EBADF;
    }
    return write_fully(STDOUT_FILENO,
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
        .error;
}

int close_standard_output() {
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        return errno;
    }
    return 0;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

int change_directory(const std::string& directory) {
    return ::chdir(directory.c_str()) == 0 ? 0 : errno;
}

void note_ending_signals() {
    // A signal that was ignored when the process started (as under nohup,
    // or for a background job) stays ignored. No SA_RESTART: a wait for the
    // directory lock is to end at the signal.
    struct sigaction note {};
    note.sa_handler = note_ending_signal;
    sigemptyset(&note.sa_mask);
    for (const int signal_number : kNotedSignals) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(signal_number, &note, nullptr);
        }
    }
}

std::string host_error_text(int error) {
    return std::strerror(error);
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void write_standard_error(std::string_view text) {
    write_fully(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

} // namespace screenlift
