// The page's entry into the tool: one command line run on an in-memory
// folder, through the same dispatch, run, `show` and `pack` as the native
// program, with the in-memory host in the real host's place.

#include "app/run_state.h"
#include "app/screen_names.h"
#include "cli/commands.h"
#include "formats/input_kind.h"
#include "platform/memory/memory_os.h"
#include "services/command_error.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace screenlift::web {
namespace {

using emscripten::val;

// The in-memory host, noting which files the command wrote: those it
// created, renamed into place, or wrote or cut through a handle.
class NotingOs final : public Os {
public:
    explicit NotingOs(MemoryOs& host) : m_host(host) {}

    [[nodiscard]] const std::set<std::string>& written() const { return m_written; }

    OsResult open_file(const std::string& name, Access access, Links links) override {
        const OsResult result = m_host.open_file(name, access, links);
        if (result.ok()) {
            m_names[static_cast<int>(result.value)] = name;
        }
        return result;
    }
    OsResult create_file(const std::string& name) override {
        return noted(name, m_host.create_file(name));
    }
    OsResult create_temporary(const std::string& name) override {
        return noted(name, m_host.create_temporary(name));
    }
    OsResult close_file(int handle) override {
        m_names.erase(handle);
        return m_host.close_file(handle);
    }
    OsResult read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) override {
        return m_host.read_at(handle, offset, out);
    }
    OsResult write_at(int handle, std::int64_t offset,
                      std::span<const std::uint8_t> bytes) override {
        note_handle(handle);
        return m_host.write_at(handle, offset, bytes);
    }
    OsResult truncate_file(int handle, std::int64_t length) override {
        note_handle(handle);
        return m_host.truncate_file(handle, length);
    }
    OsResult file_size(int handle) override { return m_host.file_size(handle); }
    OsResult remove_file(const std::string& name) override {
        m_written.erase(name);
        return m_host.remove_file(name);
    }
    OsResult remove_temporary(const std::string& name) override {
        m_written.erase(name);
        return m_host.remove_temporary(name);
    }
    OsResult can_write(const std::string& name) override { return m_host.can_write(name); }
    DirectoryListing list_directory() override { return m_host.list_directory(); }
    OsResult lock_directory(LockWait wait) override { return m_host.lock_directory(wait); }
    void unlock_directory() override { m_host.unlock_directory(); }
    OsResult file_type(int handle) override { return m_host.file_type(handle); }
    OsResult sync_file(int handle) override { return m_host.sync_file(handle); }
    OsResult rename_file(const std::string& from, const std::string& to) override {
        return renamed(from, to, m_host.rename_file(from, to));
    }
    OsResult rename_temporary(const std::string& from, const std::string& to) override {
        return renamed(from, to, m_host.rename_temporary(from, to));
    }
    OsResult name_type(const std::string& name) override { return m_host.name_type(name); }
    OsResult target_type(const std::string& name) override { return m_host.target_type(name); }
    LinkText read_link(const std::string& name) override { return m_host.read_link(name); }
    OsResult sync_directory(const std::string& name) override {
        return m_host.sync_directory(name);
    }
    FileIdentity identify_file(const std::string& name) override {
        return m_host.identify_file(name);
    }
    FileIdentity identify_handle(int handle) override { return m_host.identify_handle(handle); }
    bool output_is_terminal() override { return m_host.output_is_terminal(); }
    bool input_is_terminal() override { return m_host.input_is_terminal(); }
    void write_console(std::span<const std::uint8_t> bytes) override {
        m_host.write_console(bytes);
    }
    void write_error(std::string_view text) override { m_host.write_error(text); }
    bool error_is_output() override { return m_host.error_is_output(); }
    OsResult write_output(std::span<const std::uint8_t> bytes) override {
        return m_host.write_output(bytes);
    }
    std::int64_t now_ms() override { return m_host.now_ms(); }
    std::string local_date() override { return m_host.local_date(); }
    void wait_for_key(int pause_ms) override { m_host.wait_for_key(pause_ms); }
    void hold_own_console() override { m_host.hold_own_console(); }
    std::optional<std::string> environment_variable(const std::string& name) override {
        return m_host.environment_variable(name);
    }
    int pending_signal() override { return m_host.pending_signal(); }
    void end_by_signal(int signal_number) override { m_host.end_by_signal(signal_number); }

private:
    OsResult noted(const std::string& name, OsResult result) {
        if (result.ok()) {
            m_names[static_cast<int>(result.value)] = name;
            m_written.insert(name);
        }
        return result;
    }
    OsResult renamed(const std::string& from, const std::string& to, OsResult result) {
        if (result.ok()) {
            m_written.erase(from);
            m_written.insert(to);
        }
        return result;
    }
    void note_handle(int handle) {
        if (const auto found = m_names.find(handle); found != m_names.end()) {
            m_written.insert(found->second);
        }
    }

    MemoryOs& m_host;
    std::map<int, std::string> m_names; // the name each open handle was opened by
    std::set<std::string> m_written;
};

// The folder as the page holds it: every file by its path inside the
// folder, '/' between names ("NAME/" is an empty subfolder), each file's
// bytes still the page's until the command needs them.
using Folder = std::map<std::string, val>;

// Where -C leads inside the folder, as a prefix of its paths ("" is the
// folder itself). There is nothing above the folder, nor an absolute name.
struct Place {
    const Folder& folder;
    std::string prefix;

    int change_directory(const std::string& directory) {
        if (directory.empty() || directory.front() == '/') {
            return ENOENT;
        }
        std::string reached = prefix;
        std::size_t start = 0;
        while (start <= directory.size()) {
            const std::size_t end = std::min(directory.find('/', start), directory.size());
            const std::string part = directory.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                if (reached.empty()) {
                    return ENOENT;
                }
                const std::size_t cut = reached.find_last_of('/', reached.size() - 2);
                reached.erase(cut == std::string::npos ? 0 : cut + 1);
                continue;
            }
            const std::string path = reached + part;
            if (folder.contains(path)) {
                return ENOTDIR;
            }
            const auto below = folder.lower_bound(path + "/");
            if (below == folder.end() || !below->first.starts_with(path + "/")) {
                return ENOENT;
            }
            reached = path + "/";
        }
        prefix = reached;
        return 0;
    }
};

val bytes_value(std::span<const std::uint8_t> bytes) {
    // A copy the page keeps: the module's memory may move under a view.
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

val text_value(const std::string& text) {
    return bytes_value(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The page's call: request = {args: [string], files: {path: Uint8Array},
// date: "CCYYMMDD"}. Answers {status, output, errors, changed, removed}:
// the exit status, the host's standard output and error as bytes (the C
// library's, which carries the help texts, the caller takes itself), the
// files the command wrote as [path, bytes] pairs, and the paths of the
// files it removed. Every other file is as it was given.
val run(const val& request) {
    const std::vector<std::string> words = emscripten::vecFromJSArray<std::string>(request["args"]);
    const val files = request["files"];
    Folder folder;
    for (const std::string& path :
         emscripten::vecFromJSArray<std::string>(val::global("Object").call<val>("keys", files))) {
        folder.emplace(path, files[path]);
    }

    Place place{folder, ""};
    MemoryOs memory;
    memory.date = request["date"].as<std::string>();
    NotingOs os(memory);
    // The files of the folder reached, and its subfolders by name.
    std::vector<std::string> laid_out;
    const auto lay_out = [&] {
        for (const auto& [path, bytes] : folder) {
            if (!path.starts_with(place.prefix)) {
                continue;
            }
            const std::string rest = path.substr(place.prefix.size());
            if (const std::size_t slash = rest.find('/'); slash != std::string::npos) {
                memory.put_directory(rest.substr(0, slash));
            } else {
                memory.put_file(rest,
                                emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes));
                laid_out.push_back(rest);
            }
        }
    };
    const CommandPlace in_memory{
        .change_directory =
            [&](const std::string& directory) { return place.change_directory(directory); },
        .on_host =
            [&](const std::function<int(Os&)>& work) {
                lay_out();
                return work(os);
            }};

    // As the program's main does.
    int status = 0;
    try {
        status = command_line(words, in_memory);
    } catch (const CommandError& error) {
        memory.write_error(command_report(error));
        status = command_exit_status(error);
    }
    std::fflush(stdout);

    val answer = val::object();
    answer.set("status", status);
    answer.set("output", text_value(memory.console));
    answer.set("errors", text_value(memory.errors));
    // Pairs rather than an object's keys, which a file named __proto__
    // would not be.
    val changed = val::array();
    for (const std::string& name : os.written()) {
        if (const auto* bytes = memory.file(name); bytes != nullptr) {
            val pair = val::array();
            pair.call<void>("push", place.prefix + name);
            pair.call<void>("push", bytes_value(*bytes));
            changed.call<void>("push", pair);
        }
    }
    answer.set("changed", changed);
    val removed = val::array();
    for (const std::string& name : laid_out) {
        if (memory.file(name) == nullptr) {
            removed.call<void>("push", place.prefix + name);
        }
    }
    answer.set("removed", removed);
    return answer;
}

// The picture or text screen image each BMP and text screen of episodes 4
// to 6 is lifted from, by the names the run gives them: the way back packs
// an edited one into it.
val lifted_from() {
    MemoryOs nothing;
    Channels channels(nothing);
    Console console(nothing);
    RunState state{.channels = channels, .console = console};
    val sources = val::object();
    for (state.episode = 4; state.episode <= 6; ++state.episode) {
        for (state.screen_index = 0; state.screen_index <= 3; ++state.screen_index) {
            make_screen_names(state);
            sources.set(state.output_name, state.input_name);
            sources.set(state.text_screen_name, state.input_name);
        }
    }
    return sources;
}

// What `pack` takes a file for, told as it tells it: "picture" (a BMP or a
// PNG), "screen" (a bare screen, a text screen image, an XBin or binary
// text), or "other". The way back packs a file only into its own kind.
std::string input_kind(const val& bytes) {
    const std::vector<std::uint8_t> file =
        emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
    switch (classify_input(std::span<const std::uint8_t>(file)).kind) {
    case InputKind::Bmp:
    case InputKind::Png:
        return "picture";
    case InputKind::Xbin:
    case InputKind::BinaryText:
    case InputKind::BareScreen:
    case InputKind::TextScreenImage:
        return "screen";
    case InputKind::DosExecutable:
    case InputKind::RunLengthPicture:
    case InputKind::Unknown:
        break;
    }
    return "other";
}

} // namespace
} // namespace screenlift::web

EMSCRIPTEN_BINDINGS(screenlift) {
    emscripten::function("run", &screenlift::web::run);
    emscripten::function("liftedFrom", &screenlift::web::lifted_from);
    emscripten::function("inputKind", &screenlift::web::input_kind);
}
