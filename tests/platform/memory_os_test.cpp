// The in-memory host must answer as the real one does, or the fuzzers and the
// in-process tests test a fiction. The same calls go to the real host of the
// system (PosixOs, or WindowsOs under wine) over a fresh temporary directory
// and to a MemoryOs, and every result is compared: value and errno, bytes
// read, and the listing. Windows has no FIFO, and wine makes no symbolic
// link, so there they are left out.

#include "platform/host.h"
#include "platform/memory/memory_os.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <tuple>
#include <utility>
#include <vector>

namespace {

using screenlift::Access;
using screenlift::EntryKind;
using screenlift::Links;
using screenlift::MemoryOs;
using screenlift::Os;
using screenlift::OsResult;
using screenlift::testing::Bytes;
using screenlift::testing::TempDir;

// Handle numbers differ between the hosts; only success and errno must agree.
void same_outcome(const OsResult& real, const OsResult& memory, const char* what) {
    EXPECT_EQ(real.error, memory.error) << what << ": errno on the real host, in memory";
}

// For results whose value means the same on both hosts, such as a byte count, a size or a file
// type. A call that succeeds with a handle must go through same_outcome instead, or two correct
// hosts would fail here.
void same_result(const OsResult& real, const OsResult& memory, const char* what) {
    same_outcome(real, memory, what);
    EXPECT_EQ(real.value, memory.value) << what << ": value on the real host, in memory";
}

// Sends one call to both hosts and compares the answers at once. The checks are EXPECTs, so a
// mismatch is reported and the sequence goes on. Both hosts are held by reference and must outlive
// this object.
struct Hosts {
    Os& real;
    MemoryOs& memory;
    // Entries are never erased, so a slot stays usable after its handle is closed. The test relies
    // on this for its calls on closed handles.
    std::vector<std::pair<int, int>> handles; // real, memory

    // Opens on both; the pair's index names the handle from then on.
    int keep(const OsResult& real_result, const OsResult& memory_result, const char* what) {
        same_outcome(real_result, memory_result, what);
        // A failed open takes a slot too. The first open of A is expected to fail and fills slot
        // 0, so the create after it gets slot 1; callers drop the slots they expect to be useless.
        handles.emplace_back(static_cast<int>(real_result.value),
                             static_cast<int>(memory_result.value));
        return static_cast<int>(handles.size()) - 1;
    }
    int open(const std::string& name, Access access, const char* what,
             Links links = Links::Follow) {
        return keep(real.open_file(name, access, links), memory.open_file(name, access, links),
                    what);
    }
    void read(int slot, std::int64_t offset, std::size_t count, const char* what) {
        // Both buffers start with the same filler, so the whole buffers can be compared, not just
        // the bytes read. Asking for 10 bytes at offset 3 of "hello" reads 2, and the other 8 must
        // still be 0x55 on both sides.
        Bytes real_bytes(count, 0x55);
        Bytes memory_bytes(count, 0x55);
        const auto [r, m] = handles[static_cast<std::size_t>(slot)];
        same_result(real.read_at(r, offset, real_bytes), memory.read_at(m, offset, memory_bytes),
                    what);
        EXPECT_EQ(real_bytes, memory_bytes) << what << ": different bytes read";
    }
    void write(int slot, std::int64_t offset, const Bytes& bytes, const char* what) {
        const auto [r, m] = handles[static_cast<std::size_t>(slot)];
        same_result(real.write_at(r, offset, bytes), memory.write_at(m, offset, bytes), what);
    }
    // The callable runs twice, once per host with that host's own handle, so it must take a plain
    // Os& and keep no state between calls.
    template <typename Call> void on_handle(int slot, Call call, const char* what) {
        const auto [r, m] = handles[static_cast<std::size_t>(slot)];
        same_result(call(real, r), call(memory, m), what);
    }
    // Compares values as well, so calls that would return a handle belong here only when both
    // hosts are expected to fail them.
    template <typename Call> void on_name(Call call, const char* what) {
        same_result(call(real), call(memory), what);
    }
};

std::vector<std::tuple<std::string, EntryKind, bool>> listing(Os& os) {
    std::vector<std::tuple<std::string, EntryKind, bool>> out;
    for (const auto& entry : os.list_directory().entries) {
        out.emplace_back(entry.name, entry.kind, entry.is_link);
    }
    // Directory order is up to the host, so only sorted listings can be compared.
    std::sort(out.begin(), out.end());
    return out;
}

const auto kSize = [](Os& os, int handle) { return os.file_size(handle); };
const auto kType = [](Os& os, int handle) { return os.file_type(handle); };
const auto kTruncate = [](Os& os, int handle) { return os.truncate_file(handle, 0); };
const auto kClose = [](Os& os, int handle) { return os.close_file(handle); };

} // namespace

// One long sequence in which each step depends on the files and handles left by the earlier ones.
// Moving or dropping a step changes what the later ones test.
TEST(MemoryOs, AnswersAsTheRealHost) {
    const TempDir directory;
    std::filesystem::create_directory(directory / "D");
    screenlift::HostOs posix(directory.path().string());
    MemoryOs memory;
    memory.put_directory("D");
#ifndef _WIN32
    // A does not exist yet, so L leads nowhere until the create below. X is never created, so N
    // stays a link to nowhere throughout.
    std::filesystem::create_symlink("A", directory / "L");
    std::filesystem::create_symlink("X", directory / "N");
    ASSERT_EQ(mkfifo((directory / "P").c_str(), 0666), 0);
    memory.put_link("L", "A");
    memory.put_link("N", "X");
    memory.put_other("P");
#endif
    Hosts hosts{posix, memory, {}};
    const Bytes hello{'h', 'e', 'l', 'l', 'o'};

    hosts.open("A", Access::ReadWrite, "open of a missing file");
    hosts.on_name([](Os& os) { return os.can_write("A"); }, "can_write of a missing name");
    const int created = hosts.keep(posix.create_file("A"), memory.create_file("A"), "create");
    hosts.on_name([](Os& os) { return os.create_file("A"); }, "create of a taken name");
    hosts.write(created, 0, hello, "write on a new file");
    hosts.read(created, 0, 5, "read on a write-only handle");
    hosts.on_handle(created, kClose, "close");
    // Nothing may be opened between the two closes: a host can hand out a freed handle number
    // again, and this would then close the wrong file.
    hosts.on_handle(created, kClose, "second close");

    // Left open until the end of the test, to see what the later writes, the truncation and the
    // removal do to a handle opened before them.
    const int reader = hosts.open("A", Access::ReadOnly, "open for reading");
    hosts.write(reader, 0, hello, "write on a read-only handle");
    hosts.on_handle(reader, kTruncate, "truncate on a read-only handle");
    hosts.read(reader, 3, 10, "read across the end");
    hosts.read(reader, 5, 4, "read at the end");
    hosts.read(reader, 100, 4, "read past the end");
    hosts.read(reader, 0, 0, "empty read");
    hosts.on_handle(reader, kSize, "size");
    hosts.on_handle(reader, kType, "file_type of a file");

    const int both = hosts.open("A", Access::ReadWrite, "open for reading and writing");
    // The file held 5 bytes, so this leaves a gap at offsets 5 to 9 and a size of 11. The read of
    // 12 below covers the gap and asks for one byte beyond the end.
    hosts.write(both, 10, {'x'}, "write past the end");
    hosts.on_handle(both, kSize, "size after a write past the end");
    hosts.read(both, 0, 12, "read over the gap");
    hosts.write(both, 2, {}, "empty write");
    const int writer = hosts.open("A", Access::WriteOnly, "open for writing");
    hosts.on_handle(writer, kTruncate, "truncate");
    hosts.on_handle(both, kSize, "size after truncate, on another handle");
    // Starting at 1 in an emptied file leaves a gap at offset 0 and a size of 6, so the read of 8
    // that follows is cut short.
    hosts.write(writer, 1, hello, "write after truncate");
    hosts.read(reader, 0, 8, "read through another handle");
    hosts.on_name([](Os& os) { return os.can_write("A"); }, "can_write of a file");

    hosts.open("D", Access::ReadWrite, "open of a directory for reading and writing");
    hosts.open("D", Access::WriteOnly, "open of a directory for writing");
    const int folder = hosts.open("D", Access::ReadOnly, "open of a directory for reading");
    hosts.on_handle(folder, kType, "file_type of a directory");
    hosts.read(folder, 0, 4, "read on a directory");
    hosts.on_handle(folder, kClose, "close of a directory");
    hosts.on_name([](Os& os) { return os.remove_file("D"); }, "remove of a directory");
    hosts.on_name([](Os& os) { return os.remove_file("B"); }, "remove of a missing name");
    hosts.on_name([](Os& os) { return os.open_file("", Access::ReadOnly, Links::Follow); },
                  "open of no name");

#ifndef _WIN32
    const int through = hosts.open("L", Access::ReadOnly, "open through a link");
    hosts.read(through, 0, 8, "read through a link");
    hosts.on_handle(through, kClose, "close of a file opened through a link");
    hosts.open("L", Access::ReadWrite, "open of a link that may not be followed", Links::Refuse);
    hosts.open("N", Access::ReadOnly, "open through a link that leads nowhere");
    // An exclusive create does not follow a link, so the name counts as taken although its target
    // is missing.
    hosts.on_name([](Os& os) { return os.create_file("N"); }, "create over a link to nowhere");
    hosts.on_name([](Os& os) { return os.target_type("L"); }, "target_type through a link");
    hosts.on_name([](Os& os) { return os.target_type("N"); }, "target_type of a link to nowhere");
    hosts.on_name([](Os& os) { return os.target_type("P"); }, "target_type of a FIFO");
    hosts.on_name([](Os& os) { return os.target_type("D"); }, "target_type of a directory");
    // Two links, a regular file and a missing name. LinkText is not an OsResult, so its fields are
    // compared here by hand.
    for (const char* name : {"L", "N", "A", "B"}) {
        const screenlift::LinkText real = posix.read_link(name);
        const screenlift::LinkText held = memory.read_link(name);
        EXPECT_EQ(real.error, held.error) << "read_link of " << name;
        EXPECT_EQ(real.text, held.text) << "read_link of " << name;
    }
    // Opened for both directions because on Linux that does not wait for another process at the
    // other end, as a read-only open can.
    const int pipe = hosts.open("P", Access::ReadWrite, "open of a FIFO");
    hosts.on_handle(pipe, kType, "file_type of a FIFO");
    hosts.read(pipe, 0, 4, "read on a FIFO");
    hosts.write(pipe, 0, hello, "write on a FIFO");
    hosts.on_handle(pipe, kClose, "close of a FIFO");
#endif

    // Compared before the removals, while every kind of entry made above is still in the
    // directory.
    EXPECT_EQ(listing(posix), listing(memory)) << "the listings differ";
#ifndef _WIN32
    hosts.on_name([](Os& os) { return os.remove_file("L"); }, "remove of a link");
    hosts.on_name([](Os& os) { return os.remove_file("P"); }, "remove of a FIFO");
    hosts.on_name([](Os& os) { return os.remove_file("N"); }, "remove of a link to nowhere");
#endif
    // Three handles to A are still open here. On POSIX the name goes at once but the contents last
    // until the final close, so the next read can still find them.
    hosts.on_name([](Os& os) { return os.remove_file("A"); }, "remove of an open file");
    hosts.read(reader, 0, 8, "read after the file was removed");
    for (const int slot : {reader, both, writer}) {
        hosts.on_handle(slot, kClose, "close after remove");
    }
    // Comes after all the closes with no open in between, so the old number cannot have passed to
    // another file.
    hosts.on_handle(reader, kSize, "size on a closed handle");
}
