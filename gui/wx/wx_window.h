// The main window: a frame whose client area is one picture, drawn off the
// screen and painted whole, the default drawing surface and the parent of
// parts. Closing it asks the host first.
#pragma once
#include <wx/bitmap.h>
#include <wx/frame.h>

#include <functional>

namespace pola {

class MainFrame : public wxFrame {
  public:
    MainFrame();
    // The picture the window shows (the drawing surface); after drawing on
    // it, refreshPicture() puts it on the screen.
    wxBitmap& picture() { return picture_; }
    void refreshPicture();
    void setCloseCheck(std::function<bool()> check) { closeCheck_ = std::move(check); }
    // The close was allowed (by the host's check or by the program's end).
    bool closed() const { return closed_; }
    // Text printed on the picture ("表示"): each text starts a new line.
    void printLine(const wxString& text);
    // The client area, which paints the picture and holds the parts.
    class PictureCanvas* canvas() { return canvas_; }

  private:
    class PictureCanvas* canvas_;
    wxBitmap picture_;
    std::function<bool()> closeCheck_;
    bool closed_ = false;
    int printY_ = 10;
    void onClose(wxCloseEvent& e);
    // Keeps what was drawn when the client area grows.
    void fitPicture(const wxSize& size);
};

}  // namespace pola
