// Every search path this processor runs against memmem on the same inputs:
// needles at and across the edges of the 16, 32 and 64-byte stretches and of
// the plain tail, contents dense in near misses, and searches that begin
// inside an occurrence, which must not see it.

#include "app/byte_search.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::kSignature;
using testing::near_miss_signature;
using testing::repeated;

std::string path_name(SearchPath path) {
    switch (path) {
    case SearchPath::Plain:
        return "plain";
    case SearchPath::Sse2:
        return "SSE2";
    case SearchPath::Avx2:
        return "AVX2";
    case SearchPath::Avx512:
        return "AVX-512";
    }
    return "?";
}

#ifdef _WIN32
// The Windows C library has no memmem; the plain search stands in for it.
const void* memmem(const void* haystack, std::size_t haystack_size, const void* needle,
                   std::size_t needle_size) {
    const auto* begin = static_cast<const std::uint8_t*>(haystack);
    const auto* end = begin + haystack_size;
    const auto* first = static_cast<const std::uint8_t*>(needle);
    const auto* found = std::search(begin, end, first, first + needle_size);
    return found == end && needle_size != 0 ? nullptr : found;
}
#endif

std::optional<std::size_t> by_memmem(const Bytes& haystack, std::size_t from, const Bytes& needle) {
    // memmem may not be handed the null data of an empty vector.
    if (needle.empty()) {
        return 0;
    }
    if (haystack.size() - from < needle.size()) {
        return std::nullopt;
    }
    const std::uint8_t* begin = haystack.data() + from;
    const void* hit = memmem(begin, haystack.size() - from, needle.data(), needle.size());
    if (hit == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
}

// Searches from every offset up to `from_limit` on every path.
void expect_every_path_agrees(const Bytes& haystack, const Bytes& needle,
                              std::size_t from_limit = 1) {
    for (std::size_t from = 0; from < std::min(from_limit, haystack.size() + 1); ++from) {
        const std::optional<std::size_t> expected = by_memmem(haystack, from, needle);
        const std::span<const std::uint8_t> rest(haystack.data() + from, haystack.size() - from);
        for (const SearchPath path : available_search_paths()) {
            ASSERT_EQ(find_bytes_on(path, rest, needle), expected)
                << path_name(path) << ", haystack of " << haystack.size() << " bytes from " << from
                << ", needle of " << needle.size();
        }
        ASSERT_EQ(find_bytes(rest, needle), expected);
    }
}

TEST(ByteSearch, PlainAndSse2AreAlwaysThere) {
    const std::vector<SearchPath> paths = available_search_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), SearchPath::Plain);
#if defined(__x86_64__)
    EXPECT_EQ(paths[1], SearchPath::Sse2);
#endif
}

TEST(ByteSearch, SignatureAtEveryOffsetOfEveryLength) {
    // Up to past two 64-byte stretches: each offset is in a stretch, across
    // two of them, or in the plain tail, and ends the haystack or does not.
    for (std::size_t size = 0; size <= 200; ++size) {
        for (std::size_t offset = 0; offset + kSignature.size() <= size; ++offset) {
            Bytes haystack(size, 0x00);
            std::copy(kSignature.begin(), kSignature.end(),
                      haystack.begin() + static_cast<std::ptrdiff_t>(offset));
            expect_every_path_agrees(haystack, kSignature);
        }
        expect_every_path_agrees(Bytes(size, 0x00), kSignature);
    }
}

TEST(ByteSearch, NearMissesEverywhereWithOneMatchOrNone) {
    // A near miss wrong in any one byte, repeated; then with one whole
    // signature among them.
    for (std::size_t wrong = 0; wrong < kSignature.size(); ++wrong) {
        SCOPED_TRACE(wrong);
        const Bytes misses = repeated(near_miss_signature(wrong), 300);
        expect_every_path_agrees(misses, kSignature);
        for (const std::size_t offset :
             {0U, 1U, 57U, 58U, 63U, 64U, 121U, 127U, 128U, 200U, 293U}) {
            Bytes haystack = misses;
            std::copy(kSignature.begin(), kSignature.end(),
                      haystack.begin() + static_cast<std::ptrdiff_t>(offset));
            expect_every_path_agrees(haystack, kSignature, 70);
        }
    }
    for (const Bytes& unit : {Bytes{0xFD}, Bytes{0x0F}, Bytes{0xFD, 0x00}, Bytes{0x00}}) {
        expect_every_path_agrees(repeated(unit, 300), kSignature);
    }
}

TEST(ByteSearch, LongRunsOfNearMissesThenAMatch) {
    // Long enough for the filter to change partners several times before
    // the match: one near miss repeated, or near misses wrong in turn.
    Bytes cycle;
    for (std::size_t wrong = 1; wrong < kSignature.size(); ++wrong) {
        const Bytes miss = near_miss_signature(wrong);
        cycle.insert(cycle.end(), miss.begin(), miss.end());
    }
    std::vector<Bytes> units{cycle};
    for (std::size_t wrong = 0; wrong < kSignature.size(); ++wrong) {
        units.push_back(near_miss_signature(wrong));
    }
    for (const Bytes& unit : units) {
        for (const std::size_t offset : {5000U, 5001U, 9000U, 20003U, 40000U - 7U}) {
            Bytes haystack = repeated(unit, 40000);
            std::copy(kSignature.begin(), kSignature.end(),
                      haystack.begin() + static_cast<std::ptrdiff_t>(offset));
            expect_every_path_agrees(haystack, kSignature);
        }
        expect_every_path_agrees(repeated(unit, 40000), kSignature);
    }
}

TEST(ByteSearch, ASearchThatBeginsInsideAnOccurrenceFindsTheNextOne) {
    Bytes haystack(400, 0x11);
    for (const std::size_t offset : {10U, 60U, 64U, 130U, 393U}) {
        std::copy(kSignature.begin(), kSignature.end(),
                  haystack.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    expect_every_path_agrees(haystack, kSignature, haystack.size() + 1);
}

TEST(ByteSearch, RandomContentsAndNeedlesOfEveryLength) {
    // Bytes from a small alphabet, so that partial matches abound, and
    // needles of 1 byte to beyond the longest the vector paths take.
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t alphabet = 2 + random() % 3;
        Bytes haystack(random() % 400);
        for (auto& byte : haystack) {
            byte = static_cast<std::uint8_t>(random() % alphabet);
        }
        Bytes needle(1 + random() % 40);
        for (auto& byte : needle) {
            byte = static_cast<std::uint8_t>(random() % alphabet);
        }
        if (!haystack.empty() && needle.size() <= haystack.size() && random() % 2 == 0) {
            const std::size_t at = random() % (haystack.size() - needle.size() + 1);
            std::copy(needle.begin(), needle.end(),
                      haystack.begin() + static_cast<std::ptrdiff_t>(at));
        }
        expect_every_path_agrees(haystack, needle, 3);
    }
}

// The first non-zero byte at every offset of blocks of every length up to
// 200 bytes, and none at all.
TEST(ByteSearch, FirstNonzeroByteAtEveryOffset) {
    for (std::size_t size = 0; size <= 200; ++size) {
        for (std::size_t offset = 0; offset <= size; ++offset) {
            Bytes block(size + 1, 0);
            block[offset] = offset % 2 == 0 ? 1 : 0x80; // offset == size: past the span
            const std::span<const std::uint8_t> bytes(block.data(), size);
            ASSERT_EQ(find_nonzero(bytes), offset) << size << " bytes, non-zero at " << offset;
            // What follows the first one does not matter.
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(offset), block.end(), 0xFF);
            ASSERT_EQ(find_nonzero(bytes), offset) << size << " bytes, non-zero from " << offset;
        }
    }
}

TEST(ByteSearch, EmptyNeedleIsFoundAtTheStart) {
    const Bytes haystack{1, 2, 3};
    for (const SearchPath path : available_search_paths()) {
        EXPECT_EQ(find_bytes_on(path, haystack, {}), std::optional<std::size_t>(0));
        EXPECT_EQ(find_bytes_on(path, {}, {}), std::optional<std::size_t>(0));
        EXPECT_EQ(find_bytes_on(path, {}, kSignature), std::nullopt);
    }
}

} // namespace
} // namespace screenlift
