// The picture file readers and writers: every writable format read back; files
// written by an independent tool (ImageMagick's convert, skipped when missing)
// read with known pixels, and our files read by that tool; MAG files and
// program files put together by hand from the formats' rules; and a table of
// malformed files, each refused with a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library/media/picture_file.h"
#include "tests/unit/oracle.h"

using namespace pola::media;

namespace {

using File = std::vector<uint8_t>;

// Channels are int so that differences may go negative; == lets EXPECT_EQ compare pixels directly.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// Lets gtest print a pixel as (r,g,b) in failure messages.
std::ostream& operator<<(std::ostream& out, const Rgb& p) {
    return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}
// Packs red into the low byte, then green, then blue. This is the layout the file passes to
// setColour and uses for palettes: {255, 0, 0} becomes 0x0000FF.
uint32_t colourOf(Rgb c) {
    return static_cast<uint32_t>(c.r | (c.g << 8) | (c.b << 16));
}
// Inverse of colourOf; any top byte is ignored.
Rgb rgbOf(uint32_t c) {
    return {static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255),
            static_cast<int>((c >> 16) & 255)};
}
Rgb pixel(const Picture& p, int x, int y) {
    return rgbOf(p.colour(x, y));
}

// A picture whose pixels are a function of their place, from a few colours.
Picture pattern(int w, int h, const std::vector<Rgb>& colours) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setColour(x, y,
                        colourOf(colours[static_cast<size_t>(x * 3 + y * 5) % colours.size()]));
    return p;
}
// Four colours, used wherever a small palette is needed.
const std::vector<Rgb> kFour = {{255, 0, 0}, {0, 128, 255}, {10, 200, 30}, {250, 250, 250}};
// Since 37 is odd, i*37 mod 256 differs for every i below 256, so the first 256 colours are all
// different. From the 257th on they repeat the first ones, as all three formulas repeat every 256.
std::vector<Rgb> manyColours(int n) {
    std::vector<Rgb> c;
    for (int i = 0; i < n; ++i)
        c.push_back({(i * 37) % 256, (i * 91 + 7) % 256, (i * 53 + 100) % 256});
    return c;
}

// What JPEG keeps closely: squares of 16 x 16 in one colour (its blocks, with
// the colours at half resolution).
Picture squares() {
    // Blocks of 16 x 16 with colour (x/16 + y/16) mod 4: pixel (20, 5) lies in block column 1, row
    // 0 and gets kFour[1].
    Picture p(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) p.setColour(x, y, colourOf(kFour[(x / 16 + y / 16) % 4]));
    return p;
}

// Largest difference of a channel between two pictures of one size.
int difference(const Picture& a, const Picture& b) {
    // Assumes b is at least as large as a; at(x, y)[c] reads channel c.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(a.at(x, y)[c] - b.at(x, y)[c]));
    return worst;
}

// A picture as a binary PPM, ImageMagick's input.
File ppm(const Picture& p) {
    // The header "P6", width, height and maximum 255, then 3 bytes per pixel, row by row from the
    // top, with no padding.
    std::string head =
        "P6\n" + std::to_string(p.width()) + " " + std::to_string(p.height()) + "\n255\n";
    File f(head.begin(), head.end());
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            Rgb c = pixel(p, x, y);
            f.push_back(static_cast<uint8_t>(c.r)), f.push_back(static_cast<uint8_t>(c.g)),
                f.push_back(static_cast<uint8_t>(c.b));
        }
    return f;
}

// Low byte first; at + 1 must lie inside f.
void le16(File& f, size_t at, uint32_t v) {
    f[at] = static_cast<uint8_t>(v), f[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low 16 bits first, then the high 16.
void le32(File& f, size_t at, uint32_t v) {
    le16(f, at, v & 0xFFFF), le16(f, at + 2, v >> 16);
}
// The add functions grow the file and write the value at its new end.
void add16(File& f, uint32_t v) {
    f.resize(f.size() + 2), le16(f, f.size() - 2, v);
}
void add32(File& f, uint32_t v) {
    f.resize(f.size() + 4), le32(f, f.size() - 4, v);
}

// Each test of the fixture gets its own fresh temporary folder, deleted with all its files
// afterwards. convert runs inside it, so names in its arguments are relative to it.
class PictureFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/picture_codecs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const File& f) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    File read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // Reads the whole file; a missing file gives an empty vector, as the stream yields
        // nothing.
        return File(std::istreambuf_iterator<char>(in), {});
    }
    // True when convert can be run; used to skip tests on machines without ImageMagick.
    static bool haveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }
    // Runs convert with the arguments (names are within the folder).
    bool convert(const std::string& args) const {
        return std::system(("cd '" + dir + "' && convert " + args + " 2>/dev/null").c_str()) == 0;
    }
    // The pixels ImageMagick reads from a file, by its text form at 8 bits.
    std::vector<Rgb> pixelsByTool(const std::string& name, int& w, int& h) const {
        // The txt: format has a first line with width and height, then one line per pixel whose
        // colour follows the first "(". The callers index the result as y * width + x, in row
        // order from the top.
        std::string text =
            pola::oracle::commandOutput("convert '" + path(name) + "' -depth 8 txt:- 2>/dev/null");
        std::istringstream in(text);
        std::string line;
        std::vector<Rgb> out;
        w = h = 0;
        if (std::getline(in, line))
            std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %d,%d", &w, &h);
        while (std::getline(in, line)) {
            Rgb c{};
            size_t open = line.find('(');
            // Lines without a colour are skipped.
            if (open == std::string::npos) continue;
            // Only the first three numbers are read, so an alpha value after them is ignored; a
            // pixel that fails to parse stays black.
            std::sscanf(line.c_str() + open, "(%d,%d,%d", &c.r, &c.g, &c.b);
            out.push_back(c);
        }
        return out;
    }
    std::string dir;
};

// ---------------------------------------------------------------- round trips

TEST(PictureCodecs, EveryWritableFormatReadsBack) {
    // Many colours for the true-colour paths, four for the palette paths, and the squares for
    // JPEG.
    const Picture many = pattern(13, 7, manyColours(40));
    const Picture four = pattern(13, 7, kFour);
    const Picture blocks = squares();
    std::vector<uint32_t> palette;
    // The palette holds the four colours of four plus 0x123456, which four never uses.
    for (Rgb c : kFour) palette.push_back(colourOf(c));
    palette.push_back(0x123456);
    struct Case {
        const char* name;
        PictureFormat format;
        const Picture& picture;
        std::vector<uint32_t> palette;
        // A BMP given a palette that lacks some of the picture's colours comes back at 24 bits.
        int depth;  // read back
        int tolerance;
    } cases[] = {
        {"BMP 24", PictureFormat::Bmp, many, {}, 24, 0},
        {"BMP 8", PictureFormat::Bmp, four, palette, 8, 0},
        {"BMP 24 when the palette lacks a colour", PictureFormat::Bmp, many, palette, 24, 0},
        {"PNG", PictureFormat::Png, many, {}, 24, 0},
        {"JPEG", PictureFormat::Jpeg, blocks, {}, 24, 8},
        {"MAG 16", PictureFormat::Mag, four, {}, 4, 0},
        {"MAG 256", PictureFormat::Mag, many, {}, 8, 0},
        {"MAG 16 with the given palette", PictureFormat::Mag, four, palette, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        std::string error;
        // Quality 95 is passed for every format.
        ASSERT_TRUE(encodePicture(c.picture, c.format, 95, file, error, c.palette)) << error;
        // sniffPicture must name the format from the bytes alone.
        EXPECT_EQ(sniffPicture(file), c.format);
        DecodedPicture back;
        ASSERT_TRUE(decodePicture(file, back, error)) << error;
        ASSERT_EQ(back.pixels.width(), c.picture.width());
        ASSERT_EQ(back.pixels.height(), c.picture.height());
        // Only the JPEG row may differ, by up to 8 per channel on the squares picture.
        EXPECT_LE(difference(back.pixels, c.picture), c.tolerance);
        EXPECT_EQ(back.depth, c.depth);
        // An 8-bit BMP must bring back its palette as given, including the entry the picture does
        // not use.
        if (c.depth == 8 && c.format == PictureFormat::Bmp) {
            EXPECT_EQ(back.palette, c.palette);
        }
    }
    // a picture with more than 256 colours goes into MAG through a fixed palette
    File file;
    std::string error;
    // 40 x 9 pixels from manyColours(300); the result may differ by up to 64 per channel.
    const Picture rich = pattern(40, 9, manyColours(300));
    ASSERT_TRUE(encodeMag(rich, {}, file, error));
    DecodedPicture back;
    ASSERT_TRUE(decodeMag(file, back, error)) << error;
    EXPECT_LE(difference(back.pixels, rich), 64);
}

TEST(PictureCodecs, AnIconKeepsItsSizeAndMakesTheBottomLeftColourTransparent) {
    // 16 is an ordinary width, 33 an odd one, and 256 the largest, whose width byte is written as
    // 0.
    for (int side : {16, 33, 256}) {
        SCOPED_TRACE(side);
        // Height side / 2 + 1 (9, 17 and 129), so width and height differ.
        Picture p = pattern(side, side / 2 + 1, kFour);
        // The bottom-left colour becomes transparent. Wherever it appears in the picture, not only
        // at that corner, it must read back as white.
        const Rgb clear = pixel(p, 0, p.height() - 1);
        File file;
        std::string error;
        ASSERT_TRUE(encodeIco(p, file, error)) << error;
        // Offset 6 is the width byte of the first directory entry, after the 6-byte icon header.
        EXPECT_EQ(file[6], side & 255);           // 256 is written 0
        EXPECT_EQ(file[10] | file[11] << 8, 1);   // planes
        EXPECT_EQ(file[12] | file[13] << 8, 24);  // bits per pixel
        DecodedPicture back;
        ASSERT_TRUE(decodeIco(file, back, error)) << error;
        ASSERT_EQ(back.pixels.width(), p.width());
        ASSERT_EQ(back.pixels.height(), p.height());
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const Rgb want = pixel(p, x, y) == clear ? Rgb{255, 255, 255} : pixel(p, x, y);
                ASSERT_EQ(pixel(back.pixels, x, y), want) << x << "," << y;
            }
    }
    File file;
    std::string error;
    // A width of 257 is refused, and the message is filled.
    EXPECT_FALSE(encodeIco(Picture(257, 3), file, error));
    EXPECT_FALSE(error.empty());
}

TEST(PictureCodecs, JpegQualityIsCheckedAndChangesTheSize) {
    const Picture p = pattern(64, 64, manyColours(50));
    File low, high;
    std::string error;
    // Quality 10 must give a smaller file than quality 100 for the same picture.
    ASSERT_TRUE(encodeJpeg(p, 10, low, error));
    ASSERT_TRUE(encodeJpeg(p, 100, high, error));
    EXPECT_LT(low.size(), high.size());
    // 0 and 101 lie outside the accepted range, so both calls must fail.
    EXPECT_FALSE(encodeJpeg(p, 0, low, error));
    EXPECT_FALSE(encodeJpeg(p, 101, low, error));
}

// ---------------------------------------------------------- files by ImageMagick

TEST_F(PictureFiles, FilesWrittenByAnIndependentToolAreRead) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // Pictures are written as PPM, turned by convert into the BMP and PNG variants below, then
    // read here and compared with the source. The tolerances allow for the low bits that RGB565
    // and ARGB4444 drop.
    const Picture two = pattern(11, 6, {{0, 0, 0}, {255, 255, 255}});
    const Picture four = pattern(11, 6, kFour);
    const Picture many = pattern(11, 6, manyColours(40));
    write("two.ppm", ppm(two));
    write("four.ppm", ppm(four));
    write("many.ppm", ppm(many));
    struct Case {
        const char* args;  // convert's arguments; the output is "out"
        const Picture& picture;
        int depth;
        int tolerance;
    } cases[] = {
        {"two.ppm -type bilevel bmp3:out", two, 1, 0},
        {"four.ppm -type palette bmp3:out", four, 4, 0},
        {"many.ppm -type palette bmp3:out", many, 8, 0},
        {"many.ppm -type palette -compress rle bmp3:out", many, 8, 0},
        {"many.ppm -type truecolor bmp3:out", many, 24, 0},
        {"many.ppm -alpha set -type truecoloralpha bmp:out", many, 32, 0},
        {"many.ppm -define bmp:subtype=RGB565 bmp:out", many, 16, 9},
        {"many.ppm -alpha set -define bmp:subtype=ARGB4444 bmp:out", many, 16, 17},
        {"many.ppm bmp2:out", many, 24, 0},
        {"four.ppm -type palette png8:out", four, 2, 0},
        {"many.ppm png24:out", many, 24, 0},
        {"many.ppm -depth 16 png48:out", many, 24, 0},
        {"two.ppm -type grayscale png:out", two, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_TRUE(convert(c.args));
        DecodedPicture got;
        std::string error;
        ASSERT_TRUE(decodePicture(read("out"), got, error)) << error;
        ASSERT_EQ(got.pixels.width(), c.picture.width());
        ASSERT_EQ(got.pixels.height(), c.picture.height());
        EXPECT_LE(difference(got.pixels, c.picture), c.tolerance);
        // Depth is checked on every row but the four-colour png8 one.
        if (c.depth != 2) {
            EXPECT_EQ(got.depth, c.depth);
        }
        // Every depth up to 8 must come with its palette.
        if (c.depth <= 8) {
            EXPECT_FALSE(got.palette.empty());
        }
    }
}

TEST_F(PictureFiles, RowsFromTheTopAndRunLengthsOfFourBitsAreRead) {
    // rows from the top: ImageMagick's 24-bit file with its rows turned and its
    // height negated
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const Picture many = pattern(5, 4, manyColours(20));
    write("many.ppm", ppm(many));
    ASSERT_TRUE(convert("many.ppm -type truecolor bmp3:out.bmp"));
    File f = read("out.bmp");
    // offBits is the pixel offset from bytes 10 and 11. A row is 5 pixels of 3 bytes, 15 bytes
    // padded to 16.
    const size_t offBits = f[10] | f[11] << 8, stride = 16;
    File flipped = f;
    // Copies row r to row 3 - r, reversing the 4 rows.
    for (int r = 0; r < 4; ++r)
        std::copy_n(f.begin() + static_cast<long>(offBits + stride * r), stride,
                    flipped.begin() + static_cast<long>(offBits + stride * (3 - r)));
    // A negative height (-4) marks rows stored from the top; reading must give the original
    // picture exactly.
    le32(flipped, 22, static_cast<uint32_t>(-4));
    DecodedPicture got;
    std::string error;
    ASSERT_TRUE(decodeBmp(flipped, got, error)) << error;
    EXPECT_EQ(difference(got.pixels, many), 0);

    // 4-bit runs, by hand: 6 x 3, colours 0 black, 1 red, 2 green, 3 blue
    File r;
    // A 14-byte file header and a 40-byte info header, all zero at first.
    r.assign(14 + 40, 0);
    r[0] = 'B', r[1] = 'M';
    // Header size 40, width 6, height 3, 1 plane, 4 bits per pixel.
    le32(r, 14, 40), le32(r, 18, 6), le32(r, 22, 3), le16(r, 26, 1), le16(r, 28, 4);
    le32(r, 30, 2);  // RLE4
    // Offset 46 holds the number of colours used: four.
    le32(r, 46, 4);
    // Written low byte first, 0xFF0000 becomes the bytes 00 00 FF 00, so colour 1 is red; likewise
    // 2 is green and 3 blue.
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) add32(r, c);  // B G R 0 bytes
    // The pixels start right after the palette: 54 + 16 = 70.
    le32(r, 10, static_cast<uint32_t>(r.size()));
    const uint8_t data[] = {6,    0x12,  // bottom row: 1 2 1 2 1 2
                            0,    0,     // end of row
                            0,    5,    0x32, 0x13,
                            0x30, 0,              // as they are: 3 2 1 3 3, padded to 4 bytes
                            1,    0x30, 0,    0,  // 3
                            0,    2,    2,    0,  // move 2 right: the top row starts at x 2
                            2,    0x21,           // 2 1
                            0,    1};             // end of picture
    r.insert(r.end(), std::begin(data), std::end(data));
    ASSERT_TRUE(decodeBmp(r, got, error)) << error;
    const Rgb k{0, 0, 0}, R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255};
    // Rows are listed from the top, while the file stores the bottom row first. Pixels no run
    // writes come out black, colour 0: the first two and last two of the top row. The middle row's
    // sixth pixel comes from the run of one, which uses the high half of 0x30.
    const std::vector<std::vector<Rgb>> want = {
        {k, k, G, R, k, k}, {B, G, R, B, B, B}, {R, G, R, G, R, G}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(got.pixels, x, y), want[y][x]) << x << "," << y;
    EXPECT_EQ(got.depth, 4);
}

TEST_F(PictureFiles, IconsFromAnIndependentToolShowTheSystemSizeOverWhite) {
    // convert writes icon files of several sizes. decodeIco must show the 32 x 32 image, or the
    // nearest size when there is none.
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    DecodedPicture got;
    std::string error;
    // several sizes: the 32 x 32 one is shown
    ASSERT_TRUE(convert("-size 16x16 xc:red -size 32x32 xc:blue -size 48x48 xc:lime out.ico"));
    ASSERT_TRUE(decodeIco(read("out.ico"), got, error)) << error;
    EXPECT_EQ(got.pixels.width(), 32);
    EXPECT_EQ(pixel(got.pixels, 5, 7), (Rgb{0, 0, 255}));
    // no 32 x 32: the nearest, the larger on a tie
    ASSERT_TRUE(convert("-size 16x16 xc:red -size 48x48 xc:lime out.ico"));
    ASSERT_TRUE(decodeIco(read("out.ico"), got, error)) << error;
    EXPECT_EQ(got.pixels.width(), 48);
    // a 256 x 256 image stored as PNG
    ASSERT_TRUE(convert("-size 256x256 xc:blue -fill red -draw 'point 3,4' out.ico"));
    ASSERT_TRUE(decodeIco(read("out.ico"), got, error)) << error;
    ASSERT_EQ(got.pixels.width(), 256);
    EXPECT_EQ(pixel(got.pixels, 3, 4), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(got.pixels, 4, 4), (Rgb{0, 0, 255}));
    // transparent parts over white
    ASSERT_TRUE(convert("-size 16x16 xc:none -fill red -draw 'rectangle 8,0 15,15' out.ico"));
    ASSERT_TRUE(decodeIco(read("out.ico"), got, error)) << error;
    EXPECT_EQ(pixel(got.pixels, 2, 2), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(got.pixels, 12, 2), (Rgb{255, 0, 0}));
    // a PNG with an alpha channel: half-transparent black over white is grey
    ASSERT_TRUE(convert("-size 2x1 xc:black -alpha set -channel A -fx 'i==0?1:0.5' png32:out.png"));
    ASSERT_TRUE(decodePng(read("out.png"), got, error)) << error;
    EXPECT_EQ(pixel(got.pixels, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_NEAR(pixel(got.pixels, 1, 0).r, 128, 2);
    EXPECT_EQ(got.depth, 32);
}

TEST_F(PictureFiles, JpegFilesInGreyCmykAndProgressiveOrderAreRead) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const Picture blocks = squares();
    write("blocks.ppm", ppm(blocks));
    // Baseline, progressive (interlace plane) and CMYK files, each within 12 of the squares
    // picture.
    for (const char* args :
         {"blocks.ppm -quality 95 out.jpg", "blocks.ppm -quality 95 -interlace plane out.jpg",
          "blocks.ppm -quality 95 -colorspace cmyk out.jpg"}) {
        SCOPED_TRACE(args);
        ASSERT_TRUE(convert(args));
        DecodedPicture got;
        std::string error;
        ASSERT_TRUE(decodeJpeg(read("out.jpg"), got, error)) << error;
        EXPECT_LE(difference(got.pixels, blocks), 12);
    }
    // grey: compared with the tool's own reading of the file
    ASSERT_TRUE(convert("blocks.ppm -quality 95 -colorspace gray out.jpg"));
    DecodedPicture got;
    std::string error;
    ASSERT_TRUE(decodeJpeg(read("out.jpg"), got, error)) << error;
    int w, h;
    const std::vector<Rgb> tool = pixelsByTool("out.jpg", w, h);
    // One pixel line per pixel of the 64 x 32 picture.
    ASSERT_EQ(tool.size(), static_cast<size_t>(blocks.width() * blocks.height()));
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x) {
            const Rgb c = pixel(got.pixels, x, y);
            EXPECT_EQ(c.r, c.g);
            EXPECT_NEAR(c.r, tool[static_cast<size_t>(y * blocks.width() + x)].r, 1);
        }
}

TEST_F(PictureFiles, FilesWeWriteAreReadByAnIndependentTool) {
    // Our files go to ImageMagick. identify must name the format, size and class, and the pixels
    // it reads must match the source within the tolerance.
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const Picture many = pattern(9, 5, manyColours(30));
    const Picture four = pattern(9, 5, kFour);
    const Picture blocks = squares();
    std::vector<uint32_t> palette;
    for (Rgb c : kFour) palette.push_back(colourOf(c));
    struct Case {
        const char* name;
        PictureFormat format;
        const Picture& picture;
        std::vector<uint32_t> palette;
        const char* type;  // what identify calls it
        int tolerance;
    } cases[] = {
        {"a.bmp", PictureFormat::Bmp, many, {}, "BMP3 9x5 DirectClass", 0},
        {"b.bmp", PictureFormat::Bmp, four, palette, "BMP3 9x5 PseudoClass", 0},
        {"c.png", PictureFormat::Png, many, {}, "PNG 9x5 DirectClass", 0},
        {"d.jpg", PictureFormat::Jpeg, blocks, {}, "JPEG 64x32 DirectClass", 8},
        {"e.ico", PictureFormat::Ico, many, {}, "ICO 9x5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        std::string error;
        ASSERT_TRUE(encodePicture(c.picture, c.format, 95, file, error, c.palette)) << error;
        write(c.name, file);
        // The format string prints the format, width x height and class, as in "BMP3 9x5
        // PseudoClass".
        const std::string identity = pola::oracle::commandOutput(
            "identify -format '%m %wx%h %r' '" + path(c.name) + "' 2>&1");
        // rfind(type, 0) == 0 is a prefix test, so the ICO row, which lists no class, accepts any
        // class.
        EXPECT_EQ(identity.rfind(c.type, 0), 0u) << identity;
        int w, h;
        const std::vector<Rgb> tool = pixelsByTool(c.name, w, h);
        ASSERT_EQ(w, c.picture.width());
        ASSERT_EQ(h, c.picture.height());
        ASSERT_EQ(tool.size(), static_cast<size_t>(w * h));
        // The bottom-left colour is transparent in our icons, so pixels of that colour are skipped
        // for ICO only.
        const Rgb clear = pixel(c.picture, 0, h - 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb want = pixel(c.picture, x, y), got = tool[static_cast<size_t>(y * w + x)];
                if (c.format == PictureFormat::Ico && want == clear) continue;  // transparent
                EXPECT_NEAR(got.r, want.r, c.tolerance);
                EXPECT_NEAR(got.g, want.g, c.tolerance);
                EXPECT_NEAR(got.b, want.b, c.tolerance);
            }
    }
}

// ------------------------------------------------------------ MAG by hand

// A MAG file: the text head, the header with the corners and the mode, the
// palette (16 or 256 entries of green, red, blue) and the three streams.
File mag(int mode, int x0, int y0, int x1, int y1, const std::vector<Rgb>& palette,
         const File& flagA, const File& flagB, const File& pixels) {
    // A text head ending in 0x1A; the 32-byte header begins right after it. Every offset stored in
    // that header counts from the header's start, not from the file's.
    std::string head = "MAKI02  ABCDuser name here   a comment\x1A";
    File f(head.begin(), head.end());
    const size_t h = f.size();
    f.resize(h + 32, 0);
    f[h + 3] = static_cast<uint8_t>(mode);
    le16(f, h + 4, x0), le16(f, h + 6, y0), le16(f, h + 8, x1), le16(f, h + 10, y1);
    // Mode bit 0x80 selects 256 palette entries, otherwise 16; each entry is 3 bytes, in the order
    // green, red, blue.
    const size_t colours = (mode & 0x80) ? 256 : 16;
    // Flag A follows header and palette: with mode 0, 32 + 16 x 3 = 80 bytes from the header's
    // start. Flag B follows flag A, and the pixels follow flag B.
    const uint32_t a = static_cast<uint32_t>(32 + colours * 3);
    const uint32_t b = a + static_cast<uint32_t>(flagA.size());
    const uint32_t p = b + static_cast<uint32_t>(flagB.size());
    // Stored fields: flag A's offset, flag B's offset and size, the pixels' offset and size.
    le32(f, h + 12, a), le32(f, h + 16, b), le32(f, h + 20, static_cast<uint32_t>(flagB.size()));
    le32(f, h + 24, p), le32(f, h + 28, static_cast<uint32_t>(pixels.size()));
    for (size_t i = 0; i < colours; ++i) {
        // Palette entries not given are filled with black.
        const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        f.push_back(static_cast<uint8_t>(c.g)), f.push_back(static_cast<uint8_t>(c.r)),
            f.push_back(static_cast<uint8_t>(c.b));
    }
    f.insert(f.end(), flagA.begin(), flagA.end());
    f.insert(f.end(), flagB.begin(), flagB.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// Sixteen different colours: entry i is (16i, 255 - 16i, 3i).
std::vector<Rgb> sixteen() {
    std::vector<Rgb> p;
    for (int i = 0; i < 16; ++i) p.push_back({i * 16, 255 - i * 16, i * 3});
    return p;
}

TEST(PictureCodecs, MagFilesMadeByHandGiveTheirPixels) {
    const std::vector<Rgb> pal = sixteen();
    // 8 x 3 of 16 colours, two units a line. Line 0: unit 0 from the pixels
    // (1 2 3 4), unit 1 copies the unit to its left (flag 1): flags 01, a
    // change from 00. Line 1: both copy the line above (flag 4): flags 44,
    // change 45. Line 2: unit 0 from above, unit 1 from the pixels (5 6 7 8):
    // flags 40, change 04.
    const File flagA = {0xE0}, flagB = {0x01, 0x45, 0x04, 0x00}, pixels = {0x12, 0x34, 0x56, 0x78};
    DecodedPicture got;
    std::string error;
    // Corners (0, 0) and (7, 2) give 8 x 3 pixels.
    ASSERT_TRUE(decodeMag(mag(0, 0, 0, 7, 2, pal, flagA, flagB, pixels), got, error)) << error;
    const int want[3][8] = {
        {1, 2, 3, 4, 1, 2, 3, 4}, {1, 2, 3, 4, 1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(got.pixels.width(), 8);
    ASSERT_EQ(got.pixels.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(got.pixels, x, y), pal[want[y][x]]) << x << "," << y;
    // Sixteen colours read back as depth 4 with a palette of 16.
    EXPECT_EQ(got.depth, 4);
    EXPECT_EQ(got.palette.size(), 16u);
    // the same streams with the left edge at 2 and the right at 5 (the stored
    // lines still begin at 0 and end at 7): the picture is what lies between
    ASSERT_TRUE(decodeMag(mag(0, 2, 10, 5, 12, pal, flagA, flagB, pixels), got, error)) << error;
    ASSERT_EQ(got.pixels.width(), 4);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(got.pixels, x, 2), pal[want[2][x + 2]]);

    // 256 colours on a 200-line screen: 4 x 1, unit 0 from the pixels (10, 20),
    // unit 1 copies it; the line is shown twice
    std::vector<Rgb> wide(256);
    for (int i = 0; i < 256; ++i) wide[i] = {i, 255 - i, (i * 7) & 255};
    // Mode 0x81 has the 0x80 bit, so mag() writes 256 palette entries. One unit is two pixels
    // here, so the stored line reads 10 20 10 20, and the result is two lines high.
    ASSERT_TRUE(decodeMag(mag(0x81, 0, 0, 3, 0, wide, {0x80}, {0x01, 0x00}, {10, 20}), got, error))
        << error;
    ASSERT_EQ(got.pixels.width(), 4);
    ASSERT_EQ(got.pixels.height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(got.pixels, x, y), wide[x % 2 ? 20 : 10]);
    EXPECT_EQ(got.depth, 8);
}

// ------------------------------------------------------ icons of programs

struct Resource {
    // A resource of the tree: its type, its numeric id and its bytes.
    uint32_t type, id;
    File data;
};

// A Windows program of one section holding the resource tree: type, then
// name, then language, then the data.
File program(const std::vector<Resource>& resources) {
    // Types in order of first appearance; each gets one entry in the root directory.
    std::vector<uint32_t> types;
    for (const Resource& r : resources)
        if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
    // A directory is 16 bytes with its entry count at offset 14, then 8 bytes per entry: id, then
    // offset within the tree.
    File tree(16 + 8 * types.size(), 0);
    le16(tree, 14, static_cast<uint32_t>(types.size()));
    std::vector<size_t> dataEntries(resources.size());
    for (size_t t = 0; t < types.size(); ++t) {
        le32(tree, 16 + t * 8, types[t]);
        // The high bit marks an offset that leads to another directory. The language entry below
        // points at a data entry and lacks it.
        le32(tree, 20 + t * 8, 0x80000000u | static_cast<uint32_t>(tree.size()));
        size_t count = 0;
        for (const Resource& r : resources) count += r.type == types[t];
        // Each type's directory is appended after everything placed so far, so every offset is
        // known when it is written.
        const size_t dir = tree.size();
        tree.resize(dir + 16 + 8 * count, 0);
        le16(tree, dir + 14, static_cast<uint32_t>(count));
        size_t k = 0;
        for (size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != types[t]) continue;
            le32(tree, dir + 16 + k * 8, resources[i].id);
            le32(tree, dir + 20 + k * 8, 0x80000000u | static_cast<uint32_t>(tree.size()));
            ++k;
            // One language directory per resource: a 16-byte header and one entry with id 1041.
            // The entry points at the 16-byte data entry placed right after it.
            const size_t language = tree.size();
            tree.resize(language + 24, 0);
            le16(tree, language + 14, 1);
            le32(tree, language + 16, 1041);
            le32(tree, language + 20, static_cast<uint32_t>(tree.size()));
            // The data entry's place is remembered and filled in later, once the data's position
            // after all directories is known.
            dataEntries[i] = tree.size();
            tree.resize(tree.size() + 16, 0);
        }
    }
    const uint32_t sectionAddress = 0x1000;
    for (size_t i = 0; i < resources.size(); ++i) {
        while (tree.size() % 4) tree.push_back(0);
        // The data entry holds the data's address when loaded (section address plus offset in the
        // tree), then its size.
        le32(tree, dataEntries[i], sectionAddress + static_cast<uint32_t>(tree.size()));
        le32(tree, dataEntries[i] + 4, static_cast<uint32_t>(resources[i].data.size()));
        tree.insert(tree.end(), resources[i].data.begin(), resources[i].data.end());
    }
    // All headers lie in the first 0x200 bytes, and the tree follows at file offset 0x200.
    File f(0x200, 0);
    f[0] = 'M', f[1] = 'Z';
    // Offset 0x3C gives where the "PE" signature lies.
    le32(f, 0x3C, 0x40);
    f[0x40] = 'P', f[0x41] = 'E';
    le16(f, 0x44, 0x14C);
    le16(f, 0x46, 1);    // one section
    // 224 bytes of optional header, so the section table starts right after it, at 0x58 + 224 =
    // 0x138.
    le16(f, 0x54, 224);  // optional header
    const size_t opt = 0x58;
    le16(f, opt, 0x10B);  // 32-bit
    le32(f, opt + 92, 16);
    // opt + 112 and opt + 116 give the tree's address and size.
    le32(f, opt + 96 + 16, sectionAddress);
    le32(f, opt + 96 + 20, static_cast<uint32_t>(tree.size()));
    const size_t section = opt + 224;
    // The one section maps file offset 0x200 to address 0x1000, so address A lies at file offset A
    // - 0x1000 + 0x200.
    std::copy_n(".rsrc", 5, f.begin() + static_cast<long>(section));
    le32(f, section + 8, static_cast<uint32_t>(tree.size()));
    le32(f, section + 12, sectionAddress);
    le32(f, section + 16, static_cast<uint32_t>(tree.size()));
    le32(f, section + 20, 0x200);
    // (resized and copied: appending to the vector trips a false bounds warning)
    f.resize(0x200 + tree.size());
    std::copy(tree.begin(), tree.end(), f.begin() + 0x200);
    return f;
}

// An icon image of one colour (black at the bottom left, which turns white).
File iconImage(int side, Rgb colour) {
    Picture p(side, side);
    p.fill(colourOf(colour));
    // The bottom-left pixel is made black, the colour encodeIco then makes transparent; it reads
    // back white.
    p.setColour(0, side - 1, 0);
    File ico;
    std::string error;
    EXPECT_TRUE(encodeIco(p, ico, error));
    // Drops the 6-byte icon header and the single 16-byte directory entry, leaving the image bytes
    // as a program stores them.
    return File(ico.begin() + 22, ico.end());
}

// A group resource: a 6-byte header (0, type 1, count), then 14 bytes per image. Each holds width
// and height in one byte each, two zero bytes, 1 plane, 24 bits, a size of 0 and the image
// resource's id.
File group(const std::vector<std::pair<int, uint32_t>>& sizesAndIds) {
    File g;
    add16(g, 0), add16(g, 1), add16(g, static_cast<uint32_t>(sizesAndIds.size()));
    for (auto [side, id] : sizesAndIds) {
        g.push_back(static_cast<uint8_t>(side)), g.push_back(static_cast<uint8_t>(side));
        g.push_back(0), g.push_back(0);
        add16(g, 1), add16(g, 24), add32(g, 0), add16(g, id);
    }
    return g;
}

File sampleProgram() {
    // Three images of type 3 (16 red, 32 blue, 48 green) and two groups of type 14: group 100
    // lists the 16 and 32 images, group 101 the 48.
    return program({{3, 1, iconImage(16, {255, 0, 0})},
                    {3, 2, iconImage(32, {0, 0, 255})},
                    {3, 7, iconImage(48, {0, 255, 0})},
                    {14, 100, group({{16, 1}, {32, 2}})},
                    {14, 101, group({{48, 7}})}});
}

TEST(PictureCodecs, TheIconsOfAProgramAreItsIconGroupsInOrder) {
    const File exe = sampleProgram();
    DecodedPicture got;
    std::string error;
    // Index 0 is the first group. Of its 16 and 32 images, the blue 32 is shown, with its
    // bottom-left pixel white.
    ASSERT_TRUE(decodeIconOf(exe, 0, got, error)) << error;
    EXPECT_EQ(got.pixels.width(), 32);
    EXPECT_EQ(pixel(got.pixels, 3, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(got.pixels, 0, 31), (Rgb{255, 255, 255}));
    ASSERT_TRUE(decodePicture(exe, got, error)) << error;  // a program's first icon
    EXPECT_EQ(got.pixels.width(), 32);
    ASSERT_TRUE(decodeIconOf(exe, 1, got, error)) << error;
    EXPECT_EQ(got.pixels.width(), 48);
    EXPECT_EQ(pixel(got.pixels, 3, 3), (Rgb{0, 255, 0}));
    // Index 2 lies past the two groups and -1 before them; both fail with a message.
    for (int index : {2, -1}) {
        error.clear();
        EXPECT_FALSE(decodeIconOf(exe, index, got, error));
        EXPECT_FALSE(error.empty());
    }
    // an icon file stands for a program with one icon
    File ico;
    // A 5 x 5 icon file counts as a program with one icon: index 0 reads, index 1 fails.
    ASSERT_TRUE(encodeIco(Picture(5, 5), ico, error));
    EXPECT_TRUE(decodeIconOf(ico, 0, got, error));
    EXPECT_FALSE(decodeIconOf(ico, 1, got, error));
}

// ------------------------------------------------------------ malformed files

TEST(PictureCodecs, MalformedFilesAreRefusedWithAMessage) {
    // Valid files of each kind, the bases of the damaged ones below.
    File bmp;
    std::string error;
    ASSERT_TRUE(encodeBmp(pattern(6, 4, manyColours(20)), {}, bmp, error));
    std::vector<uint32_t> pal = {0xFF, 0xFF00};
    File bmp8;
    ASSERT_TRUE(encodeBmp(pattern(6, 4, {{255, 0, 0}, {0, 255, 0}}), pal, bmp8, error));
    // Byte 28 holds the bits per pixel; 8 confirms that the two-colour palette gave an 8-bit file.
    ASSERT_EQ(bmp8[28], 8);
    // Start of the pixels, read from byte 10 of the file.
    const size_t pixels8 = bmp8[10];
    File ico;
    ASSERT_TRUE(encodeIco(pattern(8, 8, kFour), ico, error));
    File png;
    ASSERT_TRUE(encodePng(pattern(8, 8, kFour), png, error));
    File jpeg;
    ASSERT_TRUE(encodeJpeg(pattern(8, 8, kFour), 90, jpeg, error));
    const File exe = sampleProgram();

    // Takes the file by value, so each case damages its own copy.
    auto changed = [](File f, auto change) {
        change(f);
        return f;
    };
    // Keeps the first n bytes.
    auto cut = [](const File& f, size_t n) {
        return File(f.begin(), f.begin() + static_cast<long>(n));
    };
    // an 8-bit BMP whose rows are runs
    auto rle8 = [&](const File& runs) {
        return changed(bmp8, [&](File& f) {
            f.resize(pixels8);
            le32(f, 30, 1);
            f.insert(f.end(), runs.begin(), runs.end());
        });
    };
    const std::vector<Rgb> pal16 = sixteen();
    // Offsets the cases change: 10 pixel offset, 18 and 22 width and height, 28 bits, 46 colour
    // count. In programs: 0x46 the section count and 0x138 + 20 the section's file offset. 0x200 +
    // 20 is the root's first entry offset, which, set to 0x80000000, leads back to the root
    // itself.
    struct Case {
        const char* name;
        File file;
    } cases[] = {
        {"empty", {}},
        {"unknown", {'h', 'e', 'l', 'l', 'o'}},
        {"BMP: header cut short", cut(bmp, 20)},
        {"BMP: pixels cut short", cut(bmp, bmp.size() - 1)},
        {"BMP: pixels past the end", changed(bmp, [](File& f) { le32(f, 10, 100000); })},
        {"BMP: huge", changed(bmp, [](File& f) { le32(f, 18, 30000), le32(f, 22, 30000); })},
        {"BMP: too wide", changed(bmp, [](File& f) { le32(f, 18, 40000); })},
        {"BMP: no width", changed(bmp, [](File& f) { le32(f, 18, 0); })},
        {"BMP: height -2^31", changed(bmp, [](File& f) { le32(f, 22, 0x80000000u); })},
        {"BMP: 7 bits", changed(bmp, [](File& f) { le16(f, 28, 7); })},
        {"BMP: palette past the end", changed(bmp8, [](File& f) { le32(f, 46, 0x40000000); })},
        {"BMP: colour past the palette", changed(bmp8, [&](File& f) { f[pixels8 + 1] = 5; })},
        {"BMP: run past the row", rle8({9, 1, 0, 1})},  // 6 pixels, 8 bytes a row
        {"BMP: copied pixels past the row", rle8({0, 4, 0, 1, 0, 1, 0, 6, 1, 1, 1, 1, 1, 1, 0, 1})},
        {"BMP: run colour past the palette", rle8({2, 9, 0, 1})},
        {"BMP: move past the row", rle8({0, 2, 9, 0, 1, 1, 0, 1})},
        {"ICO: no images", changed(ico, [](File& f) { le16(f, 4, 0); })},
        {"ICO: image past the end", changed(ico, [](File& f) { le32(f, 18, 100000); })},
        {"ICO: directory cut short", cut(ico, 12)},
        {"ICO: image cut short", cut(ico, 80)},
        {"PNG: cut short", cut(png, png.size() / 2)},
        {"PNG: huge", changed(png, [](File& f) { f[16] = 0x7F; })},
        {"JPEG: cut in the header", cut(jpeg, 30)},
        {"MAG: flag above the first line", mag(0, 0, 0, 7, 0, pal16, {0x80}, {0x40, 0}, {1, 2})},
        {"MAG: flags cut short", mag(0, 0, 0, 7, 9, pal16, {0x00}, {}, {1, 2, 3, 4})},
        {"MAG: pixels cut short", mag(0, 0, 0, 7, 0, pal16, {0x00}, {}, {1, 2})},
        {"MAG: corners crossed", mag(0, 9, 0, 7, 0, pal16, {0x00}, {}, {1, 2, 3, 4})},
        {"MAG: palette cut short", cut(mag(0x80, 0, 0, 3, 0, {}, {0}, {}, {}), 200)},
        {"MAG: huge", mag(0, 0, 0, 65535, 65535, pal16, {0x00}, {}, {1, 2})},
        {"program: no PE header", changed(exe, [](File& f) { f[0x40] = 'X'; })},
        {"program: sections past the end", changed(exe, [](File& f) { le16(f, 0x46, 900); })},
        {"program: tree past the end", changed(exe, [](File& f) { le32(f, 0x138 + 20, 1000000); })},
        {"program: a directory pointing at itself",
         changed(exe, [](File& f) { le32(f, 0x200 + 20, 0x80000000u); })},
        {"program: a Linux one", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture got;
        error.clear();
        // All three must hold: failure, a message, and no pixels.
        EXPECT_FALSE(decodePicture(c.file, got, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(got.pixels.empty());
    }
}

// The seeds of the fuzz targets (tests/fuzz/corpus) come from here: with
// POLANTE_WRITE_CORPUS set to a folder, the hand-made files are written there.
TEST(PictureCodecs, WritesTheFuzzSeedsWhenAsked) {
    // Skipped unless the variable names a folder.
    const char* folder = std::getenv("POLANTE_WRITE_CORPUS");
    if (!folder) GTEST_SKIP() << "POLANTE_WRITE_CORPUS is not set";
    auto save = [&](const std::string& name, const File& f) {
        // The subfolders exe, ico and mag must already exist: ofstream does not create them, and a
        // file it cannot open gets nothing written.
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    };
    // A smaller copy of sampleProgram, with icons of 4 and 8 pixels.
    save("exe/program.exe", program({{3, 1, iconImage(4, {255, 0, 0})},
                                     {3, 2, iconImage(8, {0, 0, 255})},
                                     {14, 100, group({{4, 1}, {8, 2}})}}));
    File f;
    std::string error;
    ASSERT_TRUE(encodeIco(pattern(8, 6, kFour), f, error));
    save("ico/ours.ico", f);
    // f is encoded into again for each file before it is saved.
    ASSERT_TRUE(encodeMag(pattern(16, 6, kFour), {}, f, error));
    save("mag/sixteen.mag", f);
    ASSERT_TRUE(encodeMag(pattern(12, 5, manyColours(40)), {}, f, error));
    save("mag/wide.mag", f);
    // The same hand-made MAG as in MagFilesMadeByHandGiveTheirPixels.
    save("mag/hand.mag",
         mag(0, 0, 0, 7, 2, sixteen(), {0xE0}, {0x01, 0x45, 0x04, 0x00}, {0x12, 0x34, 0x56, 0x78}));
}

}  // namespace
