// The icons of programs on any bytes: the first byte chooses the icon number,
// the rest is the file.
#include <cstdlib>

#include "tests/fuzz/fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pola;
    if (size < 1) return 0;
    media::DecodedPicture picture;
    std::string error;
    const bool ok = media::decodeIconOf(fuzz::bytes(data + 1, size - 1), data[0] % 4, picture,
                                        error, fuzz::limits());
    if (ok == picture.pixels.empty() || ok == !error.empty()) std::abort();
    return 0;
}
