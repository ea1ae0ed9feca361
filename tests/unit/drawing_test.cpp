// How drawing arguments read (colours, points, font settings, tabs and lines)
// as tables of cases; shapes and text on small pictures checked at probe
// pixels; the smoothed text kept inside its pictures whatever the size and
// place; the pictures kept per part; and a drawing saved by the runtime read
// back by an independent tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "gui/part_record.h"
#include "library/media/canvas.h"
#include "library/media/notation.h"
#include "library/media/pictures.h"
#include "tests/unit/oracle.h"

using namespace pola;
using namespace pola::media;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST(DrawingNotation, Colours) {
    struct Case {
        const char* text;
        uint32_t colour;
    } cases[] = {
        {"#FF0000", kRed},  {"255", kRed},           {"$0000FF", kRed},  {"#0000FF", kBlue},
        {"16711680", kBlue}, {"赤", 0},               {"", 0},            {"#ff8000", 0x0080FF},
        {"#12", 0x12},      {"#GG00FF", 0xFF0000},   {"#", 0},           {" 255 ", kRed},
        {"$ff", kRed},      {"12kg", 0},             {"-1", 0xFFFFFF},   {"4294967295", 0xFFFFFF},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(colourFromText(c.text), c.colour) << c.text;
}

TEST(DrawingNotation, RgbAndCmyk) {
    EXPECT_EQ(rgbColour(300, 0, 0), 44u);
    EXPECT_EQ(rgbColour(0, 0, 255), kBlue);
    EXPECT_EQ(rgbColour(-2, 0, 0), std::nullopt);
    EXPECT_EQ(cmykColour(0, 255, 255, 0), kRed);
    EXPECT_EQ(cmykColour(100, 0, 0, 200), 0x373700u);  // red 0, green and blue 55
    EXPECT_EQ(cmykColour(0, 0, 0, 0), kWhite);
    EXPECT_EQ(cmykColour(256, 0, 0, 0), std::nullopt);
    EXPECT_EQ(cmykColour(0, 0, 0, -1), std::nullopt);
}

TEST(DrawingNotation, Coordinates) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V values;
    } cases[] = {
        {"(10,20)", V{"10", "20"}},
        {"10,20", V{"10", "20"}},
        {"`(1,2)`", V{"1", "2"}},
        {" ( 1 , 2 )  ", V{"1", "2"}},
        {"(0,0,50,50)", V{"0", "0", "50", "50"}},
        {"(X+1,最大(A,B))", V{"X+1", "最大(A,B)"}},
        {"(1+2)*3,4", V{"(1+2)*3", "4"}},  // the parentheses hold only a part
        {"10", V{"10"}},
        {"", V{}},
        {"()", V{}},
        {"表,1", V{"表", "1"}},  // 表 ends in the byte of "\"
    };
    for (const Case& c : cases) EXPECT_EQ(coordinateTexts(c.text), c.values) << c.text;
    EXPECT_EQ(pointListLines("\r\n (1,2)\r\n(3,4)\n\n(5,6)\n "), (V{"(1,2)", "(3,4)", "(5,6)"}));
}

TEST(DrawingNotation, StyleNames) {
    EXPECT_EQ(penStyleIndex("点々破線"), 4);
    EXPECT_EQ(penStyleIndex("透明"), kPenNone);
    EXPECT_EQ(penStyleIndex("何か"), 0);
    EXPECT_EQ(brushStyleIndex("斜め十字線"), 7);
    EXPECT_EQ(brushStyleIndex("透明"), kBrushNone);
    EXPECT_EQ(brushStyleIndex(""), 0);
}

TEST(DrawingNotation, FontSettings) {
    struct Case {
        const char* setting;
        const char* sizeText;
        const char* key;
        bool bold, italic, underline;
        int points;
    } cases[] = {
        {"ms 明朝|太字 下線|20", "12", "ＭＳ明朝", true, false, true, 20},
        {"ＭＳ ゴシック|斜体", "14", "ＭＳゴシック", false, true, false, 14},
        {"ＭＳ ゴシック", "大きい", "ＭＳゴシック", false, false, false, 12},
        {"a｜ボールド｜１６", "12", "Ａ", true, false, false, 16},
        {"a||-3", "9", "Ａ", false, false, false, 9},
        {"a||99999999", "9", "Ａ", false, false, false, kMaxFontPoints},
        {"", "", "", false, false, false, 12},
        {"  ipa gothic  |  ", "0", "ＩＰＡＧＯＴＨＩＣ", false, false, false, 12},
    };
    for (const Case& c : cases) {
        FontSetting f = parseFontSetting(c.setting, c.sizeText);
        EXPECT_EQ(fontKey(f.name), c.key) << c.setting;
        EXPECT_EQ(f.bold, c.bold) << c.setting;
        EXPECT_EQ(f.italic, c.italic) << c.setting;
        EXPECT_EQ(f.underline, c.underline) << c.setting;
        EXPECT_EQ(f.points, c.points) << c.setting;
    }
    EXPECT_EQ(fontKey("ms ゴシック"), fontKey("ＭＳ　ゴシック"));
}

TEST(DrawingText, Tabs) {
    struct Case {
        const char* text;
        int width;
        const char* expanded;
    } cases[] = {
        {"a\tb", 8, "a       b"},
        {"12345678\tb", 8, "12345678        b"},
        {"あ\tb", 4, "あ  b"},  // a double-byte character is two columns
        {"a\r\nb\tc", 4, "a\r\nb   c"},
        {"a\n\nb", 8, "a\r\n\r\nb"},      // two line feeds stay two breaks
        {"a\r\rb", 8, "a\r\n\r\nb"},
        {"a\n\rb", 8, "a\r\n\r\nb"},
        {"a\tb", 0, "a b"},  // no tab stops: a tab is one space
        {"a\tb", -5, "a b"},
        {"\t", 1, " "},
        {"", 8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(expandTabs(c.text, c.width), c.expanded) << c.text;
    // a huge tab width cannot make a huge text
    EXPECT_EQ(expandTabs("\t", 2000000000).size(), static_cast<size_t>(kMaxTabWidth));
}

TEST(DrawingText, LinesAndPrintedText) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(textLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(textLines("a\r\n"), (V{"a"}));
    EXPECT_EQ(textLines("a\r\n\r\n"), (V{"a", ""}));
    EXPECT_EQ(textLines(""), V{});
    EXPECT_EQ(lineHeightOf(16), 19);
    EXPECT_EQ(lineHeightOf(10), 12);
    // longer than the printed limit: cut at a whole character, tabs kept
    std::string longText = "\t" + std::string(kMaxPrinted - 2, 'x') + "あい";
    std::string printed = printedText(longText, 8);
    EXPECT_EQ(printed.size(), kMaxPrinted - 1);
    EXPECT_EQ(printed[0], '\t');
}

// ---------------------------------------------------------------- drawing

uint32_t at(const Picture& p, int x, int y) {
    return p.colour(x, y);
}

Picture white(int w, int h) {
    Picture p(w, h);
    p.fill(kWhite);
    return p;
}

TEST(DrawingShapes, RectangleLineEllipsePolygon) {
    ShapeStyle style;
    style.pen = kBlue;
    style.penWidth = 1;
    style.brush = kGreen;
    Picture p = white(40, 40);
    drawRectangle(p, {5, 5}, {15, 15}, style);
    EXPECT_EQ(at(p, 5, 5), kBlue);      // outline on the first pixel
    EXPECT_EQ(at(p, 14, 14), kBlue);    // and on the last inside the box
    EXPECT_EQ(at(p, 10, 10), kGreen);   // filled
    EXPECT_EQ(at(p, 15, 15), kWhite);   // the far corner is outside
    EXPECT_EQ(at(p, 4, 4), kWhite);

    Picture q = white(40, 40);
    drawLine(q, {0, 20}, {30, 20}, style);
    EXPECT_EQ(at(q, 0, 20), kBlue);
    EXPECT_EQ(at(q, 29, 20), kBlue);
    EXPECT_EQ(at(q, 31, 20), kWhite);
    EXPECT_EQ(at(q, 10, 21), kWhite);

    Picture e = white(40, 40);
    drawEllipse(e, {0, 0}, {40, 20}, style);
    EXPECT_EQ(at(e, 20, 10), kGreen);
    EXPECT_EQ(at(e, 1, 1), kWhite);  // the corners of the box stay
    EXPECT_EQ(at(e, 20, 30), kWhite);

    Picture t = white(40, 40);
    drawPolygon(t, {{0, 0}, {39, 0}, {0, 39}}, style);
    EXPECT_EQ(at(t, 5, 5), kGreen);
    EXPECT_EQ(at(t, 35, 35), kWhite);

    // no pen, no brush: nothing drawn; hatching leaves gaps
    ShapeStyle none = style;
    none.penStyle = kPenNone;
    none.brushStyle = kBrushNone;
    Picture n = white(20, 20);
    drawRoundRectangle(n, {0, 0}, {20, 20}, {6, 6}, none);
    EXPECT_EQ(n, white(20, 20));
    ShapeStyle hatch = none;
    hatch.brushStyle = 2;
    drawRectangle(n, {0, 0}, {20, 20}, hatch);
    int green = 0;
    for (int y = 0; y < 20; ++y) green += at(n, 10, y) == kGreen;
    EXPECT_GT(green, 0);
    EXPECT_LT(green, 20);
}

TEST(DrawingShapes, OutOfPictureAndHugePens) {
    ShapeStyle style;
    style.penWidth = 2000000000;
    Picture p = white(10, 10);
    drawLine(p, {-100000, -5}, {100000, 5}, style);
    drawEllipse(p, {2000000000, 0}, {-2000000000, 10}, style);
    drawRectangle(p, {0, 0}, {0, 0}, style);
    Picture empty;
    drawRectangle(empty, {0, 0}, {5, 5}, style);
    fillRectangle(p, -5, -5, 2000000000, 2000000000, kRed);
    EXPECT_EQ(at(p, 9, 9), kRed);
}

int darkPixels(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) n += at(p, x, y) != kWhite;
    return n;
}

TEST(DrawingText, PlainAndSupersampledText) {
    TextFont font;
    font.family = "IPAGothic";
    font.points = 12;
    Extent e = measureText(toUtf8("あいう"), font);
    EXPECT_GT(e.width, 20);
    EXPECT_GT(e.height, 10);
    Picture plain = white(80, 30), smooth = white(80, 30);
    drawText(plain, 2, 2, toUtf8("あいう"), font, false);
    drawTextSupersampled(smooth, 2, 2, toUtf8("あいう"), font);
    EXPECT_GT(darkPixels(plain), 20);
    EXPECT_GT(darkPixels(smooth), 20);
    // the supersampled text's cover is grey at the edges
    bool grey = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            uint32_t c = at(smooth, x, y);
            if (c != kWhite && c != 0) grey = true;
        }
    EXPECT_TRUE(grey);
}

TEST(DrawingText, SupersampledTextStaysInside) {
    TextFont font;
    font.family = "IPAGothic";
    font.points = kMaxFontPoints;
    font.colour = kRed;
    // partly outside on every side, and far outside: the larger drawing is
    // made for the visible part only (the address-checked build sees the rest)
    for (auto [x, y] : {std::pair{-500, -500}, {5, 5}, {-2000000000, 0}, {0, 2000000000},
                        {2000000000, -2000000000}}) {
        Picture p = white(60, 40);
        drawTextSupersampled(p, x, y, toUtf8("あ"), font);
    }
    Picture p = white(60, 40);
    drawTextSupersampled(p, -200, -200, toUtf8("■"), font);
    EXPECT_GT(darkPixels(p), 100);
}

TEST(DrawingText, CoverBlendsWithinBothPictures) {
    Picture mask(6, 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) mask.setColour(x, y, kWhite);  // block 0 all covered
    Picture p = white(4, 4);
    // columns asked beyond the mask and the picture are left alone
    blendCover(p, 1, 1, 10, 10, mask, 0, 0, 0);
    EXPECT_EQ(at(p, 1, 1), 0u);
    EXPECT_EQ(at(p, 2, 1), kWhite);  // block 1 uncovered
    EXPECT_EQ(at(p, 1, 2), kWhite);  // no second row of blocks
    blendCover(p, -3, -3, 2, 2, mask, 0, 0, 0);
    EXPECT_EQ(at(p, 0, 0), kWhite);
}

// ---------------------------------------------------------------- pictures kept per part

TEST(DrawingPictures, KeptPerPartAndShownWithTheirOwnPixels) {
    PartRecord part;
    part.set(Aspect::Width, PeerValue::of(30));
    part.set(Aspect::Height, PeerValue::of(20));
    PartPicture& p = pictureFor(part, false);
    EXPECT_EQ(p.pixels.width(), 30);
    EXPECT_EQ(p.pixels.height(), 20);
    // the control shows the pixels themselves
    EXPECT_EQ(part.get(Aspect::Picture).picture.pixels, p.pixels.data());
    EXPECT_EQ(&pictureFor(part, false), &p);
    // a control that shows other pixels has never been given these
    part.set(Aspect::Picture, PeerValue());
    EXPECT_EQ(pictureOf(part), nullptr);

    PartRecord main;
    PartPicture& m = pictureFor(main, true);
    EXPECT_EQ(m.pixels.width(), kMainWidth);
    EXPECT_EQ(m.pixels.height(), kMainHeight);
    EXPECT_EQ(m.pixels.colour(0, 0), mainBackground());
    nameByPart(part, 7);
    pictureFor(part, false);
    forgetPart(7);
    EXPECT_EQ(pictureOf(part), nullptr);
}

// ---------------------------------------------------------------- read back by another tool

TEST(DrawingOracle, SavedDrawingReadBackByImageMagick) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
    char dir[] = "/tmp/polante_drawing_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir;
    {
        std::ofstream s(folder + "/t.plw");
        s << "赤色で、画面クリア\n"
             "ペン色は「#0000FF」\n"
             "ペン太さ=1\n"
             "塗り色は「#00FF00」\n"
             "「(20,20)」から「(60,50)」へ、四角形\n"
             "「(100,10)」から「(100,90)」へ、線\n"
             "「out.png」へ「母艦」を、イメージ保存\n";
    }
    std::string out = oracle::commandOutput("cd '" + folder + "' && '" POLANTE_EXE
                                            "' -console -security low t.plw 2>&1 && identify -format '%w,%h\n' out.png &&"
                                            " convert out.png -crop 110x60+0+0 +repage txt:-");
    std::system(("rm -rf '" + folder + "'").c_str());
    // "x,y: (r,g,b)  #RRGGBB  …" for every pixel
    auto pixel = [&out](int x, int y) {
        std::string key = "\n" + std::to_string(x) + "," + std::to_string(y) + ":";
        size_t at = out.find(key);
        if (at == std::string::npos) return std::string("missing");
        size_t hash = out.find('#', at);
        return out.substr(hash, 7);
    };
    EXPECT_NE(out.find("640,400"), std::string::npos) << out.substr(0, 200);
    EXPECT_EQ(pixel(5, 5), "#FF0000");
    EXPECT_EQ(pixel(20, 20), "#0000FF");
    EXPECT_EQ(pixel(40, 35), "#00FF00");
    EXPECT_EQ(pixel(60, 50), "#FF0000");
    EXPECT_EQ(pixel(100, 50), "#0000FF");
    EXPECT_EQ(pixel(101, 50), "#FF0000");
}

}  // namespace
