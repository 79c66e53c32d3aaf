/*
 * Does the file work of PosixOs against one directory descriptor, which the constructor opens and
 * the *at calls resolve relative names from, so a later change of current directory does not move
 * them. Calls that take a name check that descriptor first and return the errno kept from
 * construction if it never opened; calls that take a handle go straight to the kernel. Failures
 * come back as errno values beside the result, with 0 for success.
 */
#include "platform/posix/posix_os.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace screenlift {
namespace {

// Reads errno, so it has to run straight after the failed call, before another call can overwrite
// it.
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
    // Reached only by a value outside the enumerators above.
    return O_RDONLY;
}

} // namespace

// A constructor has no result to return, so a failure is kept instead: m_directory stays negative
// and the errno, say ENOENT for a missing path, is handed back by each later call that needs the
// directory.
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

// With Links::Refuse only a link in the last part of the name is refused; links in earlier parts
// are still followed. O_NOCTTY keeps a terminal opened by name from becoming the controlling one.
OsResult PosixOs::open_file(const std::string& name, Access access, Links links) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    // Without O_NONBLOCK a FIFO would wait for a partner for ever; the caller
    // refuses anything but a regular file once it is open.
    const int flags = open_flags(access) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                      (links == Links::Refuse ? O_NOFOLLOW : 0);
    int handle = -1;
    // The ending signals are handled without SA_RESTART, so one can interrupt a slow open; that is
    // no failure of the file.
    do {
        handle = ::openat(m_directory, name.c_str(), flags);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? failure() : OsResult{handle, 0};
}

// O_EXCL makes the check and the creation one step: a name already taken, even by a dangling link,
// gives EEXIST and nothing is overwritten. The umask cuts 0666, so 022 leaves 0644.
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

// Goes on over short reads, so a count below out.size() means the file ended. Asked for 100 bytes
// at offset 950 of a 1000-byte file, pread gives 50, then 0, and the value is 50. An error midway
// drops the count.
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

// Continues after a short write: if 60 of 100 bytes at offset 0 are taken, the next call writes 40
// at offset 60. Unlike in read_at, value and error can both be nonzero.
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
        // Ends a loop that might otherwise spin; the caller gets a short count with error 0, so
        // the count has to be compared too.
        if (put == 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

// A length beyond the present end extends the file, and the added part reads as zeros.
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

// Removes a symbolic link itself, not its target; flags of 0 mean a directory is refused.
OsResult PosixOs::remove_file(const std::string& name) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    return ::unlinkat(m_directory, name.c_str(), 0) != 0 ? failure() : OsResult{};
}

// Coarser than type_of: devices, sockets and FIFOs all become Other, as does a link whose mode
// came from a stat that did not follow it.
static EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::Regular;
    }
    return S_ISDIR(mode) ? EntryKind::Directory : EntryKind::Other;
}

// Has three outcomes: value 1 for yes, value 0 without error for a plain no, and an errno when the
// question had no answer, such as ENOENT. AT_EACCESS tests the effective ids, which open goes by,
// rather than the real ones.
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
    // Reading moves a descriptor's offset and closedir closes it, so the listing opens its own; a
    // dup of m_directory would share the offset and start the next listing at the end.
    const int handle = ::openat(m_directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* directory = ::fdopendir(handle);
    if (directory == nullptr) {
        // Taken before close, which may set errno itself; after a failed fdopendir the handle is
        // still ours to close.
        listing.error = errno;
        ::close(handle);
        return listing;
    }
    // The directory is closed again whatever happens, memory running out
    // included.
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, ::closedir);
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    while (const struct dirent* entry = ::readdir(directory)) {
        DirectoryEntry found{entry->d_name, EntryKind::Other, entry->d_type == DT_LNK};
        struct stat info {};
        // d_type spares a stat where the file system fills it in. For DT_UNKNOWN the stat must not
        // follow links, or is_link could not be found; if it fails, the entry stays Other.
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
        // A dangling link leaves ENOENT behind from its stat, which would pass for a read error at
        // the end of the listing.
        errno = 0;
    }
    if (errno != 0) {
        // Entries read before the error stay in the listing beside it.
        listing.error = errno;
    }
    return listing;
}

namespace {

// SymbolicLink needs a stat that does not follow links, as in name_type.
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

// An inode number is unique only within its device, so both are needed to tell files apart.
FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_nlink), 0};
}

} // namespace

// Asks the open handle, so a rename after open_file cannot change which file is answered for.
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

// Follows links, so a dangling one fails with ENOENT where name_type reports SymbolicLink.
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
        // readlinkat cuts silently and adds no terminator. A 300-byte text fills the 256-byte
        // buffer, is read again into 512 and trimmed to 300.
        if (static_cast<std::size_t>(got) < text.size()) {
            text.resize(static_cast<std::size_t>(got));
            return LinkText{text, 0};
        }
        // 65536 itself still doubles, so the last size tried is 131072.
        if (text.size() > 65536) {
            return LinkText{"", ENAMETOOLONG};
        }
        text.resize(text.size() * 2);
    }
}

// Syncing a file need not make its directory entry durable; this does so after a create or rename.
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

// Follows links; a device and inode equal to those from identify_handle mean the name leads to
// that open file.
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

// An existing `to` is replaced in one step, so other processes see the old file or the new one.
OsResult PosixOs::rename_file(const std::string& from, const std::string& to) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    return ::renameat(m_directory, from.c_str(), m_directory, to.c_str()) != 0 ? failure()
                                                                               : OsResult{};
}

} // namespace screenlift
