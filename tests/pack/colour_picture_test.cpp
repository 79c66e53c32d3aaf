/*
 * Checks the judging of coloured pixels and their packing into a run-length picture. A
 * ColourCensus is told pixels one at a time with their places, then gives the problem that breaks
 * the rule of black and one other colour, or an empty text; the order of telling must not change
 * its answer. pack_colour_picture pulls pixels through ColourRows, whose next fills a PictureRow
 * or returns false at the end, and whose order says whether rows may come in parts and any order.
 * The pixels are made by hand, so no picture file is read.
 */
#include "pack/colour_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace screenlift {
namespace {

constexpr PixelColour kBlack{0, 0, 0, kOpaque};
// Channels are 16 bits wide, and multiplying by 257 puts an 8-bit value into both bytes: 168 is
// A8, and 168 * 257 is A8A8. Messages give the 8-bit form, so this one reads A80000 and kGrey
// 808080.
constexpr PixelColour kRed{168 * 257, 0, 0, kOpaque};
constexpr PixelColour kGrey{128 * 257, 128 * 257, 128 * 257, kOpaque};
constexpr PixelColour kWhite{0xFFFF, 0xFFFF, 0xFFFF, kOpaque};
// Its three colour channels are those of kBlack, so the last channel alone tells them apart.
constexpr PixelColour kClear{0, 0, 0, 0};

struct Pixel {
    std::int64_t x;
    std::int64_t y;
    PixelColour colour;
};

// A 4x3 picture of black with the given pixels set, every pixel told in
// reading order and again in reverse; both must name the same pixel.
std::string problems_both_ways(const std::vector<Pixel>& set) {
    constexpr std::int64_t kWidth = 4;
    std::vector<PixelColour> pixels(12, kBlack);
    for (const Pixel& p : set) {
        pixels[static_cast<std::size_t>(p.y * kWidth + p.x)] = p.colour;
    }
    ColourCensus forward(kWidth);
    ColourCensus backward(kWidth);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto at = static_cast<std::int64_t>(i);
        forward.add(pixels[i], at % kWidth, at / kWidth);
        // Counts down from the last pixel: i = 0 gives index 11, which is x 3, y 2.
        const auto back = static_cast<std::int64_t>(pixels.size() - 1 - i);
        backward.add(pixels[pixels.size() - 1 - i], back % kWidth, back / kWidth);
    }
    EXPECT_EQ(forward.problem(), backward.problem());
    return forward.problem();
}

TEST(ColourCensus, NamesTheFirstPixelThatBreaksTheRuleInReadingOrder) {
    const std::string where = " (counted from 0 at the top left); ";
    struct Case {
        const char* name;
        std::vector<Pixel> set;
        std::string problem;
    };
    // What counts is a colour's earliest place, not the one told first: backwards, the first grey
    // met is at x 0, y 2, yet x 2, y 1 must be named. With four colours, white, red and grey
    // follow black at indices 3, 4 and 5, so red is the third. Of a transparent pixel and a third
    // colour, the earlier in reading order is told.
    const std::vector<Case> cases = {
        {"black alone", {}, ""},
        {"black and one colour", {{1, 0, kRed}, {3, 2, kRed}}, ""},
        {"a colour everywhere black is not", {{0, 0, kWhite}}, ""},
        {"a third colour",
         {{1, 0, kRed}, {2, 1, kGrey}, {0, 2, kGrey}},
         "a third colour, 808080, at x 2, y 1" + where + "expected black and one other colour"},
        // The later colour is the one too many, even where it comes first
        // in the order told backwards.
        {"a third colour late",
         {{1, 0, kRed}, {3, 2, kGrey}},
         "a third colour, 808080, at x 3, y 2" + where + "expected black and one other colour"},
        {"four colours",
         {{3, 0, kWhite}, {0, 1, kRed}, {1, 1, kGrey}},
         "a third colour, A80000, at x 0, y 1" + where + "expected black and one other colour"},
        {"two colours without black",
         [] {
             std::vector<Pixel> all;
             for (std::int64_t i = 0; i < 12; ++i) {
                 // Indices 6 and 9 are x 2, y 1 and x 1, y 2; the message must name the former.
                 all.push_back({i % 4, i / 4, i == 6 || i == 9 ? kGrey : kRed});
             }
             return all;
         }(),
         "two colours without black: A80000, and 808080 first at x 2, y 1" + where +
             "expected black and one other colour"},
        {"transparent",
         {{1, 0, kRed}, {2, 2, kClear}},
         "a transparent pixel at x 2, y 2" + where +
             "expected every pixel opaque, black and one "
             "other colour"},
        {"transparent before a third colour",
         {{1, 0, kClear}, {2, 1, kGrey}, {3, 1, kRed}},
         "a transparent pixel at x 1, y 0" + where +
             "expected every pixel opaque, black and one "
             "other colour"},
        {"a third colour before transparent",
         {{1, 0, kRed}, {2, 0, kGrey}, {0, 2, kClear}},
         "a third colour, 808080, at x 2, y 0" + where + "expected black and one other colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problems_both_ways(c.set), c.problem);
    }
}

// Rows told in parts and any order pack as rows told whole from the top.
TEST(ColourPicture, RowsInAnyOrderPackAsRowsFromTheTop) {
    constexpr std::int64_t kWidth = 13;
    constexpr std::int64_t kHeight = 5;
    std::vector<std::vector<PixelColour>> rows;
    for (std::int64_t y = 0; y < kHeight; ++y) {
        std::vector<PixelColour> row;
        for (std::int64_t x = 0; x < kWidth; ++x) {
            // The red columns shift from row to row: 0, 4, 8 and 12 in row 0, then 1, 5 and 9 in
            // row 1. Row 4 comes out the same as row 0.
            row.push_back((x * 3 + y) % 4 == 0 ? kRed : kBlack);
        }
        rows.push_back(row);
    }
    std::size_t next = 0;
    ColourRows top_down;
    top_down.next = [&](PictureRow& row) {
        if (next == rows.size()) {
            return false;
        }
        row = PictureRow{static_cast<std::int64_t>(next), 0, 1, rows[next]};
        ++next;
        return true;
    };
    top_down.problem = [] { return std::string(); };
    const RunLengthPicture expected = pack_colour_picture(kWidth, kHeight, top_down);
    ASSERT_TRUE(expected.ok()) << expected.problem;

    // From the bottom, each row as its even and then its odd columns.
    std::vector<std::vector<PixelColour>> parts;
    std::vector<PictureRow> order;
    for (std::int64_t y = kHeight - 1; y >= 0; --y) {
        for (std::int64_t x0 = 0; x0 < 2; ++x0) {
            std::vector<PixelColour> part;
            // Of the 13 columns, the even part gets 7 pixels and the odd part 6.
            for (std::int64_t x = x0; x < kWidth; x += 2) {
                part.push_back(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
            }
            parts.push_back(part);
            // The pixels stay empty here and are filled in from parts, at the same index, when the
            // row is handed out. The two lists must therefore grow together.
            order.push_back(PictureRow{y, x0, 2, {}});
        }
    }
    // Both callbacks share this counter, and the first left it at 5. Without the reset the first
    // five parts would not be told.
    next = 0;
    ColourRows any;
    any.order = ColourRowOrder::Any;
    any.next = [&](PictureRow& row) {
        if (next == order.size()) {
            return false;
        }
        row = order[next];
        row.pixels = parts[next];
        ++next;
        return true;
    };
    any.problem = [] { return std::string(); };
    EXPECT_EQ(pack_colour_picture(kWidth, kHeight, any).bytes, expected.bytes);
}

// An offset table too long for any picture is refused before a row of one
// in any order is read, however long reading it would take.
TEST(ColourPicture, ATableTooLongIsRefusedBeforeReading) {
    int calls = 0;
    ColourRows rows;
    rows.order = ColourRowOrder::Any;
    rows.next = [&calls](PictureRow&) {
        ++calls;
        return false;
    };
    rows.problem = [] { return std::string(); };
    // The width and height words take 4 bytes and each row's offset 2, so the first run list would
    // start at 4 + 2 * 40000 = 80004, more than a 16-bit offset can hold.
    const RunLengthPicture packed = pack_colour_picture(8, 40000, rows);
    EXPECT_EQ(calls, 0);
    EXPECT_NE(packed.problem.find("row 1 (counted from 1 at the top): its run list would start at "
                                  "offset 80004"),
              std::string::npos)
        << packed.problem;
}

} // namespace
} // namespace screenlift
