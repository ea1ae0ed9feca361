#include "gui/wx/wx_window.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

namespace pola {

namespace {

const wxSize kClientSize(640, 400);
const wxColour kWindowColour(255, 255, 255);

}  // namespace

// The client area: paints the picture, nothing else.
class MainFrame::Canvas : public wxWindow {
  public:
    explicit Canvas(MainFrame* frame)
        : wxWindow(frame, wxID_ANY, wxDefaultPosition, kClientSize, wxFULL_REPAINT_ON_RESIZE),
          frame_(frame) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &Canvas::onPaint, this);
    }

  private:
    MainFrame* frame_;
    void onPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxBitmap& pic = frame_->picture();
        wxSize area = GetClientSize();
        if (pic.IsOk()) dc.DrawBitmap(pic, 0, 0);
        // what lies beyond the picture (a moment before it grows) is the window's colour
        int w = pic.IsOk() ? pic.GetWidth() : 0, h = pic.IsOk() ? pic.GetHeight() : 0;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kWindowColour));
        if (area.x > w) dc.DrawRectangle(w, 0, area.x - w, area.y);
        if (area.y > h) dc.DrawRectangle(0, h, w, area.y - h);
    }
};

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("ぽらんて"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE) {
    SetBackgroundColour(kWindowColour);
    canvas_ = new Canvas(this);
    SetClientSize(kClientSize);
    fitPicture(kClientSize);
    Centre(wxBOTH);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        fitPicture(GetClientSize());
        e.Skip();
    });
}

void MainFrame::fitPicture(const wxSize& size) {
    int w = std::max(size.x, 1), h = std::max(size.y, 1);
    if (picture_.IsOk() && picture_.GetWidth() >= w && picture_.GetHeight() >= h) return;
    if (picture_.IsOk()) {
        w = std::max(w, picture_.GetWidth());
        h = std::max(h, picture_.GetHeight());
    }
    wxBitmap grown(w, h, 24);
    {
        wxMemoryDC dc(grown);
        dc.SetBackground(wxBrush(kWindowColour));
        dc.Clear();
        if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);
    }
    picture_ = grown;
}

void MainFrame::refreshPicture() {
    canvas_->Refresh(false);
}

void MainFrame::printLine(const wxString& text) {
    {
        wxMemoryDC dc(picture_);
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        dc.SetTextForeground(*wxBLACK);
        wxCoord w = 0, h = 0;
        dc.GetMultiLineTextExtent(text.IsEmpty() ? wxString("Z") : text, &w, &h);
        dc.DrawText(text, 10, printY_);
        printY_ += h;
    }
    refreshPicture();
}

void MainFrame::onClose(wxCloseEvent& e) {
    if (closed_) return e.Skip(false);
    bool allowed = !e.CanVeto() || !closeCheck_ || closeCheck_();
    if (!allowed) return e.Veto();
    // The program ends: the window leaves the screen now and goes with the
    // backend.
    closed_ = true;
    Hide();
}

}  // namespace pola
