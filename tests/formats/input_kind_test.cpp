// What a file is, for `show` and `pack`: each kind, and the ambiguous cases
// where one file could be read as two.

#include "formats/input_kind.h"

#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace screenlift::testing {
namespace {

Bytes padded(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0x55);
    return bytes;
}

Bytes bmp(std::int32_t width, std::int32_t height) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 1);
    return one_bit_bmp(layout);
}

Bytes record(std::uint32_t file_size, std::uint8_t data_type = 5, std::uint8_t file_type = 40,
             std::uint8_t comment_lines = 0) {
    SauceLayout layout;
    layout.file_size = file_size;
    layout.data_type = data_type;
    layout.file_type = file_type;
    layout.comment_lines = comment_lines;
    return sauce_record(layout);
}

TEST(ClassifyInput, EachKindAndTheAmbiguousCases) {
    const Bytes cells = screen_bytes(7);
    const Bytes eof{0x1A};
    Bytes bm_cells = cells;
    bm_cells[0] = 'B';
    bm_cells[1] = 'M';
    Bytes xbin_like_cells = cells;
    std::copy_n(xbin_header(80, 25, 16, 0).begin(), 11, xbin_like_cells.begin());
    const Bytes raw_xbin = xbin_header(80, 25, 16, 0) + cells;
    // A compressed XBin padded to a bare screen's length.
    Bytes short_xbin = xbin_header(80, 25, 16, 0x04);
    for (int row = 0; row < 25; ++row) {
        short_xbin = short_xbin + Bytes{0xFF, 'x', 7, 0xCF, 'x', 7};
    }
    const Bytes comment = Bytes{'C', 'O', 'M', 'N', 'T'} + Bytes(64, ' ');
    const Bytes half_cells(cells.begin(), cells.begin() + 2000);
    const Bytes odd_cells = cells + Bytes{0};
    const Bytes whole_bmp = bmp(32, 8);
    const Bytes cut_bmp(whole_bmp.begin(), whole_bmp.end() - 1);

    struct Case {
        const char* name;
        Bytes file;
        InputKind kind;
        std::string problem;              // empty: taken
        std::optional<Bytes> screen = {}; // the cells, for the kinds that have them
        std::int64_t bmp_max_side = kMaxBmpSide;
    };
    const Case cases[] = {
        {"1-bit BMP", bmp(33, 4), InputKind::Bmp, ""},
        // A BMP is one whatever its length, and bytes after it are its own.
        {"BMP of 4000 bytes", padded(bmp(32, 8), 4000), InputKind::Bmp, ""},
        {"BM at 4000 bytes, no BMP", bm_cells, InputKind::BareScreen, "", bm_cells},
        {"BMP cut short", cut_bmp, InputKind::Bmp, read_bmp(cut_bmp).problem},
        // Past the caller's limit, a 4000-byte file is still told by the
        // whole reading: a BMP (with the limit's problem), or a screen.
        {"BMP of 4000 bytes past the limit",
         padded(bmp(0, 70000), 4000),
         InputKind::Bmp,
         "a BMP of 0 by 70000 pixels; expected at most 65535 each way",
         {},
         65535},
        {"4000 bytes past the limit, no BMP", padded(bmp(70000, 1), 4000), InputKind::BareScreen,
         "", padded(bmp(70000, 1), 4000), 65535},
        {"XBin", raw_xbin, InputKind::Xbin, "", cells},
        {"XBin of 4000 bytes", padded(short_xbin, 4000), InputKind::Xbin, "",
         repeated({'x', 7}, 4000)},
        {"XBIN at 4000 bytes, no XBin", xbin_like_cells, InputKind::BareScreen, "",
         xbin_like_cells},
        {"XBin of 80x50", xbin_header(80, 50, 16, 0) + cells + cells, InputKind::Xbin,
         "an XBin of 80x50 cells; expected 80x25"},
        {"XBin with its record", raw_xbin + eof + record(4011, 6, 0), InputKind::Xbin, "", cells},
        {"text screen image", text_screen_image(cells), InputKind::TextScreenImage, "", cells},
        {"short text screen image", text_screen_image(half_cells), InputKind::TextScreenImage, "",
         half_cells + Bytes(2000, 0)},
        {"image header at 4000 bytes", padded(kSignature, 4000), InputKind::BareScreen, "",
         padded(kSignature, 4000)},
        {"image header, then a binary text record", padded(kSignature, 4000) + eof + record(4000),
         InputKind::BinaryText, "", padded(kSignature, 4000)},
        {"image, then a record of another size", text_screen_image(cells) + eof + record(4000),
         InputKind::TextScreenImage, "", cells},
        {"binary text", cells + eof + record(4000), InputKind::BinaryText, "", cells},
        {"binary text, comment, no EOF byte", cells + comment + record(4000, 5, 40, 1),
         InputKind::BinaryText, "", cells},
        {"binary text starting with BM", bm_cells + eof + record(4000), InputKind::BinaryText, "",
         bm_cells},
        {"binary text 160 wide", cells + eof + record(4000, 5, 80), InputKind::BinaryText,
         "binary text 160 columns wide, as its SAUCE record says; expected 80"},
        {"binary text of 1000 cells", half_cells + eof + record(2000), InputKind::BinaryText,
         "binary text of 1000 cells before its SAUCE record; expected 2000 (80x25)"},
        {"binary text of 4001 bytes", odd_cells + eof + record(4001), InputKind::BinaryText,
         "binary text of 4001 bytes before its SAUCE record, an odd number; expected 4000 (2000 "
         "cells)"},
        {"a record of another data type", cells + eof + record(4000, 1), InputKind::Unknown, ""},
        {"a record of another file size", cells + eof + record(3999), InputKind::Unknown, ""},
        {"3999 bytes", Bytes(3999, 7), InputKind::Unknown, ""},
        {"empty", Bytes{}, InputKind::Unknown, ""},
        {"a DOS executable", Bytes{'M', 'Z'} + Bytes(700, 0), InputKind::DosExecutable, ""},
        // At a screen's length, MZ is a cell like any other.
        {"MZ at 4000 bytes", padded(Bytes{'M', 'Z'}, 4000), InputKind::BareScreen, "",
         padded(Bytes{'M', 'Z'}, 4000)},
        {"a run-length picture", run_length_picture(8, {{3, 5}, {0, 8}}),
         InputKind::RunLengthPicture, ""},
        {"a run-length picture past the largest read whole",
         padded(run_length_picture(8, {{8}}), static_cast<std::size_t>(kMaxTextArtBytes) + 1),
         InputKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputClass input = classify_input(c.file, c.bmp_max_side);
        EXPECT_EQ(input.kind, c.kind);
        EXPECT_EQ(input.problem, c.problem);
        if (c.screen) {
            EXPECT_EQ(Bytes(input.screen.begin(), input.screen.end()), *c.screen);
        }
    }
}

// A run-length picture has no signature: it is one when every row reads as
// one, and a file that only starts like one is not.
TEST(IsRunLengthPicture, EveryRowWholeInsideTheFile) {
    const Bytes good = run_length_picture(8, {{3, 5}, {8}, {0, 8}});
    Bytes short_row = good;
    short_row.resize(good.size() - 2); // the last row's end-of-row word cut off
    Bytes long_row = run_length_picture(8, {{3, 6}});
    Bytes into_table = good;
    set_u16(into_table, 4, 4); // row 0's list inside the table
    // Row 1 starts at the second word of row 0's list.
    Bytes nested = shared_lists(2, 5, {{0, 5, 0xFF00}}, [](std::size_t) { return 0; });
    set_u16(nested, 6, 10);
    Bytes past_end = good;
    set_u16(past_end, 6, static_cast<std::uint32_t>(good.size()));
    const struct {
        const char* name;
        Bytes file;
        bool taken;
    } cases[] = {
        {"rows of 1s, 0s and both", good, true},
        {"rows that share a list",
         shared_lists(40, 5, {{5, 0xFF00}}, [](std::size_t) { return 0; }), true},
        // A row of 1s ends as a row of 0s does, so a writer may share it.
        {"one list inside another", nested, true},
        {"an end-of-row word of any low byte", words({1, 2, 6, 2, 0xFF7F}), true},
        {"no rows", run_length_picture(8, {}), false},
        {"rows of no pixels", run_length_picture(0, {{}, {}}), false},
        {"a row short of the width", run_length_picture(8, {{3, 4}}), false},
        {"a row past the width", long_row, false},
        {"a list that runs off the end", short_row, false},
        {"a list inside the table", into_table, false},
        {"a list past the end", past_end, false},
        {"the table cut short", Bytes{200, 0, 64, 1, 8, 0}, false},
        {"three bytes", Bytes{1, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_run_length_picture(c.file), c.taken);
    }

    // Rows whose lists all overlap are walked within a bound: each row of
    // this one starts one word further into one long list of runs of 0.
    const std::uint16_t height = 20000;
    Bytes overlapping = words({height, 1});
    for (std::uint16_t row = 0; row < height; ++row) {
        put_u16(overlapping, static_cast<std::uint16_t>(4 + 2 * height + 2 * row));
    }
    overlapping = overlapping + Bytes(2 * std::size_t{height}, 0) + words({1, 0xFF00});
    EXPECT_FALSE(is_run_length_picture(overlapping));
}

// A file that only says how large it is and serves the bytes `start` and
// the zeros after them, keeping the furthest byte asked for.
class LargeSource final : public ByteSource {
public:
    LargeSource(Bytes start, std::int64_t size) : m_start(std::move(start)), m_size(size) {}

    [[nodiscard]] std::int64_t size() const override { return m_size; }
    void read(std::int64_t offset, std::span<std::uint8_t> out) override {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto at = static_cast<std::size_t>(offset) + i;
            out[i] = at < m_start.size() ? m_start[at] : 0;
        }
        furthest = std::max(furthest, offset + static_cast<std::int64_t>(out.size()));
    }

    std::int64_t furthest = 0;

private:
    Bytes m_start;
    std::int64_t m_size;
};

// Past the largest file read whole, only a file's first bytes are read, and
// of a BMP its headers, not its rows.
TEST(ClassifyInput, ALargeFileIsToldByItsFirstBytes) {
    const Bytes cells = screen_bytes(8);
    Bytes big_bmp = bmp(8, 1);
    set_u16(big_bmp, 18, 60000);                                   // width
    set_u16(big_bmp, 22, 30000);                                   // height
    const std::int64_t bmp_size = 62 + std::int64_t{7500} * 30000; // its rows all there
    struct Case {
        const char* name;
        Bytes start;
        std::int64_t size;
        InputKind kind;
        std::string problem;
        std::optional<Bytes> screen = {};
    };
    const Case cases[] = {
        {"BMP", big_bmp, bmp_size, InputKind::Bmp, ""},
        {"80x25 XBin", xbin_header(80, 25, 16, 0) + cells, kMaxTextArtBytes + 1, InputKind::Xbin,
         "an XBin of 1048577 bytes; expected at most 1048576 for 80x25 cells"},
        {"80x50 XBin", xbin_header(80, 50, 16, 0), 2 * kMaxTextArtBytes, InputKind::Xbin,
         "an XBin of 80x50 cells; expected 80x25"},
        {"text screen image", text_screen_image(cells), 3 * kMaxTextArtBytes,
         InputKind::TextScreenImage, "", cells},
        {"anything else", cells, kMaxTextArtBytes + 1, InputKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeSource source(c.start, c.size);
        const InputClass input = classify_input(source, 65535);
        EXPECT_EQ(input.kind, c.kind);
        EXPECT_EQ(input.problem, c.problem);
        if (c.screen) {
            EXPECT_EQ(Bytes(input.screen.begin(), input.screen.end()), *c.screen);
        }
        EXPECT_LE(source.furthest, 7 + 4000) << "read no further than a screen";
    }
}

} // namespace
} // namespace screenlift::testing
