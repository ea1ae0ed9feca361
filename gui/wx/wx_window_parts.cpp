// The parts that are windows, hold other parts or show pictures: form (and
// the main window), image, animation, panel, scroll box, tab page, splitter,
// browser, menu item and pop-up menu.
#include <stdlib.h>
#include <unistd.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/wx/wx_kinds.h"
#include "gui/wx/wx_menus.h"
#include "gui/wx/wx_picture.h"
#include "gui/wx/wx_text.h"
#include "gui/wx/wx_window.h"

namespace pola {

namespace {

// ---------------------------------------------------------------- form, main window

// Whether a window manager looks after the top-level windows (without one,
// as on a bare virtual display, nobody maximises a window on request: the
// window then takes the screen's work area itself).
bool windowManaged() {
    // With no default screen, or a screen that is not X11, the window is taken as managed. On X11
    // the answer is whether the window manager advertises the vertical-maximised state hint.
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return true;
    return gdk_x11_screen_supports_net_wm_hint(
        screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
}

// A region of a w x h window whose corners are quarter ellipses d wide and high.
wxRegion roundedRegion(int w, int h, int d) {
    wxRegion region;
    // r is capped at half the width and half the height, so a d larger than the window gives fully
    // rounded ends rather than corners that overlap.
    double r = std::min({d / 2.0, w / 2.0, h / 2.0});
    for (int y = 0; y < h; ++y) {
        double dy = 0;
        // For a row inside the top or bottom r rows, dy is the vertical distance from the corner
        // circle's centre, measured at the middle of the pixel row.
        if (y < r) dy = r - y - 0.5;
        if (y >= h - r) dy = y + 0.5 - (h - r);
        int inset = 0;
        // The inset is how far the circle's edge lies from the side at that height. Example: r=10
        // and y=0 give dy=9.5; sqrt(1-0.9025)≈0.312, so the inset is round(10-3.12)=7.
        if (dy > 0 && r > 0) inset = int(std::lround(r - r * std::sqrt(std::max(0.0, 1 - (dy / r) * (dy / r)))));
        // A row whose insets meet leaves no span, so it is left out of the region.
        if (w - 2 * inset > 0) region.Union(inset, y, w - 2 * inset, 1);
    }
    return region;
}

// A top-level window whose client area is a picture holding the parts placed
// on it. A form hides when closed and reports it; the main window's close
// belongs to the program.
class FramePeer : public WxPeer {
  public:
    // For the main window the peer sets slots_ to the mouse, click and change flags. Every frame
    // starts with border style 2 (sizeable) recorded.
    FramePeer(int kind, Raise raise, MainFrame* main = nullptr)
        : WxPeer(kind, std::move(raise)), main_(main) {
        if (main_) slots_ = kMouse | kClick | kChange;
        record_.set(Aspect::BorderStyle, PeerValue::of(2));
    }
    // For the main window the peer drops its hold on the frame before the base destructor runs, by
    // clearing what alive_ points to and control_.
    ~FramePeer() override {
        // (the main window belongs to the backend)
        if (main_) {
            *alive_ = nullptr;
            control_ = nullptr;
        }
    }
    // Parts placed on a form become children of its picture canvas, not of the frame itself.
    wxWindow* container() override { return canvas_; }
    PeerValue act(Act what, const PeerValue& arg) override {
        wxFrame* f = frame();
        // While there is no frame, every act is ignored and returns an empty value.
        if (!f) return {};
        switch (what) {
            case Act::ToFront:
                f->Raise();
                return {};
            case Act::ToBack:
                f->Lower();
                return {};
            case Act::CentreOnScreen:
                f->Centre(wxBOTH);
                return {};
            case Act::RoundCorners: {
                // A shape takes effect only with wxFRAME_SHAPED set. A positive number rounds the
                // corners with that diameter, based on the frame's outer size at the time of the
                // call; zero or less gives an empty region, which removes the shape.
                if (!f->HasFlag(wxFRAME_SHAPED))
                    f->SetWindowStyleFlag(f->GetWindowStyleFlag() | wxFRAME_SHAPED);
                wxSize s = f->GetSize();
                f->SetShape(arg.number > 0 ? roundedRegion(s.x, s.y, int(arg.number)) : wxRegion());
                return {};
            }
            case Act::Close:
                // Close goes through the close event. For a form, the handler set in wire hides it
                // and raises slot 10; for the main window, MainFrame::onClose decides.
                f->Close();
                return {};
            case Act::FullScreen:
                fullScreen(arg.number != 0);
                return {};
            default:
                return WxPeer::act(what, arg);
        }
    }

  protected:
    // Non-null only for the main window, which the backend owns.
    MainFrame* main_;
    PictureCanvas* canvas_ = nullptr;
    // the window's place while it is maximised or on the whole screen by
    // itself (no window manager), or on the whole screen
    bool ownMaximised_ = false, full_ = false;
    // The rect to go back to after the frame has maximised itself or left full screen.
    wxRect normal_;
    // The style flags the frame had before full screen, put back when it leaves full screen.
    long normalStyle_ = 0;
    wxFrame* frame() const { return static_cast<wxFrame*>(control()); }
    wxWindow* make(wxWindow*) override {
        // The main window reuses the MainFrame and its canvas. A form gets a new frame with a
        // 320x240 client area, centred and shown at once.
        if (main_) {
            canvas_ = main_->canvas();
            return main_;
        }
        auto* f = new wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_FRAME_STYLE);
        f->SetBackgroundColour(*wxWHITE);
        canvas_ = new PictureCanvas(f, wxSize(320, 240));
        f->SetClientSize(320, 240);
        f->Centre(wxBOTH);
        f->Show();
        return f;
    }
    // Mouse events come from the canvas, since it covers the whole client area.
    std::vector<wxWindow*> eventSources() override { return {canvas_}; }
    void wire() override {
        on(frame(), wxEVT_SIZE, [this](wxSizeEvent& e) {
            // Skip lets wx still lay out the frame before slot 7 reports the resize.
            e.Skip();
            raiseSlot(7);
        });
        if (main_) return;
        // This handler does not Skip, so the default close handling, which would destroy the
        // frame, never runs: a form only hides. The main window is left to MainFrame's own
        // handler.
        on(frame(), wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            frame()->Hide();
            raiseSlot(10);
        });
    }
    // The state: 0 normal, 1 minimised, 2 maximised.
    void setState(long long state) {
        wxFrame* f = frame();
        if (state == 2) {
            if (f->IsIconized()) f->Iconize(false);
            // With a window manager, maximising is left to it. Without one, the frame saves its
            // rect and fills its display's work area itself; it does nothing if it is already
            // maximised that way or on the full screen.
            if (windowManaged()) return f->Maximize(true);
            if (ownMaximised_ || full_) return;
            normal_ = f->GetRect();
            ownMaximised_ = true;
            int screen = wxDisplay::GetFromWindow(f);
            // GetFromWindow gives -1 when the frame is on no display; display 0 is used then.
            f->SetSize(wxDisplay(screen < 0 ? 0u : unsigned(screen)).GetClientArea());
        } else if (state == 1) {
            f->Iconize(true);
        } else {
            // Any value other than 1 or 2 restores the window: it is un-minimised, un-maximised,
            // and put back at the saved rect if it had maximised itself.
            if (f->IsIconized()) f->Iconize(false);
            if (f->IsMaximized()) f->Maximize(false);
            if (ownMaximised_) {
                ownMaximised_ = false;
                f->SetSize(normal_);
            }
        }
    }
    long long state() const {
        wxFrame* f = frame();
        // Minimised is reported before maximised, so a minimised window that was maximised reads
        // as 1.
        if (f->IsIconized()) return 1;
        return ownMaximised_ || f->IsMaximized() ? 2 : 0;
    }
    void fullScreen(bool on) {
        wxFrame* f = frame();
        // Asking for the mode the frame is already in does nothing.
        if (on == full_) return;
        if (on) {
            // normal_ is saved only when the frame has not maximised itself, so that it keeps the
            // rect from before maximising. Leaving full screen then returns to the normal size,
            // not to the work area.
            if (!ownMaximised_) normal_ = f->GetRect();
            ownMaximised_ = false;
            normalStyle_ = f->GetWindowStyleFlag();
            full_ = true;
            // Full screen drops the caption and resize border, adds no-border and stay-on-top, and
            // covers the whole geometry of display 0, not just its work area.
            f->SetWindowStyleFlag((normalStyle_ & ~(wxRESIZE_BORDER | wxCAPTION)) | wxBORDER_NONE |
                                  wxSTAY_ON_TOP);
            wxDisplay d(0u);
            f->SetSize(d.GetGeometry());
            record_.set(Aspect::StayOnTop, PeerValue::of(1));
        } else {
            full_ = false;
            f->SetWindowStyleFlag(normalStyle_);
            f->SetSize(normal_);
        }
    }
    // Border styles: 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window,
    // 5 sizeable tool window.
    void setBorder(long long b) {
        wxFrame* f = frame();
        // Every border-related flag is cleared first, so each style is built from the same base.
        // Example: style 3 (dialog) gets a caption, system menu and close box, but no minimise,
        // maximise or resize. Style 2 and any unknown value get the full set.
        long style = f->GetWindowStyleFlag() &
                     ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX | wxBORDER_NONE |
                       wxFRAME_TOOL_WINDOW | wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        switch (b) {
            case 0:
                style |= wxBORDER_NONE;
                break;
            case 1:
                style |= wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX;
                break;
            case 3:
                style |= wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
                break;
            case 4:
                style |= wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW;
                break;
            case 5:
                style |= wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxRESIZE_BORDER;
                break;
            default:
                style |= wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX |
                         wxMAXIMIZE_BOX | wxRESIZE_BORDER;
                break;
        }
        f->SetWindowStyleFlag(style);
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            // Text and Title both read and write the frame's title.
            case Aspect::Text:
            case Aspect::Title:
                frame()->SetTitle(toWx(v.text));
                return true;
            case Aspect::Picture:
                canvas_->setPicture(v.picture);
                return true;
            case Aspect::Stretch:
                canvas_->setStretch(v.number != 0);
                return true;
            case Aspect::Background:
                // The background also goes to the canvas: it covers the client area, so the
                // frame's own colour would not show.
                setCommon(a, v);
                canvas_->SetBackgroundColour(colourOf(v.number));
                canvas_->Refresh();
                return true;
            case Aspect::BorderStyle:
                record_.set(a, v);
                setBorder(v.number);
                return true;
            case Aspect::WindowState:
                setState(v.number);
                return true;
            // Any non-zero value counts as on, and it is recorded as 0 or 1.
            case Aspect::StayOnTop: {
                record_.set(a, PeerValue::of(v.number != 0));
                long style = frame()->GetWindowStyleFlag();
                frame()->SetWindowStyleFlag(v.number ? style | wxSTAY_ON_TOP
                                                     : style & ~wxSTAY_ON_TOP);
                return true;
            }
            default:
                return false;
        }
    }
    // Border style and stay-on-top are not read here; this returns false for them and for any
    // aspect not listed.
    bool getOwn(Aspect a, PeerValue& v) const override {
        switch (a) {
            case Aspect::Text:
            case Aspect::Title:
                v = PeerValue::ofText(fromWx(frame()->GetTitle()));
                return true;
            case Aspect::Picture:
                v.picture = canvas_->picture();
                return true;
            case Aspect::Stretch:
                v = PeerValue::of(canvas_->stretch());
                return true;
            case Aspect::WindowState:
                v = PeerValue::of(state());
                return true;
            default:
                return false;
        }
    }
    void clear() override {
        // Clearing hides a form; the main window stays.
        if (!main_) frame()->Hide();
    }
};

// ---------------------------------------------------------------- image, animation

class ImagePeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    PictureCanvas* canvas() const { return static_cast<PictureCanvas*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        // An image starts at 100x100.
        return new PictureCanvas(parent, wxSize(100, 100));
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::Picture:
                canvas()->setPicture(v.picture);
                return true;
            case Aspect::Stretch:
                canvas()->setStretch(v.number != 0);
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        switch (a) {
            case Aspect::Picture:
                v.picture = canvas()->picture();
                return true;
            case Aspect::Stretch:
                v = PeerValue::of(canvas()->stretch());
                return true;
            default:
                return false;
        }
    }
    // Clearing shows an empty PixelView.
    void clear() override { canvas()->setPicture(PixelView()); }
};

// The frames shown in turn, one each interval, the round repeated a number
// of times (0: for ever).
class AnimePeer : public ImagePeer {
  public:
    // The default interval of 100 is used by restart as a timer period in milliseconds.
    AnimePeer(int kind, Raise raise) : ImagePeer(kind, std::move(raise)) {
        record_.set(Aspect::Interval, PeerValue::of(100));
    }
    ~AnimePeer() override { timer_.Stop(); }

  protected:
    class Ticker : public wxTimer {
      public:
        std::function<void()> tick;
        // Calls the function set in wire on each timer tick.
        void Notify() override { tick(); }
    };
    Ticker timer_;
    std::vector<PixelView> frames_;
    size_t shown_ = 0;
    long long rounds_ = 0;
    void wire() override {
        timer_.tick = [this] { next(); };
    }
    // Every change of frames, interval or repeat starts the animation over from the first frame,
    // with no picture shown if there are no frames.
    void restart() {
        timer_.Stop();
        shown_ = 0;
        rounds_ = 0;
        canvas()->setPicture(frames_.empty() ? PixelView() : frames_[0]);
        // The interval is kept between 10 ms and one hour, so it fits the int the timer takes.
        // Example: an interval of 5 runs at 10 ms.
        long long interval = std::max(10LL, record_.get(Aspect::Interval).number);
        // With zero frames or one frame the timer is not started: there is nothing to step
        // through.
        if (frames_.size() > 1) timer_.Start(int(std::min(interval, 3600000LL)));
    }
    void next() {
        // The timer stops if the frames are gone or the control no longer exists.
        if (frames_.empty() || !control()) return timer_.Stop();
        if (++shown_ >= frames_.size()) {
            shown_ = 0;
            long long repeat = record_.get(Aspect::Repeat).number;
            // With repeat > 0, the round count rises on each wrap. Example: with 3 frames and
            // repeat 2, frames 0,1,2,0,1,2 are shown; on the next tick rounds_ reaches 2, shown_
            // is set to 2 and the timer stops, so the last frame stays on screen. A repeat of 0 or
            // less never stops.
            if (repeat > 0 && ++rounds_ >= repeat) {
                shown_ = frames_.size() - 1;
                return timer_.Stop();
            }
        }
        canvas()->setPicture(frames_[shown_]);
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::Frames:
                frames_ = v.frames;
                restart();
                return true;
            case Aspect::Interval:
            case Aspect::Repeat:
                record_.set(a, v);
                restart();
                return true;
            case Aspect::Picture:
                // A single picture becomes a list of one frame, or an empty list if it has no
                // pixels; either way the timer does not run.
                frames_.assign(1, v.picture);
                if (!v.picture.pixels) frames_.clear();
                restart();
                return true;
            default:
                return ImagePeer::setOwn(a, v);
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        if (a != Aspect::Frames) return ImagePeer::getOwn(a, v);
        v.frames = frames_;
        return true;
    }
    void clear() override {
        // The timer stops before the frames are dropped, so no tick arrives for a frame that is
        // gone.
        timer_.Stop();
        frames_.clear();
        ImagePeer::clear();
    }
};

// ---------------------------------------------------------------- panel, scroll box

// A panel shows its caption in the middle and, by its border style, a
// raised edge.
class PanelPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;
    // A panel holds its parts directly.
    wxWindow* container() override { return control(); }

  protected:
    wxString caption_;
    wxWindow* make(wxWindow* parent) override {
        // A new panel starts with border style 1 recorded, so it has a raised edge by default.
        record_.set(Aspect::BorderStyle, PeerValue::of(1));
        auto* p = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(185, 41));
        // The paint handler clears the panel itself, so wx is told not to erase the background
        // first.
        p->SetBackgroundStyle(wxBG_STYLE_PAINT);
        p->Bind(wxEVT_PAINT, [this, p](wxPaintEvent&) {
            wxPaintDC dc(p);
            wxSize s = p->GetClientSize();
            dc.SetBackground(wxBrush(p->GetBackgroundColour()));
            dc.Clear();
            // Any non-zero border style draws white top and left edges and grey bottom and right
            // edges, which gives a raised look.
            if (record_.get(Aspect::BorderStyle).number) {
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.SetPen(wxPen(wxColour(255, 255, 255)));
                dc.DrawLine(0, 0, s.x - 1, 0);
                dc.DrawLine(0, 0, 0, s.y - 1);
                dc.SetPen(wxPen(wxColour(128, 128, 128)));
                dc.DrawLine(s.x - 1, 0, s.x - 1, s.y);
                dc.DrawLine(0, s.y - 1, s.x, s.y - 1);
            }
            dc.SetFont(p->GetFont());
            dc.SetTextForeground(p->GetForegroundColour());
            wxSize t = dc.GetMultiLineTextExtent(caption_);
            // The caption is centred. If it is wider or taller than the panel, the offset is
            // negative and the caption spills over both sides.
            dc.DrawText(caption_, (s.x - t.x) / 2, (s.y - t.y) / 2);
        });
        p->Bind(wxEVT_SIZE, [p](wxSizeEvent& e) {
            e.Skip();
            // The centred caption and the edges depend on the size, so every resize repaints the
            // whole panel.
            p->Refresh();
        });
        return p;
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        if (a == Aspect::Text)
            caption_ = toWxLines(v.text);
        else if (a == Aspect::BorderStyle)
            record_.set(a, v);
        else
            return false;
        // A change of caption or border style both repaint the panel.
        control()->Refresh();
        return true;
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        if (a != Aspect::Text) return false;
        v = PeerValue::ofText(fromWx(caption_));
        return true;
    }
    void clear() override { caption_.clear(); }
};

// A window larger inside than outside: scroll bars appear when the parts on
// it reach beyond its edges.
class ScrollBoxPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;
    wxWindow* container() override { return control(); }

  protected:
    wxWindow* make(wxWindow* parent) override {
        auto* s = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 200),
                                       wxHSCROLL | wxVSCROLL | wxBORDER_THEME);
        // Scrolling moves 10 pixels per unit in each direction.
        s->SetScrollRate(10, 10);
        // the area inside grows with what is placed on it
        s->Bind(wxEVT_IDLE, [s](wxIdleEvent& e) {
            e.Skip();
            wxSize inside(0, 0);
            for (wxWindow* c : s->GetChildren())
                if (c->IsShown()) {
                    wxRect r = c->GetRect();
                    // Child rects are in scrolled coordinates; adding the unscrolled origin turns
                    // them into positions in the whole area. Example: unscrolled, a 100x50 child
                    // at (250,180) makes the area 350x230, and both scroll bars appear on a
                    // 300x200 box.
                    r.Offset(s->CalcUnscrolledPosition(wxPoint(0, 0)));
                    inside.IncTo(wxSize(r.GetRight() + 1, r.GetBottom() + 1));
                }
            // The size is set only when it changes, so idle events do not trigger a new layout
            // each time.
            if (inside != s->GetVirtualSize()) s->SetVirtualSize(inside);
        });
        return s;
    }
};

// ---------------------------------------------------------------- tab page

// Pages are panels of a notebook, where the parts moved onto the tab page
// stand. The side of the tabs changes on the live control.
class TabPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;
    wxWindow* container() override {
        wxNotebook* n = book();
        // Parts are placed on whichever page is showing at the time; with no pages, they go on the
        // notebook itself.
        return n && n->GetCurrentPage() ? n->GetCurrentPage() : control();
    }
    PeerValue act(Act what, const PeerValue& arg) override {
        wxNotebook* n = book();
        if (!n) return WxPeer::act(what, arg);
        switch (what) {
            case Act::AddPage:
                n->AddPage(new wxPanel(n), toWx(arg.text));
                return PeerValue::of(1);
            case Act::RemovePage:
                // An index out of range is ignored, but 1 is still returned.
                if (arg.number >= 0 && size_t(arg.number) < n->GetPageCount())
                    deletePage(size_t(arg.number));
                return PeerValue::of(1);
            default:
                return WxPeer::act(what, arg);
        }
    }

  protected:
    wxNotebook* book() const { return static_cast<wxNotebook*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        return new wxNotebook(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 150));
    }
    void wire() override {
        on(book(), wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
            e.Skip();
            // Slot 7 reports a page change made by the user. ChangeSelection, used for ActivePage,
            // sends no such event.
            raiseSlot(7);
        });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        wxNotebook* n = book();
        switch (a) {
            case Aspect::Pages: {
                // Existing pages are renamed, missing ones are added, and any extra ones are
                // removed from the end. Example: with 3 pages and a list of 1, page 0 is renamed,
                // then pages 2 and 1 are deleted.
                for (size_t i = 0; i < v.lines.size(); ++i) {
                    if (i < n->GetPageCount())
                        n->SetPageText(i, toWx(v.lines[i]));
                    else
                        n->AddPage(new wxPanel(n), toWx(v.lines[i]));
                }
                while (n->GetPageCount() > v.lines.size()) deletePage(n->GetPageCount() - 1);
                return true;
            }
            case Aspect::ActivePage:
                if (v.number >= 0 && size_t(v.number) < n->GetPageCount())
                    n->ChangeSelection(size_t(v.number));
                return true;
            case Aspect::TabPosition: {
                // (the toolkit's notebook takes no new style once made, but
                // its widget moves its tabs as it stands)
                static const long kStyles[] = {wxNB_TOP, wxNB_BOTTOM, wxNB_LEFT, wxNB_RIGHT};
                static const GtkPositionType kSides[] = {GTK_POS_TOP, GTK_POS_BOTTOM, GTK_POS_LEFT,
                                                         GTK_POS_RIGHT};
                // Values outside 0..3 are ignored but still count as handled.
                if (v.number < 0 || v.number > 3) return true;
                // The wx style is updated as well, so the style flags agree with where the tabs
                // are.
                n->SetWindowStyleFlag((n->GetWindowStyleFlag() & ~long(wxBK_ALIGN_MASK)) |
                                      kStyles[v.number]);
                if (GTK_IS_NOTEBOOK(n->GetHandle()))
                    gtk_notebook_set_tab_pos(GTK_NOTEBOOK(n->GetHandle()), kSides[v.number]);
                n->Refresh();
                return true;
            }
            default:
                return false;
        }
    }
    // A page goes; the controls on it leave it first (hidden), so that none
    // goes down with the page while its part still holds it, or while its
    // own event is being delivered. The model has retired the parts that
    // stood there; the others (pages cut by a shorter list) stay hidden.
    void deletePage(size_t index) {
        wxNotebook* n = book();
        wxWindow* page = n->GetPage(index);
        if (page) {
            // The child list is copied, because Reparent takes each child out of the page's own
            // list while the loop runs.
            wxWindowList children = page->GetChildren();
            for (wxWindow* c : children) {
                c->Hide();
                // Children move to the notebook's parent, or to the notebook itself if it has no
                // parent.
                c->Reparent(n->GetParent() ? n->GetParent() : n);
            }
        }
        n->DeletePage(index);
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        wxNotebook* n = book();
        switch (a) {
            case Aspect::Pages:
                for (size_t i = 0; i < n->GetPageCount(); ++i)
                    v.lines.push_back(fromWx(n->GetPageText(i)));
                return true;
            case Aspect::ActivePage:
                // With no pages, GetSelection returns wxNOT_FOUND (-1).
                v = PeerValue::of(n->GetSelection());
                return true;
            case Aspect::TabPosition:
                // The side is read from the GTK widget, since that is where it was set. With no
                // GTK notebook underneath, nothing is reported; any unknown position reads as 0
                // (top).
                if (!GTK_IS_NOTEBOOK(n->GetHandle())) return false;
                switch (gtk_notebook_get_tab_pos(GTK_NOTEBOOK(n->GetHandle()))) {
                    case GTK_POS_BOTTOM:
                        v = PeerValue::of(1);
                        break;
                    case GTK_POS_LEFT:
                        v = PeerValue::of(2);
                        break;
                    case GTK_POS_RIGHT:
                        v = PeerValue::of(3);
                        break;
                    default:
                        v = PeerValue::of(0);
                }
                return true;
            default:
                return false;
        }
    }
};

// ---------------------------------------------------------------- splitter

// A thin bar the mouse drags. Aligned to a side, it moves the edge of the
// part aligned before it on that side; otherwise it moves itself.
class SplitterPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    wxPoint grab_;
    bool dragging_ = false;
    // Layout values 1 and 2 make the bar move up and down, 3 and 4 left and right; any other value
    // lets the bar's shape decide.
    long long layout() const { return record_.get(Aspect::Layout).number; }
    bool across() const {  // moves left and right
        long long l = layout();
        if (l == 3 || l == 4) return true;
        if (l == 1 || l == 2) return false;
        wxSize s = control()->GetSize();
        // A bar that is taller than it is wide (or square, like the 5x5 start) moves left and
        // right.
        return s.y >= s.x;
    }
    wxWindow* make(wxWindow* parent) override {
        auto* w = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(5, 5));
        w->SetBackgroundColour(wxColour(192, 192, 192));
        return w;
    }
    void wire() override {
        wxWindow* w = control();
        on(w, wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
            e.Skip();
            control()->SetCursor(wxCursor(across() ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
        });
        on(w, wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            // The grab point is kept in the bar's own coordinates. Capturing the mouse lets the
            // drag go on when the pointer leaves the thin bar.
            grab_ = e.GetPosition();
            dragging_ = true;
            control()->CaptureMouse();
        });
        on(w, wxEVT_MOTION, [this](wxMouseEvent& e) {
            if (dragging_ && e.LeftIsDown())
                moveBy(across() ? e.GetPosition().x - grab_.x : e.GetPosition().y - grab_.y);
        });
        auto release = [this](wxMouseEvent&) {
            if (!dragging_) return;
            dragging_ = false;
            if (control()->HasCapture()) control()->ReleaseMouse();
            // Slot 7 is raised once, when the drag ends. A lost capture ends the drag without
            // raising it.
            raiseSlot(7);
        };
        on(w, wxEVT_LEFT_UP, release);
        on(w, wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
    }
    void moveBy(int delta) {
        // A zero step changes nothing.
        if (!delta) return;
        wxWindow* w = control();
        wxWindow* parent = w->GetParent();
        long long l = layout();
        wxRect me = w->GetRect();
        if (l >= 1 && l <= 4 && parent) {
            // the neighbour whose edge touches the bar's leading edge
            for (wxWindow* c : parent->GetChildren()) {
                if (c == w || !c->IsShown()) continue;
                wxRect r = c->GetRect();
                // The neighbour is the first shown sibling that sits right against the bar: for 3,
                // a sibling whose right edge is the pixel just left of the bar; for 4, one
                // starting just right of it; 1 and 2 do the same above and below.
                bool touches =
                    (l == 3 && r.GetRight() + 1 == me.x) || (l == 4 && r.x == me.GetRight() + 1) ||
                    (l == 1 && r.GetBottom() + 1 == me.y) || (l == 2 && r.y == me.GetBottom() + 1);
                if (!touches) continue;
                // Dragging toward a neighbour on the left or top grows it; dragging toward one on
                // the right or bottom shrinks it; sizes never go below 0. Example: with layout 3,
                // a bar at x=100 and a neighbour of width 100, a step of +20 makes the neighbour
                // 120 wide.
                if (l == 3) c->SetSize(std::max(0, r.width + delta), -1);
                if (l == 4) c->SetSize(std::max(0, r.width - delta), -1);
                if (l == 1) c->SetSize(-1, std::max(0, r.height + delta));
                if (l == 2) c->SetSize(-1, std::max(0, r.height - delta));
                // A size event sent to the parent lets its layout place the parts again after the
                // neighbour changed size.
                wxSizeEvent e(parent->GetSize());
                e.SetEventObject(parent);
                parent->GetEventHandler()->ProcessEvent(e);
                return;
            }
        }
        // With no layout, or no touching neighbour, the bar moves itself along its axis.
        if (across())
            w->Move(me.x + delta, me.y);
        else
            w->Move(me.x, me.y + delta);
    }
};

// ---------------------------------------------------------------- browser

// The web engine keeps a context of its own that it frees when the process
// exits, on the program's first thread; it insists on the thread it started
// on (the interpreter's) and aborts. Once a browser has been made, the
// program's exit ends the process before that (standard streams flushed,
// the exit status kept).
void endBeforeTheWebEngine() {
    // The exit handler is registered only once, however many browsers are made.
    static bool registered = false;
    if (registered) return;
    registered = true;
    on_exit(
        [](int status, void*) {
            // fflush(nullptr) flushes every output stream. _exit then ends the process with the
            // same status, skipping exit handlers registered earlier and static destructors that
            // have not yet run.
            std::fflush(nullptr);
            _exit(status);
        },
        nullptr);
}

class BrowserPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    // Without a web backend the control is a plain panel and view() is null. Every browser aspect
    // and act then falls through to the base class.
    wxWebView* view() const { return web_ ? static_cast<wxWebView*>(control()) : nullptr; }
    bool web_ = false;
    wxWindow* make(wxWindow* parent) override {
        web_ = wxWebView::IsBackendAvailable(wxWebViewBackendDefault);
        if (!web_) return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
        wxWebView* view =
            wxWebView::New(parent, wxID_ANY, "about:blank", wxDefaultPosition, wxSize(300, 200));
        // The exit handler is registered only once a web view has actually been made.
        endBeforeTheWebEngine();
        return view;
    }
    void wire() override {
        if (!view()) return;
        on(view(), wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& e) {
            PartEvent pe;
            pe.slot = 1;
            pe.url = fromWx(e.GetURL());
            // The handler may set cancel to stop the navigation. The event is not skipped.
            raise(pe);
            if (pe.cancel) e.Veto();
        });
        on(view(), wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
            e.Skip();
            raiseSlot(7);
        });
        on(view(), wxEVT_WEBVIEW_NEWWINDOW, [this](wxWebViewEvent& e) {
            PartEvent pe;
            pe.slot = 11;
            pe.url = fromWx(e.GetURL());
            // The handler may cancel, clear the URL, or name another browser part in into to open
            // the page there.
            raise(pe);
            if (pe.cancel || pe.url.empty()) return;
            // the browser part the handler named takes the page; else (one
            // window) it opens here
            if (pe.into && pe.into != this)
                pe.into->set(Aspect::Url, PeerValue::ofText(pe.url));
            else if (control())
                view()->LoadURL(toWx(pe.url));
        });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        wxWebView* w = view();
        if (!w) return false;
        switch (a) {
            case Aspect::Url:
                w->LoadURL(toWx(v.text));
                return true;
            case Aspect::Html:
                // The HTML is loaded with an empty base URL.
                w->SetPage(toWx(v.text), wxEmptyString);
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        wxWebView* w = view();
        if (!w) return false;
        switch (a) {
            case Aspect::Url:
                v = PeerValue::ofText(fromWx(w->GetCurrentURL()));
                return true;
            case Aspect::Title:
                v = PeerValue::ofText(fromWx(w->GetCurrentTitle()));
                return true;
            case Aspect::Html:
                v = PeerValue::ofText(fromWx(w->GetPageSource()));
                return true;
            default:
                return false;
        }
    }
    void clear() override {
        // Clearing stops any load in progress.
        if (wxWebView* w = view()) w->Stop();
    }

  public:
    PeerValue act(Act what, const PeerValue& arg) override {
        wxWebView* w = view();
        if (!w) return WxPeer::act(what, arg);
        switch (what) {
            case Act::BrowserBack:
                // Back and forward do nothing when there is no history in that direction.
                if (w->CanGoBack()) w->GoBack();
                return {};
            case Act::BrowserForward:
                if (w->CanGoForward()) w->GoForward();
                return {};
            case Act::ReadHtml: {
                // the body's inside, as the page's script reads it
                wxString body;
                // If the script fails, an empty value is returned; on success, number is set to 1
                // alongside the text.
                if (!w->RunScript("document.body ? document.body.innerHTML : ''", &body))
                    return {};
                PeerValue v = PeerValue::ofText(fromWx(body));
                v.number = 1;
                return v;
            }
            default:
                return WxPeer::act(what, arg);
        }
    }
};

}  // namespace

// Kinds not listed here give a null peer; menus and pop-ups are built by newMenuPeer.
std::unique_ptr<WxPeer> newWindowPeer(int kind, WxPeer::Raise raise) {
    switch (kind) {
        case pkForm:
            return std::make_unique<FramePeer>(kind, std::move(raise));
        case pkImage:
            return std::make_unique<ImagePeer>(kind, std::move(raise));
        case pkAnime:
            return std::make_unique<AnimePeer>(kind, std::move(raise));
        case pkPanel:
            return std::make_unique<PanelPeer>(kind, std::move(raise));
        case pkScrollBox:
            return std::make_unique<ScrollBoxPeer>(kind, std::move(raise));
        case pkTabPage:
            return std::make_unique<TabPeer>(kind, std::move(raise));
        case pkSplitter:
            return std::make_unique<SplitterPeer>(kind, std::move(raise));
        case pkBrowser:
            return std::make_unique<BrowserPeer>(kind, std::move(raise));
        case pkMenu:
        case pkPopup:
            return newMenuPeer(kind, std::move(raise));
        default:
            return nullptr;
    }
}

std::unique_ptr<WxPeer> newMainWindowPeer(MainFrame* frame) {
    // The main window's peer has no raise callback and is built at once with no parent; make then
    // returns the existing MainFrame.
    auto peer = std::make_unique<FramePeer>(pkForm, nullptr, frame);
    peer->build(nullptr);
    return peer;
}

}  // namespace pola
