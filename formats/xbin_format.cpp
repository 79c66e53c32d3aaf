/*
 * Writes a text screen as an XBin and reads one back. For writing, each row is split into its
 * cheapest runs, and the compressed form is used when it is smaller than the plain cells. For
 * reading, the header is checked, a trailing SAUCE record is set aside, and one offset moves over
 * palette, font and cells, with each part's length checked before it is copied. Both directions
 * share run_bytes, so a change there alters what is written and what is accepted. A refusal comes
 * back as text in the reading's `problem`.
 */
#include "formats/xbin_format.h"

#include "formats/sauce_record.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace screenlift {
namespace {

constexpr std::size_t kRowCells = kScreenColumns;

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// One run of a row's compressed cells.
struct Run {
    // Already in place in the top two bits of the run's first byte, so it can be ORed with the
    // count.
    std::uint8_t kind;
    // At least 1; the file stores it less one.
    std::size_t count;
};

// The bytes a run of `count` cells of `kind` takes.
std::size_t run_bytes(std::uint8_t kind, std::size_t count) {
    // Sizes include the leading byte: 5 cells take 11 bytes raw, 7 with a shared character or
    // attribute, and 3 when all are equal.
    switch (kind) {
    case kXbinRawRun:
        return 1 + 2 * count;
    case kXbinCharacterRun:
    case kXbinAttributeRun:
        return 2 + count;
    default:
        return 3;
    }
}

// The runs that give `row` in the fewest bytes: shortest[i] is the least the
// cells from i to the row's end take, found from the end backwards over
// every kind and length of run that can start at i. Ties go to the later
// kind (raw, character, attribute, repeated) and within a kind to the longer
// run, so that the choice is fixed.
std::vector<Run> cheapest_runs(std::span<const Cell, kRowCells> row) {
    // The entry past the last cell stays 0: with no cells left there is nothing to pay, and every
    // chain of runs ends there.
    std::array<std::size_t, kRowCells + 1> shortest{};
    std::array<Run, kRowCells> first{};
    // Tests before it decrements, so the body sees 79 down to 0 and the unsigned index does not
    // wrap inside it.
    for (std::size_t i = kRowCells; i-- > 0;) {
        // Any real cost beats this, and a raw run of one cell always fits, so first[i] is sure to
        // be set with a count of at least 1.
        shortest[i] = SIZE_MAX;
        const std::size_t longest = std::min(kXbinLongestRun, kRowCells - i);
        for (const std::uint8_t kind :
             {kXbinRawRun, kXbinCharacterRun, kXbinAttributeRun, kXbinRepeatedRun}) {
            for (std::size_t count = 1; count <= longest; ++count) {
                const Cell& cell = row[i + count - 1];
                const bool fits =
                    kind == kXbinRawRun ||
                    (kind == kXbinCharacterRun && cell.character == row[i].character) ||
                    (kind == kXbinAttributeRun && cell.attribute == row[i].attribute) ||
                    (kind == kXbinRepeatedRun && cell == row[i]);
                if (!fits) {
                    // A longer run of this kind would contain the same cell, so none can fit
                    // either.
                    break;
                }
                // The cells after the run are already solved. For 80 equal cells and runs of up to
                // 64, shortest[16] is 3, so a run of 64 at cell 0 costs 3 + 3 = 6.
                const std::size_t bytes = run_bytes(kind, count) + shortest[i + count];
                if (bytes <= shortest[i]) {
                    shortest[i] = bytes;
                    first[i] = Run{kind, count};
                }
            }
        }
    }
    std::vector<Run> runs;
    // Each entry already allows for the best continuation, so following them from cell 0 gives the
    // cheapest row.
    for (std::size_t i = 0; i < kRowCells; i += first[i].count) {
        runs.push_back(first[i]);
    }
    return runs;
}

// `cells` must begin at the run's first cell and hold at least run.count of them.
void put_run(std::vector<std::uint8_t>& out, std::span<const Cell> cells, const Run& run) {
    // The count less one fills the low six bits: 16 cells store 0Fh, and 64 cells 3Fh.
    out.push_back(static_cast<std::uint8_t>(run.kind | (run.count - 1)));
    const auto taken = cells.first(run.count);
    switch (run.kind) {
    case kXbinRawRun:
        for (const Cell& cell : taken) {
            out.push_back(cell.character);
            out.push_back(cell.attribute);
        }
        break;
    case kXbinCharacterRun:
        // The shared half is written once, then the other half of each cell. expand_cells reads
        // them back in this order.
        out.push_back(taken[0].character);
        for (const Cell& cell : taken) {
            out.push_back(cell.attribute);
        }
        break;
    case kXbinAttributeRun:
        out.push_back(taken[0].attribute);
        for (const Cell& cell : taken) {
            out.push_back(cell.character);
        }
        break;
    default:
        out.push_back(taken[0].character);
        out.push_back(taken[0].attribute);
        break;
    }
}

std::vector<std::uint8_t> compressed_cells(Screen screen) {
    std::array<Cell, kScreenCells> cells{};
    for (std::size_t i = 0; i < kScreenCells; ++i) {
        cells[i] = Cell{screen[2 * i], screen[2 * i + 1]};
    }
    std::vector<std::uint8_t> out;
    for (std::size_t row = 0; row < kScreenRows; ++row) {
        // Rows are compressed separately, so no written run crosses the end of a row.
        const std::span<const Cell, kRowCells> cells_of_row(cells.data() + row * kRowCells,
                                                            kRowCells);
        std::span<const Cell> rest = cells_of_row;
        for (const Run& run : cheapest_runs(cells_of_row)) {
            put_run(out, rest, run);
            rest = rest.subspan(run.count);
        }
    }
    return out;
}

// Low byte first; the caller makes sure that both bytes are there.
std::size_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8U;
}

// Starts from a fresh reading, so nothing read before the problem reaches the caller.
XbinReading xbin_refused(std::string problem) {
    XbinReading reading;
    reading.problem = std::move(problem);
    return reading;
}

// How much of the file there is, for a message: with a SAUCE record, only
// the bytes before it belong to the XBin.
std::string file_bytes(std::size_t size, bool before_sauce) {
    return std::to_string(size) + " bytes" + (before_sauce ? " before its SAUCE record" : "");
}

// `what` is the part that does not fit, with its verb ("its font ends").
std::string cut_short(std::string_view what, std::size_t end, const std::string& size) {
    return "an XBin cut short: " + std::string(what) + " at byte " + std::to_string(end) +
           ", the file has " + size;
}

// Expands compressed cells from `data` into `screen`; a problem when they
// run past the data or past the screen.
std::string expand_cells(std::span<const std::uint8_t> data, const std::string& size,
                         ScreenBytes& screen) {
    std::size_t at = 0;
    std::size_t cell = 0;
    // Captures by reference, so it reports the cell reached when it is called: after 165 cells,
    // row 165 / 80 + 1 = 3 is the one cut short.
    const auto past_end = [&] {
        return "an XBin whose compressed cells run past its end: its " + size + " hold " +
               std::to_string(cell) + " of the " + std::to_string(kScreenCells) + " cells (row " +
               std::to_string(cell / kRowCells + 1) + " is cut short)";
    };
    while (cell < kScreenCells) {
        if (at >= data.size()) {
            return past_end();
        }
        // The top two bits are the kind and the low six the count less one: 43h is kind 40h with 4
        // cells.
        const auto kind = static_cast<std::uint8_t>(data[at] & 0xC0U);
        const std::size_t count = (data[at] & 0x3FU) + 1U;
        const std::size_t bytes = run_bytes(kind, count);
        // Checks the whole run before any of it is copied, which keeps the indices into `run`
        // below within the data.
        if (at + bytes > data.size()) {
            return past_end();
        }
        // Keeps the writes within `screen`. Only the screen's end counts here: a run may cross the
        // end of a row, though write_xbin makes none that do.
        if (cell + count > kScreenCells) {
            return "an XBin whose compressed cells run past its " + std::to_string(kScreenCells) +
                   " cells: a run of " + std::to_string(count) + " starts at cell " +
                   std::to_string(cell + 1);
        }
        const auto run = data.subspan(at + 1, bytes - 1);
        for (std::size_t i = 0; i < count; ++i, ++cell) {
            std::uint8_t& character = screen[2 * cell];
            std::uint8_t& attribute = screen[2 * cell + 1];
            switch (kind) {
            case kXbinRawRun:
                character = run[2 * i];
                attribute = run[2 * i + 1];
                break;
            case kXbinCharacterRun:
                character = run[0];
                attribute = run[1 + i];
                break;
            case kXbinAttributeRun:
                attribute = run[0];
                character = run[1 + i];
                break;
            default:
                character = run[0];
                attribute = run[1];
                break;
            }
        }
        // The loop stops at the last cell, so data after it is ignored.
        at += bytes;
    }
    return "";
}

} // namespace

std::vector<std::uint8_t> write_xbin(Screen screen, const XbinLook& look, XbinBit7 bit7) {
    const std::vector<std::uint8_t> compressed = compressed_cells(screen);
    // Compression can lose: a row with nothing to share takes raw runs of 64 and 16 cells, 162
    // bytes against 160 plain, so a whole screen could reach 4050 against 4000.
    const bool compress = compressed.size() < screen.size();
    std::uint8_t flags = kXbinPalette | kXbinFont;
    if (compress) {
        flags |= kXbinCompressed;
    }
    if (bit7 == XbinBit7::NonBlink) {
        flags |= kXbinNonBlink;
    }
    std::vector<std::uint8_t> out(kXbinId.begin(), kXbinId.end());
    out.insert(out.end(), {
                              static_cast<std::uint8_t>(kScreenColumns),
                              0, // width
                              static_cast<std::uint8_t>(kScreenRows),
                              0, // height
                              static_cast<std::uint8_t>(kXbinGlyphHeight),
                              flags,
                          });
    // Palette, font, cells: read_xbin finds each part by the length of those before it, so this
    // order is fixed.
    out.insert(out.end(), look.palette.begin(), look.palette.end());
    out.insert(out.end(), look.font.begin(), look.font.end());
    if (compress) {
        out.insert(out.end(), compressed.begin(), compressed.end());
    } else {
        out.insert(out.end(), screen.begin(), screen.end());
    }
    return out;
}

bool has_xbin_signature(std::span<const std::uint8_t> file) {
    return file.size() >= kXbinId.size() &&
           std::equal(kXbinId.begin(), kXbinId.end(), file.begin());
}

std::string xbin_header_problem(std::span<const std::uint8_t> file) {
    if (!has_xbin_signature(file)) {
        return "not an XBin (it does not start with \"XBIN\" 1Ah); expected an XBin";
    }
    if (file.size() < kXbinHeaderBytes) {
        // Too short to hold the fields below, but not refused here: read_xbin reports it as cut
        // short.
        return "";
    }
    const std::size_t width = u16_at(file, kXbinWidthOffset);
    const std::size_t height = u16_at(file, kXbinHeightOffset);
    if (width != kScreenColumns || height != kScreenRows) {
        return "an XBin of " + std::to_string(width) + "x" + std::to_string(height) +
               " cells; expected " + screen_size_text();
    }
    // Past this check a font has 256 characters, which read_xbin's font size relies on.
    if ((file[kXbinFlagsOffset] & kXbin512Characters) != 0) {
        return "an XBin with a font of 512 characters; expected 256";
    }
    return "";
}

XbinReading read_xbin(std::span<const std::uint8_t> whole_file) {
    if (std::string problem = xbin_header_problem(whole_file); !problem.empty()) {
        return xbin_refused(std::move(problem));
    }
    const std::optional<TrailingSauce> sauce = find_trailing_sauce(whole_file);
    const auto file = sauce ? whole_file.first(sauce->content_bytes) : whole_file;
    const std::string size = file_bytes(file.size(), sauce.has_value());
    // Tested on the content alone, since the whole file may reach this length only through its
    // SAUCE record.
    if (file.size() < kXbinHeaderBytes) {
        return xbin_refused(cut_short("its header ends", kXbinHeaderBytes, size));
    }
    const std::uint8_t flags = file[kXbinFlagsOffset];
    XbinReading reading;
    std::size_t at = kXbinHeaderBytes;
    if ((flags & kXbinPalette) != 0) {
        if (at + kXbinPaletteBytes > file.size()) {
            return xbin_refused(cut_short("its palette ends", at + kXbinPaletteBytes, size));
        }
        reading.palette_given = true;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), kXbinPaletteBytes,
                    reading.palette.begin());
        at += kXbinPaletteBytes;
    }
    if ((flags & kXbinFont) != 0) {
        const std::size_t font_height = file[kXbinFontHeightOffset];
        // One byte for each dot row of a character: a height of 16 gives 4096 bytes, and a height
        // of 0 an empty font.
        const std::size_t font_bytes = 256 * font_height;
        if (at + font_bytes > file.size()) {
            return xbin_refused(cut_short("its font ends", at + font_bytes, size));
        }
        reading.font_given = true;
        reading.font_height = font_height;
        reading.font.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + font_bytes));
        at += font_bytes;
    }
    if ((flags & kXbinCompressed) != 0) {
        // A problem may leave the screen partly filled; that reading is then dropped.
        std::string problem = expand_cells(file.subspan(at), size, reading.screen);
        if (!problem.empty()) {
            return xbin_refused(std::move(problem));
        }
        return reading;
    }
    // Plain cells need the full 4000 bytes; any bytes after them are ignored.
    if (at + reading.screen.size() > file.size()) {
        return xbin_refused(cut_short("its cells end", at + reading.screen.size(), size));
    }
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), reading.screen.size(),
                reading.screen.begin());
    return reading;
}

// A palette or font that the file does not give counts as no difference.
XbinLookDifference compare_look(const XbinReading& reading, const XbinLook& look) {
    XbinLookDifference difference;
    difference.palette = reading.palette_given && reading.palette != look.palette;
    // The height is compared first because std::equal reads as many bytes of look.font as
    // reading.font has; with equal heights that is 256 * kXbinGlyphHeight.
    difference.font = reading.font_given &&
                      (reading.font_height != kXbinGlyphHeight ||
                       !std::equal(reading.font.begin(), reading.font.end(), look.font.begin()));
    return difference;
}

} // namespace screenlift
