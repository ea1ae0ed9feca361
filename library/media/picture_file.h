// Picture files: recognising a file's format by its content, reading it into a
// picture, and writing a picture in one of the formats the runtime saves.
//
// Every reader takes the whole file in memory, checks every size, offset,
// palette index and run length before it touches memory, and answers false
// with a message in the system's own words (Shift-JIS) on bad input; none of
// them crashes or reads outside the bytes it is given. Pictures wider or
// higher than Picture::kMaxSide, or whose pixels would need more memory than
// the limit, are refused before anything is allocated.
//
// Pictures come back as 24-bit pixels: transparent parts (icons, PNG files
// with an alpha channel) are laid over white.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/media/pixels.h"

namespace pola::media {

enum class PictureFormat {
    Unknown,
    Bmp,
    Ico,  // icons and cursors
    Png,
    Jpeg,
    Mag,
    Executable,  // a program whose icons can be read (or an ELF file, which has none)
};

// A picture as a file held it: the pixels, the colour depth the file gave
// (1, 4, 8, 16, 24 or 32 bits per pixel) and, for files with a colour table,
// that table as colour numbers (red + green * 256 + blue * 65536).
struct DecodedPicture {
    Picture pixels;
    int depth = 24;
    std::vector<uint32_t> palette;
};

struct DecodeLimits {
    // Pictures whose pixels would take more bytes than this are refused.
    size_t maxPixelBytes = size_t{256} << 20;
};

using Bytes = std::span<const uint8_t>;

// The format of a file by its first bytes (Unknown when none matches).
PictureFormat sniffPicture(Bytes bytes);

// Reads a picture of any format sniffPicture knows; for a program, its first icon.
bool decodePicture(Bytes bytes, DecodedPicture& out, std::string& error,
                   const DecodeLimits& limits = {});

bool decodeBmp(Bytes bytes, DecodedPicture& out, std::string& error,
               const DecodeLimits& limits = {});
// The image of an icon or cursor file closest to the system icon size (32 x 32),
// the deepest of those.
bool decodeIco(Bytes bytes, DecodedPicture& out, std::string& error,
               const DecodeLimits& limits = {});
bool decodeMag(Bytes bytes, DecodedPicture& out, std::string& error,
               const DecodeLimits& limits = {});
bool decodePng(Bytes bytes, DecodedPicture& out, std::string& error,
               const DecodeLimits& limits = {});
bool decodeJpeg(Bytes bytes, DecodedPicture& out, std::string& error,
                const DecodeLimits& limits = {});
// Icon number `index` (from 0) of a program (its icon groups in the order of its
// resources), or of an icon file (which holds icon 0 only).
bool decodeIconOf(Bytes bytes, int index, DecodedPicture& out, std::string& error,
                  const DecodeLimits& limits = {});

// Writes the picture. BMP is 8 bits per pixel with the palette when one is given
// (at most 256 colours) and every pixel is one of its colours, else 24 bits.
// ICO is one image of the picture's own size (at most 256 x 256) whose
// bottom-left colour is transparent. PNG is 24 bits; JPEG uses quality 1-100.
// MAG has 16 colours when the palette has at most 16, else 256.
bool encodePicture(const Picture& picture, PictureFormat format, int jpegQuality,
                   std::vector<uint8_t>& out, std::string& error,
                   const std::vector<uint32_t>& palette = {});

bool encodeBmp(const Picture& picture, const std::vector<uint32_t>& palette,
               std::vector<uint8_t>& out, std::string& error);
bool encodeIco(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
bool encodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
bool encodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>& out, std::string& error);
bool encodeMag(const Picture& picture, const std::vector<uint32_t>& palette,
               std::vector<uint8_t>& out, std::string& error);

}  // namespace pola::media
