// A window that paints a picture from its owner's pixels: the main window's
// and a form's client area, an image part and an animation's frames. What
// the picture does not cover shows the window's colour.
#pragma once
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

#include <type_traits>

#include "core/part_peer.h"

namespace pola {

class PictureCanvas : public wxWindow {
  public:
    PictureCanvas(wxWindow* parent, const wxSize& size, long style = 0);
    // Paints these pixels from now on (they stay the caller's); the same view
    // again repaints.
    void setPicture(const PixelView& view);
    const PixelView& picture() const { return view_; }
    bool hasPicture() const { return view_.pixels != nullptr; }
    // Scales the picture to the window.
    void setStretch(bool on);
    bool stretch() const { return stretch_; }
    // Painted where no caller's picture is set (the main window's own).
    void setFallback(const wxBitmap* bitmap) { fallback_ = bitmap; }
    // Paints what the window shows at origin (its own coordinates) over an
    // area of dc: a see-through child paints what lies beneath it.
    void paintOn(wxDC& dc, const wxPoint& origin, const wxSize& area) const;

  private:
    PixelView view_;
    bool stretch_ = false;
    const wxBitmap* fallback_ = nullptr;
    void onPaint(wxPaintEvent&);
};

}  // namespace pola
