#pragma once

#include "app/run_length.h"
#include "app/run_names.h"
#include "app/run_state.h"
#include "formats/bmp_reader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace screenlift {

// What the template gives a BMP: its headers and palette.
constexpr std::int64_t kBmpHeaderBytes = kOneBitBmpHeaderBytes;

// For screen index 1 and 2: the run-length bitmap `input_name` becomes the
// 1-bit BMP `output_name`, replacing any older file. Its first 62 bytes are
// those of "HEADER.000" (created empty when absent, 0 for a missing tail) with
// the low 16 bits of file size, width, height and image size written over
// them and the episode colour in palette entry 1; then the rows, bottom-up,
// eight pixels to a byte, first pixel in the high bit. A file size that does
// not fit 16 bits ends the run: "Illegal function call", or "Overflow" when
// its high byte passes 32767; the BMP is then the template with the low byte
// of the size at position 3, and TEMP.000 is not opened. A scratch pixel file
// TEMP.000 left by an interrupted run is never emptied: its bytes stand
// where no decoded pixel lands (in the padding bits, and in rows the pixels
// never reach), it is written over with the decoded pixels and deleted; when
// there is none, none is made. Other indices touch nothing; channels 1 to 3
// are closed again on return.
void convert_bitmap_screen(RunState& state);

// How many scratch pixels put_bmp_rows reads: 8 x S from the first pixel of
// every row, so up to the last byte of the last row.
constexpr std::int64_t bmp_read_limit(std::int64_t height, std::int64_t width) {
    return height > 0 ? (height - 1) * width + 8 * row_stride(width) : 0;
}

// The BMP rows from the scratch pixels: row r of the picture from those at
// (r - 1) x W + 1 on, 8 x S pixels a row (so a row's padding bits carry the
// pixels that follow it), into `rows`, H x S bytes, bottom-up as a BMP holds
// them, with a "Writing row <r>" line per row. `scratch` holds at least
// bmp_read_limit(H, W) pixels.
void put_bmp_rows(RunState& state, std::int64_t height, std::int64_t width, std::int64_t stride,
                  const PixelBits& scratch, std::span<std::uint8_t> rows);

} // namespace screenlift
