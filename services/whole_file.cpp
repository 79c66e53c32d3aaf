#include "services/whole_file.h"

#include "platform/host_text.h"
#include "services/command_error.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <string_view>

namespace screenlift {
namespace {

// How many taken temporary names to step over before giving up.
constexpr int kTemporaryAttempts = 100;
// The part of the target's name kept in the temporary's, so that a long
// name cannot push the temporary's past the file system's limit.
constexpr std::size_t kKeptNameBytes = 64;
// More than a regular file said it held is read in steps of this many bytes.
constexpr std::int64_t kGrowthBytes = std::int64_t{64} * 1024;

std::string host_text(int error) {
    return host_error_text(error);
}

std::string type_text(FileType type) {
    switch (type) {
    case FileType::Regular:
        return "a regular file";
    case FileType::Directory:
        return "a directory";
    case FileType::Fifo:
        return "a FIFO";
    case FileType::Socket:
        return "a socket";
    case FileType::CharacterDevice:
        return "a character device";
    case FileType::BlockDevice:
        return "a block device";
    case FileType::SymbolicLink:
        return "a symbolic link";
    case FileType::Other:
        break;
    }
    return "not a regular file";
}

// A name for the temporary: hidden, beside the target, and not guessable,
// so that nobody sharing the directory can have one waiting for it.
std::string temporary_name(std::string_view directory, std::string_view base,
                           std::mt19937_64& random) {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(directory);
    name += '.';
    name += base.substr(0, kKeptNameBytes);
    name += '.';
    for (int i = 0; i < 6; ++i) {
        name += kLetters[random() % kLetters.size()];
    }
    return name;
}

std::uint64_t random_seed() {
    try {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32U) ^ device();
    } catch (...) {
        // Without a random source the names are still unique enough: a taken
        // one is stepped over.
        return static_cast<std::uint64_t>(std::time(nullptr));
    }
}

// Removes the temporary after a failure and ends the command.
[[noreturn]] void abandon(Os& os, const std::string& temporary, std::string message) {
    const OsResult removed = os.remove_file(temporary);
    if (!removed.ok()) {
        message += " (the temporary file " + temporary +
                   " could not be removed: " + host_text(removed.error) + ")";
    }
    fail_command(std::move(message));
}

// Removes the temporary when an ending signal has come, then stops.
void abandon_if_signalled(Os& os, const std::string& temporary) {
    if (os.pending_signal() != 0) {
        os.remove_file(temporary);
        stop_if_signalled(os);
    }
}

} // namespace

void stop_if_signalled(Os& os) {
    if (const int signal_number = os.pending_signal(); signal_number != 0) {
        os.end_by_signal(signal_number);
        fail_command("interrupted by signal " + std::to_string(signal_number));
    }
}

std::vector<std::uint8_t> read_whole_file(Os& os, const std::string& name, std::int64_t max_bytes) {
    const OsResult opened = os.open_file(name, Access::ReadOnly, Links::Follow);
    if (!opened.ok()) {
        fail_command(name + ": cannot open it: " + host_text(opened.error));
    }
    const int handle = static_cast<int>(opened.value);
    // The handle is read-only, so its close cannot lose anything.
    auto fail_and_close = [&](std::string message) {
        os.close_file(handle);
        fail_command(std::move(message));
    };

    const OsResult type = os.file_type(handle);
    if (!type.ok()) {
        fail_and_close(name + ": cannot read it: " + host_text(type.error));
    }
    if (static_cast<FileType>(type.value) != FileType::Regular) {
        fail_and_close(name + ": " + type_text(static_cast<FileType>(type.value)) +
                       "; expected a regular file");
    }
    const OsResult size = os.file_size(handle);
    if (!size.ok()) {
        fail_and_close(name + ": cannot read it: " + host_text(size.error));
    }
    auto too_long = [&](std::int64_t bytes) {
        fail_and_close(name + ": " + std::to_string(bytes) + " bytes or more; expected at most " +
                       std::to_string(max_bytes));
    };
    if (size.value > max_bytes) {
        too_long(size.value);
    }

    // Ask for one byte more than is due, so that the end of the file is seen
    // in the same read; a file that grows meanwhile is read on to its end.
    std::vector<std::uint8_t> data;
    std::int64_t due = size.value;
    for (;;) {
        const auto have = static_cast<std::int64_t>(data.size());
        const std::int64_t ask =
            std::min(std::max<std::int64_t>(due - have, 0) + 1, max_bytes + 1 - have);
        data.resize(static_cast<std::size_t>(have + ask));
        const OsResult got =
            os.read_at(handle, have, std::span(data).subspan(static_cast<std::size_t>(have)));
        if (!got.ok()) {
            fail_and_close(name + ": cannot read it: " + host_text(got.error));
        }
        data.resize(static_cast<std::size_t>(have + got.value));
        if (got.value < ask) {
            break;
        }
        if (static_cast<std::int64_t>(data.size()) > max_bytes) {
            too_long(static_cast<std::int64_t>(data.size()));
        }
        due = static_cast<std::int64_t>(data.size()) + kGrowthBytes;
    }
    os.close_file(handle);
    return data;
}

void replace_file(Os& os, const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::size_t slash = name.find_last_of(kDirectorySeparators);
    const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        fail_command(name + ": names a directory; expected the name of a file");
    }

    stop_if_signalled(os);
    std::mt19937_64 random(random_seed());
    std::string temporary;
    int handle = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && handle < 0; ++attempt) {
        temporary = temporary_name(directory, base, random);
        const OsResult created = os.create_file(temporary);
        if (created.ok()) {
            handle = static_cast<int>(created.value);
        } else if (created.error != EEXIST) {
            fail_command(name +
                         ": cannot create a temporary file beside it: " + host_text(created.error));
        }
    }
    if (handle < 0) {
        fail_command(name + ": cannot create a temporary file beside it: every name tried was "
                            "taken");
    }

    auto fail_open = [&](std::string message) {
        os.close_file(handle);
        abandon(os, temporary, std::move(message));
    };
    const OsResult written = os.write_at(handle, 0, bytes);
    if (!written.ok()) {
        fail_open(name + ": cannot write it: " + host_text(written.error));
    }
    if (written.value < static_cast<std::int64_t>(bytes.size())) {
        fail_open(name + ": cannot write it: " + host_text(ENOSPC));
    }
    // A file system that cannot sync says so with EINVAL or ENOTSUP; the
    // bytes are written all the same.
    if (const OsResult synced = os.sync_file(handle);
        !synced.ok() && synced.error != EINVAL && synced.error != ENOTSUP) {
        fail_open(name + ": cannot write it: " + host_text(synced.error));
    }
    if (const OsResult closed = os.close_file(handle); !closed.ok()) {
        abandon(os, temporary, name + ": cannot write it: " + host_text(closed.error));
    }
    // The last moment at which a signal can still leave the old file.
    abandon_if_signalled(os, temporary);
    if (const OsResult renamed = os.rename_file(temporary, name); !renamed.ok()) {
        abandon(os, temporary, name + ": cannot replace it: " + host_text(renamed.error));
    }
}

} // namespace screenlift
