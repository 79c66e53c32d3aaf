// stream_search: the baseline for the executable scan, the fastest plain way
// to find a text screen image's header in a file.
//
//   stream_search FILE...
//
// Reads each file from start to end in large blocks and searches them with
// memmem, carrying the last six bytes over so that a signature across two
// blocks is found. Prints "FILE OFFSET" (0-based) for the first signature in
// each file that has one, nothing for the others.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned char kSignature[] = {0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};
constexpr std::size_t kCarry = sizeof kSignature - 1;
constexpr std::size_t kBlockBytes = 1024 * 1024;

// The 0-based offset of the first signature in the file, or -1.
long long find_signature(int handle, std::vector<unsigned char>& buffer) {
    std::size_t kept = 0;      // bytes carried over from the previous block
    long long kept_offset = 0; // file offset of buffer[0]
    while (true) {
        ssize_t got = 0;
        do {
            got = read(handle, buffer.data() + kept, kBlockBytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return -2;
        }
        if (got == 0) {
            return -1;
        }
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        const void* hit = memmem(buffer.data(), filled, kSignature, sizeof kSignature);
        if (hit != nullptr) {
            return kept_offset + (static_cast<const unsigned char*>(hit) - buffer.data());
        }
        kept = filled < kCarry ? filled : kCarry;
        std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
        kept_offset += static_cast<long long>(filled - kept);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<unsigned char> buffer(kBlockBytes + kCarry);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const int handle = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (handle < 0) {
            std::fprintf(stderr, "stream_search: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
            continue;
        }
        const long long offset = find_signature(handle, buffer);
        if (offset == -2) {
            std::fprintf(stderr, "stream_search: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
        } else if (offset >= 0) {
            std::printf("%s %lld\n", argv[i], offset);
        }
        close(handle);
    }
    return status;
}
