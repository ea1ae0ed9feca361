// Flips, the quarter turn and the two rotations.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "library/media/filters.h"

namespace pola::media {

// Swaps whole rows from the outside in; the middle row of an odd height stays put. width * 4 is
// the whole row, as a Picture's stride is width * 4.
void flipVertical(Picture& picture) {
    const size_t bytes = static_cast<size_t>(picture.width()) * 4;
    for (int top = 0, bottom = picture.height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(picture.row(top), picture.row(top) + bytes, picture.row(bottom));
}

// Swaps the 4 bytes of mirrored pixels in each row; the middle pixel of an odd width stays.
void flipHorizontal(Picture& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int left = 0, right = picture.width() - 1; left < right; ++left, --right)
            std::swap_ranges(picture.at(left, y), picture.at(left, y) + 4, picture.at(right, y));
}

// Turns a quarter clockwise into a new picture h wide and w tall: pixel (x, y) lands at (h − 1 −
// y, x), so for w = 3, h = 2 the top-left pixel goes to (1, 0), the top right of the result.
bool turnRight(Picture& picture) {
    if (picture.empty()) return false;
    const int w = picture.width(), h = picture.height();
    Picture turned(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::copy_n(picture.at(x, y), 4, turned.at(h - 1 - y, x));
    picture = std::move(turned);
    return true;
}

// Pushes each source pixel forward to its rotated place about (w / 2, h / 2), with cos and sin in
// 1024ths; pixels landing outside are dropped, and places no pixel reaches stay black because the
// result starts black.
void rotate(Picture& picture, int angle) {
    const int w = picture.width(), h = picture.height();
    if (picture.empty()) return;
    // Half a degree per unit: 180 turns a quarter.
    const double theta = angle * std::numbers::pi / 360;
    // Angle 90 gives theta π / 4, so c = s = nearbyint(1024 * 0.7071) = 724.
    const int64_t c = static_cast<int64_t>(std::nearbyint(1024 * std::cos(theta)));
    const int64_t s = static_cast<int64_t>(std::nearbyint(1024 * std::sin(theta)));
    const int cx = w / 2, cy = h / 2;
    Picture result(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            // >> on a negative number rounds down, as the placement needs.
            const int64_t nx = cx + ((dx * c - dy * s) >> 10);
            const int64_t ny = cy + ((dx * s + dy * c) >> 10);
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            std::copy_n(picture.at(x, y), 3, result.at(static_cast<int>(nx), static_cast<int>(ny)));
        }
    }
    picture = std::move(result);
}

// Pulls each target pixel back from the nearest source pixel by the inverse rotation, so no holes
// appear; targets whose source falls outside become white.
void rotatePlane(Picture& picture, int degrees) {
    const int w = picture.width(), h = picture.height();
    if (picture.empty()) return;
    const double theta = degrees * std::numbers::pi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    // nearbyint rounds halves to even.
    const double rotatedW = std::nearbyint(std::abs(c * w) + std::abs(s * h)) + 1;
    const double rotatedH = std::nearbyint(std::abs(s * w) + std::abs(c * h)) + 1;
    const int centreX = static_cast<int>(rotatedW) / 2, centreY = static_cast<int>(rotatedH) / 2;
    // Only the part of the rotated picture that lands on the picture is made.
    const int shownW = static_cast<int>(std::min<double>(w, rotatedW));
    const int shownH = static_cast<int>(std::min<double>(h, rotatedH));
    // A copy is read from because the picture itself is overwritten as the loop goes.
    const Picture source = picture;
    for (int j = 0; j < shownH; ++j) {
        for (int i = 0; i < shownW; ++i) {
            const double sx = std::nearbyint(w / 2.0 + c * (i - centreX) + s * (j - centreY));
            const double sy = std::nearbyint(h / 2.0 - s * (i - centreX) + c * (j - centreY));
            uint8_t* target = picture.at(i, j);
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
                target[0] = target[1] = target[2] = 255;
            } else {
                std::copy_n(source.at(static_cast<int>(sx), static_cast<int>(sy)), 3, target);
            }
        }
    }
}

}  // namespace pola::media
