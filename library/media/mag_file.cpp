// MAG files, the Japanese picture format of 16 or 256 colours. After a text
// head ("MAKI02  ", the machine, the user's name and a comment ending in 1A)
// comes a header giving the picture's corners, the screen mode and where three
// streams lie, then the colour table (green, red, blue). The pixels go in
// units of two bytes (4 pixels of 16 colours, 2 of 256). Each line has a flag
// of 4 bits per unit: 0 takes the next unit from the pixel stream, 1 to 15
// copy the unit at a fixed place to the left or above. A line's flags are the
// previous line's XOR a change: the stream A holds a bit per flag byte, and
// where it is 1 the stream B holds the byte to XOR.
//
// A picture drawn for a 200-line screen (bit 0 of the mode) has pixels twice
// as high as wide: its lines are doubled, so that it shows as it was drawn.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "library/media/image_bytes.h"

namespace pola::media {

using namespace image;

namespace {

// Where flags 1 to 15 copy from: units to the left, lines above.
constexpr int kFrom[16][2] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2},
                              {2, 2}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8}, {2, 8}, {0, 16}};

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

}  // namespace

bool decodeMag(Bytes b, DecodedPicture& out, std::string& error, const DecodeLimits& limits) {
    if (!fits(b, 0, 8) || std::string_view(reinterpret_cast<const char*>(b.data()), 6) != "MAKI02")
        return fail(error, "MAGファイルではありません。");
    size_t h = 8;
    while (h < b.size() && b[h] != 0x1A) ++h;
    ++h;  // the header follows the comment's end mark
    if (!fits(b, h, 32)) return fail(error, kTruncated);
    const int mode = b[h + 3];
    const bool full = mode & 0x80;  // 256 colours
    const int x0 = u16(b, h + 4), y0 = u16(b, h + 6), x1 = u16(b, h + 8), y1 = u16(b, h + 10);
    if (x1 < x0 || y1 < y0) return fail(error, "画像の大きさが不正です。");
    const int align = full ? 4 : 8;  // pixels per flag byte
    const int left = x0 / align * align, right = x1 / align * align + align - 1;
    const int width = x1 - x0 + 1, lines = y1 - y0 + 1;
    const bool doubled = mode & 1;
    if (!sizeAllowed(width, static_cast<int64_t>(lines) * (doubled ? 2 : 1), limits, error))
        return false;
    const size_t colours = full ? 256 : 16;
    if (!fits(b, h + 32, colours * 3)) return fail(error, kTruncated);
    std::vector<uint32_t> palette(colours);
    for (size_t i = 0; i < colours; ++i) {
        const size_t at = h + 32 + i * 3;
        palette[i] = b[at + 1] | (b[at] << 8) | (b[at + 2] << 16);
    }
    // the three streams, each cut at the end of the file
    auto stream = [&](uint32_t offset, uint64_t size) {
        const uint64_t start = std::min<uint64_t>(h + static_cast<uint64_t>(offset), b.size());
        return b.subspan(start, std::min<uint64_t>(size, b.size() - start));
    };
    const Bytes flagA = stream(u32(b, h + 12), b.size());
    const Bytes flagB = stream(u32(b, h + 16), u32(b, h + 20));
    const Bytes pixels = stream(u32(b, h + 24), u32(b, h + 28));

    const size_t flagBytes = static_cast<size_t>(right - left + 1) / align;
    const size_t units = flagBytes * 2, lineBytes = units * 2;
    // stream A has a bit for every flag byte of every line
    if (flagA.size() < (flagBytes * lines + 7) / 8) return fail(error, kTruncated);
    std::vector<uint8_t> flags(flagBytes, 0);
    std::vector<uint8_t> data(lineBytes * lines);  // every line's units as stored
    size_t bitA = 0, atB = 0, atPixels = 0;
    for (int y = 0; y < lines; ++y) {
        for (size_t i = 0; i < flagBytes; ++i, ++bitA) {
            if (!(flagA[bitA / 8] & (0x80 >> (bitA % 8)))) continue;
            if (atB >= flagB.size()) return fail(error, kTruncated);
            flags[i] ^= flagB[atB++];
        }
        uint8_t* line = &data[lineBytes * y];
        for (size_t u = 0; u < units; ++u) {
            const int flag = (u & 1) ? flags[u / 2] & 15 : flags[u / 2] >> 4;
            if (flag == 0) {
                if (atPixels + 2 > pixels.size()) return fail(error, kTruncated);
                line[u * 2] = pixels[atPixels], line[u * 2 + 1] = pixels[atPixels + 1];
                atPixels += 2;
                continue;
            }
            const size_t dx = kFrom[flag][0];
            const int dy = kFrom[flag][1];
            if (dx > u || dy > y) return fail(error, "MAGのフラグが画像の外を指しています。");
            const uint8_t* from = &data[lineBytes * (y - dy) + (u - dx) * 2];
            line[u * 2] = from[0], line[u * 2 + 1] = from[1];
        }
    }

    Picture p(width, lines * (doubled ? 2 : 1));
    const int skip = x0 - left;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* line = &data[lineBytes * y];
        for (int x = 0; x < width; ++x) {
            const int at = x + skip;
            const int index = full ? line[at] : (at & 1) ? line[at / 2] & 15 : line[at / 2] >> 4;
            for (int copy = 0; copy < (doubled ? 2 : 1); ++copy)
                p.setColour(x, doubled ? y * 2 + copy : y, palette[index]);
        }
    }
    out.pixels = std::move(p);
    out.depth = full ? 8 : 4;
    out.palette = std::move(palette);
    return true;
}

bool encodeMag(const Picture& p, const std::vector<uint32_t>& given, std::vector<uint8_t>& out,
               std::string& error) {
    if (p.empty()) return fail(error, "画像が空です。");
    if (p.width() > 65535 || p.height() > 65535) return fail(error, "画像が大きすぎます。");
    // The colour table: the given one when it holds every pixel's colour, else
    // the picture's own colours when they are at most 256, else 8 shades of red
    // and green and 4 of blue, each pixel taking the nearest.
    std::vector<uint32_t> palette;
    std::unordered_map<uint32_t, uint8_t> index;
    auto collect = [&](const std::vector<uint32_t>& start, bool grow) {
        palette = start;
        index.clear();
        for (size_t i = palette.size(); i-- > 0;)
            index[palette[i] & 0xFFFFFF] = static_cast<uint8_t>(i);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const uint32_t c = p.colour(x, y);
                if (index.count(c)) continue;
                if (!grow || palette.size() == 256) return false;
                index[c] = static_cast<uint8_t>(palette.size());
                palette.push_back(c);
            }
        return true;
    };
    bool exact =
        (given.size() <= 256 && !given.empty() && collect(given, false)) || collect({}, true);
    if (!exact) {
        palette.clear();
        for (int i = 0; i < 256; ++i)
            palette.push_back((((i >> 5) & 7) * 255 / 7) | ((((i >> 2) & 7) * 255 / 7) << 8) |
                              (((i & 3) * 255 / 3) << 16));
    }
    const bool full = palette.size() > 16;
    palette.resize(full ? 256 : 16, 0);
    auto colourIndex = [&](int x, int y) -> uint8_t {
        if (x >= p.width()) return 0;
        const uint32_t c = p.colour(x, y);
        if (exact) return index[c];
        return static_cast<uint8_t>(((c & 0xFF) >> 5 << 5) | (((c >> 8) & 0xFF) >> 5 << 2) |
                                    ((c >> 16) & 0xFF) >> 6);
    };

    const int align = full ? 4 : 8;
    const size_t flagBytes = static_cast<size_t>(p.width() + align - 1) / align;
    const size_t units = flagBytes * 2, lineBytes = units * 2;
    const int lines = p.height();
    std::vector<uint8_t> data(lineBytes * lines);
    for (int y = 0; y < lines; ++y)
        for (size_t u = 0; u < lineBytes; ++u) {
            const int x = static_cast<int>(full ? u : u * 2);
            data[lineBytes * y + u] =
                full ? colourIndex(x, y)
                     : static_cast<uint8_t>(colourIndex(x, y) << 4 | colourIndex(x + 1, y));
        }
    std::vector<uint8_t> flagA, flagB, pixels, previous(flagBytes, 0), flags(flagBytes);
    size_t bitA = 0;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* line = &data[lineBytes * y];
        for (size_t u = 0; u < units; ++u) {
            int chosen = 0;
            for (int flag = 1; flag < 16 && !chosen; ++flag) {
                const size_t dx = kFrom[flag][0];
                const int dy = kFrom[flag][1];
                if (dx > u || dy > y) continue;
                const uint8_t* from = &data[lineBytes * (y - dy) + (u - dx) * 2];
                if (from[0] == line[u * 2] && from[1] == line[u * 2 + 1]) chosen = flag;
            }
            if (!chosen) pixels.insert(pixels.end(), line + u * 2, line + u * 2 + 2);
            if (u & 1)
                flags[u / 2] |= static_cast<uint8_t>(chosen);
            else
                flags[u / 2] = static_cast<uint8_t>(chosen << 4);
        }
        for (size_t i = 0; i < flagBytes; ++i, ++bitA) {
            if (bitA % 8 == 0) flagA.push_back(0);
            const uint8_t change = flags[i] ^ previous[i];
            if (!change) continue;
            flagA.back() |= static_cast<uint8_t>(0x80 >> (bitA % 8));
            flagB.push_back(change);
        }
        previous.swap(flags);  // every flag of the next line is written anew
    }
    if (flagB.size() % 2) flagB.push_back(0);

    out.assign(8 + 4 + 18, ' ');  // the mark, the machine and the user's name
    std::memcpy(out.data(), "MAKI02", 6);
    out.push_back(0x1A);
    const uint32_t tableEnd = 32 + static_cast<uint32_t>(palette.size()) * 3;
    const uint32_t aAt = tableEnd, bAt = aAt + static_cast<uint32_t>(flagA.size()),
                   pAt = bAt + static_cast<uint32_t>(flagB.size());
    out.push_back(0), out.push_back(0), out.push_back(0);
    out.push_back(full ? 0x80 : 0);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<uint32_t>(p.width() - 1)), put16(out, static_cast<uint32_t>(lines - 1));
    put32(out, aAt), put32(out, bAt), put32(out, static_cast<uint32_t>(flagB.size()));
    put32(out, pAt), put32(out, static_cast<uint32_t>(pixels.size()));
    for (uint32_t c : palette) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 16));
    }
    out.insert(out.end(), flagA.begin(), flagA.end());
    out.insert(out.end(), flagB.begin(), flagB.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return true;
}

}  // namespace pola::media
