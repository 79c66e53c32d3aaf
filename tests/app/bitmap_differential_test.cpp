// The bitmap stage against the plain reference conversion on many generated
// pictures: every run word read one at a time, every pixel of every row kept.
// The pictures are built to meet the shortcuts of the decoder: rows that
// share run lists or start inside one another's lists (at even and odd
// offsets), long stretches of zero-length runs, lists that end at the end of
// the file, runs that overshoot the width, and a stale scratch file. A second
// set is of pictures whose every row is exactly as wide as the picture, as
// games hold them, with one fault or none, so that the shortcut for such
// pictures is taken and every way out of it is met.

#include "app/run_driver.h"
#include "app/whole_rows.h"
#include "platform/host.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::TempDir;

// A picture of `height` rows `width` pixels wide whose run lists are `pool`,
// right after the row offset table; `offset_of(row, pool_offset)` gives each
// row's offset, the pool starting at `pool_offset`.
template <typename OffsetOf>
Bytes assemble_picture(int height, int width, const Bytes& pool, OffsetOf offset_of) {
    Bytes out;
    testing::put_u16(out, static_cast<std::uint16_t>(height));
    testing::put_u16(out, static_cast<std::uint16_t>(width));
    const std::size_t pool_offset = 4 + 2 * static_cast<std::size_t>(height);
    for (int row = 0; row < height; ++row) {
        testing::put_u16(out, static_cast<std::uint16_t>(offset_of(row, pool_offset)));
    }
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
}

// A picture whose rows start in a shared pool of run words.
Bytes generated_picture(std::mt19937& random) {
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int height = pick(0, 24);
    const int width = pick(0, 3) == 0 ? pick(0, 8) : pick(1, 70);
    Bytes pool;
    const int pool_words = pick(1, 200);
    for (int i = 0; i < pool_words; ++i) {
        switch (pick(0, 9)) {
        case 0:
            testing::put_u16(pool, testing::kEndOfRow);
            break;
        case 1:
        case 2:
        case 3: { // a stretch of zero-length runs, even or odd in length
            const int zeros = pick(1, 90);
            pool.insert(pool.end(), static_cast<std::size_t>(zeros), 0);
            break;
        }
        case 4:
            testing::put_u16(pool, static_cast<std::uint16_t>(pick(0, kLargestRun))); // any run
            break;
        default:
            testing::put_u16(pool, static_cast<std::uint16_t>(pick(1, width + 3)));
        }
    }
    if (pick(0, 1) == 0) {
        testing::put_u16(pool, testing::kEndOfRow);
    }
    if (pick(0, 4) == 0) {
        // A long stretch of zero-length runs that carries the walks past the
        // positions rows can start at, into the words behind it.
        const auto at = static_cast<std::ptrdiff_t>(pick(0, static_cast<int>(pool.size())));
        pool.insert(pool.begin() + at, static_cast<std::size_t>(pick(66000, 140000)), 0);
    }
    return assemble_picture(height, width, pool, [&](int, std::size_t pool_offset) {
        // Mostly inside the pool, at any byte; sometimes into the table or
        // past the end of the file.
        std::size_t offset =
            pool_offset + static_cast<std::size_t>(pick(0, static_cast<int>(pool.size())));
        if (pick(0, 12) == 0) {
            offset =
                static_cast<std::size_t>(pick(0, static_cast<int>(pool_offset + pool.size() + 40)));
        }
        return offset;
    });
}

// How a picture of whole rows is spoilt, if at all.
enum class Fault {
    None,
    RowShort,       // one list's runs add up to W - 1
    RowLong,        // one list's runs add up to W + 1
    NoEndInFile,    // the last list runs into the end of the file
    TableCut,       // the file ends inside the row offset table
    OverlapByWords, // many rows start in one long list of zero-length runs
};

// Rows of exactly W pixels (W a multiple of 32), in lists that rows share, at
// even and odd offsets; zero-length runs inside lists and at their start
// (rows that begin with 1s).
Bytes whole_row_picture(std::mt19937& random, Fault fault) {
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int height = pick(fault == Fault::OverlapByWords ? 8 : 1, 40);
    const int width = 32 * pick(1, 5);
    const int lists = pick(1, height);
    Bytes pool;
    std::vector<std::size_t> starts;
    for (int list = 0; list < lists; ++list) {
        if (pick(0, 2) == 0) {
            pool.push_back(0x5A); // so that lists start at odd offsets too
        }
        starts.push_back(pool.size());
        int left = width;
        if (fault == Fault::RowShort && list == 0) {
            left -= 1;
        }
        if (fault == Fault::RowLong && list == 0) {
            left += 1;
        }
        if (pick(0, 2) == 0) {
            testing::put_u16(pool, 0);
        }
        while (left > 0) {
            const int run = std::min(left, pick(0, 3) == 0 ? pick(0, 2) : pick(1, 40));
            testing::put_u16(pool, static_cast<std::uint16_t>(run));
            left -= run;
        }
        testing::put_u16(pool, static_cast<std::uint16_t>(testing::kEndOfRow + pick(0, 255)));
    }
    if (fault == Fault::NoEndInFile) {
        pool.resize(pool.size() - 2); // the last list loses its end-of-row word
        if (pick(0, 1) == 0) {
            pool.push_back(0); // and ends in half a word
        }
    }
    const std::size_t long_list = pool.size();
    if (fault == Fault::OverlapByWords) {
        // A list of many zero-length runs, then one of W: rows starting at
        // any of its even words are whole, and together they walk far more
        // words than the file holds.
        pool.insert(pool.end(), 4000, 0);
        testing::put_u16(pool, static_cast<std::uint16_t>(width));
        testing::put_u16(pool, testing::kEndOfRow);
    }
    Bytes out = assemble_picture(height, width, pool, [&](int row, std::size_t pool_offset) {
        std::size_t offset =
            pool_offset + starts[static_cast<std::size_t>(row == 0 ? 0 : pick(0, lists - 1))];
        if (fault == Fault::NoEndInFile && row == height - 1) {
            offset = pool_offset + starts.back();
        }
        if (fault == Fault::OverlapByWords) {
            offset = pool_offset + long_list + 4 * static_cast<std::size_t>(row);
        }
        return offset;
    });
    if (fault == Fault::TableCut) {
        out.resize(4 + 2 * static_cast<std::size_t>(pick(0, height - 1)) +
                   static_cast<std::size_t>(pick(0, 1)));
    }
    return out;
}

TEST(BitmapDifferential, GeneratedPicturesMatchAPlainDecode) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; ++round) {
        const Bytes input = generated_picture(random);
        Bytes stale;
        if (round % 3 == 0) {
            stale.resize(std::uniform_int_distribution<std::size_t>(0, 3000)(random));
            for (auto& b : stale) {
                b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 256 : 0);
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(input.size()) +
                     " input bytes");
        TempDir dir;
        dir.write("4MSC0001.BIN", input);
        dir.write("HEADER.000", testing::bmp_template());
        if (!stale.empty()) {
            dir.write("TEMP.000", stale);
        }
        HostOs posix(dir.path().string());
        testing::FaultOs os(posix);
        const auto expected = testing::reference_bitmap(input, 4, testing::bmp_template(), stale);
        // A picture too large for a BMP ends the run; those are tested elsewhere.
        if (!expected) {
            continue;
        }
        ASSERT_EQ(run_program(os), 0) << os.console;
        ASSERT_EQ(dir.read("4MSC0001.BMP"), expected->bmp);
        EXPECT_FALSE(dir.exists("TEMP.000"));
    }
}

// The run's BMP of `input` is the reference's, and the shortcut for whole
// rows takes the picture exactly when `whole` says it should, giving the
// same rows.
void expect_whole_rows_match(const Bytes& input, bool whole) {
    TempDir dir;
    dir.write("4MSC0001.BIN", input);
    dir.write("HEADER.000", testing::bmp_template());
    HostOs posix(dir.path().string());
    testing::FaultOs os(posix);
    const auto expected = testing::reference_bitmap(input, 4, testing::bmp_template(), {});
    ASSERT_TRUE(expected);
    ASSERT_EQ(run_program(os), 0) << os.console;
    ASSERT_EQ(dir.read("4MSC0001.BMP"), expected->bmp);
    ASSERT_NE(os.console.find(expected->console), std::string::npos);
    const auto height = static_cast<std::int64_t>(input[0] + 256 * input[1]);
    const auto width = static_cast<std::int64_t>(input[2] + 256 * input[3]);
    Bytes rows(expected->bmp.size() - 62);
    Bytes marked = input;
    marked.insert(marked.end(), kWholeRowsEndMark, 255);
    ASSERT_EQ(decode_whole_rows({marked.data(), input.size()}, height, width, rows), whole);
    if (whole) {
        EXPECT_EQ(rows, Bytes(expected->bmp.begin() + 62, expected->bmp.end()));
    }
}

TEST(BitmapDifferential, PicturesOfWholeRowsMatchAPlainDecode) {
    std::mt19937 random(20261224);
    const Fault faults[] = {Fault::None,        Fault::RowShort, Fault::RowLong,
                            Fault::NoEndInFile, Fault::TableCut, Fault::OverlapByWords};
    for (const Fault fault : faults) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + ", round " +
                         std::to_string(round));
            expect_whole_rows_match(whole_row_picture(random, fault), fault == Fault::None);
        }
    }
}

TEST(BitmapDifferential, WholeRowsAtNeighbouringOffsetsAreTwoLists) {
    // 512 pixels wide; rows alternate between the list at offset 12 (one run
    // of 512) and the one at offset 13, which starts inside it (runs 2, 255
    // and 255).
    const Bytes input{4, 0, 0, 2, 12,   0, 13,   0, 12,   0,   13,
                      0, 0, 2, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF};
    expect_whole_rows_match(input, true);
}

} // namespace
} // namespace screenlift
