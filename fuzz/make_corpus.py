#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Every seed is made here from its description, so the corpus can be checked
and regenerated; the files are committed too, so the fuzz tests need no
Python. Inputs that a fuzzer found go into REGRESSIONS below, byte for byte.
"""

import base64
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
SIGNATURE = bytes([0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F])
END_OF_ROW = 0xFF00


def words(*values):
    return b"".join(struct.pack("<H", v) for v in values)


def picture(width, rows):
    """H, W, the row offset table, then each row's runs and an end-of-row word."""
    out = words(len(rows), width)
    at = 4 + 2 * len(rows)
    table = []
    for row in rows:
        table.append(at)
        at += 2 * (len(row) + 1)
    out += words(*table)
    for row in rows:
        out += words(*row, END_OF_ROW)
    return out


# fuzz_bitmap: one flag byte (1: a BMP template, 2: a stale scratch file,
# 4: zero bytes and a copy of the picture far behind it), then the run-length
# picture.
TEMPLATE, STALE, FAR = 1, 2, 4
zero_lists = words(1000, 64) + words(*([2004] * 1000)) + bytes(2000)
BITMAP = {
    "example_5_wide": bytes([TEMPLATE]) + picture(5, [[2, 3], [0, 5]]),
    "example_32_wide": bytes([TEMPLATE]) + picture(32, [[8, 8, 16], [0, 1, 30, 1]]),
    "example_no_template": bytes([0]) + picture(5, [[2, 3], [0, 5]]),
    "width_0": bytes([TEMPLATE]) + picture(0, [[], [], []]),
    "height_0": bytes([TEMPLATE | STALE]) + words(0, 5),
    "only_ff_fe": bytes([TEMPLATE]) + bytes([0xFF, 0xFE]),
    "run_ff_fe": bytes([TEMPLATE]) + words(1, 8, 6) + bytes([0xFF, 0xFE]) + words(END_OF_ROW),
    "end_of_row_7f_ff": bytes([TEMPLATE]) + words(1, 8, 6) + bytes([0x7F, 0xFF]),
    "row_without_end": bytes([TEMPLATE]) + words(1, 8, 6, 3, 5),
    "row_without_end_far": bytes([TEMPLATE | FAR]) + words(1, 8, 6, 3, 5),
    "zero_lists_far": bytes([TEMPLATE | FAR]) + words(4, 64, 12, 12, 14, 12) + bytes(4),
    "odd_zero_stretch": bytes([TEMPLATE]) + words(1, 8, 6) + bytes([0, 0, 0, 1, 0, 0xFF]),
    "odd_byte_at_end": bytes([TEMPLATE]) + words(1, 8, 6, 3) + bytes([0]),
    "row_offsets_past_end": bytes([TEMPLATE]) + words(3, 16),
    "joining_lists": bytes([TEMPLATE]) + words(2, 8, 10, 8, 1, 3, 4, END_OF_ROW),
    "row_inside_earlier_row": bytes([TEMPLATE]) + words(2, 8, 8, 12, 2, 2, 2, 2, END_OF_ROW),
    "overlong_first_row": bytes([TEMPLATE]) + words(3, 4, 10, 10, 10, 50, END_OF_ROW),
    "shared_run_list": bytes([TEMPLATE]) + words(2, 8, 8, 8, 4, 0, 4, END_OF_ROW),
    "short_row_over_stale": bytes([TEMPLATE | STALE]) + picture(40, [[10, 27], [40], [1, 39]]),
    "whole_rows_shared": bytes([TEMPLATE]) + words(3, 64, 10, 16, 10, 0, 64, END_OF_ROW, 30, 34,
                                                   END_OF_ROW),
    "zero_length_lists": bytes([TEMPLATE]) + zero_lists,
    "largest_size": bytes([TEMPLATE]) + words(16368, 32),
    "size_too_large": bytes([TEMPLATE]) + words(16369, 32),
    "size_overflow": bytes([TEMPLATE | STALE]) + words(65535, 65535),
}

# fuzz_executable: one flag byte (bit 0 KEEN4E.EXE's first scan position,
# bits 1-2 the layout, bit 3 an older screen file, bit 4 both executables),
# then the bytes; in layout 1 byte 7 lies at the first scan position.
AT_FIRST, ACROSS_CHUNK, AFTER_FD = 2, 4, 6
LATER, OLDER, BOTH = 1, 8, 16
screen = bytes(range(16))
EXECUTABLE = {
    "empty": bytes([0]),
    "signature_at_5999": bytes([AT_FIRST]) + bytes(7) + SIGNATURE + screen,
    "signature_at_6000": bytes([AT_FIRST | OLDER]) + bytes(8) + SIGNATURE + screen,
    "signature_at_5998": bytes([AT_FIRST | OLDER]) + bytes(6) + SIGNATURE + screen,
    "straddling_first_position": bytes([AT_FIRST]) + bytes(4) + SIGNATURE + bytes(20),
    "two_signatures": bytes([AT_FIRST]) + bytes(9) + SIGNATURE + b"A" + SIGNATURE + b"B",
    "signature_ends_file": bytes([AT_FIRST]) + bytes(7) + SIGNATURE,
    "cut_signature": bytes([AT_FIRST]) + bytes(7) + SIGNATURE[:6],
    "after_fd_bytes": bytes([AFTER_FD]) + bytes(7) + SIGNATURE + screen,
    "later_at_99999": bytes([LATER | AT_FIRST]) + bytes(7) + SIGNATURE + screen,
    "both_executables": bytes([BOTH | AT_FIRST]) + bytes(7) + SIGNATURE + screen,
    "across_chunk": bytes([ACROSS_CHUNK]) + bytes(13) + SIGNATURE + screen,
    "short_file": bytes([0]) + SIGNATURE + screen,
}

# fuzz_byte_search: a needle byte (0 the signature, else length - 1 in the low
# 5 bits, the needle at the end), a start byte, then the haystack.
near_misses = b"".join(
    SIGNATURE[:k] + bytes([SIGNATURE[k] ^ 1]) + SIGNATURE[k + 1:] for k in range(7)
)
BYTE_SEARCH = {
    "signature_after_stretches": bytes([0, 0]) + bytes(61) + SIGNATURE + bytes(70),
    "signature_across_stretches": bytes([0, 0]) + bytes(60) + SIGNATURE + bytes(3),
    "near_misses": bytes([0, 0]) + near_misses * 10 + SIGNATURE,
    "start_inside_signature": bytes([0, 3]) + SIGNATURE + bytes(50) + SIGNATURE,
    "fd_00_repeated": bytes([0, 0]) + bytes([0xFD, 0]) * 100,
    "long_needle": bytes([31, 1]) + bytes(range(64)) * 3 + bytes(range(32)),
    "short_needle": bytes([1, 5]) + b"abcabcabd" + b"bd",
}


# fuzz_run: an optional capacity byte, then records of
# (name index, flags, length, content); see fuzz_run.cpp. The run's names
# come in the order of its table (app/run_names.cpp), then the near misses.
NAMES = [
    "KEEN1.EXE", "KEEN2.EXE", "KEEN3.EXE", "KEEN4E.EXE", "KEEN5E.EXE",
    "KEEN6.EXE", "1SCREEN0.BIN", "2SCREEN0.BIN", "3SCREEN0.BIN", "4LOADING.BIN",
    "5LOADING.BIN", "6LOADING.BIN", "PATCH.PAT", "HEADER.000", "TEMP.000",
    "4MSC0000.BIN", "4MSC0001.BIN", "4MSC0002.BIN", "4MSC0003.BIN", "4MSC0001.BMP",
    "4MSC0002.BMP", "4SCREEN0.BIN", "4SCREEN3.BIN", "5MSC0000.BIN", "5MSC0001.BIN",
    "5MSC0002.BIN", "5MSC0003.BIN", "5MSC0001.BMP", "5MSC0002.BMP", "5SCREEN0.BIN",
    "5SCREEN3.BIN", "6MSC0000.BIN", "6MSC0001.BIN", "6MSC0002.BIN", "6MSC0003.BIN",
    "6MSC0001.BMP", "6MSC0002.BMP", "6SCREEN0.BIN", "6SCREEN3.BIN",
    "KEEN6E.EXE", "4MSC0000.BMP", "4SCREEN1.BIN", "7MSC0001.BIN", "README.TXT",
]
LOWER, FIRST_LOWER, READ_ONLY, DIRECTORY, PAD_6000, PAD_100000 = 1, 2, 4, 8, 16, 32
FIFO, LINK = 64, 128  # both: a link that leads nowhere


def record(name, content=b"", flags=0):
    return bytes([NAMES.index(name), flags]) + words(len(content)) + content


template = (
    b"BM" + bytes(8) + words(62, 0, 40, 0) + bytes(8) + words(1, 1) + bytes(8)
    + words(2835, 0, 2835, 0, 2, 0, 0, 0) + bytes(4) + bytes([255, 255, 255, 0])
)
assert len(template) == 62
text_image = SIGNATURE + bytes(range(1, 40))
RUN = {
    "empty": b"",
    "rich": bytes([0])
    + record("KEEN1.EXE", SIGNATURE + screen, PAD_6000)
    + record("KEEN4E.EXE", SIGNATURE + screen, PAD_100000)
    + record("4MSC0001.BIN", picture(5, [[2, 3], [0, 5]]))
    + record("5MSC0002.BIN", picture(32, [[8, 8, 16], [0, 1, 30, 1]]))
    + record("HEADER.000", template)
    + record("4MSC0000.BIN", text_image)
    + record("6MSC0003.BIN", text_image)
    + record("PATCH.PAT", b"old lines\r\n")
    + record("KEEN6E.EXE", SIGNATURE + screen, PAD_6000)
    + record("README.TXT", b"left alone"),
    "case_variants": bytes([0])
    + record("KEEN1.EXE", b"", LOWER)
    + record("KEEN2.EXE", SIGNATURE + screen, PAD_6000 | FIRST_LOWER)
    + record("KEEN2.EXE", b"not this one", 0)
    + record("HEADER.000", template, LOWER)
    + record("5MSC0001.BIN", picture(8, [[4, 4]]), FIRST_LOWER)
    + record("TEMP.000", bytes([1] * 30), LOWER),
    "read_only_empty_executable": bytes([0]) + record("KEEN3.EXE", b"", READ_ONLY),
    "read_only_screen_file": bytes([0])
    + record("KEEN1.EXE", SIGNATURE + screen, PAD_6000)
    + record("1SCREEN0.BIN", b"old", READ_ONLY),
    "scratch_is_directory": bytes([0])
    + record("TEMP.000", b"", DIRECTORY)
    + record("4MSC0002.BIN", picture(5, [[5]])),
    "patch_script_is_directory": bytes([0]) + record("PATCH.PAT", b"", DIRECTORY),
    "disk_fills_up": bytes([0x80 | 20])
    + record("KEEN1.EXE", SIGNATURE + screen, PAD_6000)
    + record("KEEN2.EXE", SIGNATURE + screen, PAD_6000)
    + record("6MSC0000.BIN", text_image),
    "input_links": bytes([0])
    + record("KEEN1.EXE", SIGNATURE + screen, PAD_6000 | LINK)
    + record("KEEN2.EXE", b"", LINK | FIFO)
    + record("KEEN5E.EXE", b"", LINK)
    + record("HEADER.000", template, LINK | LOWER)
    + record("4MSC0001.BIN", picture(5, [[2, 3], [0, 5]]), LINK),
    "written_link": bytes([0])
    + record("KEEN1.EXE", SIGNATURE + screen, PAD_6000)
    + record("1SCREEN0.BIN", b"outside", LINK | LOWER),
    "fifo_input": bytes([0])
    + record("KEEN1.EXE", SIGNATURE + screen, PAD_6000)
    + record("KEEN4E.EXE", b"", FIFO),
    "fifo_output": bytes([0]) + record("PATCH.PAT", b"", FIFO),
    "oversized_picture": bytes([0])
    + record("4MSC0001.BIN", words(16369, 32))
    + record("KEEN5E.EXE", SIGNATURE + screen, PAD_100000),
}

def screen(seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(4000))


def one_bit_bmp(width, height, top_down=False):
    """A 1-bit BMP with a 40-byte info header, rows of alternating pixels."""
    stride = (width + 31) // 32 * 4
    rows = b"".join(bytes([0x55 if y % 2 else 0xAA]) * stride for y in range(height))
    header = b"BM" + struct.pack("<IHHI", 62 + len(rows), 0, 0, 62)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 1, 0,
                       len(rows), 2835, 2835, 2, 2)
    return header + info + bytes([0, 0, 0, 0, 0x54, 0x54, 0x54, 0]) + rows


# The first byte: bit 0 --png, bit 1 --cell 8, bit 2 --ice; then FILE.
SHOW = {
    "terminal_screen": bytes([0]) + screen(1),
    "terminal_ice_image": bytes([4]) + SIGNATURE + screen(2),
    "terminal_short_image": bytes([0]) + SIGNATURE + b"\x1b\x07\x0a\x0d" * 10,
    "terminal_bmp": bytes([0]) + one_bit_bmp(8, 2),
    "png_screen": bytes([1]) + screen(3),
    "png_eight_ice": bytes([7]) + SIGNATURE + screen(4),
    "png_bmp": bytes([1]) + one_bit_bmp(33, 5),
    "png_bmp_top_down": bytes([1]) + one_bit_bmp(320, 4, top_down=True),
    "png_cut_bmp": bytes([1]) + one_bit_bmp(64, 64)[:300],
    "png_bmp_no_columns": bytes([1]) + one_bit_bmp(0, 3),
    "empty": bytes([1]),
}


def bmp(width, height, pixel, header=40, top_down=False, palette=(0x000000, 0xFFFFFF)):
    """A 1-bit BMP; pixel(x, y) gives the palette index, y = 0 the top row."""
    stride = 4 * ((width + 31) // 32)
    offset = 14 + header + 8
    out = b"BM" + struct.pack("<IIII", offset + stride * height, 0, offset, header)
    out += struct.pack("<iiHHIIiiII", width, -height if top_down else height, 1, 1, 0,
                       stride * height, 2835, 2835, 2, 0)
    out += bytes(14 + header - len(out))
    out += b"".join(struct.pack("<I", colour) for colour in palette)
    rows = range(height) if top_down else range(height - 1, -1, -1)
    for y in rows:
        row = bytearray(stride)
        for x in range(width):
            if pixel(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


# fuzz_pack: the input file itself.
PACK = {
    "bmp_1x1": bmp(1, 1, lambda x, y: 1),
    "bmp_33x4_checks": bmp(33, 4, lambda x, y: (x + y) % 2),
    "bmp_top_down_v5": bmp(17, 3, lambda x, y: x == y, header=124, top_down=True),
    "bmp_swapped_palette": bmp(8, 2, lambda x, y: x < 4, palette=(0xFFFFFF, 0)),
    "bmp_no_rows": bmp(5, 0, lambda x, y: 0),
    "bmp_4_bit": bmp(8, 1, lambda x, y: 1)[:28] + b"\x04" + bmp(8, 1, lambda x, y: 1)[29:],
    "bmp_cut_short": bmp(32, 2, lambda x, y: 1)[:-1],
    "bmp_8_bit_two_colours": bmp(8, 1, lambda x, y: 1)[:28] + b"\x08" + bmp(8, 1, lambda x, y: 1)[29:],
    "screen": bytes((i * 7) % 256 for i in range(4000)),
    "screen_starting_bm": b"BM" + bytes((i * 7) % 256 for i in range(3998)),
    "text_screen_image": SIGNATURE + bytes(4000),
}

def xbin_header(width, height, font_height, flags):
    """"XBIN" 1Ah, the width and height in cells, the font height, the flags."""
    return b"XBIN\x1a" + struct.pack("<HHBB", width, height, font_height, flags)


def sauce(file_size, data_type=5, file_type=40, comments=0, flags=0):
    """A 128-byte SAUCE record: title, author, group, date, then the numbers."""
    out = b"SAUCE00" + b"T".ljust(35) + b" " * 40 + b"20261226"
    out += struct.pack("<IBB4HBB", file_size, data_type, file_type, 0, 0, 0, 0, comments, flags)
    return out + b"IBM VGA".ljust(22, b"\0")


PALETTE, FONT, COMPRESSED, NON_BLINK, CHARS_512 = 1, 2, 4, 8, 16
# Cells from a fixed linear congruential sequence: busy, so an XBin of them
# stays raw, and the same on every Python.
cells = bytes((((i + 1) * 1103515245 + 12345) >> 16) & 0xFF for i in range(4000))
filler_row = bytes([0xFF, ord("x"), 7, 0xCF, ord("x"), 7])
# One row of each kind of run but the repeated one (raw, character,
# attribute), then rows of one cell repeated.
each_kind = (bytes([0x3F]) + bytes(range(128)) + bytes([0x0F]) + bytes(range(32))
             + bytes([0x7F, 65]) + bytes(range(64)) + bytes([0x4F, 66]) + bytes(range(16))
             + bytes([0xBF, 0x1E]) + bytes(range(64)) + bytes([0x8F, 0x4F]) + bytes(range(16))
             + filler_row * 22)
comment = b"COMNT" + b"c" * 64
assert len(sauce(0)) == 128
# fuzz_text_art: the input file itself.
TEXT_ART = {
    "xbin_raw": xbin_header(80, 25, 16, 0) + cells,
    "xbin_look_and_record": xbin_header(80, 25, 16, PALETTE | FONT | NON_BLINK) + bytes(48)
    + bytes(4096) + cells + b"\x1a" + sauce(4155 + 4000, 6, 0),
    "xbin_each_kind": xbin_header(80, 25, 16, COMPRESSED) + each_kind,
    "xbin_run_across_rows": xbin_header(80, 25, 16, COMPRESSED)
    + bytes([0xFF, 1, 2, 0xDF, 1, 2, 0xFF, 3, 4]) + filler_row * 23,
    "xbin_runs_past_end": xbin_header(80, 25, 16, COMPRESSED) + filler_row * 24 + bytes([0xFF]),
    "xbin_80x50": xbin_header(80, 50, 16, 0) + cells + cells,
    "xbin_512_characters": xbin_header(80, 25, 16, FONT | CHARS_512) + bytes(8192) + cells,
    "xbin_8x8_font": xbin_header(80, 25, 8, FONT) + bytes(2048) + cells,
    "xbin_cut_short": xbin_header(80, 25, 16, PALETTE) + bytes(48) + cells[:100],
    "binary_text": cells + b"\x1a" + sauce(4000),
    "binary_text_comment": cells + comment + sauce(4000, comments=1),
    "binary_text_160_wide": cells + b"\x1a" + sauce(4000, file_type=80),
    "binary_text_short": cells[:2000] + b"\x1a" + sauce(2000),
    "binary_text_wrong_size": cells + b"\x1a" + sauce(3999),
    "bare_screen": cells,
    "bmp": bmp(8, 2, lambda x, y: x < 4),
    # Cells that, as a file of their own, read as an XBin again.
    "xbin_of_an_xbin": xbin_header(80, 25, 16, 0)
    + (xbin_header(80, 25, 16, COMPRESSED) + filler_row * 25).ljust(4000, b" "),
}


def with_bytes(base, changes):
    """`base` with the bytes at the given 0-based offsets changed."""
    out = bytearray(base)
    for offset, value in changes.items():
        out[offset] = value
    return bytes(out)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour_type, rows, extra=b"", interlace=0, idat_parts=1):
    """A PNG of the already filtered `rows` (each with its filter byte)."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    data = zlib.compress(b"".join(rows))
    part = max(1, -(-len(data) // idat_parts))
    idats = b"".join(png_chunk(b"IDAT", data[at:at + part]) for at in range(0, len(data), part))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra + idats +
            png_chunk(b"IEND", b""))


def adam7_rows(width, height, depth, index):
    """The rows of the seven passes, unfiltered, of pixels index(x, y)."""
    rows = []
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                           (1, 0, 2, 2), (0, 1, 1, 2)):
        for y in range(y0, height, dy):
            bits = "".join(format(index(x, y), "0%db" % depth) for x in range(x0, width, dx))
            if bits:
                bits += "0" * (-len(bits) % 8)
                rows.append(b"\0" + int(bits, 2).to_bytes(len(bits) // 8, "big"))
    return rows


PALETTE = png_chunk(b"PLTE", bytes([0, 0, 0, 168, 0, 0, 255, 255, 255]))
# Every filter type once, a 1-bit grey picture 9 wide.
GREY_ROWS = [bytes([f, 0xA5, 0x80]) for f in range(5)]


# fuzz_png: the PNG itself; the fuzzer reads it row by row and whole.
PNG = {
    "grey_1_filters": png(9, 5, 1, 0, GREY_ROWS),
    "grey_16": png(2, 2, 16, 0, [b"\0" + bytes([0, 0, 255, 255])] * 2),
    "rgb_8_key": png(2, 1, 8, 2, [b"\1" + bytes(6)], png_chunk(b"tRNS", bytes(6))),
    "palette_2_trns": png(3, 2, 2, 3, [b"\0\x24", b"\2\x10"],
                          PALETTE + png_chunk(b"tRNS", b"\xff\x80")),
    "grey_alpha_8": png(1, 2, 8, 4, [b"\3\x10\xff", b"\4\x20\xff"]),
    "rgba_16": png(1, 1, 16, 6, [b"\0" + bytes(6) + b"\xff\xff"]),
    "adam7_palette_4": png(9, 9, 4, 3, adam7_rows(9, 9, 4, lambda x, y: (x + y) % 3), PALETTE,
                           interlace=1),
    "three_idats": png(9, 5, 1, 0, GREY_ROWS, idat_parts=3),
    "ancillary_chunks": png(9, 5, 1, 0, GREY_ROWS, png_chunk(b"gAMA", bytes(4)) +
                            png_chunk(b"tEXt", b"Comment\0hello")),
    "palette_index_past_end": png(2, 1, 8, 3, [b"\0\x00\x07"], PALETTE),
    "depth_3": png(9, 5, 3, 0, GREY_ROWS),
    "filter_5": png(9, 1, 1, 0, [b"\5\0\0"]),
    "cut_short": png(9, 5, 1, 0, GREY_ROWS)[:-20],
    "bad_crc": with_bytes(png(9, 5, 1, 0, GREY_ROWS), {29: 0}),
    "too_much_data": png(9, 2, 1, 0, GREY_ROWS),
}


# Inputs a fuzzer found: name -> bytes, per target.
REGRESSIONS = {
    "fuzz_bitmap": {}, "fuzz_byte_search": {}, "fuzz_executable": {}, "fuzz_pack": {},
    "fuzz_png": {
        # A tRNS chunk after the image data: its checksum was read twice, the
        # second time past the file's end.
        "crash-c0e7d22eeaaa046006815fb8aaf83a1c7c35b652": base64.b64decode(
            "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAABnRSTlMAAAAAAABupgeRAAAAC0lEQVR4nGNk"
            "AAMAAA4AAqAUyDsAAAAGdFJOUwAAAAAAAG6mB5EAQQ=="),
    },
    "fuzz_run": {}, "fuzz_show": {},
    "fuzz_text_art": {
        # A bare screen that starts as a text screen image does; show took it
        # for an image, so its export came back shifted by the header.
        "crash-0c5a6944a88d910a7109bc360ad6d8973374baaa":
        with_bytes(SIGNATURE + b"T" * 3993, {620: 190, 1108: 216, 2101: 122}),
    },
}


def main():
    for target, seeds in (("fuzz_bitmap", BITMAP), ("fuzz_byte_search", BYTE_SEARCH),
                          ("fuzz_executable", EXECUTABLE), ("fuzz_pack", PACK), ("fuzz_run", RUN),
                          ("fuzz_png", PNG), ("fuzz_show", SHOW), ("fuzz_text_art", TEXT_ART)):
        directory = HERE / "corpus" / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in {**seeds, **REGRESSIONS[target]}.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
