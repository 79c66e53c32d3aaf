#pragma once

// Files for the commands beside the run: one input read, one output
// replaced at once. Names are taken as the user typed them, relative to the
// host's directory. Every failure ends the command through `fail_command`
// with a message that starts with the file's name, as `shown_name` shows it.

#include "formats/byte_stream.h"
#include "platform/os.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

// The regular file `name`, open for reading until the object goes (a
// read-only handle's close cannot lose anything). It is opened without
// waiting, so a FIFO, socket or device in its place is refused (named as
// what it is) and never read; so is a directory. A file longer than
// `max_bytes` is refused before any of its content is read.
class InputFile final : public ByteSource {
public:
    InputFile(Os& os, std::string name, std::int64_t max_bytes);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&&) = delete;
    InputFile& operator=(InputFile&&) = delete;

    // The size the file had when it was opened.
    [[nodiscard]] std::int64_t size() const override { return m_size; }
    // Ends the command when the host fails, or when the file has become
    // shorter than the bytes asked for.
    void read(std::int64_t offset, std::span<std::uint8_t> out) override;
    // The whole content; a file that has grown since it was opened is read
    // on to its end, and refused once past `max_bytes`.
    std::vector<std::uint8_t> read_all();

    [[nodiscard]] const std::string& name() const { return m_name; }
    // Which file it is, for telling it from an output (`ok()` false when the
    // host could not say).
    [[nodiscard]] const FileIdentity& identity() const { return m_identity; }

private:
    Os& m_os;
    std::string m_name;
    std::int64_t m_max_bytes;
    int m_handle = -1;
    std::int64_t m_size = 0;
    FileIdentity m_identity;
};

// The whole content of the regular file `name`, as InputFile reads it.
std::vector<std::uint8_t> read_whole_file(Os& os, const std::string& name, std::int64_t max_bytes);

// What puts an output's bytes, in order, into the sink it is handed. It may
// raise; the output is then left as it was.
using ByteWriter = std::function<void(const ByteSink&)>;

// The kind of file a command writes, so that a file of another kind in its
// place (a slip of the command line: a name one off, the arguments swapped)
// is not replaced.
enum class OutputKind {
    RunLengthPicture, // replaces a run-length picture
    TextScreen,       // replaces a text screen image or a bare screen
    Png,              // replaces a PNG
    Xbin,             // replaces an XBin
    SauceFile,        // replaces a file that ends in a SAUCE record
};

// How far an output may replace what is already there.
struct Overwrite {
    bool force = false;     // replace whatever regular file is there
    bool kept_name = false; // the name is one of the game's executables
};

struct ReplaceGuard {
    OutputKind writes = OutputKind::RunLengthPicture;
    Overwrite overwrite;
};

// Makes `name` a regular file holding exactly what `write` puts into the
// sink: the bytes go to a new temporary file, created exclusively beside
// `name` in its directory, are synced, renamed over `name`, and the
// directory is synced after the rename. Whatever `name` was (a regular file,
// a symbolic link, nothing) is replaced, never written through, and a reader
// sees the old file or the new one, never part of either. Refused before
// anything is created: a `name` that is neither a regular file nor a
// symbolic link (a device, FIFO, socket or directory, left as it is), a
// symbolic link that `refused_link` refuses (one that leads to such a thing,
// or into /dev or /proc), when `input` is given, a `name` that leads to the
// same file as `input`, and, when `guard` is given and does not force, a
// regular file at `name` (through links) that holds another kind than
// `guard.writes` says (classify_input tells; an empty file is of every kind)
// or, when `guard.overwrite.kept_name`, any file: refused with one line that
// names what it holds. On any failure, also one raised by `write` (which is
// passed on after the temporary is gone), and when an ending signal is noted
// before the rename (`stop_if_signalled`), the temporary file is removed
// again and `name` is left as it was. A failed sync of the directory, after
// the rename, is the one failure after which `name` holds the new file; its
// message says so.
void replace_file(Os& os, const std::string& name, const ByteWriter& write,
                  const InputFile* input = nullptr, const ReplaceGuard* guard = nullptr);

// The same for bytes at hand.
void replace_file(Os& os, const std::string& name, std::span<const std::uint8_t> bytes,
                  const InputFile* input = nullptr, const ReplaceGuard* guard = nullptr);

// The output name that stands for standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// Puts a command's result where `name` says: `kStandardOutputName` writes
// it to standard output, once `write` has put all of its bytes (so a
// failure raised by `write` writes nothing), and creates nothing; it is
// refused when standard output is a terminal ("not writing a PNG to a
// terminal", `what` naming the result). Any other name is replaced by
// `replace_file`, with `guard`.
void put_result(Os& os, const std::string& name, std::string_view what, const ByteWriter& write,
                const InputFile* input = nullptr, const ReplaceGuard* guard = nullptr);
void put_result(Os& os, const std::string& name, std::string_view what,
                std::span<const std::uint8_t> bytes, const InputFile* input = nullptr,
                const ReplaceGuard* guard = nullptr);

// Writes a command's bytes to standard output; a failed write ends the
// command with "write error: " and the host's words for it.
void write_standard_output(Os& os, std::span<const std::uint8_t> bytes);

// When the host has noted an ending signal (SIGINT, SIGTERM, SIGHUP), ends
// the process by it; a host that returns from that ends the command with
// "interrupted". Call it only where nothing is left half done.
void stop_if_signalled(Os& os);

} // namespace screenlift
