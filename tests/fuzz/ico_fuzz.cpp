// Icon reader on any bytes (its PNG images go through libpng).
#include <cstdlib>

#include "tests/fuzz/fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pola;
    media::DecodedPicture picture;
    std::string error;
    const bool ok = media::decodeIco(fuzz::bytes(data, size), picture, error, fuzz::limits());
    if (ok == picture.pixels.empty() || ok == !error.empty()) std::abort();
    return 0;
}
