#include "services/whole_file.h"

#include "formats/input_kind.h"
#include "formats/text_screen_format.h"
#include "platform/host_text.h"
#include "services/command_error.h"
#include "services/link_target.h"
#include "services/shown_name.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <string_view>

namespace screenlift {
namespace {

// What a name with a colon past its drive letter is said to be.
constexpr const char* kStreamName =
    "a name with a colon past the drive letter, which Windows takes for a stream of a file; "
    "expected the name of a file";
// How many taken temporary names to step over before giving up.
constexpr int kTemporaryAttempts = 100;
// The part of the target's name kept in the temporary's, so that a long
// name cannot push the temporary's past the file system's limit.
constexpr std::size_t kKeptNameBytes = 64;
// More than a regular file said it held is read in steps of this many bytes.
constexpr std::int64_t kGrowthBytes = std::int64_t{64} * 1024;
// An output's bytes go to its temporary file in writes of about this many.
constexpr std::size_t kWriteBytes = std::size_t{64} * 1024;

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
    const OsResult removed = os.remove_temporary(temporary);
    if (!removed.ok()) {
        message += " (the temporary file " + shown_name(temporary) +
                   " could not be removed: " + host_text(removed.error) + ")";
    }
    fail_command(std::move(message));
}

// Removes the temporary when an ending signal has come, then stops.
void abandon_if_signalled(Os& os, const std::string& temporary) {
    if (os.pending_signal() != 0) {
        os.remove_temporary(temporary);
        stop_if_signalled(os);
    }
}

// What an output's place holds that it may not replace, as a phrase.
std::string unreplaceable_text(FileType type) {
    switch (type) {
    case FileType::Directory:
        return "a directory, not a regular file";
    case FileType::Fifo:
        return "a FIFO, not a regular file";
    case FileType::Socket:
        return "a socket, not a regular file";
    case FileType::CharacterDevice:
    case FileType::BlockDevice:
        return "a device, not a regular file";
    case FileType::Regular:
    case FileType::SymbolicLink:
        break;
    case FileType::Other:
        return "not a regular file";
    }
    return "";
}

bool is_device(FileType type) {
    return type == FileType::CharacterDevice || type == FileType::BlockDevice;
}

// Refuses an output whose place holds what a rename would destroy (as root,
// a device node, even one outside the directory), a name that is no file's
// of its own, or the input.
void check_output_place(Os& os, const std::string& name, std::string_view base,
                        const InputFile* input) {
    const std::string shown = shown_name(name);
    // Nothing there, or a place the host cannot look at: the creation of the
    // temporary or the rename says what is wrong.
    const OsResult type = os.name_type(name);
    const FileType found = type.ok() ? static_cast<FileType>(type.value) : FileType::Other;
    // A device's name may end as a directory's would ("NUL:").
    if (type.ok() && is_device(found)) {
        fail_command(shown + ": " + unreplaceable_text(found));
    }
    if (base.empty() || base == "." || base == "..") {
        fail_command(shown + ": names a directory; expected the name of a file");
    }
    if (names_a_stream(name)) {
        fail_command(shown + ": " + kStreamName);
    }
    if (type.ok()) {
        const std::string refused =
            found == FileType::SymbolicLink ? refused_link(os, name) : unreplaceable_text(found);
        if (!refused.empty()) {
            fail_command(shown + ": " + refused);
        }
    }
    if (kReplacingNeedsWriting && type.ok() && found == FileType::Regular) {
        if (const OsResult writable = os.can_write(name); writable.ok() && writable.value == 0) {
            fail_command(shown + ": cannot replace it: " + host_text(EACCES));
        }
    }
    if (input != nullptr && os.identify_file(name).same_file(input->identity())) {
        fail_command(shown + ": the same file as " + shown_name(input->name()));
    }
}

// What a file in an output's place holds, as a phrase after "holds".
std::string held_text(const InputClass& held, std::int64_t size) {
    switch (held.kind) {
    case InputKind::Bmp:
        return "a BMP";
    case InputKind::Png:
        return "a PNG";
    case InputKind::Xbin:
        return "an XBin";
    case InputKind::BinaryText:
        return "binary text with a SAUCE record";
    case InputKind::BareScreen:
        return "a bare " + std::to_string(kScreenBytes) + "-byte screen";
    case InputKind::TextScreenImage:
        return "a text screen image";
    case InputKind::DosExecutable:
        return "a DOS executable";
    case InputKind::RunLengthPicture:
        return "a run-length picture";
    case InputKind::Unknown:
        break;
    }
    return size == 1 ? "1 byte of another kind" : std::to_string(size) + " bytes of another kind";
}

std::string written_text(OutputKind kind) {
    switch (kind) {
    case OutputKind::RunLengthPicture:
        return "a run-length picture";
    case OutputKind::TextScreen:
        return "a text screen image or a bare screen";
    case OutputKind::Png:
        return "a PNG";
    case OutputKind::Xbin:
        return "an XBin";
    case OutputKind::SauceFile:
        return "a file with a SAUCE record";
    }
    return "";
}

// An open file read as a source, closed when it goes.
class HeldFile final : public ByteSource {
public:
    HeldFile(Os& os, int handle, std::string name)
        : m_os(os), m_handle(handle), m_name(std::move(name)) {}
    ~HeldFile() override { m_os.close_file(m_handle); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HeldFile(HeldFile&&) = delete;
    HeldFile& operator=(HeldFile&&) = delete;

    void set_size(std::int64_t size) { m_size = size; }
    [[nodiscard]] std::int64_t size() const override { return m_size; }
    void read(std::int64_t offset, std::span<std::uint8_t> out) override {
        const OsResult got = m_os.read_at(m_handle, offset, out);
        if (!got.ok()) {
            fail_command(shown_name(m_name) +
                         ": cannot read it to tell what it holds: " + host_text(got.error));
        }
        // A file cut short meanwhile reads as zeros past its end: what it
        // held is still told by what was there.
        if (got.value < static_cast<std::int64_t>(out.size())) {
            std::fill(out.begin() + got.value, out.end(), std::uint8_t{0});
        }
    }

private:
    Os& m_os;
    int m_handle;
    std::string m_name;
    std::int64_t m_size = 0;
};

bool holds_kind(const InputClass& held, HeldFile& file, OutputKind kind) {
    switch (kind) {
    case OutputKind::RunLengthPicture:
        return held.kind == InputKind::RunLengthPicture;
    case OutputKind::TextScreen:
        return held.kind == InputKind::TextScreenImage || held.kind == InputKind::BareScreen;
    case OutputKind::Png:
        return held.kind == InputKind::Png;
    case OutputKind::Xbin:
        return held.kind == InputKind::Xbin;
    case OutputKind::SauceFile:
        return ends_in_sauce_record(file);
    }
    return false;
}

// Refuses an output whose place holds a file that the command would not
// write there, unless forced: a slip of the command line costs nothing.
void check_output_kind(Os& os, const std::string& name, const ReplaceGuard& guard) {
    if (guard.overwrite.force) {
        return;
    }
    const std::string shown = shown_name(name);
    const std::string force = "; give --force to replace it";
    const OsResult opened = os.open_file(name, Access::ReadOnly, Links::Follow);
    if (!opened.ok()) {
        // Nothing there (a dangling or looping link is replaced itself):
        // nothing to lose, and the creation says what else is wrong.
        if (opened.error == ENOENT || opened.error == ENOTDIR || opened.error == ELOOP) {
            return;
        }
        fail_command(shown + ": cannot open it to tell what it holds: " + host_text(opened.error) +
                     force);
    }
    HeldFile file(os, static_cast<int>(opened.value), name);
    const OsResult type = os.file_type(static_cast<int>(opened.value));
    if (!type.ok()) {
        fail_command(shown + ": cannot read it to tell what it holds: " + host_text(type.error) +
                     force);
    }
    // A link to what is no regular file: the link is replaced, not what it
    // leads to.
    if (static_cast<FileType>(type.value) != FileType::Regular) {
        return;
    }
    const OsResult size = os.file_size(static_cast<int>(opened.value));
    if (!size.ok()) {
        fail_command(shown + ": cannot read it to tell what it holds: " + host_text(size.error) +
                     force);
    }
    file.set_size(size.value);
    if (size.value == 0 && !guard.overwrite.kept_name) {
        return;
    }
    const InputClass held = classify_input(file);
    const std::string holds = size.value == 0 ? "an empty file" : held_text(held, size.value);
    const bool same_kind = size.value == 0 || holds_kind(held, file, guard.writes);
    if (same_kind && !guard.overwrite.kept_name) {
        return;
    }
    fail_command(shown + ": holds " + holds +
                 (same_kind ? ", but its name is one of the game's executables"
                            : ", not " + written_text(guard.writes)) +
                 force);
}

// Raised by the sink when an ending signal has come while bytes were being
// written, so that the temporary goes before the process ends.
struct SignalledWhileWriting {};

// The errors of a sync that mean the file system cannot sync, not that the
// bytes are lost.
bool cannot_sync(int error) {
    return error == EINVAL || error == ENOTSUP;
}

} // namespace

void stop_if_signalled(Os& os) {
    if (const int signal_number = os.pending_signal(); signal_number != 0) {
        os.end_by_signal(signal_number);
        fail_command("interrupted by signal " + std::to_string(signal_number));
    }
}

InputFile::InputFile(Os& os, std::string name, std::int64_t max_bytes)
    : m_os(os), m_name(std::move(name)), m_max_bytes(max_bytes) {
    const std::string shown = shown_name(m_name);
    const OsResult opened = os.open_file(m_name, Access::ReadOnly, Links::Follow);
    if (!opened.ok()) {
        fail_command(shown + ": cannot open it: " + host_text(opened.error));
    }
    const int handle = static_cast<int>(opened.value);
    // The destructor does not run for a constructor that raises.
    auto fail_and_close = [&](std::string message) {
        os.close_file(handle);
        fail_command(std::move(message));
    };
    const OsResult type = os.file_type(handle);
    if (!type.ok()) {
        fail_and_close(shown + ": cannot read it: " + host_text(type.error));
    }
    if (static_cast<FileType>(type.value) != FileType::Regular) {
        fail_and_close(shown + ": " + type_text(static_cast<FileType>(type.value)) +
                       "; expected a regular file");
    }
    const OsResult size = os.file_size(handle);
    if (!size.ok()) {
        fail_and_close(shown + ": cannot read it: " + host_text(size.error));
    }
    if (size.value > max_bytes) {
        fail_and_close(shown + ": " + std::to_string(size.value) +
                       " bytes or more; expected at most " + std::to_string(max_bytes));
    }
    m_identity = os.identify_handle(handle);
    m_handle = handle;
    m_size = size.value;
}

InputFile::~InputFile() {
    m_os.close_file(m_handle);
}

void InputFile::read(std::int64_t offset, std::span<std::uint8_t> out) {
    const OsResult got = m_os.read_at(m_handle, offset, out);
    if (!got.ok()) {
        fail_command(shown_name(m_name) + ": cannot read it: " + host_text(got.error));
    }
    if (got.value < static_cast<std::int64_t>(out.size())) {
        fail_command(shown_name(m_name) + ": cannot read it: it became shorter while it was read");
    }
}

std::vector<std::uint8_t> InputFile::read_all() {
    // Ask for one byte more than is due, so that the end of the file is seen
    // in the same read; a file that grows meanwhile is read on to its end.
    std::vector<std::uint8_t> data;
    std::int64_t due = m_size;
    for (;;) {
        const auto have = static_cast<std::int64_t>(data.size());
        const std::int64_t ask =
            std::min(std::max<std::int64_t>(due - have, 0) + 1, m_max_bytes + 1 - have);
        data.resize(static_cast<std::size_t>(have + ask));
        const OsResult got =
            m_os.read_at(m_handle, have, std::span(data).subspan(static_cast<std::size_t>(have)));
        if (!got.ok()) {
            fail_command(shown_name(m_name) + ": cannot read it: " + host_text(got.error));
        }
        data.resize(static_cast<std::size_t>(have + got.value));
        if (got.value < ask) {
            return data;
        }
        if (static_cast<std::int64_t>(data.size()) > m_max_bytes) {
            fail_command(shown_name(m_name) + ": " + std::to_string(data.size()) +
                         " bytes or more; expected at most " + std::to_string(m_max_bytes));
        }
        due = static_cast<std::int64_t>(data.size()) + kGrowthBytes;
    }
}

std::vector<std::uint8_t> read_whole_file(Os& os, const std::string& name, std::int64_t max_bytes) {
    InputFile input(os, name, max_bytes);
    return input.read_all();
}

void replace_file(Os& os, const std::string& name, const ByteWriter& write, const InputFile* input,
                  const ReplaceGuard* guard) {
    const std::string shown = shown_name(name);
    const std::size_t slash = name.find_last_of(kDirectorySeparators);
    const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    check_output_place(os, name, base, input);
    if (guard != nullptr) {
        check_output_kind(os, name, *guard);
    }

    stop_if_signalled(os);
    std::mt19937_64 random(random_seed());
    std::string temporary;
    int handle = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && handle < 0; ++attempt) {
        temporary = temporary_name(directory, base, random);
        const OsResult created = os.create_temporary(temporary);
        if (created.ok()) {
            handle = static_cast<int>(created.value);
        } else if (created.error != EEXIST) {
            fail_command(shown +
                         ": cannot create a temporary file beside it: " + host_text(created.error));
        }
    }
    if (handle < 0) {
        fail_command(shown + ": cannot create a temporary file beside it: every name tried was "
                             "taken");
    }

    // From here every way out that leaves `name` as it was removes the
    // temporary first.
    try {
        std::vector<std::uint8_t> buffer;
        std::int64_t written = 0;
        auto put = [&](std::span<const std::uint8_t> bytes) {
            const OsResult result = os.write_at(handle, written, bytes);
            if (!result.ok()) {
                fail_command(shown + ": cannot write it: " + host_text(result.error));
            }
            if (result.value < static_cast<std::int64_t>(bytes.size())) {
                fail_command(shown + ": cannot write it: " + host_text(ENOSPC));
            }
            written += result.value;
            if (os.pending_signal() != 0) {
                throw SignalledWhileWriting{};
            }
        };
        buffer.reserve(kWriteBytes);
        write([&](std::span<const std::uint8_t> bytes) {
            if (buffer.size() + bytes.size() > kWriteBytes && !buffer.empty()) {
                put(buffer);
                buffer.clear();
            }
            if (bytes.size() >= kWriteBytes) {
                put(bytes); // large enough to go out without a copy
            } else {
                buffer.insert(buffer.end(), bytes.begin(), bytes.end());
            }
        });
        // An empty output is one empty write, as any other is one or more.
        if (!buffer.empty() || written == 0) {
            put(buffer);
        }
    } catch (const SignalledWhileWriting&) {
        os.close_file(handle);
        abandon_if_signalled(os, temporary);
        abandon(os, temporary, "interrupted");
    } catch (const CommandError& error) {
        os.close_file(handle);
        abandon(os, temporary, error.message());
    } catch (...) {
        os.close_file(handle);
        os.remove_temporary(temporary);
        throw;
    }

    auto fail_open = [&](std::string message) {
        os.close_file(handle);
        abandon(os, temporary, std::move(message));
    };
    // A file system that cannot sync says so with EINVAL or ENOTSUP; the
    // bytes are written all the same.
    if (const OsResult synced = os.sync_file(handle); !synced.ok() && !cannot_sync(synced.error)) {
        fail_open(shown + ": cannot write it: " + host_text(synced.error));
    }
    if (const OsResult closed = os.close_file(handle); !closed.ok()) {
        abandon(os, temporary, shown + ": cannot write it: " + host_text(closed.error));
    }
    // The last moment at which a signal can still leave the old file.
    abandon_if_signalled(os, temporary);
    if (const OsResult renamed = os.rename_temporary(temporary, name); !renamed.ok()) {
        abandon(os, temporary, shown + ": cannot replace it: " + host_text(renamed.error));
    }
    // The rename is on the medium only once the directory is. A directory
    // that may be written but not read (mode 0300) cannot be opened to sync
    // it: EACCES says nothing of the new file.
    const OsResult synced = os.sync_directory(directory.empty() ? "." : directory);
    if (!synced.ok() && !cannot_sync(synced.error) && synced.error != EACCES) {
        fail_command(shown + ": written, but its directory could not be synced (" +
                     host_text(synced.error) + "): the new file may not survive a power loss");
    }
}

void replace_file(Os& os, const std::string& name, std::span<const std::uint8_t> bytes,
                  const InputFile* input, const ReplaceGuard* guard) {
    replace_file(
        os, name, [bytes](const ByteSink& sink) { sink(bytes); }, input, guard);
}

void put_result(Os& os, const std::string& name, std::string_view what, const ByteWriter& write,
                const InputFile* input, const ReplaceGuard* guard) {
    if (name != kStandardOutputName) {
        replace_file(os, name, write, input, guard);
        return;
    }
    if (os.output_is_terminal()) {
        fail_command("standard output: not writing " + std::string(what) + " to a terminal");
    }
    std::vector<std::uint8_t> bytes;
    write([&](std::span<const std::uint8_t> part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    });
    stop_if_signalled(os);
    write_standard_output(os, bytes);
}

void put_result(Os& os, const std::string& name, std::string_view what,
                std::span<const std::uint8_t> bytes, const InputFile* input,
                const ReplaceGuard* guard) {
    put_result(
        os, name, what, [bytes](const ByteSink& sink) { sink(bytes); }, input, guard);
}

void write_standard_output(Os& os, std::span<const std::uint8_t> bytes) {
    if (const OsResult written = os.write_output(bytes); !written.ok()) {
        fail_command("write error: " + host_text(written.error));
    }
}

} // namespace screenlift
