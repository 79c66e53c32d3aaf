#pragma once

// Pictures by colour back into run-length pictures: every picture `pack`
// takes but a 1-bit BMP, whose pixels are their palette indices. Black
// (000000) is 0 and the one other colour 1; which colours a palette holds,
// and in which order, does not matter, only the pixels' own colours.

#include "formats/pixel_colour.h"
#include "pack/run_length_encoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace screenlift {

// What colours a picture's pixels have, told pixel by pixel in any order,
// and whether they are black and at most one other colour, every pixel
// opaque. A refusal names the pixel that breaks the rule first in reading
// order (rows from the top, each from the left), whatever order the pixels
// came in, so that an interlaced or bottom-up file names the same one.
class ColourCensus {
public:
    explicit ColourCensus(std::int64_t width) : m_width(width) {}

    // Notes the pixel at (x, y), counted from 0 at the top left; each pixel
    // once.
    void add(const PixelColour& colour, std::int64_t x, std::int64_t y);
    // Once every pixel was added: empty when the picture is black and at
    // most one other colour, all opaque; otherwise why not, as a phrase to
    // follow the file's name.
    [[nodiscard]] std::string problem() const;

private:
    struct Seen {
        PixelColour colour;
        std::int64_t first = 0; // its first pixel, in reading order
    };

    std::int64_t m_width;
    bool m_black = false;
    // The two colours other than black that appear first; a third one seen
    // earlier than the later of them takes its place.
    std::vector<Seen> m_others;
    std::int64_t m_transparent = -1; // the first pixel not opaque, or -1
};

// Where a reader's rows come in: each whole and the top one first, so that
// they are packed as they come; or in any order or in parts (an interlaced
// PNG, an RLE BMP), so that their bits are gathered first.
enum class ColourRowOrder { TopDown, Any };

// A reader of a picture's colours, row by row (BmpColourRows, PngReader).
struct ColourRows {
    ColourRowOrder order = ColourRowOrder::TopDown;
    // The next row; false after the last one or at the reader's problem.
    std::function<bool(PictureRow&)> next;
    // The reader's problem once `next` gave false; empty when it read all.
    std::function<std::string()> problem;
    // Called every few hundred rows, to stop the packing of a large picture
    // when the command is to end; it may raise.
    std::function<void()> check_stop;
};

// Packs the `width` x `height` picture `rows` reads (W and H within what
// run_length_size_problem takes). Memory holds a row and the packed picture
// for rows read top-down, and the picture at 1 bit a pixel for the others.
// The result's problem is the run-length format's limit where it is met
// before the picture is read whole, then the reader's, then the census's,
// then the limit.
RunLengthPicture pack_colour_picture(std::int64_t width, std::int64_t height,
                                     const ColourRows& rows);

} // namespace screenlift
