// How drawing arguments are written and what they mean, with no drawing in
// sight: colours, points and rectangles as texts, the font setting, the pen
// and brush style names, colour arithmetic and the expansion of tabs into
// lines of text. Texts are CP932 like every value.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pola::media {

// ---------------------------------------------------------------- colours

// A colour as a text: "#RRGGBB" (a pair that is missing or not hexadecimal
// counts 0), or a whole number, decimal or hexadecimal after "$", laid out as
// red + green * 256 + blue * 65536; anything else is black. Only the low 24
// bits of a number are a colour.
uint32_t colourFromText(std::string_view text);
// Red, green and blue in the colour number's layout; each channel keeps its
// low 8 bits. Empty when a channel is negative.
std::optional<uint32_t> rgbColour(long long red, long long green, long long blue);
// Cyan, magenta, yellow and black, each 0-255 (else empty): a channel is
// 255 - (ink + black), 0 where that sum reaches 255.
std::optional<uint32_t> cmykColour(long long cyan, long long magenta, long long yellow,
                                   long long black);

// ---------------------------------------------------------------- points

// The value texts of a point or rectangle: "(10,20)", "10,20" or "`(1,2)`".
// Commas inside parentheses of a value (a call, a sub-expression) do not
// split it. An empty text has no values.
std::vector<std::string> coordinateTexts(std::string_view text);
// The lines of a point list, surrounding blanks of the whole text removed.
std::vector<std::string> pointListLines(std::string_view text);

// ---------------------------------------------------------------- styles

// Index of a pen style name ("実線" 0 … "透明" 5) or brush style name ("べた"
// 0 … "斜め十字線" 7); an unknown name is 0.
int penStyleIndex(std::string_view name);
int brushStyleIndex(std::string_view name);
constexpr int kPenNone = 5;
constexpr int kBrushNone = 1;

// ---------------------------------------------------------------- fonts

// The largest text size in points a drawing uses: larger sizes are drawn at
// this one (a size of millions would ask for a glyph larger than any picture).
constexpr int kMaxFontPoints = 1000;

struct FontSetting {
    std::string name;  // the name field, blanks trimmed (compared by fontKey)
    bool bold = false, italic = false, underline = false;
    int points = 12;
};
// Reads a font setting "name｜styles｜size" ("|" and full-width forms alike;
// letters and widths do not matter). The size is the size field read as a
// number (full-width digits too) and truncated; when it is missing or not
// positive, sizeText as a plain integer, else 12. Sizes above kMaxFontPoints
// are clamped.
FontSetting parseFontSetting(std::string_view setting, std::string_view sizeText);
// What font names are compared by: upper case, full width, no full-width spaces.
std::string fontKey(std::string_view name);

// ---------------------------------------------------------------- text

// The widest tab stop: a wider one counts as this (a tab of a billion spaces
// would only exhaust the memory).
constexpr int kMaxTabWidth = 256;
// Expands tabs to the next multiple of width columns (a double-byte character
// is two columns wide; a width below 1 turns each tab into one space) and
// writes every line break as CR LF. CR LF is one break; any other CR or LF is
// a break of its own, so LF LF leaves an empty line between.
std::string expandTabs(std::string_view text, int width);
// What 表示 prints of a text: up to kMaxPrinted bytes with its tabs expanded;
// a longer text is cut to its whole characters within that many bytes and
// printed as it is.
constexpr size_t kMaxPrinted = 4096;
std::string printedText(std::string_view text, int tabWidth);
// The lines of a text broken at CR LF, CR or LF; a final break opens no
// further line and an empty text has none.
std::vector<std::string_view> textLines(std::string_view text);
// The height of a line of text: 1.2 times the height of a character, truncated.
int lineHeightOf(int characterHeight);

}  // namespace pola::media
