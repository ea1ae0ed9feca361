// Colour filters, neighbourhood filters, depth reduction and the ways pictures
// are combined.
#include "library/media/filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pola::media {

namespace {

// Applies a table to the blue, green and red bytes of every pixel.
void applyTable(Picture& picture, const uint8_t (&table)[256]) {
    // Each pixel is four bytes, with blue at 0, green at 1 and red at 2. The fourth byte is never
    // passed through the table, so it keeps its value.
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 4) {
            p[0] = table[p[0]];
            p[1] = table[p[1]];
            p[2] = table[p[2]];
        }
    }
}

// Takes a 64-bit value so that any int sum can be passed without overflow. Anything below 0
// becomes 0 and anything above 255 becomes 255.
uint8_t clampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

}  // namespace

void negative(Picture& picture) {
    uint8_t table[256];
    // The table runs backwards: 0 maps to 255, 128 to 127 and 255 to 0.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    applyTable(picture, table);
}

void greyScale(Picture& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 4) {
            // The weights add up to 100, so weighted is at most 25500 and g can never pass 255.
            int weighted = 30 * p[2] + 59 * p[1] + 11 * p[0];
            int g = weighted / 100;
            int rest = weighted % 100;
            // Halves round to even. For example, 12350 gives g = 123 with rest 50; 123 is odd, so
            // it becomes 124. 12450 gives 124, which is even, so it stays 124.
            if (rest > 50 || (rest == 50 && (g & 1))) ++g;
            p[0] = p[1] = p[2] = clampByte(g);
        }
    }
}

void solarise(Picture& picture) {
    uint8_t table[256];
    // Values above 127 fold back down, so no channel ends above 127. For example, 128 gives 127
    // and 255 gives 0.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i <= 127 ? i : 255 - i);
    applyTable(picture, table);
}

void brighten(Picture& picture, int amount) {
    // Refused amounts return before any table is built. With an amount of 40, 230 reaches 270 and
    // is clamped to 255.
    if (amount == 0 || amount < -255 || amount > 255) return;
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = clampByte(i + amount);
    applyTable(picture, table);
}

void correctGamma(Picture& picture, double gamma) {
    // A value that is not a number would reach no table entry sensibly: it changes
    // nothing, like the values outside the range.
    if (!std::isfinite(gamma) || gamma < 0.75 || gamma == 2.2 || gamma > 3) return;
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        // The exponent is gamma / 2.2, so a gamma below 2.2 lifts the mid-tones. With gamma 1.1
        // the exponent is 0.5, and i = 64 gives 255 · √0.251 ≈ 127.75, which rounds to 128. The
        // ends 0 and 255 map to themselves.
        double v = std::nearbyint(255.0 * std::pow(i / 255.0, gamma / 2.2));
        table[i] = clampByte(static_cast<int64_t>(v));
    }
    applyTable(picture, table);
}

void sepia(Picture& picture, uint32_t tone) {
    // The tone holds red in its low byte and blue in bits 16–23. The array is indexed by pixel
    // channel order, so tones[c] pairs with p[c].
    const int tones[3] = {static_cast<int>((tone >> 16) & 0xFF),  // blue
                          static_cast<int>((tone >> 8) & 0xFF),   // green
                          static_cast<int>(tone & 0xFF)};         // red
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 4) {
            int l = (p[0] + p[1] + p[2]) / 3;
            for (int c = 0; c < 3; ++c) {
                int k = tones[c];
                // The dark half scales the tone by l / 128: l = 100 with k = 200 gives 20000 >> 7
                // = 156. The light half starts near k · 127 / 128 at l = 128 (198 for k = 200). It
                // moves towards 127 · 255 >> 7 = 253 at l = 255.
                int v = l <= 127 ? (l * k) >> 7 : (((l - 128) * 255) >> 7) + (((255 - l) * k) >> 7);
                p[c] = clampByte(v);
            }
        }
    }
}

bool blur(Picture& picture, int radius) {
    if (radius < 0) return false;
    const int w = picture.width(), h = picture.height();
    // A radius of 0 returns true before any sum is built. So does an empty picture, since the sums
    // below would then divide by a zero count.
    if (radius == 0 || picture.empty()) return true;
    // A square wider than the picture clips to the same pixels as one just as wide.
    const int r = std::min(radius, std::max(w, h));
    // column[x * 3 + c]: the sum of channel c over the rows of the current square
    // in column x, kept equal to what the picture holds as pixels change.
    std::vector<int64_t> column(static_cast<size_t>(w) * 3, 0);
    // The first window for row 0 covers rows 0 to r, cut off at the bottom of the picture.
    for (int y = 0; y <= std::min(h - 1, r); ++y) {
        const uint8_t* p = picture.row(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) column[x * 3 + c] += p[x * 4 + c];
    }
    for (int y = 0; y < h; ++y) {
        // Sliding down one row drops row y − 1 − r and adds row y + r. The dropped row has already
        // been blurred, and its new values are the ones the column sums hold.
        if (y > 0) {
            if (y - 1 - r >= 0) {
                const uint8_t* p = picture.row(y - 1 - r);
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) column[x * 3 + c] -= p[x * 4 + c];
            }
            if (y + r <= h - 1) {
                const uint8_t* p = picture.row(y + r);
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) column[x * 3 + c] += p[x * 4 + c];
            }
        }
        // Rows in the clipped window. For example, h = 10, r = 2 and y = 0 give min(9, 2) − max(0,
        // −2) + 1 = 3.
        const int64_t rows = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
        int64_t sum[3] = {0, 0, 0};
        // The horizontal sum starts as columns 0 to r, cut off at the right edge.
        for (int x = 0; x <= std::min(w - 1, r); ++x)
            for (int c = 0; c < 3; ++c) sum[c] += column[x * 3 + c];
        uint8_t* p = picture.row(y);
        for (int x = 0; x < w; ++x) {
            // Pixels in the clipped square. For example, w = 10, r = 2 and x = 0 give 3 columns
            // times 3 rows = 9.
            const int64_t count = rows * (std::min(w - 1, x + r) - std::max(0, x - r) + 1);
            for (int c = 0; c < 3; ++c) {
                // All sums are non-negative, so this division rounds the mean down.
                int64_t value = sum[c] / count;
                int64_t delta = value - p[x * 4 + c];
                p[x * 4 + c] = static_cast<uint8_t>(value);
                // Row y lies in every column's current window. Applying the change to column x
                // keeps its sum true for the later rows that still include row y.
                column[x * 3 + c] += delta;
                sum[c] += delta;
                // The window then slides from x to x + 1. Column x − r leaves it and column x + 1
                // + r enters. Since r ≥ 1 here, column x stays in the window, and its delta was
                // already added to sum.
                if (x - r >= 0) sum[c] -= column[(x - r) * 3 + c];
                if (x + 1 + r <= w - 1) sum[c] += column[(x + 1 + r) * 3 + c];
            }
        }
    }
    return true;
}

bool sharpen(Picture& picture, int strength) {
    if (strength < 0 || strength > 255) return false;
    const int w = picture.width(), h = picture.height();
    // Only pixels with all eight neighbours are touched, so a picture under 3 pixels wide or high
    // is left unchanged. The left and upper neighbours read here have already been rewritten.
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += picture.at(x + dx, y + dy)[c];
                uint8_t& centre = picture.at(x, y)[c];
                // 11 · centre − sum is ten times the centre minus its eight neighbours. A flat
                // area of 100 gives (1100 − 900) / 2 = 100.
                int v = std::clamp((11 * centre - sum) / 2, 0, 255);
                // The two weights add up to 255, not 256, and each part rounds down. For example,
                // v = centre = 100 with strength 128 gives 50 + 49 = 99.
                centre =
                    static_cast<uint8_t>((v * strength) / 256 + (centre * (255 - strength)) / 256);
            }
        }
    }
    return true;
}

void detectEdges(Picture& picture) {
    const int w = picture.width(), h = picture.height();
    Picture result(w, h);
    // Results are written only for rows 1 to h − 3 and columns 0 to w − 4. Everything else keeps
    // what the new picture started with.
    for (int y = 1; y <= h - 3; ++y) {
        for (int x = 0; x <= w - 4; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x; xx <= x + 2; ++xx) sum += picture.at(xx, yy)[c];
                // The sum covers the 3 × 3 block whose top-left corner is (x, y − 1), and (x, y +
                // 1) is that block's bottom-left pixel. A flat area gives 9v − 9v = 0. All reads
                // come from the unchanged source, because the results go to a separate picture.
                result.at(x, y)[c] = clampByte(sum - 9 * picture.at(x, y + 1)[c]);
            }
        }
    }
    picture = std::move(result);
}

namespace {

// The sixteen colours of a 4-bit picture, as red, green, blue.
constexpr uint8_t kSixteen[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

}  // namespace

bool reduceDepth(Picture& picture, int bits) {
    // A depth of 24 or 32 returns before any pixel is visited.
    switch (bits) {
        case 24:
        case 32:
            return true;
        case 1:
        case 4:
        case 8:
        case 16:
            break;
        default:
            return false;
    }
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 4) {
            if (bits == 16) {  // five bits a channel
                // Keeps the top five bits of each channel: 255 becomes 248 and 7 becomes 0.
                for (int c = 0; c < 3; ++c) p[c] &= 0xF8;
            } else if (bits == 8) {  // six levels a channel
                // Rounds to the nearest multiple of 51, giving the levels 0, 51, …, 255. For
                // example, 76 gives 101 / 51 = 1, so 51, while 77 gives 2, so 102.
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] + 25) / 51 * 51);
            } else if (bits == 4) {  // the nearest of the sixteen colours
                // Squared distance in RGB. Because of the strict less-than, a tie goes to the
                // lower index.
                int best = 0, bestDistance = 1 << 30;
                for (int i = 0; i < 16; ++i) {
                    // The table is stored red, green, blue, while the pixel is blue, green, red,
                    // so each index is paired across.
                    int dr = p[2] - kSixteen[i][0], dg = p[1] - kSixteen[i][1],
                        db = p[0] - kSixteen[i][2];
                    int d = dr * dr + dg * dg + db * db;
                    if (d < bestDistance) best = i, bestDistance = d;
                }
                p[2] = kSixteen[best][0];
                p[1] = kSixteen[best][1];
                p[0] = kSixteen[best][2];
            } else {  // black or white, whichever is nearer
                // The sum can be at most 765 and 382 is half of that. For example, (128, 127, 127)
                // sums to 382 and turns black, while (128, 128, 127) sums to 383 and turns white.
                uint8_t v = p[0] + p[1] + p[2] > 382 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
            }
        }
    }
    return true;
}

void draw(Picture& picture, const Picture& source, int x, int y) {
    // The copy is the overlap of the two pictures, with x0 − x as the first source column. For
    // example, x = −5 with a source 20 wide gives x0 = 0 and x1 = 15. That copies 15 pixels
    // starting at source column 5, all four bytes of each.
    const int x0 = std::max(0, x), x1 = std::min(picture.width(), x + source.width());
    const int y0 = std::max(0, y), y1 = std::min(picture.height(), y + source.height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row)
        std::copy_n(source.at(x0 - x, row - y), static_cast<size_t>(x1 - x0) * 4,
                    picture.at(x0, row));
}

std::optional<Picture> tile(const Picture& source, int stepX, int stepY, int width, int height) {
    if (stepX < 1 || stepY < 1) return std::nullopt;
    Picture result(width, height);
    // Steps below 1 are refused. An empty size or source still yields a picture of the asked size,
    // with nothing copied into it.
    if (result.empty() || source.empty()) return result;
    // Copies go down each column of places, column by column, later ones over
    // earlier ones: a pixel shows the last copy that covers it, the one from the
    // rightmost place and then the lowest place left of and above it.
    const int lastI = width / stepX, lastJ = height / stepY;
    for (int y = 0; y < height; ++y) {
        const int j = std::min(y / stepY, lastJ);
        const int sy = y - j * stepY;
        // When the step is larger than the source, the gap rows keep the starting value. For
        // example, stepY = 10 with a source 6 high gives y = 23 → sy = 3, which is copied, while y
        // = 27 → sy = 7 is skipped.
        if (sy >= source.height()) continue;
        for (int x = 0; x < width; ++x) {
            const int i = std::min(x / stepX, lastI);
            const int sx = x - i * stepX;
            if (sx >= source.width()) continue;
            std::copy_n(source.at(sx, sy), 4, result.at(x, y));
        }
    }
    return result;
}

std::optional<Size> targetSize(int x1, int y1, int x2, int y2) {
    if (x1 < 0 || y1 < 0) return std::nullopt;
    // The subtraction is done in 64 bits, so extreme x2 − x1 values cannot overflow before the
    // range check.
    const int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
    if (w < 1 || h < 1 || w > Picture::kMaxSide || h > Picture::kMaxSide) return std::nullopt;
    return Size{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<int> opacityFromPercent(double percent) {
    if (!std::isfinite(percent) || percent < 0) return std::nullopt;
    // For example, 50 % gives 128 and 99.9 % gives trunc(255.744) = 255. Both 100 % and 150 %
    // reach 256 or more and give 255, while 0.1 % gives 0.
    const double scaled = std::trunc(percent / 100 * 256);
    return scaled >= 256 ? 255 : static_cast<int>(scaled);
}

bool blend(Picture& picture, const Picture& source, int x, int y, int opacity) {
    if (x < 0 || y < 0 || opacity < 0 || opacity > 255) return false;
    if (opacity == 0) return true;
    // The overlap is clipped at the right and bottom. A position past the picture makes rows or
    // columns zero or negative, so nothing is written.
    const int rows = std::min(source.height(), picture.height() - y);
    const int columns = std::min(source.width(), picture.width() - x);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* s = source.row(r);
        uint8_t* d = picture.at(x, y + r);
        // At the top opacity of 255 the source never fully replaces the byte. For example, source
        // 255 over 0 gives 65025 >> 8 = 254, while opacity 128 with source 200 over 100 gives 150.
        for (int i = 0; i < columns * 4; ++i)
            d[i] = static_cast<uint8_t>((opacity * s[i] + (256 - opacity) * d[i]) >> 8);
    }
    return true;
}

void fadeDown(Picture& picture, uint8_t level) {
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* p = picture.row(y);
        // The fourth byte of each pixel is capped too.
        for (int i = 0; i < picture.width() * 4; ++i) p[i] = std::min(p[i], level);
    }
}

void fadeUp(Picture& picture, uint8_t level) {
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* p = picture.row(y);
        // Every byte, including the fourth, is raised to at least the level.
        for (int i = 0; i < picture.width() * 4; ++i) p[i] = std::max(p[i], level);
    }
}

}  // namespace pola::media
