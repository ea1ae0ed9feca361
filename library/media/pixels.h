// A picture in memory: rows from the top, 4 bytes per pixel in the order blue,
// green, red and an unused byte, each row `stride` bytes long (a multiple of 4).
// This is the layout of a 24-bit image surface of the drawing layer, which can
// wrap `data()` without copying; the picture owns its bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pola::media {

class Picture {
  public:
    // The largest width or height a picture may have (what a drawing surface takes).
    static constexpr int kMaxSide = 32767;

    Picture() = default;
    // A black picture; a size that is negative or above kMaxSide gives an empty one.
    Picture(int width, int height) {
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
        width_ = width;
        height_ = height;
        stride_ = width * 4;
        bytes_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* row(int y) { return bytes_.data() + static_cast<size_t>(y) * stride_; }
    const uint8_t* row(int y) const { return bytes_.data() + static_cast<size_t>(y) * stride_; }
    // The 4 bytes (blue, green, red, unused) of the pixel at (x, y).
    uint8_t* at(int x, int y) { return row(y) + static_cast<size_t>(x) * 4; }
    const uint8_t* at(int x, int y) const { return row(y) + static_cast<size_t>(x) * 4; }

    // A colour as the runtime writes it: red + green * 256 + blue * 65536.
    uint32_t colour(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[2] | (p[1] << 8) | (p[0] << 16);
    }
    void setColour(int x, int y, uint32_t colour) {
        uint8_t* p = at(x, y);
        p[0] = static_cast<uint8_t>(colour >> 16);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour);
    }
    void fill(uint32_t colour) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) setColour(x, y, colour);
    }

    bool operator==(const Picture&) const = default;

  private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace pola::media
