// What the fuzz targets share: a smaller limit for pixel memory than the
// runtime's, so that a run spends its time on the readers' checks rather than
// on clearing large pictures; the limit is not what is being tested.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/media/picture_file.h"

namespace pola::fuzz {

inline media::DecodeLimits limits() {
    media::DecodeLimits l;
    l.maxPixelBytes = size_t{4} << 20;
    return l;
}

inline media::Bytes bytes(const uint8_t* data, size_t size) {
    return media::Bytes(data, size);
}

}  // namespace pola::fuzz
