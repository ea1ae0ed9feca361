// BMP files and the device-independent bitmap inside them (and inside icons):
// 1, 4 and 8 bits per pixel through a colour table, 16 and 32 bits as plain
// pixels or through colour masks, 24 bits; run-length compressed rows of 4 and
// 8 bits; rows stored from the bottom (the usual way) or from the top; the
// Windows headers of every version and the older OS/2 ones.
#include <bit>
#include <unordered_map>

#include "library/media/image_bytes.h"

namespace pola::media {

namespace image {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// A colour mask of 16- and 32-bit pixels: where its bits lie and how to widen
// them to 8.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m >> shift);
    }
    uint8_t operator()(uint32_t v) const {
        if (bits == 0) return 0;
        uint32_t value = (v & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
        return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
    }
};

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

// Lays the transparent parts of an icon over white: by its alpha bytes (kept in
// the unused byte of each pixel meanwhile) when any is not 0, else by its mask.
void applyIconMask(Bytes b, size_t maskAt, bool topDown, Picture& p) {
    bool anyAlpha = false;
    for (int y = 0; y < p.height() && !anyAlpha; ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.at(x, y)[3] != 0) {
                anyAlpha = true;
                break;
            }
    if (anyAlpha) {
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                uint8_t* px = p.at(x, y);
                for (int c = 0; c < 3; ++c) px[c] = overWhite(px[c], px[3]);
                px[3] = 0;
            }
        return;
    }
    // A mask bit 1 keeps the background where the colour is black (and turns it
    // where it is not): over white, the pixel becomes white XOR its colour.
    const size_t stride = (static_cast<size_t>(p.width()) + 31) / 32 * 4;
    if (maskAt == 0 || !fits(b, maskAt, stride * static_cast<size_t>(p.height()))) return;
    for (int r = 0; r < p.height(); ++r) {
        const size_t rowAt = maskAt + stride * static_cast<size_t>(r);
        const int y = topDown ? r : p.height() - 1 - r;
        for (int x = 0; x < p.width(); ++x)
            if (b[rowAt + static_cast<size_t>(x) / 8] & (0x80 >> (x & 7))) {
                uint8_t* px = p.at(x, y);
                for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(~px[c]);
            }
    }
}

}  // namespace

bool decodeDib(const DibSource& s, DecodedPicture& out, std::string& error,
               const DecodeLimits& limits) {
    const Bytes b = s.whole;
    const size_t h0 = s.dib;
    if (!fits(b, h0, 4)) return fail(error, kTruncated);
    const uint32_t headerSize = u32(b, h0);
    const bool core = headerSize == 12;
    if (!core && headerSize < 16) return fail(error, "ビットマップのヘッダが壊れています。");
    if (!fits(b, h0, headerSize)) return fail(error, kTruncated);
    // OS/2's second header has 16 to 64 bytes; its compression numbers 3 and 4
    // mean codes this reader does not know.
    const bool os2 =
        !core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize <= 64;
    int64_t width, height;
    int bpp;
    uint32_t compression = kRgb, colours = 0;
    if (core) {
        width = u16(b, h0 + 4);
        height = static_cast<int16_t>(u16(b, h0 + 6));
        bpp = u16(b, h0 + 10);
    } else {
        width = static_cast<int32_t>(u32(b, h0 + 4));
        height = static_cast<int32_t>(u32(b, h0 + 8));
        bpp = u16(b, h0 + 14);
        if (headerSize >= 20) compression = u32(b, h0 + 16);
        if (headerSize >= 36) colours = u32(b, h0 + 32);
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, "ビットマップの色数が未対応です。");
    const bool masked = compression == kBitfields || compression == kAlphaBitfields;
    if ((os2 && compression > kRle4) ||
        !(compression == kRgb || (compression == kRle8 && bpp == 8) ||
          (compression == kRle4 && bpp == 4) || (masked && (bpp == 16 || bpp == 32))))
        return fail(error, "ビットマップの圧縮形式が未対応です。");
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (s.icon) height /= 2;
    if (width <= 0 || height <= 0) return fail(error, "画像の大きさが不正です。");
    if (!sizeAllowed(width, height, limits, error)) return false;

    // Colour masks (in the header from its third version on, else after it).
    size_t tableAt = h0 + headerSize;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (masked) {
        const int count = compression == kAlphaBitfields ? 4 : 3;
        size_t at = h0 + 40;
        if (headerSize < 52) {
            at = tableAt;
            tableAt += 4u * count;
        }
        if (!fits(b, at, 4u * count)) return fail(error, kTruncated);
        for (int i = 0; i < count; ++i) masks[i] = u32(b, at + 4u * i);
        if (headerSize >= 56) masks[3] = u32(b, h0 + 52);
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
    }

    // The colour table: as many entries as the header says, else all of them.
    const size_t entrySize = core ? 3 : 4;
    uint64_t entries = colours;
    if (bpp <= 8 && (entries == 0 || entries > (1u << bpp))) entries = 1u << bpp;
    if (entries > b.size() || !fits(b, tableAt, entries * entrySize))
        return fail(error, kTruncated);
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        palette.reserve(entries);
        for (size_t i = 0; i < entries; ++i) {
            const size_t at = tableAt + i * entrySize;
            palette.push_back(b[at + 2] | (b[at + 1] << 8) | (b[at] << 16));
        }
    }
    size_t pixelsAt = s.pixelOffset ? s.pixelOffset : tableAt + entries * entrySize;
    if (pixelsAt > b.size()) return fail(error, "画素データの位置がファイルの外です。");

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    const bool rle = compression == kRle8 || compression == kRle4;
    if (!rle && !fits(b, pixelsAt, stride * static_cast<size_t>(h))) return fail(error, kTruncated);

    Picture p(w, h);
    auto setIndex = [&](int x, int y, unsigned index) {
        if (index >= palette.size()) return false;
        p.setColour(x, y, palette[index]);
        return true;
    };

    if (rle) {
        // Pairs of a count and a colour; a count of 0 brings the escapes: 0 ends
        // the row, 1 the picture, 2 moves right and up, 3 and more give that many
        // pixels as they are (padded to an even number of bytes).
        // Runs may reach into the padding of the stored row (some writers fill
        // it so); what lies past the picture's width is dropped.
        const bool four = compression == kRle4;
        const int rowEnd = static_cast<int>(stride * 8 / bpp);
        auto put = [&](int x, int y, unsigned index) { return x >= w || setIndex(x, y, index); };
        int x = 0, row = 0;
        size_t at = pixelsAt;
        while (row < h && fits(b, at, 2)) {
            const int n = b[at], v = b[at + 1];
            at += 2;
            const int y = topDown ? row : h - 1 - row;
            if (n > 0) {
                if (x + n > rowEnd)
                    return fail(error, "圧縮データの並びが行の外にはみ出しています。");
                for (int i = 0; i < n; ++i)
                    if (!put(x + i, y, four ? ((i & 1) ? v & 15 : v >> 4) : v))
                        return fail(error, kBadPaletteIndex);
                x += n;
            } else if (v == 0) {
                x = 0;
                ++row;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (!fits(b, at, 2)) break;
                x += b[at];
                row += b[at + 1];
                at += 2;
                if (x > rowEnd) return fail(error, "圧縮データの移動先が画像の外です。");
            } else {
                const size_t bytes = four ? (static_cast<size_t>(v) + 1) / 2 : v;
                if (!fits(b, at, bytes)) return fail(error, kTruncated);
                if (x + v > rowEnd)
                    return fail(error, "圧縮データの並びが行の外にはみ出しています。");
                for (int i = 0; i < v; ++i) {
                    const int byte = b[at + (four ? i / 2 : i)];
                    if (!put(x + i, y, four ? ((i & 1) ? byte & 15 : byte >> 4) : byte))
                        return fail(error, kBadPaletteIndex);
                }
                x += v;
                at += (bytes + 1) & ~size_t{1};
            }
        }
    } else {
        const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
        const bool keepAlpha = s.icon && bpp == 32;
        for (int r = 0; r < h; ++r) {
            const size_t rowAt = pixelsAt + stride * static_cast<size_t>(r);
            const int y = topDown ? r : h - 1 - r;
            for (int x = 0; x < w; ++x) {
                uint8_t* px = p.at(x, y);
                switch (bpp) {
                    case 1:
                    case 4:
                    case 8: {
                        const size_t bit = static_cast<size_t>(x) * bpp;
                        const unsigned index =
                            (b[rowAt + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                        if (!setIndex(x, y, index)) return fail(error, kBadPaletteIndex);
                        break;
                    }
                    case 24: {
                        const size_t at = rowAt + static_cast<size_t>(x) * 3;
                        px[0] = b[at], px[1] = b[at + 1], px[2] = b[at + 2];
                        break;
                    }
                    default: {
                        const uint32_t v = bpp == 16 ? u16(b, rowAt + static_cast<size_t>(x) * 2)
                                                     : u32(b, rowAt + static_cast<size_t>(x) * 4);
                        px[0] = blue(v), px[1] = green(v), px[2] = red(v);
                        if (keepAlpha) px[3] = alpha(v);
                    }
                }
            }
        }
    }
    if (s.icon) applyIconMask(b, rle ? 0 : pixelsAt + stride * static_cast<size_t>(h), topDown, p);
    out.pixels = std::move(p);
    out.depth = bpp;
    out.palette = std::move(palette);
    return true;
}

}  // namespace image

using namespace image;

bool decodeBmp(Bytes b, DecodedPicture& out, std::string& error, const DecodeLimits& limits) {
    if (!fits(b, 0, 18)) return fail(error, kTruncated);
    if (b[0] != 'B' || b[1] != 'M') return fail(error, "BMPファイルではありません。");
    DibSource s{b, 14, u32(b, 10), false};
    if (s.pixelOffset >= b.size()) return fail(error, "画素データの位置がファイルの外です。");
    return decodeDib(s, out, error, limits);
}

bool encodeBmp(const Picture& p, const std::vector<uint32_t>& palette, std::vector<uint8_t>& out,
               std::string& error) {
    if (p.empty()) return fail(error, "画像が空です。");
    const int w = p.width(), h = p.height();
    // 8 bits when every pixel is a colour of the palette.
    std::vector<uint8_t> indices;
    if (!palette.empty() && palette.size() <= 256) {
        std::unordered_map<uint32_t, uint8_t> index;
        for (size_t i = palette.size(); i-- > 0;)
            index[palette[i] & 0xFFFFFF] = static_cast<uint8_t>(i);
        indices.resize(static_cast<size_t>(w) * h);
        uint32_t last = 0xFFFFFFFF;
        uint8_t lastIndex = 0;
        for (int y = 0; y < h && !indices.empty(); ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = p.colour(x, y);
                if (c != last) {
                    auto it = index.find(c);
                    if (it == index.end()) {
                        indices.clear();
                        break;
                    }
                    last = c, lastIndex = it->second;
                }
                indices[static_cast<size_t>(y) * w + x] = lastIndex;
            }
    }
    const int bpp = indices.empty() ? 24 : 8;
    const size_t entries = indices.empty() ? 0 : palette.size();
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    const size_t offBits = 14 + 40 + entries * 4;
    const size_t total = offBits + stride * h;
    if (total > 0xFFFFFFFFu) return fail(error, "画像が大きすぎてBMPファイルに書けません。");
    out.clear();
    out.reserve(total);
    out.push_back('B'), out.push_back('M');
    put32(out, static_cast<uint32_t>(total));
    put32(out, 0);
    put32(out, static_cast<uint32_t>(offBits));
    put32(out, 40);
    put32(out, static_cast<uint32_t>(w));
    put32(out, static_cast<uint32_t>(h));
    put16(out, 1);
    put16(out, static_cast<uint32_t>(bpp));
    put32(out, 0);  // no compression
    put32(out, static_cast<uint32_t>(stride * h));
    put32(out, 3780);  // 96 dots per inch
    put32(out, 3780);
    put32(out, static_cast<uint32_t>(entries));
    put32(out, 0);
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t c = palette[i];
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        const size_t start = out.size();
        if (bpp == 8) {
            const uint8_t* row = &indices[static_cast<size_t>(y) * w];
            out.insert(out.end(), row, row + w);
        } else {
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = p.at(x, y);
                out.insert(out.end(), px, px + 3);
            }
        }
        out.resize(start + stride, 0);
    }
    return true;
}

}  // namespace pola::media
