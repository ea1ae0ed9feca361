/*
 * Connects the main-window icon commands to the media library's picture codecs. readIconFile
 * decodes a file's bytes and copies the picture into an IconPicture whose rows are packed with no
 * padding. saveIconOfPart encodes the picture a part shows as an icon and writes the bytes to the
 * file.
 */
#include "gui/app_icon.h"

#include <algorithm>

#include "library/media/picture_file.h"
#include "library/media/pictures.h"
#include "library/text/file_stream.h"

namespace pola {

bool readIconFile(const std::string& systemPath, IconPicture& out) {
    std::string bytes;
    if (!readFileBytes(systemPath, bytes)) return false;
    media::DecodedPicture decoded;
    std::string error;
    if (!media::decodePicture(
            media::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), decoded,
            error) ||
        decoded.pixels.empty())
        return false;
    const media::Picture& p = decoded.pixels;
    out.width = p.width();
    out.height = p.height();
    out.bgrx.resize(static_cast<size_t>(out.width) * out.height * 4);
    // Source rows lie stride apart and may be padded, so only width*4 bytes of each row are
    // copied; with width 3 and stride 16, 12 of every 16 bytes are kept.
    for (int y = 0; y < out.height; ++y)
        std::copy_n(p.data() + static_cast<size_t>(y) * p.stride(), static_cast<size_t>(out.width) * 4,
                    out.bgrx.data() + static_cast<size_t>(y) * out.width * 4);
    return true;
}

bool saveIconOfPart(const PartPeer& peer, const std::string& systemPath) {
    const media::PartPicture* shown = media::pictureOf(peer);
    // Returns false before anything is encoded or written when the part shows no picture or an
    // empty one.
    if (!shown || shown->pixels.empty()) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!media::encodeIco(shown->pixels, bytes, error)) return false;
    return writeFileBytes(systemPath,
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          false);
}

}  // namespace pola
