// What the image commands do to the pixels of a picture: the colour filters,
// blur, sharpen and edges (filters.cpp), flips and rotations (rotate.cpp) and the
// resampler (resample.cpp). Channels are 0–255; the unused fourth byte of a pixel
// is left as it was unless a function says otherwise. A function that can refuse
// its arguments returns false (or an empty result) and leaves the picture as it
// was; the command turns that into its error.
#pragma once
#include <cstdint>
#include <optional>

#include "library/media/pixels.h"

namespace pola::media {

// --- colour filters ---------------------------------------------------------
// 255 − v in every channel.
void negative(Picture& picture);
// (30 R + 59 G + 11 B) / 100 rounded to nearest, halves to even, in every channel.
void greyScale(Picture& picture);
// v for v ≤ 127, 255 − v above.
void solarise(Picture& picture);
// Adds the amount to every channel (clamped); an amount of 0 or outside −255…255
// changes nothing.
void brighten(Picture& picture, int amount);
// Gamma table round(255 (i/255)^(γ/2.2)); nothing for γ < 0.75, γ = 2.2 or γ > 3.
void correctGamma(Picture& picture, double gamma);
// Tones the grey level l = (B + G + R) / 3 towards the colour (red + green * 256 +
// blue * 65536): the dark half l·k / 128, the light half on towards white.
void sepia(Picture& picture, uint32_t tone);

// --- neighbourhoods ---------------------------------------------------------
// Box blur of the given radius, in place: each pixel takes the mean (rounded
// down) of the square around it clipped to the picture, where pixels already
// visited count with their new values. Radius 0 changes nothing; a negative
// radius is refused. The time is proportional to the pixel count whatever the
// radius.
bool blur(Picture& picture, int radius);
// Sharpening of strength 0–255 (else refused), in place over the inner pixels.
bool sharpen(Picture& picture, int strength);
// Edge picture of the same size (black where nothing is written), replacing it.
void detectEdges(Picture& picture);

// --- flips and rotations ----------------------------------------------------
void flipVertical(Picture& picture);
void flipHorizontal(Picture& picture);
// A quarter turn clockwise: the new pixel (height − 1 − y, x) is the old (x, y).
// An empty picture is refused.
bool turnRight(Picture& picture);
// The rotation about the centre by angle · π/360 radians (180 is a quarter turn):
// cosine and sine in 1024ths, same size, black where nothing lands.
void rotate(Picture& picture, int angle);
// The rotation by the angle in degrees into a picture large enough to hold it
// (white outside the source), whose top-left part is drawn back onto the picture.
void rotatePlane(Picture& picture, int degrees);

// --- depth ------------------------------------------------------------------
// Reduces the colours to what a picture of that many bits per pixel holds
// (1, 4, 8, 16, 24 or 32; 24 and 32 change nothing). Another count is refused.
bool reduceDepth(Picture& picture, int bits);

// --- size -------------------------------------------------------------------
// Resamples to width × height: rows first (cubic interpolation when enlarging, area
// averaging when reducing), then columns. An empty picture is left alone; a size
// below 1 or above Picture::kMaxSide is refused.
bool resize(Picture& picture, int width, int height);
// One line of `count` channel values `step` bytes apart, resampled to `newCount`
// values written `newStep` bytes apart (count, newCount ≥ 1).
void resampleLine(const uint8_t* source, int count, int step, uint8_t* target, int newCount,
                  int newStep);

// --- combining pictures -----------------------------------------------------
// Copies the source onto the picture with its top-left corner at (x, y), clipped.
void draw(Picture& picture, const Picture& source, int x, int y);
// A picture of width × height covered by copies of the source, one every stepX
// pixels across and stepY down, starting at (0, 0). Steps below 1 are refused.
std::optional<Picture> tile(const Picture& source, int stepX, int stepY, int width, int height);
// The size of the target rectangle (x1, y1)–(x2, y2) when x2 or y2 is given: both
// sides must be positive and x1, y1 must not be negative; empty when they are not.
struct Size {
    int width;
    int height;
};
std::optional<Size> targetSize(int x1, int y1, int x2, int y2);
// The opacity out of 256 for a percentage: trunc(percent / 100 × 256), 256 and
// above counting 255. A negative or non-finite percentage is refused.
std::optional<int> opacityFromPercent(double percent);
// Blends the source over the picture at (x, y) with the opacity out of 256:
// byte := (α · source + (256 − α) · byte) >> 8 for all four bytes. An opacity of 0
// changes nothing; a negative position or an opacity outside 0–255 is refused.
bool blend(Picture& picture, const Picture& source, int x, int y, int opacity);
// One step of a fade: every byte at most (towards black) or at least (towards
// white) the level.
void fadeDown(Picture& picture, uint8_t level);
void fadeUp(Picture& picture, uint8_t level);

}  // namespace pola::media
