/*
 * Draws shapes and text straight into a Picture's pixels with cairo and pango. Each drawing wraps
 * the pixels in a short-lived Cairo context, sets it up with prepare, builds a path from
 * pen-centred coordinates (centre, boxOf), fills it with the brush while keeping the path, and
 * then strokes it with the pen, which clears the path. Text goes through one of two run-long
 * Typesetters, one smoothed and one plain, and each keeps the last font it set.
 * drawTextSupersampled draws text three times larger, unsmoothed, into a mask, and blendCover
 * averages each 3 x 3 block of the mask into coverage. Colours are 0x00BBGGRR values; the pixel
 * bytes are blue, green, red, unused, which matches CAIRO_FORMAT_RGB24 on a little-endian machine.
 */
#include "library/media/canvas.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "core/clock.h"

namespace pola::media {

namespace {

// The widest pen drawn (wider ones draw at this width).
constexpr int kMaxPenWidth = 4096;

// A cairo context over the picture's own pixels for one drawing; the pixels
// hold what was drawn when it goes.
class Cairo {
  public:
    // An empty picture leaves cr_ null, so the bool test fails and every drawing returns before
    // touching cairo.
    explicit Cairo(Picture& picture) {
        if (picture.empty()) return;
        surface_ = cairo_image_surface_create_for_data(picture.data(), CAIRO_FORMAT_RGB24,
                                                       picture.width(), picture.height(),
                                                       picture.stride());
        cr_ = cairo_create(surface_);
    }
    // The surface is flushed before it is destroyed, so all pending drawing reaches the picture's
    // own buffer.
    ~Cairo() {
        if (!cr_) return;
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
    Cairo(const Cairo&) = delete;
    Cairo& operator=(const Cairo&) = delete;
    explicit operator bool() const { return cr_ != nullptr; }
    cairo_t* get() const { return cr_; }

  private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// The low byte is red and the third byte is blue, so 0x0000FF draws pure red.
void setColour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgb(cr, (colour & 255) / 255.0, (colour >> 8 & 255) / 255.0,
                         (colour >> 16 & 255) / 255.0);
}

// An 8 x 8 hatching tile in the colour on a transparent ground.
cairo_pattern_t* hatchPattern(int style, uint32_t colour) {
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    // Cairo requires a flush before its data is written directly and mark_dirty after; without
    // them the written tile could be ignored.
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    int stride = cairo_image_surface_get_stride(tile);
    // Reorders 0x00BBGGRR into cairo's premultiplied ARGB with full alpha. Zero pixels stay fully
    // transparent, so the ground under the hatch shows through.
    uint32_t argb = 0xFF000000u | (colour & 255) << 16 | (colour & 0xFF00) | (colour >> 16 & 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool horizontal = y == 0, vertical = x == 0;
            bool forward = x == y, backward = x + y == 7;
            // Styles 2 to 7 give a horizontal, vertical, x == y diagonal, x + y == 7 diagonal,
            // square cross and diagonal cross line in each tile.
            bool on = (style == 2 && horizontal) || (style == 3 && vertical) ||
                      (style == 4 && forward) || (style == 5 && backward) ||
                      (style == 6 && (horizontal || vertical)) ||
                      (style == 7 && (forward || backward));
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = on ? argb : 0;
        }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference to the tile, so dropping ours here does not free it.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

// Fills the current path with the brush (keeping the path).
void fillWithBrush(cairo_t* cr, const ShapeStyle& style) {
    // Brush style 1 is hollow. Styles 0 and below, or above 7, fill solid, and 2 to 7 hatch.
    if (style.brushStyle == 1) return;
    if (style.brushStyle <= 0 || style.brushStyle > 7) {
        setColour(cr, style.brush);
        cairo_fill_preserve(cr);
        return;
    }
    cairo_pattern_t* pattern = hatchPattern(style.brushStyle, style.brush);
    cairo_set_source(cr, pattern);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pattern);
}

int penWidth(const ShapeStyle& style) {
    return std::clamp(style.penWidth, 1, kMaxPenWidth);
}

// Strokes the current path with the pen (and clears the path).
void strokeWithPen(cairo_t* cr, const ShapeStyle& style) {
    // Pen style 5 draws nothing, but it still clears the path so that the next shape does not take
    // it over.
    if (style.penStyle == 5) {
        cairo_new_path(cr);
        return;
    }
    int width = penWidth(style);
    cairo_set_line_width(cr, width);
    // Dashes apply only to one-pixel pens in styles 1 to 4; wider pens always draw solid. kDashes
    // is indexed by penStyle - 1, so style 3 gives dash-dot {9, 6, 3, 6}.
    if (width == 1 && style.penStyle >= 1 && style.penStyle <= 4) {
        static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                            kDashDotDot[] = {9, 3, 3, 3, 3, 3};
        static const std::pair<const double*, int> kDashes[] = {
            {kDash, 2}, {kDot, 2}, {kDashDot, 4}, {kDashDotDot, 6}};
        auto [dashes, count] = kDashes[style.penStyle - 1];
        cairo_set_dash(cr, dashes, count, 0);
    }
    setColour(cr, style.pen);
    cairo_stroke(cr);
}

// Where a pen of that width is centred for its pixels to start at a whole position.
double centre(int v, const ShapeStyle& style) {
    // An odd width such as 1 centres at v + 0.5, so the stroke covers pixel v exactly. A width of
    // 2 centres at v and covers pixels v - 1 and v.
    return v + (penWidth(style) % 2 ? 0.5 : 0.0);
}

void prepare(cairo_t* cr) {
    // Anti-aliasing is off so edges land on whole pixels. The even-odd rule leaves holes where a
    // polygon crosses itself. Miter joins keep the corners square.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

// A box's corners in order, its far edges one pixel in.
struct Box {
    double left, top, right, bottom;
};
Box boxOf(Point from, Point to, const ShapeStyle& style) {
    // The corners may come in any order. The far edges are pulled one pixel in, so from (2, 2) to
    // (10, 6) with a one-pixel pen gives 2.5, 2.5, 9.5, 5.5, which covers pixels 2 to 9 by 2 to 5.
    // max keeps a zero-width box from turning inside out.
    auto [x1, x2] = std::minmax(from.first, to.first);
    auto [y1, y2] = std::minmax(from.second, to.second);
    return {centre(x1, style), centre(y1, style), centre(std::max(x1, x2 - 1), style),
            centre(std::max(y1, y2 - 1), style)};
}

}  // namespace

void drawLine(Picture& picture, Point from, Point to, const ShapeStyle& style) {
    Cairo c(picture);
    if (!c) return;
    prepare(c.get());
    cairo_set_line_cap(c.get(), CAIRO_LINE_CAP_BUTT);
    cairo_move_to(c.get(), centre(from.first, style), centre(from.second, style));
    cairo_line_to(c.get(), centre(to.first, style), centre(to.second, style));
    strokeWithPen(c.get(), style);
}

void drawRectangle(Picture& picture, Point from, Point to, const ShapeStyle& style) {
    Cairo c(picture);
    if (!c) return;
    prepare(c.get());
    Box b = boxOf(from, to, style);
    cairo_rectangle(c.get(), b.left, b.top, b.right - b.left, b.bottom - b.top);
    fillWithBrush(c.get(), style);
    strokeWithPen(c.get(), style);
}

void drawEllipse(Picture& picture, Point from, Point to, const ShapeStyle& style) {
    Cairo c(picture);
    if (!c) return;
    prepare(c.get());
    Box b = boxOf(from, to, style);
    double rx = (b.right - b.left) / 2, ry = (b.bottom - b.top) / 2;
    // A box one pixel thin has a zero radius, and a zero scale would leave cairo's matrix
    // singular, so a straight line is drawn instead.
    if (rx <= 0 || ry <= 0) {
        cairo_move_to(c.get(), b.left, b.top);
        cairo_line_to(c.get(), b.right, b.bottom);
    } else {
        // The path is stored in device space, so restoring the matrix before the stroke keeps the
        // pen width unscaled.
        cairo_save(c.get());
        cairo_translate(c.get(), b.left + rx, b.top + ry);
        cairo_scale(c.get(), rx, ry);
        cairo_arc(c.get(), 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(c.get());
    }
    fillWithBrush(c.get(), style);
    strokeWithPen(c.get(), style);
}

void drawRoundRectangle(Picture& picture, Point from, Point to, Point corner,
                        const ShapeStyle& style) {
    Cairo c(picture);
    if (!c) return;
    prepare(c.get());
    Box b = boxOf(from, to, style);
    double w = b.right - b.left, h = b.bottom - b.top;
    // corner gives the full width and height of the rounding ellipse, clamped to the box. For
    // example, (20, 10) on a 100 x 50 box gives radii 10 and 5.
    double rx = std::clamp(std::abs(corner.first) / 2.0, 0.0, w / 2);
    double ry = std::clamp(std::abs(corner.second) / 2.0, 0.0, h / 2);
    cairo_t* cr = c.get();
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, b.left, b.top, w, h);
    } else {
        auto arc = [&](double cx, double cy, double a1, double a2) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a1, a2);
            cairo_restore(cr);
        };
        // new_sub_path stops the first arc from joining a line from an earlier current point;
        // cairo_arc links the four corners with straight edges.
        cairo_new_sub_path(cr);
        arc(b.right - rx, b.top + ry, -M_PI / 2, 0);
        arc(b.right - rx, b.bottom - ry, 0, M_PI / 2);
        arc(b.left + rx, b.bottom - ry, M_PI / 2, M_PI);
        arc(b.left + rx, b.top + ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }
    fillWithBrush(cr, style);
    strokeWithPen(cr, style);
}

void drawPolygon(Picture& picture, const std::vector<Point>& points, const ShapeStyle& style) {
    Cairo c(picture);
    if (!c || points.empty()) return;
    prepare(c.get());
    // With no current point, the first line_to acts as a move_to.
    for (const Point& p : points)
        cairo_line_to(c.get(), centre(p.first, style), centre(p.second, style));
    cairo_close_path(c.get());
    fillWithBrush(c.get(), style);
    strokeWithPen(c.get(), style);
}

void fillRectangle(Picture& picture, int x, int y, int width, int height, uint32_t colour) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The right and bottom edges are computed in long long so that x + width cannot overflow. A
    // negative width or height leaves nothing to fill.
    int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, picture.width()));
    int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, picture.height()));
    if (x0 >= x1 || y0 >= y1) return;
    // The unused fourth byte is written as 0.
    uint8_t px[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                     static_cast<uint8_t>(colour), 0};
    for (int row = y0; row < y1; ++row) {
        uint8_t* p = picture.at(x0, row);
        for (int col = x0; col < x1; ++col, p += 4) std::copy(px, px + 4, p);
    }
}

// ---------------------------------------------------------------- text

namespace {

// The address-checked build gives the font caches back at the end, so that
// its leak report shows the runtime's own leaks only (a normal run leaves
// them to the process's end: the window toolkit may still hold fonts).
// Fonts still held then (the font map can outlive the run by a moment, while
// a thread of the text layer still sets it up) stay to the process's end:
// giving the caches back under them would fail the drawing layer's checks.
#if defined(__SANITIZE_ADDRESS__)
struct FontCaches {
    bool used = false;
    std::atomic<bool> mapGone{true};  // (no map watched: no fonts held)
    bool watching = false;
    void watch(PangoFontMap* map) {
        if (watching) return;
        watching = true;
        mapGone = false;
        auto gone = [](gpointer self, GObject*) { static_cast<FontCaches*>(self)->mapGone = true; };
        g_object_weak_ref(G_OBJECT(map), gone, this);
    }
    ~FontCaches() {
        if (!used) return;
        pango_cairo_font_map_set_default(nullptr);
        // Waits at most 200 x 5 ms, one second, for the font map to be finalised.
        for (int wait = 0; !mapGone && wait < 200; ++wait) sleepMs(5);
        if (!mapGone) return;
        cairo_debug_reset_static_data();
        FcFini();
    }
} fontCaches;
#endif

// One pango context and layout per smoothing, kept for the whole run: most
// drawings use the font of the drawing before.
struct Typesetter {
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    TextFont font;
    bool fontSet = false;

    explicit Typesetter(bool smooth) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
#if defined(__SANITIZE_ADDRESS__)
        fontCaches.watch(map);
#endif
        context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // At 96 dots per inch, a 12-point font is 16 pixels tall.
        pango_cairo_context_set_resolution(context, 96);
        layout = pango_layout_new(context);
    }

    ~Typesetter() {
        g_object_unref(layout);
        g_object_unref(context);
    }
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    PangoLayout* with(std::string_view utf8, const TextFont& f) {
        // Colour is left out of the comparison because it is set on the cairo source, not on the
        // layout.
        if (!fontSet || f.family != font.family || f.points != font.points || f.bold != font.bold ||
            f.italic != font.italic || f.underline != font.underline) {
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, f.family.c_str());
            // The size is clamped to 1 to 3000 points before being scaled to pango units.
            pango_font_description_set_size(d, std::clamp(f.points, 1, 3 * 1000) * PANGO_SCALE);
            pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
            pango_layout_set_font_description(layout, d);
            pango_font_description_free(d);
            PangoAttrList* attrs = pango_attr_list_new();
            // The attribute list is replaced every time, so turning underline off also clears it.
            // A new underline attribute covers the whole text.
            if (f.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
            font = f;
            fontSet = true;
        }
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        return layout;
    }
};


bool started = false;

Typesetter& typesetter(bool smooth) {
    // Both typesetters are built together on the first text call and live to the end of the run.
    started = true;
#if defined(__SANITIZE_ADDRESS__)
    fontCaches.used = true;
#endif
    static Typesetter smoothOne(true), plainOne(false);
    return smooth ? smoothOne : plainOne;
}

}  // namespace

bool typesettingStarted() {
    return started;
}

Extent measureText(std::string_view utf8, const TextFont& font) {
    // Measuring always uses the smoothed typesetter, whatever the later drawing uses.
    PangoLayout* layout = typesetter(true).with(utf8, font);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return {w, h};
}

void drawText(Picture& picture, int x, int y, std::string_view utf8, const TextFont& font,
              bool smooth) {
    Cairo c(picture);
    if (!c || utf8.empty()) return;
    PangoLayout* layout = typesetter(smooth).with(utf8, font);
    setColour(c.get(), font.colour);
    // (x, y) is the top-left of the layout, not the baseline.
    cairo_move_to(c.get(), x, y);
    pango_cairo_show_layout(c.get(), layout);
}

void blendCover(Picture& picture, int x, int y, int columns, int rows, const Picture& mask,
                int maskX, int maskY, uint32_t colour) {
    const int tone[3] = {static_cast<int>(colour >> 16 & 255), static_cast<int>(colour >> 8 & 255),
                         static_cast<int>(colour & 255)};
    // Pixels left of or above either image are skipped. Reaching the far edge of the picture or
    // the mask ends the row or the loop, since every later pixel lies further out.
    for (int j = 0; j < rows; ++j) {
        long long py = static_cast<long long>(y) + j;
        long long my = 3LL * j + maskY;
        if (py < 0 || my < 0) continue;
        if (py >= picture.height() || my + 3 > mask.height()) break;
        for (int i = 0; i < columns; ++i) {
            long long px = static_cast<long long>(x) + i;
            long long mx = 3LL * i + maskX;
            if (px < 0 || mx < 0) continue;
            if (px >= picture.width() || mx + 3 > mask.width()) break;
            int sum = 0;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    sum += mask.at(static_cast<int>(mx) + dx, static_cast<int>(my) + dy)[0];
            // Channel 0 of the white text is the coverage, averaged to 0 to 255. For example, a =
            // 255 over 0 toward 255 gives (255 * 255) >> 8 = 254.
            int a = sum / 9;
            if (a == 0) continue;
            uint8_t* p = picture.at(static_cast<int>(px), static_cast<int>(py));
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * (256 - a) + a * tone[k]) >> 8);
        }
    }
}

void drawTextSupersampled(Picture& picture, int x, int y, std::string_view utf8,
                          const TextFont& font) {
    if (utf8.empty() || picture.empty()) return;
    TextFont large = font;
    large.points = font.points * 3;
    large.colour = 0xFFFFFF;
    Extent e = measureText(utf8, large);
    // the picture's pixel (x + i, y + j) takes the 3 x 3 block at (3 i + 2, 3 j + 2)
    // of a drawing whose text starts at (3, 3)
    int columns = e.width / 3 + 1 - 1, rows = e.height / 3 + 1 - 1;
    // i0 and j0 skip the part left of or above the picture, so x = -5 gives i0 = 5. i1 and j1 stop
    // at its right and bottom edges.
    int i0 = std::max(0, -x), j0 = std::max(0, -y);
    int i1 = static_cast<int>(std::min<long long>(columns, static_cast<long long>(picture.width()) - x));
    int j1 = static_cast<int>(std::min<long long>(rows, static_cast<long long>(picture.height()) - y));
    if (i0 >= i1 || j0 >= j1) return;
    Picture mask(3 * (i1 - i0), 3 * (j1 - j0));
    if (mask.empty()) return;
    // only the part that lands on the picture is drawn large
    drawText(mask, 1 - 3 * i0, 1 - 3 * j0, utf8, large, false);
    blendCover(picture, x + i0, y + j0, i1 - i0, j1 - j0, mask, 0, 0, font.colour);
}

const std::vector<std::string>& installedFontFamilies() {
#if defined(__SANITIZE_ADDRESS__)
    fontCaches.used = true;
#endif
    // The list is built once, on the first call, and sorted by byte order. The names are copied
    // into strings before the family array is freed.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        PangoFontFamily** families = nullptr;
        int count = 0;
        PangoFontMap* map = pango_cairo_font_map_get_default();
#if defined(__SANITIZE_ADDRESS__)
        fontCaches.watch(map);
#endif
        pango_font_map_list_families(map, &families, &count);
        for (int i = 0; i < count; ++i) out.emplace_back(pango_font_family_get_name(families[i]));
        g_free(families);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return names;
}

}  // namespace pola::media
