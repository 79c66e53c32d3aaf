"""One set of pixels, black and one other colour, written as every picture
`pack` takes: by PIL, by netpbm, and by hand where neither writes the form
(16-bit and bit-field BMPs, RLE, top-down rows). Usage: make_pictures.py DIR.

Each file is NAME.bmp or NAME.png; REFERENCE.bmp is the 1-bit BMP of the
same pixels, and the other files of the set must pack as it does. The files
in DIR/refused/ must each be refused."""

import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

WIDTH, HEIGHT = 21, 7


def lit(x, y):
    # Runs of both values, rows that differ and one that repeats, a lit
    # last column so that row padding is never read as pixels.
    return x == WIDTH - 1 or (y != 3 and (x * 3 + y * 5) % 7 < 3)


def picture(mode, on, off=0):
    image = Image.new(mode, (WIDTH, HEIGHT), off)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if lit(x, y):
                image.putpixel((x, y), on)
    return image


def netpbm(command, text, path):
    with open(path, "wb") as out:
        subprocess.run(command, input=text, stdout=out, check=True, stderr=subprocess.DEVNULL)


def ppm(on, maxval=255):
    samples = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            samples += on if lit(x, y) else (0, 0, 0)
    form = ">%dH" % len(samples) if maxval > 255 else "%dB" % len(samples)
    return b"P6 %d %d %d\n" % (WIDTH, HEIGHT, maxval) + struct.pack(form, *samples)


def pgm(value, maxval=255, every=None):
    samples = [value if (every or lit)(x, y) else 0 for y in range(HEIGHT) for x in range(WIDTH)]
    form = ">%dH" % len(samples) if maxval > 255 else "%dB" % len(samples)
    return b"P5 %d %d %d\n" % (WIDTH, HEIGHT, maxval) + struct.pack(form, *samples)


def bmp(bits, rows, palette=b"", compression=0, masks=b"", header=40, top_down=False):
    """A BMP by hand: `rows` top row first, each already packed and padded."""
    data = b"".join(rows if top_down or compression in (1, 2) else reversed(rows))
    info = struct.pack("<IiiHHIIiiII", header, WIDTH, -HEIGHT if top_down else HEIGHT, 1, bits,
                       compression, len(data), 2835, 2835, len(palette) // 4, 0)
    if header > 40:
        info += masks.ljust(header - 40, b"\0")
        masks = b""
    offset = 14 + len(info) + len(masks) + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + masks +
            palette + data)


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def words(pixel_of, size):
    return [pad(b"".join(struct.pack("<" + size, pixel_of(x, y)) for x in range(WIDTH)))
            for y in range(HEIGHT)]


def rle8_rows():
    # Each row as runs, one stretch as an absolute run; rows stored bottom-up,
    # the picture ended by 0 1 in place of the last row's end.
    out = b""
    for y in reversed(range(HEIGHT)):
        row = [2 if lit(x, y) else 5 for x in range(WIDTH)]
        out += bytes([0, 4]) + bytes(row[:4])  # absolute, 4 indices
        x = 4
        while x < WIDTH:
            run = 1
            while x + run < WIDTH and row[x + run] == row[x]:
                run += 1
            out += bytes([run, row[x]])
            x += run
        out += b"\0\1" if y == 0 else b"\0\0"
    return [out]


def rle4_rows():
    out = b""
    for y in reversed(range(HEIGHT)):
        row = [9 if lit(x, y) else 3 for x in range(WIDTH)]
        out += bytes([0, 4, row[0] << 4 | row[1], row[2] << 4 | row[3]])
        x = 4
        while x < WIDTH:
            run = 1
            while x + run < WIDTH and row[x + run] == row[x]:
                run += 1
            out += bytes([run, row[x] << 4 | row[x]])
            x += run
        out += b"\0\1" if y == 0 else b"\0\0"
    return [out]


def entries(*colours):
    return b"".join(bytes([b, g, r, 0]) for r, g, b in colours)


def packed(bits, index_of):
    rows = []
    for y in range(HEIGHT):
        value, count, row = 0, 0, b""
        for x in range(WIDTH):
            value = value << bits | index_of(x, y)
            count += bits
            if count == 8:
                row, value, count = row + bytes([value]), 0, 0
        if count:
            row += bytes([value << (8 - count)])
        rows.append(pad(row))
    return rows


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def filtered(rows, step):
    # Each row through the filter of its number (0 none, 1 sub, 2 up,
    # 3 average, 4 Paeth), so that every filter is read back.
    out, above = b"", bytes(len(rows[0]))
    for number, row in enumerate(rows):
        kind = number % 5
        line = bytearray([kind])
        for i, value in enumerate(row):
            a = row[i - step] if i >= step else 0
            b = above[i]
            c = above[i - step] if i >= step else 0
            estimate = a + b - c
            nearest = min((abs(estimate - a), 0, a), (abs(estimate - b), 1, b),
                          (abs(estimate - c), 2, c))[2]
            line.append((value - (0, a, b, (a + b) // 2, nearest)[kind]) % 256)
        out, above = out + bytes(line), row
    return out


def png(colour_type, depth, pixel_of, extra=b"", samples=1, after=b""):
    """A PNG by hand, rows filtered every way; pixel_of gives a pixel's bytes.
    `extra` goes before the image data, `after` after it."""
    rows = [b"".join(pixel_of(x, y) for x in range(WIDTH)) for y in range(HEIGHT)]
    step = max(1, samples * depth // 8)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(filtered(rows, step))) + after + chunk(b"IEND", b""))


def write(directory):
    os.makedirs(os.path.join(directory, "refused"), exist_ok=True)
    at = lambda name: os.path.join(directory, name)
    red, grey = (168, 0, 0), (84, 84, 84)

    picture("1", 1).save(at("REFERENCE.bmp"))
    # PIL's BMPs: 8 bits with a palette, 24 and 32 bits.
    image = picture("P", 1)
    image.putpalette([0, 0, 0, 168, 0, 0] + [0] * 762)
    image.save(at("pil-8.bmp"))
    picture("RGB", red).save(at("pil-24.bmp"))
    picture("RGBA", red + (255,), (0, 0, 0, 255)).save(at("pil-32.bmp"))
    # netpbm's BMPs: 1, 4, 8 and 24 bits.
    for bits in (1, 4, 8, 24):
        netpbm(["ppmtobmp", "-bpp=%d" % bits], ppm(red), at("netpbm-%d.bmp" % bits))
    # By hand: what neither writes.
    lit_of = lambda on, off: (lambda x, y: on if lit(x, y) else off)
    four = entries((9, 9, 9), red, (0, 0, 0), *[(1, 2, 3)] * 13)
    open(at("hand-4-reversed.bmp"), "wb").write(bmp(4, packed(4, lit_of(1, 2)), four))
    # Full channels only: decoders widen 5 and 6 bits to 8 each their own way.
    open(at("hand-16.bmp"), "wb").write(bmp(16, words(lit_of(0x7C00, 0), "H")))
    open(at("hand-16-565.bmp"), "wb").write(
        bmp(16, words(lit_of(0x07E0, 0), "H"), compression=3, header=108,
            masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    open(at("hand-32-fields.bmp"), "wb").write(
        bmp(32, words(lit_of(0xFFA80000, 0xFF000000), "I"), compression=3, header=108,
            masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
    rows24 = [pad(b"".join(bytes([0, 0, 168]) if lit(x, y) else b"\0\0\0" for x in range(WIDTH)))
              for y in range(HEIGHT)]
    open(at("hand-24-top-down.bmp"), "wb").write(bmp(24, rows24, top_down=True))
    # A paint program's newest header: a colour profile embedded after the
    # pixels, which the header's offset points at and the reader must skip.
    profile = b"a colour profile".ljust(132, b"\0")
    profile_at = 124 + sum(len(row) for row in rows24)
    v5 = bytearray(bmp(24, rows24, header=124, masks=bytes(16) + b"MBED" + bytes(48) +
                       struct.pack("<III", 4, profile_at, len(profile))) + profile)
    struct.pack_into("<I", v5, 2, len(v5))
    open(at("hand-v5-24-profile.bmp"), "wb").write(bytes(v5))
    eight = entries(*[(7, 7, 7)] * 2, red, (1, 1, 1), (2, 2, 2), (0, 0, 0))
    open(at("hand-rle8.bmp"), "wb").write(bmp(8, rle8_rows(), eight, compression=1))
    sixteen = entries(*[(5, 5, 5)] * 3, (0, 0, 0), *[(6, 6, 6)] * 5, red)
    open(at("hand-rle4.bmp"), "wb").write(bmp(4, rle4_rows(), sixteen, compression=2))

    # PIL's PNGs: grey of 1 and 8 bits, palette, RGB, grey and alpha, RGBA,
    # 16-bit grey.
    picture("1", 1).save(at("pil-grey-1.png"))
    picture("L", 84).save(at("pil-grey-8.png"))
    image.save(at("pil-palette-8.png"))
    reversed_palette = picture("P", 0, 1)
    reversed_palette.putpalette([168, 0, 0, 0, 0, 0] + [1, 2, 3] * 2)
    reversed_palette.save(at("pil-palette-reversed.png"), bits=2)
    picture("RGB", red).save(at("pil-rgb-8.png"))
    picture("LA", (84, 255), (0, 255)).save(at("pil-grey-alpha-8.png"))
    picture("RGBA", red + (255,), (0, 0, 0, 255)).save(at("pil-rgba-8.png"))
    picture("I;16", 84 * 257).save(at("pil-grey-16.png"))
    # netpbm's PNGs: grey of 1, 2, 4, 8 and 16 bits, palette, RGB of 8 and 16
    # bits, interlaced or not, and with an opaque alpha channel.
    for bits, value in ((1, 1), (2, 3), (4, 15), (8, 255), (16, 65535)):
        for interlace in ([], ["-interlace"]):
            name = "netpbm-grey-%d%s.png" % (bits, "-adam7" if interlace else "")
            netpbm(["pnmtopng"] + interlace, pgm(value, 2 ** bits - 1), at(name))
    for interlace in ([], ["-interlace"]):
        suffix = "-adam7" if interlace else ""
        netpbm(["pnmtopng"] + interlace, ppm(red), at("netpbm-palette%s.png" % suffix))
        netpbm(["pnmtopng", "-force"] + interlace, ppm(red), at("netpbm-force%s.png" % suffix))
        netpbm(["pnmtopng"] + interlace, ppm((168 * 257, 0, 0), 65535),
               at("netpbm-rgb-16%s.png" % suffix))
    alpha = at("refused/alpha.pgm")
    for bits in (8, 16):
        open(alpha, "wb").write(pgm(2 ** bits - 1, 2 ** bits - 1, every=lambda x, y: True))
        netpbm(["pnmtopng", "-alpha=" + alpha],
               ppm(red if bits == 8 else (168 * 257, 0, 0), 2 ** bits - 1),
               at("netpbm-rgba-%d.png" % bits))
    os.remove(alpha)

    # By hand: 16-bit alpha, a palette with an opaque tRNS, every filter.
    red16, opaque16 = struct.pack(">HHH", 168 * 257, 0, 0), b"\xff\xff"
    open(at("hand-rgba-16.png"), "wb").write(
        png(6, 16, lambda x, y: (red16 if lit(x, y) else bytes(6)) + opaque16, samples=4))
    open(at("hand-grey-alpha-16.png"), "wb").write(
        png(4, 16, lambda x, y: (b"\x54\x54" if lit(x, y) else bytes(2)) + opaque16, samples=2))
    palette = chunk(b"PLTE", bytes([9, 9, 9, 0, 0, 0, 168, 0, 0])) + chunk(b"tRNS", b"\xff\xff")
    open(at("hand-palette-8-opaque-trns.png"), "wb").write(
        png(3, 8, lambda x, y: bytes([2 if lit(x, y) else 1]), palette))
    # The chunks paint programs add around the pixels: gamma, a colour
    # profile, density, time and text, before the image data and after it.
    ancillary = (chunk(b"gAMA", struct.pack(">I", 45455)) +
                 chunk(b"iCCP", b"profile\0\0" + zlib.compress(b"a colour profile")) +
                 chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) +
                 chunk(b"tIME", struct.pack(">HBBBBB", 2026, 12, 31, 23, 59, 59)) +
                 chunk(b"tEXt", b"Software\0a paint program"))
    open(at("hand-rgb-16-ancillary.png"), "wb").write(
        png(2, 16, lambda x, y: red16 if lit(x, y) else bytes(6), ancillary, samples=3,
            after=chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"edited"))))

    # Refused: a third colour, transparency, two colours without black.
    third = picture("RGB", red)
    third.putpixel((17, 3), (128, 128, 128))
    third.save(at("refused/third-colour.png"))
    clear = picture("RGBA", red + (255,), (0, 0, 0, 255))
    clear.putpixel((5, 2), (0, 0, 0, 0))
    clear.save(at("refused/transparent.png"))
    picture("RGB", red, grey).save(at("refused/without-black.bmp"))


if __name__ == "__main__":
    write(sys.argv[1])
