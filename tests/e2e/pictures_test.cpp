// Pictures as paint programs save them, back through `pack`: one set of
// pixels, black and one other colour, written by PIL, by netpbm and by hand
// as every BMP depth and PNG colour type (tests/support/make_pictures.py).
// Each packs to the bytes the 1-bit BMP of the same pixels packs to, and
// the tool's readers see the pixels PIL and netpbm see.

#include "formats/bmp_reader.h"
#include "formats/png_reader.h"
#include "tests/support/netpbm.h"
#include "tests/support/png_readers.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

// Every picture of the set, by the file name make_pictures.py gives it.
const std::vector<std::string> kPictures = {
    // BMPs of 1, 4, 8, 16, 24 and 32 bits, RLE8 and RLE4, bit fields,
    // top-down, a palette whose black is not entry 0, a v5 header with an embedded profile.
    "pil-8.bmp", "pil-24.bmp", "pil-32.bmp", "netpbm-1.bmp", "netpbm-4.bmp", "netpbm-8.bmp",
    "netpbm-24.bmp", "hand-4-reversed.bmp", "hand-16.bmp", "hand-16-565.bmp", "hand-32-fields.bmp",
    "hand-24-top-down.bmp", "hand-v5-24-profile.bmp", "hand-rle8.bmp", "hand-rle4.bmp",
    // PNGs of every colour type and bit depth, Adam7 or not.
    "pil-grey-1.png", "pil-grey-8.png", "pil-grey-16.png", "pil-palette-8.png",
    "pil-palette-reversed.png", "pil-rgb-8.png", "pil-grey-alpha-8.png", "pil-rgba-8.png",
    "netpbm-grey-1.png", "netpbm-grey-2.png", "netpbm-grey-4.png", "netpbm-grey-8.png",
    "netpbm-grey-16.png", "netpbm-grey-1-adam7.png", "netpbm-grey-2-adam7.png",
    "netpbm-grey-4-adam7.png", "netpbm-grey-8-adam7.png", "netpbm-grey-16-adam7.png",
    "netpbm-palette.png", "netpbm-palette-adam7.png", "netpbm-force.png", "netpbm-force-adam7.png",
    "netpbm-rgb-16.png", "netpbm-rgb-16-adam7.png", "netpbm-rgba-8.png", "hand-rgba-16.png",
    "hand-grey-alpha-16.png", "hand-palette-8-opaque-trns.png", "hand-rgb-16-ancillary.png"};

BinaryRun run(const TempDir& dir, const std::vector<std::string>& args) {
    return run_binary(dir.path(), with_args(args));
}

bool is_png(const std::string& name) {
    return name.ends_with(".png");
}

// The set is made once for every test here.
class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        const BinaryRun made =
            run_binary("/", other_program(PYTHON3, {MAKE_PICTURES, s_dir->path().string()}));
        ASSERT_EQ(made.exit_status, 0) << describe(made);
        const BinaryRun packed = run(*s_dir, {"pack", "REFERENCE.bmp", "REFERENCE.BIN"});
        ASSERT_EQ(packed.exit_status, 0) << describe(packed);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::unique_ptr<TempDir> s_dir;
};

std::unique_ptr<TempDir> Pictures::s_dir;

TEST_F(Pictures, EachPacksAsTheOneBitBmpOfTheSamePixels) {
    const Bytes reference = s_dir->read("REFERENCE.BIN");
    ASSERT_FALSE(reference.empty());
    for (const std::string& name : kPictures) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(s_dir->exists(name));
        const BinaryRun packed = run(*s_dir, {"pack", name, "OUT.BIN"});
        EXPECT_EQ(packed.exit_status, 0) << describe(packed);
        EXPECT_EQ(packed.err, "");
        EXPECT_EQ(s_dir->read("OUT.BIN"), reference);
    }
}

TEST_F(Pictures, ReadersSeeThePixelsPilAndNetpbmSee) {
    for (const std::string& name : kPictures) {
        SCOPED_TRACE(name);
        // PIL clips 16-bit grey to 255 where it should scale it, so those
        // are held against pngtopnm alone.
        const bool grey_16 = name.find("grey-16") != std::string::npos;
        const std::string path = (*s_dir / name).string();
        const Bytes file = s_dir->read(name);
        std::vector<PixelColour> ours;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::string problem;
        if (is_png(name)) {
            const PngPicture png = read_png(file);
            ours = png.pixels;
            width = png.width;
            height = png.height;
            problem = png.problem;
        } else {
            const BmpColourPicture bmp = read_bmp_colours(file);
            ours = bmp.pixels;
            width = bmp.width;
            height = bmp.height;
            problem = bmp.problem;
        }
        ASSERT_EQ(problem, "");
        // PIL for all, pngtopnm (with pngcheck) or bmptopnm besides.
        std::vector<RgbPicture> theirs;
        if (grey_16) {
            theirs.push_back(decode_with_netpbm(PNGTOPNM, path));
        } else {
            theirs.push_back(decode_with_pil(path));
            theirs.push_back(is_png(name) ? decode_png(path) : decode_with_netpbm(BMPTOPNM, path));
        }
        for (const RgbPicture& other : theirs) {
            ASSERT_EQ(other.error, "");
            ASSERT_EQ(other.width, static_cast<std::size_t>(width));
            ASSERT_EQ(other.height, static_cast<std::size_t>(height));
            for (std::size_t i = 0; i < ours.size(); ++i) {
                const PixelColour& c = ours[i];
                EXPECT_TRUE(c.opaque()) << "pixel " << i;
                // Every colour of the set is an 8-bit one widened.
                const std::uint32_t rgb = std::uint32_t{c.red / 257U} << 16U |
                                          std::uint32_t{c.green / 257U} << 8U | c.blue / 257U;
                ASSERT_EQ(rgb, other.pixels[i]) << "pixel " << i;
            }
        }
    }
}

// The PNG with its chunks re-framed: `change` edits the chunks' bytes after
// the signature before every CRC but the one `keep_crc` names is made anew.
Bytes png_changed(const Bytes& png, const std::function<void(Bytes&)>& change,
                  const std::string& keep_crc = "") {
    Bytes chunks(png.begin() + 8, png.end());
    change(chunks);
    for (std::size_t at = 0; at + 12 <= chunks.size();) {
        const std::size_t length = std::size_t{chunks[at]} << 24U |
                                   std::size_t{chunks[at + 1]} << 16U |
                                   std::size_t{chunks[at + 2]} << 8U | chunks[at + 3];
        if (at + 12 + length > chunks.size()) {
            break;
        }
        const std::string type(chunks.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               chunks.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type != keep_crc) {
            const uLong crc = crc32(0, chunks.data() + at + 4, static_cast<uInt>(length + 4));
            for (std::size_t i = 0; i < 4; ++i) {
                chunks[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
            }
        }
        at += 12 + length;
    }
    Bytes out = png;
    std::copy(chunks.begin(), chunks.end(), out.begin() + 8);
    return out;
}

TEST_F(Pictures, WhatIsRefusedIsOneLineAndWritesNothing) {
    // hand-rgba-16.png: IHDR at 8 (its fields from 16), then IDAT at 33.
    const Bytes good = s_dir->read("hand-rgba-16.png");
    ASSERT_EQ(std::string(good.begin() + 37, good.begin() + 41), "IDAT");
    struct Case {
        std::string name;
        Bytes bytes;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"third-colour.png", s_dir->read("refused/third-colour.png"),
         "a third colour, 808080, at x 17, y 3 (counted from 0 at the top left); expected black "
         "and one other colour"},
        {"transparent.png", s_dir->read("refused/transparent.png"),
         "a transparent pixel at x 5, y 2 (counted from 0 at the top left); expected every "
         "pixel opaque, black and one other colour"},
        {"without-black.bmp", s_dir->read("refused/without-black.bmp"),
         "two colours without black: A80000, and 545454 first at x 1, y 0 (counted from 0 at "
         "the top left); expected black and one other colour"},
        {"cut-short.png", Bytes(good.begin(), good.end() - 20),
         "a PNG cut short: its IDAT chunk at byte 33 runs to byte " +
             std::to_string(good.size() - 12) + ", the file has " +
             std::to_string(good.size() - 20) + " bytes"},
        {"bad-crc.png",
         png_changed(
             good, [](Bytes& c) { c[40] ^= 1U; }, "IDAT"),
         "a PNG whose IDAT chunk at byte 33 fails its CRC check (the file is damaged)"},
        {"depth-3.png", png_changed(good, [](Bytes& c) { c[16] = 3; }),
         "a PNG of bit depth 3 for colour type 6 (red, green, blue and alpha); expected 8 or 16"},
        {"no-iend.png", Bytes(good.begin(), good.end() - 12),
         "a PNG cut short: it ends at byte " + std::to_string(good.size() - 12) +
             ", before its IEND chunk"},
        {"unknown-critical.png", png_changed(good, [](Bytes& c) { c[29] = 'Q'; }),
         "a PNG with a critical chunk this reader does not know, QDAT, at byte 33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(c.name, c.bytes);
        dir.write("OUT.BIN", std::string("old"));
        const BinaryRun packed = run(dir, {"pack", c.name, "OUT.BIN"});
        EXPECT_EQ(packed.exit_status, 1) << describe(packed);
        EXPECT_EQ(packed.out, "");
        EXPECT_EQ(packed.err, "screenlift: " + c.name + ": " + c.problem + "\n");
        EXPECT_EQ(dir.read("OUT.BIN"), Bytes({'o', 'l', 'd'}));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.BIN", c.name}));
    }
}

// show --png, opened and saved again by a paint program (PIL here), packs
// back to the picture it was drawn from.
TEST_F(Pictures, ShowPngSavedByAPaintProgramPacksBack) {
    TempDir dir;
    dir.write("4MSC0001.BMP", s_dir->read("REFERENCE.bmp"));
    const BinaryRun shown = run(dir, {"show", "--png", "4MSC0001.png", "4MSC0001.BMP"});
    ASSERT_EQ(shown.exit_status, 0) << describe(shown);
    const BinaryRun resaved = run_binary(
        "/", other_program(PYTHON3, {"-c",
                                     "import sys\n"
                                     "from PIL import Image\n"
                                     "image = Image.open(sys.argv[1])\n"
                                     "assert image.mode == 'P', image.mode\n"
                                     "image.save(sys.argv[2])\n"
                                     "image.convert('RGB').save(sys.argv[3])\n",
                                     (dir / "4MSC0001.png").string(), (dir / "saved.png").string(),
                                     (dir / "rgb.png").string()}));
    ASSERT_EQ(resaved.exit_status, 0) << describe(resaved);
    for (const char* name : {"4MSC0001.png", "saved.png", "rgb.png"}) {
        SCOPED_TRACE(name);
        const BinaryRun packed = run(dir, {"pack", name, "4MSC0001.BIN"});
        EXPECT_EQ(packed.exit_status, 0) << describe(packed);
        EXPECT_EQ(dir.read("4MSC0001.BIN"), s_dir->read("REFERENCE.BIN"));
    }
}

// Building with the sanitizers reserves far more address space than the
// limit here leaves.
bool under_sanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// A PNG of RGBA rows, all black but a red column, deflated as it is made.
Bytes large_rgba_png(std::uint32_t side) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put_chunk = [&file](const char* type, const Bytes& data) {
        Bytes head;
        for (int shift = 24; shift >= 0; shift -= 8) {
            head.push_back(static_cast<std::uint8_t>(data.size() >> static_cast<unsigned>(shift)));
        }
        head.insert(head.end(), type, type + 4);
        uLong crc = crc32(0, head.data() + 4, 4);
        if (!data.empty()) {
            crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
        }
        file.insert(file.end(), head.begin(), head.end());
        file.insert(file.end(), data.begin(), data.end());
        for (int shift = 24; shift >= 0; shift -= 8) {
            file.push_back(static_cast<std::uint8_t>(crc >> static_cast<unsigned>(shift)));
        }
    };
    Bytes header;
    for (const std::uint32_t value : {side, side}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
        }
    }
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk("IHDR", header);
    Bytes row(1 + std::size_t{side} * 4, 0);
    for (std::size_t x = 0; x < side; ++x) {
        row[1 + 4 * x + 3] = 0xFF;
    }
    row[1 + 4 * 7] = 0xA8;
    z_stream stream{};
    deflateInit(&stream, 1);
    Bytes compressed(std::size_t{1} << 20);
    Bytes data;
    for (std::uint32_t y = 0; y <= side; ++y) {
        stream.next_in = row.data();
        stream.avail_in = y < side ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = compressed.data();
            stream.avail_out = static_cast<uInt>(compressed.size());
            deflate(&stream, flush);
            data.insert(data.end(), compressed.begin(),
                        compressed.end() - static_cast<std::ptrdiff_t>(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    put_chunk("IDAT", data);
    put_chunk("IEND", {});
    return file;
}

// Rows are packed as they are inflated: a picture of 64 MiB of samples (and
// four times that as colours) packs in a tenth of that.
TEST(PicturesMemory, APngIsPackedRowByRow) {
    if (under_sanitizers()) {
        GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    }
    constexpr std::uint32_t kSide = 4096;
    TempDir dir;
    dir.write("BIG.png", large_rgba_png(kSide));
    RunOptions options = with_memory_limit(std::uint64_t{24} * 1024 * 1024);
    options.args = {"pack", "BIG.png", "BIG.BIN"};
    const BinaryRun packed = run_binary(dir.path(), options);
    ASSERT_EQ(packed.exit_status, 0) << describe(packed);
    // Every row is one run list: 7 of 0, 1 of 1, the rest 0.
    const Bytes out = dir.read("BIG.BIN");
    EXPECT_EQ(out.size(), 4 + 2 * std::size_t{kSide} + 8);
}

} // namespace
} // namespace screenlift::testing
