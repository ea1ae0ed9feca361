// What the picture file readers share: little-endian numbers read with their
// bounds checked, the size check every reader makes before it allocates, and
// the device-independent bitmap (the body of BMP files and of most icons).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/media/picture_file.h"

namespace pola::media::image {

inline bool fits(Bytes b, size_t offset, size_t count) {
    return offset <= b.size() && count <= b.size() - offset;
}
inline uint16_t u16(Bytes b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t u32(Bytes b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint32_t u32be(Bytes b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | static_cast<uint32_t>(b[at + 3]);
}
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Whether a picture of width x height may be made; sets the error when not.
bool sizeAllowed(int64_t width, int64_t height, const DecodeLimits& limits, std::string& error);

// Messages shared by the readers.
extern const char* const kTruncated;  // the data ends before the picture does
extern const char* const kBadPaletteIndex;

// A device-independent bitmap: its header, colour table and pixel rows, which
// begin at `dib` (a BMP file's pixels may lie elsewhere: `pixelOffset`, counted
// from `whole`'s start, when not 0). An icon's bitmap has its height doubled
// and a 1-bit mask after the colour rows: `iconMask` reads it and lays the
// masked (and, at 32 bits, the alpha-transparent) parts over white.
struct DibSource {
    Bytes whole;
    size_t dib = 0;
    size_t pixelOffset = 0;
    bool icon = false;
};
bool decodeDib(const DibSource& source, DecodedPicture& out, std::string& error,
               const DecodeLimits& limits);

// The bitmap of one icon image (a PNG one too) at `offset`, `size` bytes long.
bool decodeIconImage(Bytes whole, size_t offset, size_t size, DecodedPicture& out,
                     std::string& error, const DecodeLimits& limits);
// The colour depth and size an icon image says it has (0 when it cannot be read).
struct IconImageInfo {
    int width = 0, height = 0, depth = 0;
};
IconImageInfo iconImageInfo(Bytes whole, size_t offset, size_t size);

// Of the icon images given by their sizes and depths, the one to show: the
// closest to 32 x 32 (the larger one on a tie), then the deepest, then the first.
size_t chooseIconImage(const std::vector<IconImageInfo>& images);

// Blends a colour over white with an alpha 0-255.
inline uint8_t overWhite(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace pola::media::image
