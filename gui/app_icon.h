// The application's icon as pixels: read from a picture file (an icon, or any
// picture the runtime reads), or saved first as an icon file from the picture
// an image part shows. The picture codecs are the media library's; this is
// where the main-window commands reach them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/part_peer.h"

namespace pola {

struct IconPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgrx;  // rows from the top, 4 bytes a pixel
    PixelView view() const { return {width, height, width * 4, bgrx.data()}; }
};

// Reads a picture file (a system path); false when it is not a picture.
bool readIconFile(const std::string& systemPath, IconPicture& out);
// Saves the picture a part shows as an icon file (a system path); false when
// it shows none or the file cannot be written.
bool saveIconOfPart(const PartPeer& peer, const std::string& systemPath);

}  // namespace pola
