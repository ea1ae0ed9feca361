// Recognising a picture file by its first bytes and handing it to its reader
// or writer.
#include "library/media/picture_file.h"

#include <cstring>

#include "library/media/image_bytes.h"

namespace pola::media {

namespace image {

const char* const kTruncated = "画像データが途中で終わっています。";
const char* const kBadPaletteIndex = "パレットにない色番号が使われています。";

// Checks a decoded size before any pixels are allocated; it returns false and sets error when the
// size is not positive or exceeds the limits.
bool sizeAllowed(int64_t width, int64_t height, const DecodeLimits& limits, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "画像の大きさが不正です。";
        return false;
    }
    if (width > Picture::kMaxSide || height > Picture::kMaxSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > limits.maxPixelBytes) {
        error = "画像が大きすぎます。";
        return false;
    }
    return true;
}

}  // namespace image

PictureFormat sniffPicture(Bytes b) {
    // A file shorter than a signature never matches it, so a truncated file gives Unknown and is
    // not misread.
    auto starts = [&](const char* magic, size_t n) {
        return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
    };
    if (starts("BM", 2)) return PictureFormat::Bmp;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
    if (starts("\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (starts("MAKI02", 6)) return PictureFormat::Mag;
    if (starts("MZ", 2) || starts("\x7F"
                                  "ELF",
                                  4))
        return PictureFormat::Executable;
    // icons (type 1) and cursors (type 2) with at least one image
    if (b.size() >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 &&
        (b[4] | b[5]) != 0)
        return PictureFormat::Ico;
    return PictureFormat::Unknown;
}

bool decodePicture(Bytes bytes, DecodedPicture& out, std::string& error,
                   const DecodeLimits& limits) {
    switch (sniffPicture(bytes)) {
        case PictureFormat::Bmp:
            return decodeBmp(bytes, out, error, limits);
        case PictureFormat::Ico:
            return decodeIco(bytes, out, error, limits);
        case PictureFormat::Png:
            return decodePng(bytes, out, error, limits);
        case PictureFormat::Jpeg:
            return decodeJpeg(bytes, out, error, limits);
        case PictureFormat::Mag:
            return decodeMag(bytes, out, error, limits);
        case PictureFormat::Executable:
            // A program is read for its icon number 0. An ELF file also arrives here, because
            // sniffPicture groups it with programs.
            return decodeIconOf(bytes, 0, out, error, limits);
        case PictureFormat::Unknown:
            break;
    }
    error = "未対応のファイル形式です。";
    return false;
}

bool encodePicture(const Picture& picture, PictureFormat format, int jpegQuality,
                   std::vector<uint8_t>& out, std::string& error,
                   const std::vector<uint32_t>& palette) {
    switch (format) {
        case PictureFormat::Bmp:
            return encodeBmp(picture, palette, out, error);
        case PictureFormat::Ico:
            return encodeIco(picture, out, error);
        case PictureFormat::Png:
            return encodePng(picture, out, error);
        case PictureFormat::Jpeg:
            return encodeJpeg(picture, jpegQuality, out, error);
        case PictureFormat::Mag:
            return encodeMag(picture, palette, out, error);
        // Programs and unrecognised formats can be read but never written, so both fall through to
        // the error. jpegQuality matters only for JPEG, and the palette only for BMP and MAG.
        case PictureFormat::Executable:
        case PictureFormat::Unknown:
            break;
    }
    error = "未対応の画像形式です。";
    return false;
}

}  // namespace pola::media
