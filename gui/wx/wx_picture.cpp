/*
 * PictureCanvas paints a caller-owned pixel view through cairo, scaled to the client size when
 * stretching is on; with no pixels it draws a fallback bitmap instead. onPaint paints the whole
 * client area through paintOn, which a see-through child can also call with its own origin and
 * area. setPicture and setStretch only store their value and ask for a repaint.
 */
#include "gui/wx/wx_picture.h"

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <algorithm>

namespace pola {

PictureCanvas::PictureCanvas(wxWindow* parent, const wxSize& size, long style)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, style | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &PictureCanvas::onPaint, this);
}

void PictureCanvas::setPicture(const PixelView& view) {
    view_ = view;
    Refresh(false);
}

void PictureCanvas::setStretch(bool on) {
    if (stretch_ == on) return;
    stretch_ = on;
    Refresh(false);
}

void PictureCanvas::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintOn(dc, wxPoint(0, 0), GetClientSize());
}

void PictureCanvas::paintOn(wxDC& dc, const wxPoint& origin, const wxSize& area) const {
    wxSize whole = GetClientSize();
    int w = 0, h = 0;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (view_.pixels && view_.width > 0 && view_.height > 0 && cr) {
        // The pixels (B, G, R, unused in each 4 bytes) are what cairo calls
        // RGB24: painted where they lie, without a copy.
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(view_.pixels), CAIRO_FORMAT_RGB24, view_.width, view_.height,
            view_.stride);
        cairo_save(cr);
        // Moving by -origin puts the canvas point origin at the dc's (0, 0).
        cairo_translate(cr, -origin.x, -origin.y);
        // Example: a 100×50 picture in a 200×100 window scales by 2, so w=200 and h=100.
        if (stretch_ && whole.x > 0 && whole.y > 0) {
            cairo_scale(cr, double(whole.x) / view_.width, double(whole.y) / view_.height);
            w = whole.x;
            h = whole.y;
        } else {
            w = view_.width;
            h = view_.height;
        }
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_rectangle(cr, 0, 0, view_.width, view_.height);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    } else if (!view_.pixels && fallback_ && fallback_->IsOk()) {
        dc.DrawBitmap(*fallback_, -origin.x, -origin.y);
        w = fallback_->GetWidth();
        h = fallback_->GetHeight();
    }
    // what lies beyond the picture is the window's colour
    w -= origin.x;
    h -= origin.y;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    if (area.x > w) dc.DrawRectangle(std::max(w, 0), 0, area.x - std::max(w, 0), area.y);
    // The bottom strip stops at the picture's width, so the corner the right strip already filled
    // is not painted again.
    if (area.y > h && w > 0)
        dc.DrawRectangle(0, std::max(h, 0), std::min(w, area.x), area.y - std::max(h, 0));
}

}  // namespace pola
