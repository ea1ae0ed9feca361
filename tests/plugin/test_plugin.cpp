// A tiny image plug-in for the loader's tests. Its format ("*.tpc"): the
// bytes "TPC1", a width and a height byte, then the pixels as red, green and
// blue bytes, rows from the top. It hands the picture over as the loader
// expects: a bitmap header and rows from the bottom, 24 bits a pixel, both
// from malloc.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void put32(unsigned char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

bool ours(const unsigned char* b) {
    return std::memcmp(b, "TPC1", 4) == 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetPluginInfo(int number, char* buffer, int size) {
    const char* answers[] = {"00IN", "test pictures", "*.tpc", "Test picture (*.tpc)"};
    if (number < 0 || number > 3 || size <= 0) return 0;
    std::strncpy(buffer, answers[number], static_cast<size_t>(size));
    buffer[size - 1] = 0;
    return static_cast<int>(std::strlen(buffer));
}

__attribute__((visibility("default"))) int IsSupported(const char*, const void* bytes) {
    return bytes && ours(static_cast<const unsigned char*>(bytes)) ? 1 : 0;
}

__attribute__((visibility("default"))) int GetPicture(const char* bytes, long size, unsigned flag,
                                                      void** info, void** bits, void*, long) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    if ((flag & 7) != 1 || size < 6 || !ours(b)) return 2;
    int w = b[4], h = b[5];
    if (w == 0 || h == 0 || size < 6 + 3L * w * h) return 2;  // a short file: a failure
    uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) / 4 * 4;
    auto* header = static_cast<unsigned char*>(std::calloc(40, 1));
    auto* rows = static_cast<unsigned char*>(std::calloc(row * static_cast<uint32_t>(h), 1));
    put32(header, 40);
    put32(header + 4, static_cast<uint32_t>(w));
    put32(header + 8, static_cast<uint32_t>(h));
    header[12] = 1;   // planes
    header[14] = 24;  // bits a pixel
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* from = b + 6 + 3 * (y * w + x);
            unsigned char* to = rows + row * static_cast<uint32_t>(h - 1 - y) + 3 * x;
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    *info = header;
    *bits = rows;
    return 0;
}

}  // extern "C"
