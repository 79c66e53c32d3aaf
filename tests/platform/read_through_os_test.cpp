// The dry run's host must answer as the real host would, or the dry run
// tells a fiction; and it must leave the real directory as it is. The same
// calls go to the real host over one directory and to a ReadThroughOs over
// the real host on a copy of it; every result is compared (errno and value,
// bytes read, identities told apart, the listing), and the copy is checked
// untouched at the end.

#include "platform/host.h"
#include "platform/memory/read_through_os.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

// Both hosts, and the handles each gave for the same open.
struct Pair {
    Os& real;
    Os& dry;
    std::vector<std::pair<int, int>> handles;

    void same(const OsResult& a, const OsResult& b, const std::string& what, bool value = true) {
        EXPECT_EQ(a.error, b.error) << what << ": errno, real and dry";
        if (value && a.ok() && b.ok()) {
            EXPECT_EQ(a.value, b.value) << what << ": value, real and dry";
        }
    }
    int keep(const OsResult& a, const OsResult& b, const std::string& what) {
        same(a, b, what, false);
        handles.emplace_back(static_cast<int>(a.value), static_cast<int>(b.value));
        return static_cast<int>(handles.size()) - 1;
    }
    int open(const std::string& name, Access access, Links links = Links::Follow) {
        return keep(real.open_file(name, access, links), dry.open_file(name, access, links),
                    "open " + name);
    }
    int create(const std::string& name) {
        return keep(real.create_file(name), dry.create_file(name), "create " + name);
    }
    template <typename Call> void on_handle(int slot, Call call, const std::string& what) {
        const auto [a, b] = handles[static_cast<std::size_t>(slot)];
        same(call(real, a), call(dry, b), what);
    }
    template <typename Call> void on_name(Call call, const std::string& what) {
        same(call(real), call(dry), what);
    }
    void read(int slot, std::int64_t offset, std::size_t count, const std::string& what) {
        std::vector<std::uint8_t> a(count, 0x55);
        std::vector<std::uint8_t> b(count, 0x55);
        on_handle(
            slot, [&](Os& os, int h) { return os.read_at(h, offset, &os == &real ? a : b); }, what);
        EXPECT_EQ(a, b) << what << ": bytes read";
    }
    void write(int slot, std::int64_t offset, const std::vector<std::uint8_t>& bytes,
               const std::string& what) {
        on_handle(
            slot, [&](Os& os, int h) { return os.write_at(h, offset, bytes); }, what);
    }
    // Whether the two names are one file, as each host tells.
    void same_file(const std::string& x, const std::string& y, const std::string& what) {
        EXPECT_EQ(real.identify_file(x).same_file(real.identify_file(y)),
                  dry.identify_file(x).same_file(dry.identify_file(y)))
            << what;
    }
};

std::vector<std::tuple<std::string, EntryKind, bool>> listing(Os& os) {
    std::vector<std::tuple<std::string, EntryKind, bool>> out;
    for (const auto& entry : os.list_directory().entries) {
        out.emplace_back(entry.name, entry.kind, entry.is_link);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Regular files, hard links, symbolic links (one that leads nowhere, one to
// a file that goes), a directory and a FIFO.
void lay_out(const fs::path& directory) {
    const auto put = [&](const std::string& name, const std::string& text) {
        std::FILE* file = std::fopen((directory / name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    };
    put("OLD", "old bytes");
    put("KEEP", "kept");
    put("H1", "one file, two names");
    fs::create_hard_link(directory / "H1", directory / "H2");
    put("GOES", "soon gone");
    fs::create_symlink("KEEP", directory / "L");
    fs::create_symlink("NOWHERE", directory / "N");
    fs::create_symlink("GOES", directory / "S");
    fs::create_directory(directory / "D");
    ASSERT_EQ(mkfifo((directory / "P").c_str(), 0666), 0);
}

const auto kSize = [](Os& os, int handle) { return os.file_size(handle); };
const auto kType = [](Os& os, int handle) { return os.file_type(handle); };
const auto kClose = [](Os& os, int handle) { return os.close_file(handle); };

TEST(ReadThroughOs, AnswersAsTheRealHostAndLeavesItsDirectory) {
    const TempDir real_directory;
    const TempDir dry_directory;
    lay_out(real_directory.path());
    lay_out(dry_directory.path());
    const Files untouched = snapshot(dry_directory.path());
    HostOs real(real_directory.path().string());
    HostOs host(dry_directory.path().string());
    ReadThroughOs dry(host);
    Pair hosts{real, dry, {}};
    const std::vector<std::uint8_t> hello{'h', 'e', 'l', 'l', 'o'};

    // A new file, written with a gap, read back, cut.
    hosts.open("A", Access::ReadWrite);
    const int made = hosts.create("A");
    hosts.create("A");
    hosts.write(made, 0, hello, "write to a new file");
    hosts.write(made, 10, hello, "write past its end");
    hosts.on_handle(made, kSize, "size with the gap");
    const int again = hosts.open("A", Access::ReadOnly);
    hosts.read(again, 0, 20, "read across the gap");
    hosts.on_handle(
        made, [](Os& os, int h) { return os.truncate_file(h, 3); }, "cut");
    hosts.read(again, 0, 20, "read after the cut");
    hosts.on_handle(made, kClose, "close");
    hosts.on_handle(again, kClose, "close");

    // A real file written over: what it read before, what it reads after.
    const int reader = hosts.open("OLD", Access::ReadOnly);
    const int writer = hosts.open("OLD", Access::WriteOnly, Links::Refuse);
    hosts.read(reader, 0, 16, "read before the change");
    hosts.write(writer, 0, hello, "write over a real file");
    hosts.read(reader, 0, 16, "read after the change, on a handle opened before");
    hosts.read(writer, 0, 4, "read on a write-only handle");
    hosts.on_handle(writer, kClose, "close");
    hosts.on_handle(reader, kClose, "close");

    // One file under two names: a change through one shows through the other.
    const int first = hosts.open("H1", Access::ReadWrite, Links::Refuse);
    hosts.write(first, 0, hello, "write through one name");
    const int second = hosts.open("H2", Access::ReadOnly);
    hosts.read(second, 0, 32, "read through the other");
    hosts.same_file("H1", "H2", "two names of one file");
    hosts.same_file("H1", "OLD", "two files");
    hosts.same_file("A", "OLD", "a new file and a real one");
    hosts.on_handle(first, kClose, "close");
    hosts.on_handle(second, kClose, "close");

    // Links, a directory and a FIFO in a written file's place.
    hosts.open("L", Access::WriteOnly, Links::Refuse);
    const int through = hosts.open("L", Access::ReadOnly, Links::Follow);
    hosts.read(through, 0, 8, "read through a link");
    hosts.on_handle(through, kClose, "close");
    hosts.open("N", Access::ReadOnly, Links::Follow);
    hosts.create("N");
    hosts.create("KEEP");
    hosts.open("D", Access::ReadWrite);
    const int fifo = hosts.open("P", Access::ReadOnly);
    hosts.on_handle(fifo, kType, "type of a FIFO");
    hosts.on_handle(fifo, kClose, "close");

    // Deletions, also of a link and of a file a link leads to.
    hosts.on_name([](Os& os) { return os.remove_file("OLD"); }, "remove a real file");
    hosts.on_name([](Os& os) { return os.remove_file("OLD"); }, "remove it again");
    hosts.open("OLD", Access::ReadOnly);
    hosts.on_name([](Os& os) { return os.remove_file("GOES"); }, "remove a link's target");
    hosts.open("S", Access::ReadOnly, Links::Follow);
    hosts.on_name([](Os& os) { return os.remove_file("L"); }, "remove a link");
    hosts.on_name([](Os& os) { return os.remove_file("D"); }, "remove a directory");
    hosts.on_name([](Os& os) { return os.remove_file("A"); }, "remove a new file");
    hosts.create("OLD");
    for (const char* name : {"A", "OLD", "GOES", "L", "KEEP", "N"}) {
        hosts.on_name([&](Os& os) { return os.name_type(name); }, std::string("type of ") + name);
        hosts.on_name([&](Os& os) { return os.can_write(name); },
                      std::string("can_write of ") + name);
    }
    EXPECT_EQ(listing(real), listing(dry));

    EXPECT_EQ(snapshot(dry_directory.path()), untouched) << "the real directory changed";
    EXPECT_EQ(fs::read_symlink(dry_directory / "L"), "KEEP");
}

} // namespace
} // namespace screenlift::testing
