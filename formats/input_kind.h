#pragma once

// What a file given to `show` or `pack` is, told by its content alone: the
// one place where the ambiguous cases are decided.

#include "formats/bmp_reader.h"
#include "formats/byte_stream.h"
#include "formats/png_reader.h"
#include "formats/xbin_format.h"

#include <cstdint>
#include <span>
#include <string>

namespace screenlift {

// The largest file read whole to tell whether it is an XBin or binary text
// with a SAUCE record. No text screen in those forms comes near it (an
// 80x25 XBin with the tallest font and a record with every comment line
// takes under 100 KiB); a larger file is told by its first bytes alone.
constexpr std::int64_t kMaxTextArtBytes = std::int64_t{1} << 20;

enum class InputKind {
    Bmp,              // a BMP: 1-bit as the run writes them, or of another depth
    Png,              // a PNG
    Xbin,             // an XBin of a text screen
    BinaryText,       // the cells of a text screen followed by a SAUCE record
    BareScreen,       // exactly 4000 bytes: a text screen as the run writes it
    TextScreenImage,  // the 7-byte image header, then a text screen
    DosExecutable,    // starts with "MZ": a program, never anything to show or pack
    RunLengthPicture, // a well-formed run-length picture, as pack writes them
    Unknown,          // none of these
};

struct InputClass {
    InputKind kind = InputKind::Unknown;
    // Empty when the file can be taken as `kind`; otherwise why not, as a
    // phrase to follow the file's name (a BMP cut short, an XBin of 80x50
    // cells, binary text 160 columns wide).
    std::string problem;
    // For InputKind::Bmp: its headers, from which its rows are read; on a
    // refusal for its size, the width and height still.
    BmpHeaderReading bmp;
    // For InputKind::Png: its header, read as PngReader takes it (a reader
    // made afresh gives its rows).
    PngHeader png;
    // For InputKind::Xbin: the reading, palette and font included.
    XbinReading xbin;
    // For InputKind::Xbin, BinaryText and BareScreen: the screen's cells;
    // for TextScreenImage, the bytes after the header (zeros past the end).
    ScreenBytes screen{};

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// What `file` is. In this order:
//  1. a file that starts with "BM" and reads as a BMP is one, a file that
//     starts with the PNG signature and whose chunks up to its image data
//     read as a PNG's is one, and
//  2. a file that starts with "XBIN" 1Ah and reads as an 80x25 XBin is one,
//     all even at 4000 bytes;
//  3. any other file of exactly 4000 bytes is a bare screen (one that starts
//     with "BM" may be a "B" in magenta on red, and a whole text screen
//     image is 4007 bytes);
//  4. a file whose SAUCE record (taken only as a whole) says binary text is
//     that, refused unless it is 80 columns wide and of 2000 cells, whatever
//     its cells start with;
//  5. a file that starts with the image header is a text screen image,
//     whatever its length;
//  6. what is left and starts with "BM", the PNG signature or "XBIN" 1Ah is
//     refused as the BMP, PNG or XBin it does not read as;
//  7. a file that starts with "MZ" is a DOS executable;
//  8. a file of at most kMaxTextArtBytes that reads as a well-formed
//     run-length picture (is_run_length_picture) is one; anything else is
//     unknown.
// Only what that needs is read: a BMP's headers, a PNG's chunks up to its
// image data, not their rows; the whole
// file only for 2 and 4, and only up to kMaxTextArtBytes. A BMP wider or
// taller than `bmp_max_side` is refused with its size (see
// read_bmp_header), and so is such a PNG; so that the limit changes only what a caller takes, a
// file of 4000 bytes is still told by reading it without one.
InputClass classify_input(ByteSource& file, std::int64_t bmp_max_side = kMaxBmpSide);

// The same for bytes in memory.
InputClass classify_input(std::span<const std::uint8_t> file,
                          std::int64_t bmp_max_side = kMaxBmpSide);

// Whether `file` is a run-length picture as a writer makes one: at least one
// row and one pixel a row, the row offset table inside the file, every row's
// run list after the table, ending inside the file, its runs adding up to
// the width. The format has no signature, so this is the whole test; it
// gives up (false) on files built to make it walk far more words than they
// hold.
bool is_run_length_picture(std::span<const std::uint8_t> file);

// Whether `file` ends in a SAUCE record of any data type (as
// find_trailing_sauce takes one); read only when it is at most
// kMaxTextArtBytes long, and false when it is longer.
bool ends_in_sauce_record(ByteSource& file);

} // namespace screenlift
