// Shapes and text drawn on a picture: the picture's own pixels are wrapped by
// a cairo image surface for the time of one drawing (no copy), text is laid
// out by pango with fonts found through fontconfig. Nothing here knows the
// interpreter: colours come in as colour numbers (red + green * 256 + blue *
// 65536), texts as UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/media/pixels.h"

namespace pola::media {

// What outlines and fills shapes: the pen's colour, width and style (0 solid,
// 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none; the broken ones only
// at width 1), the brush's colour and style (0 solid, 1 none, 2 horizontal,
// 3 vertical, 4 forward diagonal, 5 backward diagonal, 6 cross, 7 diagonal
// cross hatching).
struct ShapeStyle {
    uint32_t pen = 0;
    int penWidth = 1;
    int penStyle = 0;
    uint32_t brush = 0;
    int brushStyle = 0;
};

using Point = std::pair<int, int>;

// Shapes with their corners at pixel positions, drawn without smoothing.
// A line ends before its last point; a box (x1, y1)-(x2, y2) holds the
// pixels from x1 to x2 - 1 and y1 to y2 - 1.
void drawLine(Picture& picture, Point from, Point to, const ShapeStyle& style);
void drawRectangle(Picture& picture, Point from, Point to, const ShapeStyle& style);
void drawEllipse(Picture& picture, Point from, Point to, const ShapeStyle& style);
// corner: the width and height of the ellipse that rounds each corner
void drawRoundRectangle(Picture& picture, Point from, Point to, Point corner,
                        const ShapeStyle& style);
// A closed polygon, filled where the outline crosses an odd number of times.
void drawPolygon(Picture& picture, const std::vector<Point>& points, const ShapeStyle& style);
// Fills a rectangle (clipped) with a colour.
void fillRectangle(Picture& picture, int x, int y, int width, int height, uint32_t colour);

// ---------------------------------------------------------------- text

struct TextFont {
    std::string family;  // UTF-8; fontconfig's aliases and fallbacks apply
    int points = 12;     // at 96 pixels to the inch
    bool bold = false, italic = false, underline = false;
    uint32_t colour = 0;
};
struct Extent {
    int width = 0, height = 0;
};
// Whether text has been measured or drawn yet in this process (the first time
// starts the font machinery, which takes some milliseconds).
bool typesettingStarted();
// The size of a line of text as it is drawn (an empty text: its height only).
Extent measureText(std::string_view utf8, const TextFont& font);
// Draws one line with its top-left corner at (x, y) on a transparent
// background, smoothed or with hard edges.
void drawText(Picture& picture, int x, int y, std::string_view utf8, const TextFont& font,
              bool smooth);
// Draws one line smoothed by drawing it three times as large without
// smoothing and averaging each 3 x 3 block into the cover of one pixel; the
// larger drawing is made only for the part that lands on the picture.
void drawTextSupersampled(Picture& picture, int x, int y, std::string_view utf8,
                          const TextFont& font);
// Blends the colour into the picture at (x, y) … (x + columns - 1, y + rows - 1),
// clipped to it, by the cover of each pixel: the mean of the blue bytes of the
// mask's 3 x 3 block at (3 i + maskX, 3 j + maskY) for the pixel (x + i, y + j);
// blocks outside the mask cover nothing.
void blendCover(Picture& picture, int x, int y, int columns, int rows, const Picture& mask,
                int maskX, int maskY, uint32_t colour);

// The families of the installed fonts (UTF-8), in the order fontconfig lists
// them; read once.
const std::vector<std::string>& installedFontFamilies();

}  // namespace pola::media
