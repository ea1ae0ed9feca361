/*
 * Finds, raises and captures the display's top-level windows through an X11 helper that is made
 * only on first use, and moves pictures between the display's clipboard and a PixelBuffer. A
 * PixelBuffer holds four bytes per pixel: blue, green, red, then a byte these functions write as
 * zero. Going to the clipboard the picture becomes a 24-bit bitmap, and coming back it is read as
 * a wxImage's RGB data, so any alpha is dropped both ways. Window titles and class names arrive as
 * UTF-8 and pass through fromUtf8.
 */
#include "gui/wx/wx_capture.h"

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "core/sjis.h"
#include "gui/wx/x_windows.h"

namespace pola {

WxDisplayWindows::WxDisplayWindows(wxFrame* mainFrame) : mainFrame_(mainFrame) {}

WxDisplayWindows::~WxDisplayWindows() = default;

x11::XWindows& WxDisplayWindows::x() {
    // The X helper is created on the first call and reused afterwards, so nothing connects to X
    // until a window is listed, raised or captured.
    if (!x_) x_ = std::make_unique<x11::XWindows>();
    return *x_;
}

std::vector<DisplayWindows::TopWindow> WxDisplayWindows::topWindows() {
    std::vector<TopWindow> out;
    for (x11::TopWindow& w : x().topWindows())
        out.push_back({w.id, fromUtf8(w.title), fromUtf8(w.className)});
    return out;
}

bool WxDisplayWindows::bringToFront(unsigned long id) {
    return x().raise(id);
}

bool WxDisplayWindows::capture(unsigned long id, PixelBuffer& into) {
    return x().capture(id, into);
}

void WxDisplayWindows::raiseMainWindow() {
    // Nothing happens for a null frame or a hidden one.
    if (mainFrame_ && mainFrame_->IsShown()) mainFrame_->Raise();
}

namespace {

// Pictures cross the display's clipboard as PNG.
void knowPng() {
    // The FindHandler check keeps repeated calls from registering a second PNG handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

}  // namespace

bool clipboardPicture(PixelBuffer& into) {
    knowPng();
    // When the clipboard can't be opened, into is left untouched and false is returned.
    if (!wxTheClipboard->Open()) return false;
    wxBitmapDataObject data;
    bool got = wxTheClipboard->IsSupported(wxDF_BITMAP) && wxTheClipboard->GetData(data);
    // The clipboard is closed before the conversion, so it is held open only while the data is
    // read.
    wxTheClipboard->Close();
    if (!got || !data.GetBitmap().IsOk()) return false;
    wxImage image = data.GetBitmap().ConvertToImage();
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return false;
    int w = image.GetWidth(), h = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    into.width = w;
    into.height = h;
    // Each pixel takes four bytes, and the fourth stays zero; for example, a 2 x 1 image gives 8
    // bytes.
    into.bgrx.assign(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        into.bgrx[i * 4] = rgb[i * 3 + 2];
        into.bgrx[i * 4 + 1] = rgb[i * 3 + 1];
        into.bgrx[i * 4 + 2] = rgb[i * 3];
    }
    return true;
}

void setClipboardPicture(const PixelBuffer& picture) {
    size_t n = static_cast<size_t>(picture.width) * picture.height;
    // A size of zero or less, or a buffer shorter than width x height x 4, leaves the clipboard as
    // it was.
    if (picture.width <= 0 || picture.height <= 0 || picture.bgrx.size() < n * 4) return;
    knowPng();
    wxImage image(picture.width, picture.height, false);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < n; ++i) {
        rgb[i * 3] = picture.bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = picture.bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = picture.bgrx[i * 4];
    }
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image, 24)));
    wxTheClipboard->Flush();  // the picture stays after the program ends
    wxTheClipboard->Close();
}

}  // namespace pola
