// PNG files through libpng's simplified interface, which keeps its error
// recovery inside the library: every call returns, with a message on failure.
// Transparent pixels are laid over white; pictures are written as 24-bit RGB.
#include <png.h>

#include <cstring>

#include "library/media/image_bytes.h"

namespace pola::media {

using namespace image;

namespace {

// Copies libpng's message into the error, releases what the image holds and returns false, so
// callers can return its result directly.
bool libraryFailure(png_image& image, std::string& error) {
    error = std::string("PNGファイルが壊れています。(") + image.message + ")";
    png_image_free(&image);
    return false;
}

}  // namespace

bool decodePng(Bytes b, DecodedPicture& out, std::string& error, const DecodeLimits& limits) {
    // 33 bytes cover the signature, the IHDR length and type, its 13 data bytes and its CRC;
    // width, height, depth and colour type are read straight from offsets 16 to 25.
    if (b.size() < 33 || std::memcmp(b.data(), "\x89PNG\r\n\x1A\n", 8) != 0 ||
        std::memcmp(b.data() + 12, "IHDR", 4) != 0) {
        error = "PNGファイルではありません。";
        return false;
    }
    const int bitDepth = b[24], colourType = b[25];
    // The header's size is checked against the limits before libpng does any work, then again on
    // what libpng itself reads.
    if (!sizeAllowed(u32be(b, 16), u32be(b, 20), limits, error)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, b.data(), b.size()))
        return libraryFailure(image, error);
    if (!sizeAllowed(image.width, image.height, limits, error)) {
        png_image_free(&image);
        return false;
    }
    // BGRA matches the Picture's byte order, so libpng writes rows straight into its bytes with
    // the picture's stride.
    image.format = PNG_FORMAT_BGRA;
    Picture p(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, p.data(), p.stride(), nullptr))
        return libraryFailure(image, error);
    for (int y = 0; y < p.height(); ++y) {
        uint8_t* px = p.row(y);
        for (int x = 0; x < p.width(); ++x, px += 4) {
            // A partly transparent pixel is blended onto white by overWhite; then the fourth byte
            // is cleared, as a Picture leaves it unused.
            if (px[3] != 255)
                for (int c = 0; c < 3; ++c) px[c] = overWhite(px[c], px[3]);
            px[3] = 0;
        }
    }
    // The colour depth and, for an indexed file, its colour table.
    std::vector<uint32_t> palette;
    bool alpha = colourType == 4 || colourType == 6;
    // Walks the chunks (length, type, data, CRC: 12 bytes plus the data) up to the first IDAT,
    // stopping at a length that runs past the end; tRNS marks transparency and PLTE gives up to
    // 256 colours as red + green * 256 + blue * 65536.
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = u32be(b, at);
        if (length > b.size() - at - 12) break;
        if (std::memcmp(b.data() + at + 4, "tRNS", 4) == 0) alpha = true;
        if (std::memcmp(b.data() + at + 4, "PLTE", 4) == 0)
            for (size_t i = 0; i + 3 <= length && palette.size() < 256; i += 3) {
                const size_t c = at + 8 + i;
                palette.push_back(b[c] | (b[c + 1] << 8) | (b[c + 2] << 16));
            }
        if (std::memcmp(b.data() + at + 4, "IDAT", 4) == 0) break;
        at += 12 + length;
    }
    if (colourType == 3) {
        // An indexed file reports its bit depth, except that 2 is reported as 4; other types
        // report 32 with transparency and 24 without.
        out.depth = bitDepth == 2 ? 4 : bitDepth;
        out.palette = std::move(palette);
    } else {
        out.depth = alpha ? 32 : 24;
        out.palette.clear();
    }
    out.pixels = std::move(p);
    return true;
}

bool encodePng(const Picture& p, std::vector<uint8_t>& out, std::string& error) {
    if (p.empty()) {
        error = "画像が空です。";
        return false;
    }
    // The unused fourth byte is dropped, giving tight blue, green, red rows; the stride of 0
    // passed below tells libpng the rows are exactly width * 3 bytes.
    std::vector<uint8_t> rows(static_cast<size_t>(p.width()) * 3 * p.height());
    uint8_t* to = rows.data();
    for (int y = 0; y < p.height(); ++y) {
        const uint8_t* px = p.row(y);
        for (int x = 0; x < p.width(); ++x, px += 4, to += 3) std::memcpy(to, px, 3);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width());
    image.height = static_cast<png_uint_32>(p.height());
    image.format = PNG_FORMAT_BGR;
    // The buffer starts at libpng's upper bound for the encoded size and is cut to the size it
    // reports after writing.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr)) {
        out.clear();
        error = std::string("PNGファイルを作れません。(") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    return true;
}

}  // namespace pola::media
