// The picture filters, flips, rotations, the resampler and the ways pictures are
// combined, on pictures of a few pixels whose results were worked out by hand
// from the formulas; the blur against a plain walk over every square; and every
// function on pictures of awkward sizes (the address-checked build catches a read
// outside the buffer).
#include "library/media/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace pola::media;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& p) {
    return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

Rgb grey(int v) {
    return {v, v, v};
}

// A picture of width × height from its pixels, row by row.
Picture make(int width, int height, const std::vector<Rgb>& pixels) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y * width + x)];
            uint8_t* at = picture.at(x, y);
            at[0] = static_cast<uint8_t>(p.b);
            at[1] = static_cast<uint8_t>(p.g);
            at[2] = static_cast<uint8_t>(p.r);
        }
    return picture;
}

std::vector<Rgb> pixels(const Picture& picture) {
    std::vector<Rgb> out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t* at = picture.at(x, y);
            out.push_back({at[2], at[1], at[0]});
        }
    return out;
}

std::vector<Rgb> greys(std::initializer_list<int> values) {
    std::vector<Rgb> out;
    for (int v : values) out.push_back(grey(v));
    return out;
}

// A picture whose pixels all differ: pixel i is grey 10 (i + 1).
Picture numbered(int width, int height) {
    std::vector<Rgb> p;
    for (int i = 0; i < width * height; ++i) p.push_back(grey(10 * (i + 1)));
    return make(width, height, p);
}

Picture randomPicture(std::mt19937& random, int width, int height) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) picture.at(x, y)[c] = static_cast<uint8_t>(random());
    return picture;
}

}  // namespace

TEST(Pixels, LayoutIsBlueGreenRedUnusedRowsFromTheTop) {
    Picture picture(3, 2);
    EXPECT_EQ(picture.stride(), 12);
    picture.setColour(2, 1, 0x123456);  // red 0x56, green 0x34, blue 0x12
    const uint8_t* row = picture.data() + 12;
    EXPECT_EQ(row[8], 0x12);
    EXPECT_EQ(row[9], 0x34);
    EXPECT_EQ(row[10], 0x56);
    EXPECT_EQ(picture.colour(2, 1), 0x123456u);
    EXPECT_TRUE(Picture(0, 5).empty());
    EXPECT_TRUE(Picture(-3, 5).empty());
    EXPECT_TRUE(Picture(Picture::kMaxSide + 1, 1).empty());
}

TEST(Filters, ColourFiltersOnSmallPictures) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Picture&)> filter;
        std::vector<Rgb> before, after;
    } cases[] = {
        {"negative", negative, {{0, 128, 255}}, {{255, 127, 0}}},
        // 76.5 and 1.5 round to the even neighbour; 150.45 and 28.05 down.
        {"grey",
         greyScale,
         {{255, 0, 0}, {5, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
         greys({76, 2, 150, 28, 255})},
        {"solarise", solarise, greys({0, 127, 128, 255}), greys({0, 127, 127, 0})},
        {"brighten 10", [](Picture& p) { brighten(p, 10); }, {{250, 0, 5}}, {{255, 10, 15}}},
        {"brighten -255", [](Picture& p) { brighten(p, -255); }, {{250, 0, 5}}, {{0, 0, 0}}},
        {"brighten 0", [](Picture& p) { brighten(p, 0); }, {{250, 0, 5}}, {{250, 0, 5}}},
        {"brighten 300", [](Picture& p) { brighten(p, 300); }, {{250, 0, 5}}, {{250, 0, 5}}},
        {"brighten -256", [](Picture& p) { brighten(p, -256); }, {{250, 0, 5}}, {{250, 0, 5}}},
        {"gamma 1.1", [](Picture& p) { correctGamma(p, 1.1); }, greys({0, 64, 128, 255}),
         greys({0, 128, 181, 255})},
        {"gamma 3", [](Picture& p) { correctGamma(p, 3); }, greys({0, 64, 128, 255}),
         greys({0, 39, 100, 255})},
        {"gamma 0.75", [](Picture& p) { correctGamma(p, 0.75); }, greys({64, 128}),
         greys({159, 202})},
        {"gamma 2.2", [](Picture& p) { correctGamma(p, 2.2); }, greys({64}), greys({64})},
        {"gamma 0.7", [](Picture& p) { correctGamma(p, 0.7); }, greys({64}), greys({64})},
        {"gamma 3.1", [](Picture& p) { correctGamma(p, 3.1); }, greys({64}), greys({64})},
        {"gamma NaN", [&](Picture& p) { correctGamma(p, nan); }, greys({64}), greys({64})},
        // White: l = 128 gives 0 + (127 × 255) >> 7 = 253, and so does l = 255
        // ((127 × 255) >> 7 + 0): the light half never quite reaches white.
        {"sepia white", [](Picture& p) { sepia(p, 0xFFFFFF); }, greys({128, 0, 255}),
         greys({253, 0, 253})},
        // Tone red 200, green 100, blue 50 (colour 200 + 100·256 + 50·65536).
        // l = 300 / 3 = 100: (100 k) >> 7; l = 200: (72·255) >> 7 + (55 k) >> 7.
        {"sepia tone",
         [](Picture& p) { sepia(p, 200 + 100 * 256 + 50 * 65536); },
         {{100, 101, 99}, {200, 200, 200}},
         {{156, 78, 39}, {228, 185, 164}}},
    };
    for (const Case& c : cases) {
        Picture picture = make(static_cast<int>(c.before.size()), 1, c.before);
        c.filter(picture);
        EXPECT_EQ(pixels(picture), c.after) << c.name;
    }
}

TEST(Filters, FiltersLeaveTheUnusedByteAlone) {
    Picture picture = make(2, 1, {{1, 2, 3}, {200, 100, 0}});
    picture.at(0, 0)[3] = 77;
    negative(picture);
    greyScale(picture);
    sepia(picture, 0x808080);
    EXPECT_EQ(picture.at(0, 0)[3], 77);
}

// The blur as written: for each pixel in turn, the mean of the clipped square,
// reading pixels already blurred.
void plainBlur(Picture& picture, int r) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0, count = 0;
                for (int yy = y - r; yy <= y + r; ++yy)
                    for (int xx = x - r; xx <= x + r; ++xx)
                        if (xx >= 0 && yy >= 0 && xx < picture.width() && yy < picture.height()) {
                            sum += picture.at(xx, yy)[c];
                            ++count;
                        }
                picture.at(x, y)[c] = static_cast<uint8_t>(sum / count);
            }
}

TEST(Filters, BlurReadsPixelsAlreadyBlurred) {
    // Row 0, 90, 180: (0 + 90) / 2 = 45; (45 + 90 + 180) / 3 = 105; (105 + 180) / 2 = 142.
    Picture row = make(3, 1, greys({0, 90, 180}));
    ASSERT_TRUE(blur(row, 1));
    EXPECT_EQ(pixels(row), greys({45, 105, 142}));
    // 2 × 2: 240 / 4 = 60; (60 + 40 + 80 + 120) / 4 = 75; (60 + 75 + 80 + 120) / 4 = 83;
    // (60 + 75 + 83 + 120) / 4 = 84.
    Picture square = make(2, 2, greys({0, 40, 80, 120}));
    ASSERT_TRUE(blur(square, 1));
    EXPECT_EQ(pixels(square), greys({60, 75, 83, 84}));

    Picture same = numbered(3, 2);
    ASSERT_TRUE(blur(same, 0));
    EXPECT_EQ(same, numbered(3, 2));
    EXPECT_FALSE(blur(same, -1));
    EXPECT_EQ(same, numbered(3, 2));
}

TEST(Filters, BlurMatchesThePlainWalk) {
    std::mt19937 random(7);
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {5, 4}, {9, 6}, {16, 3}};
    for (auto [w, h] : sizes)
        for (int r : {1, 2, 3, 5, 40}) {
            Picture fast = randomPicture(random, w, h);
            Picture plain = fast;
            ASSERT_TRUE(blur(fast, r));
            plainBlur(plain, r);
            EXPECT_EQ(pixels(fast), pixels(plain)) << w << "x" << h << " radius " << r;
        }
}

TEST(Filters, BlurOfAHugeRadiusCostsNoMoreThanTheWholePicture) {
    // A square larger than the picture is the whole picture: each pixel becomes
    // the running mean, and the work does not grow with the radius.
    Picture picture = numbered(400, 300);
    Picture plain = numbered(400, 300);
    ASSERT_TRUE(blur(picture, 1'000'000'000));
    ASSERT_TRUE(blur(plain, 400));
    EXPECT_EQ(picture, plain);
}

TEST(Filters, Sharpen) {
    struct Case {
        const char* name;
        int width, height, strength;
        std::vector<int> before, after;
    } cases[] = {
        // S = 180, v = (1100 − 180) / 2 = 460 → 255; (255·128) / 256 + (100·127) / 256.
        {"half",
         3,
         3,
         128,
         {10, 10, 10, 10, 100, 10, 10, 10, 10},
         {10, 10, 10, 10, 176, 10, 10, 10, 10}},
        // Strength 0 keeps (100·255) / 256 = 99 of the centre.
        {"none",
         3,
         3,
         0,
         {10, 10, 10, 10, 100, 10, 10, 10, 10},
         {10, 10, 10, 10, 99, 10, 10, 10, 10}},
        // A dark centre: v = (0 − 800) / 2 clamps to 0.
        {"dark",
         3,
         3,
         255,
         {100, 100, 100, 100, 0, 100, 100, 100, 100},
         {100, 100, 100, 100, 0, 100, 100, 100, 100}},
        // The second pixel sums the first already sharpened (254): S = 384,
        // v = (660 − 384) / 2 = 138, 138·255 / 256 = 137 (215 → 214 without).
        {"in place",
         4,
         3,
         255,
         {10, 10, 10, 10, 10, 100, 60, 10, 10, 10, 10, 10},
         {10, 10, 10, 10, 10, 254, 137, 10, 10, 10, 10, 10}},
        {"two rows", 3, 2, 255, {10, 200, 10, 10, 200, 10}, {10, 200, 10, 10, 200, 10}},
    };
    for (const Case& c : cases) {
        std::vector<Rgb> before, after;
        for (int v : c.before) before.push_back(grey(v));
        for (int v : c.after) after.push_back(grey(v));
        Picture picture = make(c.width, c.height, before);
        ASSERT_TRUE(sharpen(picture, c.strength)) << c.name;
        EXPECT_EQ(pixels(picture), after) << c.name;
    }
    Picture picture = numbered(3, 3);
    EXPECT_FALSE(sharpen(picture, 256));
    EXPECT_FALSE(sharpen(picture, -1));
    EXPECT_EQ(picture, numbered(3, 3));
}

TEST(Filters, EdgesWriteOnlyTheInnerBandOfANewPicture) {
    // 4 × 4 with pixel (x, y) = 10 y + x, except (0, 2) = 0: only (0, 1) is
    // written, S = 99 − 20 = 79 over columns 0–2 and rows 0–2, minus 9 · 0.
    std::vector<Rgb> p;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) p.push_back(grey(x == 0 && y == 2 ? 0 : 10 * y + x));
    Picture picture = make(4, 4, p);
    detectEdges(picture);
    std::vector<Rgb> expected(16, grey(0));
    expected[4] = grey(79);
    EXPECT_EQ(pixels(picture), expected);

    // 5 × 4 of 100 with (0, 2) = 0: (0, 1) has S = 800 → 255; (1, 1) has 900 − 900 = 0.
    std::vector<Rgb> flat(20, grey(100));
    flat[10] = grey(0);
    Picture wide = make(5, 4, flat);
    detectEdges(wide);
    std::vector<Rgb> edges(20, grey(0));
    edges[5] = grey(255);
    EXPECT_EQ(pixels(wide), edges);

    Picture small = numbered(3, 3);  // too small for any square: all black
    detectEdges(small);
    EXPECT_EQ(pixels(small), std::vector<Rgb>(9, grey(0)));
}

TEST(Filters, FlipsAndQuarterTurnsFollowTheIndexFormulas) {
    const int w = 3, h = 2;
    const Picture source = numbered(w, h);
    auto old = [&](int x, int y) { return pixels(source)[static_cast<size_t>(y * w + x)]; };

    Picture vertical = source, horizontal = source;
    flipVertical(vertical);
    flipHorizontal(horizontal);
    Picture right = source;
    ASSERT_TRUE(turnRight(right));
    ASSERT_EQ(right.width(), h);
    ASSERT_EQ(right.height(), w);
    Picture half = right;
    ASSERT_TRUE(turnRight(half));
    Picture left = half;
    ASSERT_TRUE(turnRight(left));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(pixels(vertical)[(h - 1 - y) * w + x], old(x, y));
            EXPECT_EQ(pixels(horizontal)[y * w + (w - 1 - x)], old(x, y));
            EXPECT_EQ(pixels(right)[x * h + (h - 1 - y)], old(x, y));           // 90°
            EXPECT_EQ(pixels(half)[(h - 1 - y) * w + (w - 1 - x)], old(x, y));  // 180°
            EXPECT_EQ(pixels(left)[(w - 1 - x) * h + y], old(x, y));            // 270°
        }
    Picture full = left;
    ASSERT_TRUE(turnRight(full));
    EXPECT_EQ(full, source);

    Picture empty;
    EXPECT_FALSE(turnRight(empty));
}

TEST(Rotation, HalfDegreeStepsOnTheRightAnglesFollowTheIndexFormulas) {
    // 180, 360 and 540 are quarter, half and three-quarter turns about (w/2, h/2);
    // on 4 × 3 part of the picture turns off it and black is left behind.
    for (auto [w, h] : {std::pair{5, 5}, std::pair{4, 3}}) {
        const Picture source = numbered(w, h);
        const int cx = w / 2, cy = h / 2;
        struct Turn {
            int angle;
            std::function<std::pair<int, int>(int, int)> place;
        } turns[] = {
            {0,
             [](int x, int y) {
                 return std::pair{x, y};
             }},
            {180,
             [&](int x, int y) {
                 return std::pair{cx - (y - cy), cy + (x - cx)};
             }},
            {360,
             [&](int x, int y) {
                 return std::pair{2 * cx - x, 2 * cy - y};
             }},
            {540,
             [&](int x, int y) {
                 return std::pair{cx + (y - cy), cy - (x - cx)};
             }},
        };
        for (const Turn& turn : turns) {
            std::vector<Rgb> expected(static_cast<size_t>(w * h), grey(0));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    auto [nx, ny] = turn.place(x, y);
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                        expected[ny * w + nx] = pixels(source)[y * w + x];
                }
            Picture picture = source;
            rotate(picture, turn.angle);
            EXPECT_EQ(pixels(picture), expected) << w << "x" << h << " angle " << turn.angle;
        }
    }
}

TEST(Rotation, PlacesRoundDownAndLaterPixelsWin) {
    // 90 is 45°: cosine and sine are both 724/1024. On 3 × 3 the places, rounded
    // down, are: (1,0)→(1,0), (2,0)→(2,1), (0,1)→(0,0), (1,1) and then (2,1)→(1,1),
    // (1,2)→(0,1), (2,2)→(1,2); (0,0) and (0,2) fall off the picture.
    Picture picture = numbered(3, 3);  // pixel (x, y) is grey 10 (3y + x + 1)
    rotate(picture, 90);
    EXPECT_EQ(pixels(picture), greys({40, 20, 0, 80, 60, 30, 0, 90, 0}));
}

TEST(Rotation, PlaneRotation) {
    // 0°: the rotated picture is (w + 1) × (h + 1) centred at (2, 1) for 3 × 1; its
    // pixel i takes source round(1.5 + i − 2) with halves to even: 0, 0, 2.
    Picture row = numbered(3, 1);
    rotatePlane(row, 0);
    EXPECT_EQ(pixels(row), greys({10, 10, 30}));

    // 90° on 2 × 2: 3 × 3 centred at (1, 1); pixel (i, j) takes
    // (1 + (j − 1), 1 − (i − 1)): (1, 0) ← (0, 1), (1, 1) ← (1, 1), the rest white.
    Picture square = numbered(2, 2);
    rotatePlane(square, 90);
    EXPECT_EQ(pixels(square), std::vector<Rgb>({grey(255), grey(30), grey(255), grey(40)}));

    // 45° on 10 × 1: the rotated picture is only 9 wide, so pixel 9 keeps its colour.
    Picture wide = numbered(10, 1);
    rotatePlane(wide, 45);
    EXPECT_EQ(pixels(wide)[9], grey(100));
}

TEST(Resample, LinesWorkedOutByHand) {
    struct Case {
        std::vector<int> source;
        std::vector<int> result;
    } cases[] = {
        // Enlarging: nodes at 0, 1, 2, 3; the middle of 2 → 3 has x = 1.5 and weights
        // −65535, 589824, 589824, −65535 (2^20ths).
        {{0, 200}, {0, 100, 200}},
        {{100, 200}, {100, 150, 200}},
        {{10, 50, 30}, {10, 31, 50, 43, 30}},
        {{77}, {77, 77, 77, 77}},
        {{0, 0, 255, 255}, {0, 0, 0, 128, 255, 255, 255}},  // overshoots clamped
        // Reducing: 4 → 1 is (sum + 0.5) / 4 rounded down: 101.5 / 4.
        {{10, 20, 30, 41}, {25}},
        // 3 → 2: the middle source value is shared half and half.
        {{0, 100, 200}, {33, 167}},
        {{255, 255, 255}, {255, 255}},
        {{10, 200, 30, 90, 60}, {86, 76, 72}},
        {{5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 10, 11}},  // to the same count
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.source.size()), m = static_cast<int>(c.result.size());
        std::vector<uint8_t> source(c.source.begin(), c.source.end()), target(m, 0);
        resampleLine(source.data(), n, 1, target.data(), m, 1);
        EXPECT_EQ(std::vector<int>(target.begin(), target.end()), c.result) << n << " → " << m;

        // The same line as a row and as a column of a picture.
        Picture row(n, 1), column(1, n);
        for (int i = 0; i < n; ++i) {
            row.setColour(i, 0, c.source[i] * 0x010101u);
            column.setColour(0, i, c.source[i] * 0x010101u);
        }
        std::vector<Rgb> expected;
        for (int v : c.result) expected.push_back(grey(v));
        ASSERT_TRUE(resize(row, m, 1));
        ASSERT_TRUE(resize(column, 1, m));
        EXPECT_EQ(pixels(row), expected) << "row " << n << " → " << m;
        EXPECT_EQ(pixels(column), expected) << "column " << n << " → " << m;
    }
}

TEST(Resample, PicturesResampleRowsThenColumns) {
    // 2 × 2 → 3 × 3: rows 0,100 → 0,50,100 and 200,50 → 200,125,50, then each column.
    Picture up = make(2, 2, greys({0, 100, 200, 50}));
    ASSERT_TRUE(resize(up, 3, 3));
    EXPECT_EQ(pixels(up), greys({0, 50, 100, 100, 88, 75, 200, 125, 50}));
    // 4 × 4 → 2 × 3, both reducing.
    Picture down =
        make(4, 4, greys({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}));
    ASSERT_TRUE(resize(down, 2, 3));
    EXPECT_EQ(pixels(down), greys({25, 45, 75, 95, 125, 145}));
    // Channels go their own way.
    Picture colour = make(2, 1, {{0, 100, 200}, {200, 200, 100}});
    ASSERT_TRUE(resize(colour, 3, 1));
    EXPECT_EQ(pixels(colour), std::vector<Rgb>({{0, 100, 200}, {100, 150, 150}, {200, 200, 100}}));
}

TEST(Resample, SizesBelowOneAreRefusedAndEmptyPicturesLeftAlone) {
    const Picture source = numbered(3, 2);
    for (auto [w, h] : {std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, 5},
                        std::pair{Picture::kMaxSide + 1, 1}}) {
        Picture picture = source;
        EXPECT_FALSE(resize(picture, w, h)) << w << "x" << h;
        EXPECT_EQ(picture, source);
    }
    Picture same = source;
    ASSERT_TRUE(resize(same, 3, 2));
    EXPECT_EQ(same, source);
    Picture empty;
    EXPECT_TRUE(resize(empty, 5, 5));
    EXPECT_TRUE(empty.empty());
}

TEST(Combining, TilesFollowTheirStepsAndLaterCopiesWin) {
    // A 2 × 1 source every 3 pixels across and every row: a, b, black, a, b, black, a.
    const Picture ab = make(2, 1, greys({100, 200}));
    auto tiled = tile(ab, 3, 1, 7, 2);
    ASSERT_TRUE(tiled);
    EXPECT_EQ(pixels(*tiled),
              greys({100, 200, 0, 100, 200, 0, 100, 100, 200, 0, 100, 200, 0, 100}));
    // A 3 wide source every 2 pixels: each copy covers the last column of the one before.
    auto overlap = tile(numbered(3, 1), 2, 5, 5, 1);
    ASSERT_TRUE(overlap);
    EXPECT_EQ(pixels(*overlap), greys({10, 20, 10, 20, 10}));
    EXPECT_FALSE(tile(ab, 0, 1, 7, 2));
    EXPECT_FALSE(tile(ab, 3, -1, 7, 2));
    EXPECT_TRUE(tile(ab, 3, 1, 0, 0)->empty());
}

TEST(Combining, RectanglesAndPercentagesAreChecked) {
    auto size = targetSize(10, 20, 40, 25);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 30);
    EXPECT_EQ(size->height, 5);
    EXPECT_FALSE(targetSize(-1, 0, 10, 10));   // negative corner
    EXPECT_FALSE(targetSize(10, 10, 40, 0));   // only x2 given
    EXPECT_FALSE(targetSize(10, 10, 10, 20));  // no width
    EXPECT_FALSE(targetSize(0, 0, 2147483647, 10));

    struct Case {
        double percent;
        int opacity;
    } cases[] = {{100, 255}, {200, 255}, {99.9, 255}, {50, 128}, {0.3, 0}, {0, 0}, {10, 25}};
    for (const Case& c : cases) EXPECT_EQ(opacityFromPercent(c.percent), c.opacity) << c.percent;
    EXPECT_FALSE(opacityFromPercent(-1));
    EXPECT_FALSE(opacityFromPercent(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(opacityFromPercent(std::numeric_limits<double>::infinity()));
}

TEST(Combining, BlendAndDraw) {
    // (128 · 200 + 128 · 100) >> 8 = 150 where the source lands, clipped to the picture.
    Picture picture = make(2, 2, greys({100, 100, 100, 100}));
    const Picture source = make(2, 2, greys({200, 200, 200, 200}));
    ASSERT_TRUE(blend(picture, source, 1, 1, 128));
    EXPECT_EQ(pixels(picture), greys({100, 100, 100, 150}));
    // 255: (255 · 200 + 1 · 100) >> 8 = 199.
    ASSERT_TRUE(blend(picture, source, 0, 0, 255));
    EXPECT_EQ(pixels(picture), greys({199, 199, 199, 199}));
    const Picture before = picture;
    EXPECT_TRUE(blend(picture, source, 0, 0, 0));
    EXPECT_FALSE(blend(picture, source, -1, 0, 100));
    EXPECT_FALSE(blend(picture, source, 0, 0, 256));
    EXPECT_TRUE(blend(picture, source, 5, 5, 100));  // off the picture: nothing
    EXPECT_EQ(picture, before);

    Picture canvas(3, 2);
    draw(canvas, numbered(2, 2), 2, -1);  // only the source's (0, 1) lands, at (2, 0)
    EXPECT_EQ(pixels(canvas), greys({0, 0, 30, 0, 0, 0}));
}

TEST(Combining, FadeStepsAndDepth) {
    Picture picture = make(2, 1, {{0, 100, 255}, {3, 250, 6}});
    Picture up = picture;
    fadeDown(picture, 5);
    EXPECT_EQ(pixels(picture), std::vector<Rgb>({{0, 5, 5}, {3, 5, 5}}));
    fadeUp(up, 250);
    EXPECT_EQ(pixels(up), std::vector<Rgb>({{250, 250, 255}, {250, 250, 250}}));

    struct Case {
        int bits;
        std::vector<Rgb> before, after;
    } cases[] = {
        {16, {{255, 7, 8}}, {{248, 0, 8}}},
        {8, {{25, 26, 128}}, {{0, 51, 153}}},
        {4, {{200, 10, 10}, {100, 100, 100}}, {{255, 0, 0}, {128, 128, 128}}},
        {1, {{128, 128, 127}, {127, 127, 128}}, {{255, 255, 255}, {0, 0, 0}}},
        {24, {{1, 2, 3}}, {{1, 2, 3}}},
        {32, {{1, 2, 3}}, {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        Picture p = make(static_cast<int>(c.before.size()), 1, c.before);
        ASSERT_TRUE(reduceDepth(p, c.bits));
        EXPECT_EQ(pixels(p), c.after) << c.bits;
    }
    Picture p = numbered(2, 1);
    EXPECT_FALSE(reduceDepth(p, 2));
    EXPECT_FALSE(reduceDepth(p, 0));
    EXPECT_EQ(p, numbered(2, 1));
}

TEST(Filters, AwkwardSizesStayInsideTheBuffer) {
    // Run under the address checker: every function on thin and tiny pictures,
    // and the resampler by large factors both ways.
    std::mt19937 random(11);
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 2}};
    for (auto [w, h] : sizes) {
        const Picture source = randomPicture(random, w, h);
        std::function<void(Picture&)> steps[] = {
            negative,
            greyScale,
            solarise,
            [](Picture& p) { brighten(p, 40); },
            [](Picture& p) { correctGamma(p, 1.5); },
            [](Picture& p) { sepia(p, 0x336699); },
            [](Picture& p) { blur(p, 3); },
            [](Picture& p) { sharpen(p, 200); },
            detectEdges,
            flipVertical,
            flipHorizontal,
            [](Picture& p) { turnRight(p); },
            [](Picture& p) { rotate(p, 77); },
            [](Picture& p) { rotatePlane(p, 33); },
            [](Picture& p) { rotatePlane(p, -250); },
            [](Picture& p) { reduceDepth(p, 4); },
            [](Picture& p) { resize(p, 1, 1); },
            [](Picture& p) { resize(p, 257, 3); },
            [](Picture& p) { resize(p, 2, 300); },
            [&](Picture& p) { blend(p, source, 0, 0, 99); },
            [&](Picture& p) { blend(p, numbered(1, 1), w - 1, h - 1, 99); },
            [](Picture& p) { fadeDown(p, 100); },
        };
        for (auto& step : steps) {
            Picture picture = source;
            step(picture);
            EXPECT_FALSE(picture.empty());
        }
        auto tiled = tile(source, 1, 1, 13, 7);
        ASSERT_TRUE(tiled);
    }
    Picture big = randomPicture(random, 1, 1);
    ASSERT_TRUE(resize(big, 3000, 1));
    ASSERT_TRUE(resize(big, 1, 1));
    ASSERT_TRUE(resize(big, 1, 3000));
    ASSERT_TRUE(resize(big, 7, 2999));
    EXPECT_EQ(big.width(), 7);
    EXPECT_EQ(big.height(), 2999);
}
