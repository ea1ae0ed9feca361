// Icon and cursor files: a directory of images, each a device-independent
// bitmap with its height doubled and a 1-bit mask after the colours, or a
// whole PNG file. The reader shows the image closest to the system icon size;
// the writer makes a one-image icon of the picture's own size.
#include <cstdlib>
#include <cstring>

#include "library/media/image_bytes.h"

namespace pola::media {

namespace image {

namespace {

// Fewer than eight bytes at the offset count as not PNG.
bool isPng(Bytes b, size_t offset) {
    return fits(b, offset, 8) && std::memcmp(b.data() + offset, "\x89PNG\r\n\x1A\n", 8) == 0;
}

}  // namespace

// On each early return the info is given back as constructed. Callers skip any entry whose depth
// is 0.
IconImageInfo iconImageInfo(Bytes b, size_t offset, size_t size) {
    IconImageInfo info;
    if (!fits(b, offset, size)) return info;
    const Bytes d = b.subspan(offset, size);
    if (isPng(d, 0)) {
        // Reads the PNG header chunk, all big-endian: width at 16, height at 20, bit depth at 24
        // and colour type at 25.
        if (d.size() < 26) return info;
        // Channels per PNG colour type. Types 1 and 5 are not defined and count 0, giving depth 0.
        // For example, type 6 with 8-bit samples gives 32.
        static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int type = d[25];
        info.width = static_cast<int>(u32be(d, 16) & 0x7FFFFFFF);
        info.height = static_cast<int>(u32be(d, 20) & 0x7FFFFFFF);
        info.depth = type <= 6 ? d[24] * channels[type] : 0;
        return info;
    }
    if (d.size() < 16) return info;
    const uint32_t header = u32(d, 0);
    if (header == 12) {
        // A 12-byte header has 16-bit sizes, while larger ones have 32-bit sizes. The stored
        // height counts the colours and the mask, so 64 means a 32-high image. Header sizes 13–15
        // leave the info unset.
        info.width = u16(d, 4), info.height = u16(d, 6) / 2, info.depth = u16(d, 10);
    } else if (header >= 16) {
        info.width = static_cast<int>(u32(d, 4) & 0x7FFFFFFF);
        info.height = static_cast<int>((u32(d, 8) & 0x7FFFFFFF) / 2);
        info.depth = u16(d, 14);
    }
    return info;
}

size_t chooseIconImage(const std::vector<IconImageInfo>& images) {
    size_t best = 0;
    auto distance = [](const IconImageInfo& i) {
        return std::abs(static_cast<int64_t>(i.width) - 32) +
               std::abs(static_cast<int64_t>(i.height) - 32);
    };
    auto area = [](const IconImageInfo& i) { return static_cast<int64_t>(i.width) * i.height; };
    for (size_t i = 1; i < images.size(); ++i) {
        // Ranks by distance from 32 × 32, then larger area, then greater depth; a full tie keeps
        // the earlier index. For example, 48 × 48 and 16 × 16 are both 32 away, and the larger
        // area picks 48 × 48. An empty list returns 0, so callers check for entries first.
        const IconImageInfo &a = images[i], &b = images[best];
        if (distance(a) != distance(b) ? distance(a) < distance(b)
            : area(a) != area(b)       ? area(a) > area(b)
                                       : a.depth > b.depth)
            best = i;
    }
    return best;
}

bool decodeIconImage(Bytes whole, size_t offset, size_t size, DecodedPicture& out,
                     std::string& error, const DecodeLimits& limits) {
    if (!fits(whole, offset, size)) {
        error = "アイコンの画像がファイルの外にあります。";
        return false;
    }
    const Bytes d = whole.subspan(offset, size);
    if (isPng(d, 0)) return decodePng(d, out, error, limits);
    // Anything that is not PNG is decoded as a bitmap starting with its header.
    return decodeDib(DibSource{d, 0, 0, true}, out, error, limits);
}

}  // namespace image

using namespace image;

bool decodeIco(Bytes b, DecodedPicture& out, std::string& error, const DecodeLimits& limits) {
    // The reserved word must be 0, and the type must be 1 (icon) or 2 (cursor).
    if (!fits(b, 0, 6) || u16(b, 0) != 0 || (u16(b, 2) != 1 && u16(b, 2) != 2)) {
        error = "アイコンファイルではありません。";
        return false;
    }
    const size_t count = u16(b, 4);
    // Each directory entry is 16 bytes after the 6-byte header. The count is at most 65535, so
    // count · 16 cannot overflow.
    if (count == 0 || !fits(b, 6, count * 16)) {
        error = count == 0 ? "アイコンファイルに画像がありません。" : kTruncated;
        return false;
    }
    std::vector<IconImageInfo> infos;
    std::vector<size_t> entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + i * 16;
        // In each entry, bytes 8–11 hold the image size and bytes 12–15 its file offset.
        IconImageInfo info = iconImageInfo(b, u32(b, at + 12), u32(b, at + 8));
        if (info.depth == 0) continue;
        infos.push_back(info);
        // The entries list stays parallel to infos, so the chosen index leads back to its
        // directory entry.
        entries.push_back(at);
    }
    if (infos.empty()) {
        error = "アイコンの画像がファイルの外にあるか、壊れています。";
        return false;
    }
    const size_t at = entries[chooseIconImage(infos)];
    return decodeIconImage(b, u32(b, at + 12), u32(b, at + 8), out, error, limits);
}

bool encodeIco(const Picture& p, std::vector<uint8_t>& out, std::string& error) {
    if (p.empty()) {
        error = "画像が空です。";
        return false;
    }
    const int w = p.width(), h = p.height();
    if (w > 256 || h > 256) {
        error = "アイコンにできる画像は256×256までです。";
        return false;
    }
    // The colour of the bottom-left pixel is transparent: black in the colour
    // bitmap with the mask bit set.
    const uint32_t clear = p.colour(0, h - 1);
    // Each row of 3-byte pixels is padded to a multiple of 4. For example, w = 10 gives 30 bytes,
    // padded to 32.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    // The mask has one bit per pixel, padded to 32 bits. For example, w = 10 gives 4 bytes and w =
    // 33 gives 8.
    const size_t maskStride = (static_cast<size_t>(w) + 31) / 32 * 4;
    const size_t imageSize = 40 + (stride + maskStride) * h;
    out.clear();
    // The 22 bytes are the 6-byte file header plus one 16-byte directory entry. The image itself
    // starts with a 40-byte bitmap header.
    out.reserve(22 + imageSize);
    put16(out, 0);
    put16(out, 1);                                  // an icon
    put16(out, 1);                                  // one image
    out.push_back(static_cast<uint8_t>(w & 0xFF));  // 256 is written 0
    out.push_back(static_cast<uint8_t>(h & 0xFF));
    out.push_back(0);  // no colour table
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 24);  // bits per pixel
    put32(out, static_cast<uint32_t>(imageSize));
    // The image begins right after the directory, at offset 22.
    put32(out, 22);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(w));
    // The height is doubled to count both the colour rows and the mask rows.
    put32(out, static_cast<uint32_t>(h * 2));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, static_cast<uint32_t>((stride + maskStride) * h));
    // These four zero fields are the resolution and colour counts.
    put32(out, 0), put32(out, 0), put32(out, 0), put32(out, 0);
    // Rows are written from the bottom up.
    for (int y = h - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = p.at(x, y);
            if (p.colour(x, y) == clear)
                out.insert(out.end(), 3, 0);
            else
                out.insert(out.end(), px, px + 3);
        }
        // Pads the row with zeros to the stride.
        out.resize(start + stride, 0);
    }
    for (int y = h - 1; y >= 0; --y) {
        const size_t start = out.size();
        out.resize(start + maskStride, 0);
        // The leftmost pixel takes the highest bit of its byte.
        for (int x = 0; x < w; ++x)
            if (p.colour(x, y) == clear)
                out[start + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return true;
}

}  // namespace pola::media
