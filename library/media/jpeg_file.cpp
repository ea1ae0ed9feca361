// JPEG files through libjpeg. The library reports a fatal error by jumping
// back to the last setjmp: every such jump lands in a function below whose
// locals are all plain values (no destructor is ever skipped), and the C++
// objects are made and filled outside those functions.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/media/image_bytes.h"

// after <cstdio>: the library's header uses FILE and size_t without including them
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace pola::media {

using namespace image;

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info) {
    ErrorManager* e = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}
// Warnings (a file cut short, bad data that the library mends) are not printed.
void quiet(j_common_ptr) {}

struct Reader {
    jpeg_decompress_struct info;
    ErrorManager error;
    bool cmyk;
    bool inverted;  // Adobe's CMYK files store the inks inverted
};

// Reads the header and chooses the output colours: blue, green, red and a
// spare byte straight into the picture's rows, or CMYK converted afterwards.
bool readHeader(Reader* r, const uint8_t* data, size_t size) {
    if (setjmp(r->error.jump)) return false;
    jpeg_mem_src(&r->info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r->info, TRUE);
    r->cmyk = r->info.jpeg_color_space == JCS_CMYK || r->info.jpeg_color_space == JCS_YCCK;
    r->inverted = r->cmyk && r->info.saw_Adobe_marker;
    r->info.out_color_space = r->cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    return true;
}

bool readPixels(Reader* r, uint8_t* pixels, size_t stride) {
    if (setjmp(r->error.jump)) return false;
    jpeg_start_decompress(&r->info);
    JSAMPARRAY line = (*r->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r->info),
                                                   JPOOL_IMAGE, r->info.output_width * 4, 1);
    while (r->info.output_scanline < r->info.output_height) {
        uint8_t* row = pixels + stride * r->info.output_scanline;
        if (!r->cmyk) {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(&r->info, rows, 1);
            continue;
        }
        jpeg_read_scanlines(&r->info, line, 1);
        for (JDIMENSION x = 0; x < r->info.output_width; ++x) {
            const uint8_t* ink = line[0] + x * 4;
            int c = ink[0], m = ink[1], y = ink[2], k = ink[3];
            if (!r->inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            // c, m, y, k now hold 255 minus each ink
            row[x * 4 + 0] = static_cast<uint8_t>((y * k + 127) / 255);
            row[x * 4 + 1] = static_cast<uint8_t>((m * k + 127) / 255);
            row[x * 4 + 2] = static_cast<uint8_t>((c * k + 127) / 255);
            row[x * 4 + 3] = 0;
        }
    }
    jpeg_finish_decompress(&r->info);
    return true;
}

struct Writer {
    jpeg_compress_struct info;
    ErrorManager error;
    unsigned char* buffer;
    unsigned long size;
};

bool writeAll(Writer* w, const uint8_t* pixels, size_t stride, int width, int height, int quality) {
    if (setjmp(w->error.jump)) return false;
    jpeg_mem_dest(&w->info, &w->buffer, &w->size);
    w->info.image_width = static_cast<JDIMENSION>(width);
    w->info.image_height = static_cast<JDIMENSION>(height);
    w->info.input_components = 4;
    w->info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&w->info);
    jpeg_set_quality(&w->info, quality, TRUE);
    if (quality >= 90) {  // colours at full resolution too, so that edges keep them
        for (int i = 0; i < w->info.num_components; ++i)
            w->info.comp_info[i].h_samp_factor = w->info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&w->info, TRUE);
    while (w->info.next_scanline < w->info.image_height) {
        JSAMPROW rows[1] = {const_cast<uint8_t*>(pixels + stride * w->info.next_scanline)};
        jpeg_write_scanlines(&w->info, rows, 1);
    }
    jpeg_finish_compress(&w->info);
    return true;
}

void setUpErrors(ErrorManager& e, jpeg_common_struct& info) {
    info.err = jpeg_std_error(&e.pub);
    e.pub.error_exit = errorExit;
    e.pub.output_message = quiet;
    e.message[0] = 0;
}

}  // namespace

bool decodeJpeg(Bytes b, DecodedPicture& out, std::string& error, const DecodeLimits& limits) {
    if (b.size() < 3 || b[0] != 0xFF || b[1] != 0xD8) {
        error = "JPEGファイルではありません。";
        return false;
    }
    Reader* r = static_cast<Reader*>(std::calloc(1, sizeof(Reader)));
    if (!r) {
        error = "メモリが足りません";
        return false;
    }
    setUpErrors(r->error, *reinterpret_cast<jpeg_common_struct*>(&r->info));
    jpeg_create_decompress(&r->info);
    // what a progressive file keeps while it is read is bounded too
    r->info.mem->max_memory_to_use =
        static_cast<long>(std::min<size_t>(limits.maxPixelBytes * 2, LONG_MAX));
    bool ok = readHeader(r, b.data(), b.size());
    Picture p;
    if (ok && !sizeAllowed(r->info.image_width, r->info.image_height, limits, error)) {
        jpeg_destroy_decompress(&r->info);
        std::free(r);
        return false;
    }
    if (ok) {
        p = Picture(static_cast<int>(r->info.image_width), static_cast<int>(r->info.image_height));
        ok = readPixels(r, p.data(), static_cast<size_t>(p.stride()));
    }
    if (!ok) error = std::string("JPEGファイルが壊れています。(") + r->error.message + ")";
    jpeg_destroy_decompress(&r->info);
    std::free(r);
    if (!ok) return false;
    out.pixels = std::move(p);
    out.depth = 24;
    out.palette.clear();
    return true;
}

bool encodeJpeg(const Picture& p, int quality, std::vector<uint8_t>& out, std::string& error) {
    if (p.empty()) {
        error = "画像が空です。";
        return false;
    }
    if (quality < 1 || quality > 100) {
        error = "JPEGの圧縮率は1から100の間で指定します。";
        return false;
    }
    Writer* w = static_cast<Writer*>(std::calloc(1, sizeof(Writer)));
    if (!w) {
        error = "メモリが足りません";
        return false;
    }
    setUpErrors(w->error, *reinterpret_cast<jpeg_common_struct*>(&w->info));
    jpeg_create_compress(&w->info);
    const bool ok =
        writeAll(w, p.data(), static_cast<size_t>(p.stride()), p.width(), p.height(), quality);
    if (ok)
        out.assign(w->buffer, w->buffer + w->size);
    else
        error = std::string("JPEGファイルを作れません。(") + w->error.message + ")";
    jpeg_destroy_compress(&w->info);
    std::free(w->buffer);
    std::free(w);
    return ok;
}

}  // namespace pola::media
