// MAG reader on any bytes; a picture it reads must come back the same after
// the MAG writer and the reader again.
#include <cstdlib>

#include "tests/fuzz/fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pola;
    media::DecodedPicture picture;
    std::string error;
    const bool ok = media::decodeMag(fuzz::bytes(data, size), picture, error, fuzz::limits());
    if (ok == picture.pixels.empty() || ok == !error.empty()) std::abort();
    if (!ok || picture.pixels.width() * picture.pixels.height() > 1 << 16) return 0;
    std::vector<uint8_t> file;
    media::DecodedPicture again;
    if (!media::encodeMag(picture.pixels, picture.palette, file, error) ||
        !media::decodeMag(file, again, error) || !(again.pixels == picture.pixels))
        std::abort();
    return 0;
}
