#include "app/byte_search.h"

#include "formats/text_screen_format.h"
#include "platform/processor_features.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

// Emscripten turns SSE2 intrinsics into WebAssembly SIMD (-msse2 -msimd128).
#if !defined(__x86_64__) && defined(__EMSCRIPTEN__) && defined(__SSE2__)
#define SCREENLIFT_WASM_SSE2 1
#include <emmintrin.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace screenlift {
namespace {

// The one needle size the vector paths take: the signature the executables
// are searched for.
constexpr auto kSize = static_cast<std::size_t>(kSignatureBytes);
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Byte by byte over the starts from `from` to `starts - 1`: the first and the
// last needle byte first, the rest only where both match.
std::size_t find_plain(const std::uint8_t* data, std::size_t from, std::size_t starts,
                       const std::uint8_t* needle, std::size_t size) {
    const std::uint8_t first = needle[0];
    const std::uint8_t last = needle[size - 1];
    for (std::size_t at = from; at < starts; ++at) {
        if (data[at] == first && data[at + size - 1] == last &&
            std::memcmp(data + at + 1, needle + 1, size - 1) == 0) {
            return at;
        }
    }
    return kNotFound;
}

#if defined(__x86_64__) || defined(SCREENLIFT_WASM_SSE2)

// Each vector path returns the first match among the starts it looked at,
// or kNotFound, and sets `done` to the first start it did not look at; the
// caller takes the rest. The needle is kSize bytes long.

std::size_t find_sse2(const std::uint8_t* data, std::size_t starts, const std::uint8_t* needle,
                      std::size_t& done) {
    constexpr std::size_t kWidth = 16;
    __m128i bytes[kSize];
    for (std::size_t k = 0; k < kSize; ++k) {
        bytes[k] = _mm_set1_epi8(static_cast<char>(needle[k]));
    }
    const auto* last = data + kSize - 1;
    done = starts - starts % kWidth;
    for (std::size_t at = 0; at < done; at += kWidth) {
        __m128i hits = _mm_and_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), bytes[0]),
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last + at)),
                           bytes[kSize - 1]));
        if (_mm_movemask_epi8(hits) == 0) {
            continue;
        }
        for (std::size_t k = 1; k + 1 < kSize; ++k) {
            const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + k));
            hits = _mm_and_si128(hits, _mm_cmpeq_epi8(got, bytes[k]));
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    return kNotFound;
}

#endif

#if defined(__x86_64__)

// The filter takes the first needle byte and a partner, the last one to
// begin with. Where stretch after stretch has candidates and no match, the
// contents repeat something close to the needle, and another partner is
// tried, so that a byte they get wrong is among the two filtered; the full
// compare keeps every answer right whichever partner is taken.
class Partner {
public:
    [[nodiscard]] std::size_t index() const { return m_index; }
    void note_candidates_without_match() {
        if (++m_misses == kMissesBeforeChange) {
            m_misses = 0;
            m_index = m_index == kSize - 1 ? 1 : m_index + 1;
        }
    }
    void note_no_candidates() { m_misses = 0; }

private:
    static constexpr unsigned kMissesBeforeChange = 4;
    std::size_t m_index = kSize - 1;
    unsigned m_misses = 0;
};

// As the AVX-512 path below, 32 starts at a time, with the compares ANDed:
// the needle bytes from 1 to sizeof...(K) ANDed into `hits`.
template <std::size_t... K>
__attribute__((target("avx2"))) inline __m256i
fold_middle(__m256i hits, [[maybe_unused]] __m256i here, [[maybe_unused]] __m256i ahead,
            [[maybe_unused]] const __m256i* bytes, std::index_sequence<K...> /*unused*/) {
    ((hits = _mm256_and_si256(
          hits, _mm256_cmpeq_epi8(_mm256_alignr_epi8(ahead, here, K + 1), bytes[K + 1]))),
     ...);
    return hits;
}

__attribute__((target("avx2"))) std::size_t find_avx2(const std::uint8_t* data, std::size_t starts,
                                                      const std::uint8_t* needle,
                                                      std::size_t& done) {
    constexpr std::size_t kWidth = 32;
    __m256i bytes[kSize];
    for (std::size_t k = 0; k < kSize; ++k) {
        bytes[k] = _mm256_set1_epi8(static_cast<char>(needle[k]));
    }
    const std::size_t size = starts + kSize - 1;
    const auto load = [data](std::size_t at) __attribute__((target("avx2"))) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    };
    Partner partner;
    std::size_t at = 0;
    for (; at + kWidth <= starts && at + kWidth + 16 <= size; at += kWidth) {
        const __m256i here = load(at);
        const std::size_t other = partner.index();
        __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(here, bytes[0]),
                                        _mm256_cmpeq_epi8(load(at + other), bytes[other]));
        if (_mm256_testz_si256(hits, hits) != 0) {
            partner.note_no_candidates();
            continue;
        }
        const __m256i ahead = load(at + 16);
        hits = other == kSize - 1
                   ? fold_middle(hits, here, ahead, bytes, std::make_index_sequence<kSize - 2>())
                   : fold_middle(hits, here, ahead, bytes, std::make_index_sequence<kSize - 1>());
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        if (mask != 0) {
            done = at;
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        partner.note_candidates_without_match();
    }
    done = at;
    return kNotFound;
}

// A stretch of 64 starts at a time. The bytes at the starts plus 1 to
// kSize - 1 come from the stretch and the 64 bytes 16 further on (one
// byte-wise align per 16-byte lane), not from loads that each cross a cache
// line; every compare is a XOR folded into an OR of all differences,
// three inputs at a time. A start matches where the OR is zero.

constexpr int kXorThenOr = 0xBE; // (a ^ b) | c

// The differences of needle bytes 1 to sizeof...(K) ORed into `differ`.
template <std::size_t... K>
__attribute__((target("avx512f,avx512bw"))) inline __m512i
fold_rest(__m512i differ, [[maybe_unused]] __m512i here, [[maybe_unused]] __m512i ahead,
          [[maybe_unused]] const __m512i* bytes, std::index_sequence<K...> /*unused*/) {
    ((differ = _mm512_ternarylogic_epi64(_mm512_alignr_epi8(ahead, here, K + 1), bytes[K + 1],
                                         differ, kXorThenOr)),
     ...);
    return differ;
}

// The differences of a stretch's first needle byte and its partner, ORed.
__attribute__((target("avx512f,avx512bw"))) inline __m512i
pair_differ(const std::uint8_t* stretch, __m512i here, const __m512i* bytes, std::size_t partner) {
    return _mm512_ternarylogic_epi64(_mm512_loadu_si512(stretch + partner), bytes[partner],
                                     _mm512_xor_si512(here, bytes[0]), kXorThenOr);
}

// The starts of a stretch whose every byte matches, given the differences
// of its first byte and `partner`: the bytes 1 to kSize - 2 are compared,
// and the last one too unless it is the partner.
__attribute__((target("avx512f,avx512bw"))) inline __mmask64
stretch_matches(const std::uint8_t* stretch, __m512i here, __m512i differ, const __m512i* bytes,
                std::size_t partner) {
    const __m512i ahead = _mm512_loadu_si512(stretch + 16);
    differ = partner == kSize - 1
                 ? fold_rest(differ, here, ahead, bytes, std::make_index_sequence<kSize - 2>())
                 : fold_rest(differ, here, ahead, bytes, std::make_index_sequence<kSize - 1>());
    return _mm512_testn_epi8_mask(differ, differ);
}

__attribute__((target("avx512f,avx512bw"))) std::size_t find_avx512(const std::uint8_t* data,
                                                                    std::size_t starts,
                                                                    const std::uint8_t* needle,
                                                                    std::size_t& done) {
    constexpr std::size_t kWidth = 64;
    __m512i bytes[kSize];
    for (std::size_t k = 0; k < kSize; ++k) {
        bytes[k] = _mm512_set1_epi8(static_cast<char>(needle[k]));
    }
    const std::size_t size = starts + kSize - 1;
    Partner partner;
    std::size_t at = 0;
    // Two stretches a turn while they fit, with one test for both.
    for (; at + 2 * kWidth <= starts && at + 2 * kWidth + 16 <= size; at += 2 * kWidth) {
        const __m512i first = _mm512_loadu_si512(data + at);
        const __m512i second = _mm512_loadu_si512(data + at + kWidth);
        const __m512i first_differ = pair_differ(data + at, first, bytes, partner.index());
        const __m512i second_differ =
            pair_differ(data + at + kWidth, second, bytes, partner.index());
        const __mmask64 first_candidates = _mm512_testn_epi8_mask(first_differ, first_differ);
        const __mmask64 second_candidates = _mm512_testn_epi8_mask(second_differ, second_differ);
        if ((first_candidates | second_candidates) == 0) {
            partner.note_no_candidates();
            continue;
        }
        if (first_candidates != 0) {
            const __mmask64 hits =
                stretch_matches(data + at, first, first_differ, bytes, partner.index());
            if (hits != 0) {
                done = at;
                return at + static_cast<std::size_t>(__builtin_ctzll(hits));
            }
        }
        if (second_candidates != 0) {
            const __mmask64 hits =
                stretch_matches(data + at + kWidth, second, second_differ, bytes, partner.index());
            if (hits != 0) {
                done = at;
                return at + kWidth + static_cast<std::size_t>(__builtin_ctzll(hits));
            }
        }
        partner.note_candidates_without_match();
    }
    for (; at + kWidth <= starts && at + kWidth + 16 <= size; at += kWidth) {
        const __m512i here = _mm512_loadu_si512(data + at);
        const __m512i differ = pair_differ(data + at, here, bytes, partner.index());
        if (_mm512_testn_epi8_mask(differ, differ) == 0) {
            continue;
        }
        const __mmask64 hits = stretch_matches(data + at, here, differ, bytes, partner.index());
        if (hits != 0) {
            done = at;
            return at + static_cast<std::size_t>(__builtin_ctzll(hits));
        }
    }
    done = at;
    return kNotFound;
}

std::vector<SearchPath> supported_paths() {
    const ProcessorFeatures features = processor_features();
    std::vector<SearchPath> paths{SearchPath::Plain, SearchPath::Sse2};
    if (features.avx2) {
        paths.push_back(SearchPath::Avx2);
    }
    if (features.avx512bw) {
        paths.push_back(SearchPath::Avx512);
    }
    return paths;
}

#elif defined(SCREENLIFT_WASM_SSE2)

std::vector<SearchPath> supported_paths() {
    return {SearchPath::Plain, SearchPath::Sse2};
}

#else

std::vector<SearchPath> supported_paths() {
    return {SearchPath::Plain};
}

#endif

const std::vector<SearchPath>& paths_here() {
    static const std::vector<SearchPath> paths = supported_paths();
    return paths;
}

} // namespace

std::vector<SearchPath> available_search_paths() {
    return paths_here();
}

std::optional<std::size_t> find_bytes_on(SearchPath path, std::span<const std::uint8_t> haystack,
                                         std::span<const std::uint8_t> needle) {
    const std::size_t size = needle.size();
    if (size == 0) {
        return 0;
    }
    if (size > haystack.size()) {
        return std::nullopt;
    }
    const std::uint8_t* data = haystack.data();
    const std::size_t starts = haystack.size() - size + 1;
    std::size_t found = kNotFound;
    std::size_t done = 0; // starts the vector path has looked at
#if defined(__x86_64__) || defined(SCREENLIFT_WASM_SSE2)
    if (size == kSize) {
        switch (path) {
        case SearchPath::Sse2:
            found = find_sse2(data, starts, needle.data(), done);
            break;
#if defined(__x86_64__)
        case SearchPath::Avx2:
            found = find_avx2(data, starts, needle.data(), done);
            break;
        case SearchPath::Avx512:
            found = find_avx512(data, starts, needle.data(), done);
            break;
#else
        case SearchPath::Avx2:
        case SearchPath::Avx512:
#endif
        case SearchPath::Plain:
            break;
        }
    }
#else
    (void)path;
#endif
    if (found == kNotFound) {
        found = find_plain(data, done, starts, needle.data(), size);
    }
    return found == kNotFound ? std::nullopt : std::optional<std::size_t>(found);
}

std::optional<std::size_t> find_bytes(std::span<const std::uint8_t> haystack,
                                      std::span<const std::uint8_t> needle) {
    static const SearchPath best = paths_here().back();
    return find_bytes_on(best, haystack, needle);
}

std::size_t find_nonzero(std::span<const std::uint8_t> bytes) {
    const auto found =
        std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte != 0; });
    return static_cast<std::size_t>(found - bytes.begin());
}

} // namespace screenlift
