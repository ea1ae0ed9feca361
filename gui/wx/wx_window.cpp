/*
 * Builds the main frame, whose client area is a PictureCanvas that is given the frame's off-screen
 * bitmap as its fallback picture. Resizing grows that bitmap so earlier drawing survives,
 * printLine draws text onto it and moves a line cursor down, and refreshPicture repaints the
 * canvas so the drawing reaches the screen. Closing asks the optional host check once; after an
 * allowed close the frame only hides, and later close events pass straight through.
 */
#include "gui/wx/wx_window.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "gui/wx/wx_picture.h"

namespace pola {

namespace {

const wxSize kClientSize(640, 400);
const wxColour kWindowColour(255, 255, 255);

}  // namespace

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("ぽらんて"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE) {
    SetBackgroundColour(kWindowColour);
    canvas_ = new PictureCanvas(this, kClientSize);
    canvas_->SetBackgroundColour(kWindowColour);
    canvas_->setFallback(&picture_);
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
    // The picture never shrinks. Example: a 640x400 picture in a 300x200 client area is kept as it
    // is; in an 800x300 area it becomes 800x400, with the old drawing at the top left and white
    // everywhere else.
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
        // Empty text is measured as "Z", so an empty line still moves printY_ down by one line
        // height.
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
