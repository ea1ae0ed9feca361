/*
 * Builds each peer's toolkit control, turns the control's mouse, key, context-menu and file-drop
 * events into part events numbered by slot, and sets and reads the aspects every control shares.
 * set and get first try the kind's own setOwn and getOwn, then the common handling here; with no
 * control, or once retired, values only go to and come from record_. The shared alive_ pointer
 * lets delayed callbacks see that their peer has gone or been rebuilt. Aligned parts are laid out
 * by a size handler bound to their parent, and colour, bitmap, line-text and input-mode
 * conversions for the kinds sit alongside.
 */
#include "gui/wx/wx_peer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <map>

#include "gui/wx/wx_keys.h"
#include "gui/wx/wx_menus.h"
#include "gui/wx/wx_text.h"

namespace pola {

// The key table's numbers are the toolkit's.
static_assert(int(tkStart) == int(WXK_START) && int(tkF1) == int(WXK_F1) &&
              int(tkPageUp) == int(WXK_PAGEUP) && int(tkNumpadDivide) == int(WXK_NUMPAD_DIVIDE) &&
              int(tkWindowsMenu) == int(WXK_WINDOWS_MENU) &&
              int(tkNumpadEnter) == int(WXK_NUMPAD_ENTER) && int(tkNumpad0) == int(WXK_NUMPAD0) &&
              int(tkDelete) == int(WXK_DELETE));

namespace {

// The events each kind raises, by kind number.
constexpr unsigned kMouseAll = kMouse | kClick;
// Indexed by kind number, so the entries must stay in the kinds' order: entry 13 is the menu item
// and entry 23 the pop-up, the kinds newMenuPeer makes. The pop-up's zero means it raises nothing
// through raise().
constexpr unsigned kSlotsOf[kPartKinds] = {
    /* button */ kMouseAll,
    /* edit */ kMouseAll | kDoubleClick | kKeys | kChange,
    /* image */ kMouseAll | kDoubleClick,
    /* bar */ kKeys | kChange,
    /* combo */ kClick | kDoubleClick | kKeys | kChange,
    /* list */ kMouseAll | kDoubleClick | kKeys,
    /* memo */ kMouseAll | kDoubleClick | kKeys | kChange,
    /* form */ kMouseAll | kDoubleClick | kKeys | kChange | (1u << 10),
    /* grid */ kMouseAll | kDoubleClick | kKeys,
    /* label */ kMouseAll | kDoubleClick,
    /* check */ kMouseAll | kKeys,
    /* track */ kMouseAll | kDoubleClick | kChange,
    /* anime */ kMouseAll | kDoubleClick,
    /* menu */ kClick,
    /* browser */ kClick | kChange | (1u << 11),
    /* panel */ kMouseAll | kDoubleClick,
    /* source editor */ kMouseAll | kDoubleClick | kKeys | kChange,
    /* radio */ kClick,
    /* scroll box */ kMouseAll | kDoubleClick,
    /* tab page */ kMouse | kChange,
    /* tree */ kMouseAll | kDoubleClick | kKeys | kChange,
    /* rich edit */ kMouse | kKeys | kChange,
    /* splitter */ kChange,
    /* pop-up */ 0,
};

// Shift, Alt and Ctrl as PartEvent flag bits, for key events.
unsigned stateOf(const wxKeyboardState& k) {
    unsigned s = 0;
    if (k.ShiftDown()) s |= PartEvent::Shift;
    if (k.AltDown()) s |= PartEvent::Alt;
    if (k.ControlDown()) s |= PartEvent::Ctrl;
    return s;
}

// The same modifier bits plus the mouse buttons held down, for mouse events and raiseSlot.
unsigned stateOf(const wxMouseState& m) {
    unsigned s = 0;
    if (m.ShiftDown()) s |= PartEvent::Shift;
    if (m.AltDown()) s |= PartEvent::Alt;
    if (m.ControlDown()) s |= PartEvent::Ctrl;
    if (m.LeftIsDown()) s |= PartEvent::Left;
    if (m.RightIsDown()) s |= PartEvent::Right;
    if (m.MiddleIsDown()) s |= PartEvent::Middle;
    return s;
}

// Dropped files, reported as the part's slot 9.
class FileDrops : public wxFileDropTarget {
  public:
    // raise_ is a copy of the function it is given: setDrops passes one that holds the peer's
    // alive pointer, so a drop on a dead or retired peer reports nothing.
    explicit FileDrops(std::function<void(PartEvent&)> raise) : raise_(std::move(raise)) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override {
        PartEvent e;
        e.slot = 9;
        e.x = x;
        e.y = y;
        for (const wxString& n : names) e.files.push_back(fromWx(n));
        // (the part's handler runs after the toolkit has finished the drop)
        auto raise = raise_;
        // Both the function and the event are copied into the call, since this drop target may be
        // gone before it runs.
        wxTheApp->CallAfter([raise, e]() mutable { raise(e); });
        return true;
    }

  private:
    std::function<void(PartEvent&)> raise_;
};

// Parts aligned in their parent, in the order they were aligned.
std::map<wxWindow*, std::vector<WxPeer*>>& alignedIn() {
    // Keyed by parent window; an entry goes when that parent is destroyed (see applyLayout).
    // dispose takes a dying peer out of every list.
    static std::map<wxWindow*, std::vector<WxPeer*>> parts;
    return parts;
}

}  // namespace

// The number packs red in the low byte, then green, then blue: 0x0000FF gives pure red and
// 0xFF0000 pure blue.
wxColour colourOf(long long bgr) {
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The reverse packing; a colour that is not set reads as 0.
long long bgrOf(const wxColour& c) {
    return c.IsOk() ? (long long)c.Red() | (long long)c.Green() << 8 | (long long)c.Blue() << 16
                    : 0;
}

// Each pixel is four bytes, and stride is the number of bytes from one row to the next. Bytes 2, 1
// and 0 become red, green and blue, and the fourth byte is dropped. A missing buffer or a size of
// zero gives an empty bitmap.
wxBitmap bitmapOf(const PixelView& view) {
    if (!view.pixels || view.width <= 0 || view.height <= 0) return wxBitmap();
    wxImage image(view.width, view.height, false);
    unsigned char* out = image.GetData();
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* row = view.pixels + (size_t)y * view.stride;
        for (int x = 0; x < view.width; ++x, out += 3) {
            out[0] = row[x * 4 + 2];
            out[1] = row[x * 4 + 1];
            out[2] = row[x * 4];
        }
    }
    return wxBitmap(image);
}

wxString textOfLines(const PeerValue& v) {
    // With no separate lines, the text is converted whole by toWxLines.
    if (v.lines.empty()) return toWxLines(v.text);
    wxString s;
    for (size_t i = 0; i < v.lines.size(); ++i) {
        if (i) s += '\n';
        s += toWx(v.lines[i]);
    }
    return s;
}

// Splits on '\n' into lines and joins them with "\r\n" as text. For example, "a\nb" gives lines
// {"a","b"} and text "a\r\nb", and "a\n" gives {"a",""} and "a\r\n".
PeerValue linesValue(const wxString& text) {
    PeerValue v;
    std::string all = fromWx(text);
    size_t start = 0;
    for (;;) {
        size_t nl = all.find('\n', start);
        // With no newline left, a length of npos takes the rest of the string.
        v.lines.push_back(all.substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    for (size_t i = 0; i < v.lines.size(); ++i) {
        if (i) v.text += "\r\n";
        v.text += v.lines[i];
    }
    // Empty text has no lines at all, where the loop above would have left one empty line.
    if (all.empty()) v.lines.clear();
    return v;
}

// On this desktop the input method is a program of its own (reached through
// GTK's input-method context), whose on and off and whose conversion modes are
// the user's to switch: a program can only say what input a field wants,
// through the field's input purpose. Off asks for direct input of letters
// (input methods that honour purposes then stay out of the way); on and the
// Japanese modes leave the field to the input method as it is, since which
// kana it converts to (hiragana, katakana, half-width) cannot be commanded.
void applyInputMode(wxWindow* control, int mode) {
    if (!control) return;
    // Mode 0 asks for letters only; every other mode leaves free-form input.
    const GtkInputPurpose purpose =
        mode == 0 ? GTK_INPUT_PURPOSE_ALPHA : GTK_INPUT_PURPOSE_FREE_FORM;
    auto mark = [purpose](GtkWidget* g) {
        if (g && (GTK_IS_ENTRY(g) || GTK_IS_TEXT_VIEW(g)))
            g_object_set(g, "input-purpose", purpose, nullptr);
    };
    // the control's own field: an edit's entry, or the one a memo's scrolled
    // window or a combo box holds (never the fields of parts placed on it)
    if (GtkWidget* g = control->GetHandle()) {
        mark(g);
        // A bin widget holds exactly one child, its field. Top-level windows are bins too and are
        // skipped, so a form's child parts are never marked.
        if (GTK_IS_BIN(g) && !GTK_IS_WINDOW(g)) mark(gtk_bin_get_child(GTK_BIN(g)));
    }
    // a control the toolkit draws itself (a source editor, a rich edit) types
    // through an input-method context of its own
    if (control->m_imContext) g_object_set(control->m_imContext, "input-purpose", purpose, nullptr);
}

// Null until the backend stores the main window's client area here. setParent places parts with no
// window parent there, and the menu code finds the main frame from it.
wxWindow*& WxPeer::mainClientArea() {
    static wxWindow* area = nullptr;
    return area;
}

// A kind outside the table raises nothing. alive_ points back at this peer until dispose clears
// it.
WxPeer::WxPeer(int kind, Raise raise)
    : kind_(kind),
      slots_(kind >= 0 && kind < kPartKinds ? kSlotsOf[kind] : 0),
      raise_(std::move(raise)),
      alive_(std::make_shared<WxPeer*>(this)) {}

WxPeer::~WxPeer() {
    dispose();
}

void WxPeer::dispose() {
    *alive_ = nullptr;
    for (auto& [parent, list] : alignedIn())
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    wxWindow* w = control_.get();
    if (!w) return;
    control_ = nullptr;
    // The drop target is removed now, so nothing is dropped on the control while it waits to be
    // destroyed.
    if (w->GetDropTarget()) w->SetDropTarget(nullptr);
    w->Hide();
    // The control may be the one whose event is being delivered: it goes once
    // the toolkit is back in its loop.
    wxWeakRef<wxWindow> later(w);
    // The weak reference catches a window the toolkit destroyed on its own in the meantime.
    if (wxTheApp)
        wxTheApp->CallAfter([later] {
            if (later) later->Destroy();
        });
}

void WxPeer::build(wxWindow* parent) {
    // make may return null (a menu item or pop-up has no window); such a peer gets no event wiring
    // beyond what make did itself.
    wxWindow* w = make(parent);
    control_ = w;
    if (!w) return;
    for (wxWindow* source : eventSources()) {
        // Clicks and double clicks come from the raw mouse events, so any of the three slots needs
        // them wired.
        if (slots_ & (kMouse | kClick | kDoubleClick)) wireMouse(source);
        if (slots_ & kKeys) wireKeys(source);
        // Unhandled requests are skipped so the toolkit's own context menu still appears.
        on(source, wxEVT_CONTEXT_MENU, [this, source](wxContextMenuEvent& e) {
            if (!contextMenu(source)) e.Skip();
        });
    }
    wire();
}

bool WxPeer::contextMenu(wxWindow* source) {
    // The return value tells the bound handler whether the request was handled; false lets the
    // toolkit's default run.
    if (retired_ || !raise_) return false;
    PartEvent e;
    e.slot = kContextMenuAsked;
    popup_ = nullptr;
    // (the model attaches the part's pop-up menu, if it has one)
    std::shared_ptr<WxPeer*> alive = alive_;
    // The model's handler may destroy this peer. alive is a copy, so it can still be read
    // afterwards without touching the peer.
    raise_(e);
    // Handled when the peer is gone, so nothing touches the dead peer.
    if (!*alive) return true;
    PartPeer* popup = popup_;
    popup_ = nullptr;
    return popup && showPopupMenu(popup, source);
}

PeerValue WxPeer::act(Act what, const PeerValue& arg) {
    wxWindow* w = control();
    if (!w || retired_) return {};
    if (what == Act::ToFront) w->Raise();
    if (what == Act::ToBack) w->Lower();
    if (what == Act::MeasureText) {
        wxClientDC dc(w);
        dc.SetFont(w->GetFont());
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(toWxLines(arg.text), &width, &height);
        // Only the width of the whole multi-line block is returned; the height is measured but
        // dropped.
        return PeerValue::of(width);
    }
    return {};
}

void WxPeer::rebuild() {
    wxWindow* old = control();
    if (!old) return;
    std::vector<std::pair<Aspect, PeerValue>> keep;
    // The kind's own values are read before the old control goes, because after dispose they would
    // come only from the record.
    for (Aspect a : kept()) keep.emplace_back(a, get(a));
    wxWindow* parent = old->GetParent();
    wxRect rect = old->GetRect();
    bool shown = old->IsShown(), enabled = old->IsEnabled();
    wxFont font = old->GetFont();
    wxString tip = old->GetToolTipText();
    dispose();
    // dispose left the old pointer null for the old callbacks; the new control needs a live one.
    alive_ = std::make_shared<WxPeer*>(this);
    build(parent);
    wxWindow* w = control();
    if (!w) return;
    w->SetSize(rect, wxSIZE_ALLOW_MINUS_ONE);
    w->Show(shown);
    w->Enable(enabled);
    w->SetFont(font);
    if (!tip.empty()) w->SetToolTip(tip);
    PeerValue bg = record_.get(Aspect::Background);
    // Colours are restored only when the script set them ("set" is the mark setByScript leaves),
    // so toolkit defaults are not pinned.
    if (bg.text == "set") w->SetBackgroundColour(colourOf(bg.number));
    PeerValue fg = record_.get(Aspect::FontColour);
    if (fg.text == "set") w->SetForegroundColour(colourOf(fg.number));
    if (record_.get(Aspect::AcceptDrops).number) setDrops(true);
    if (inputModeSet_) applyInputMode(w, int(record_.get(Aspect::InputMode).number));
    // The kind's own values go last, over the common ones restored above.
    for (auto& [a, v] : keep) setOwn(a, v);
}

wxPoint WxPeer::partPoint(wxWindow* source, const wxPoint& p) const {
    wxWindow* w = control();
    if (!w || source == w) return p;
    // Moves a point from an inner event source's coordinates into the control's client coordinates
    // by way of the screen.
    return w->ScreenToClient(source->ClientToScreen(p));
}

void WxPeer::raise(PartEvent& e) {
    // Events are dropped after retire, without a model callback, or for a slot this kind does not
    // raise.
    if (!retired_ && raise_ && raises(e.slot)) raise_(e);
}

void WxPeer::raiseSlot(int slot) {
    PartEvent e;
    e.slot = slot;
    // Carries the modifier and button state at the moment of raising, since the event that caused
    // it may not carry one.
    e.state = stateOf(wxGetMouseState());
    raise(e);
}

void WxPeer::wireMouse(wxWindow* source) {
    auto mouse = [this, source](wxMouseEvent& e, int slot, unsigned extra) {
        // Skipped, so the toolkit and the control still handle the mouse themselves.
        e.Skip();
        PartEvent pe;
        pe.slot = slot;
        wxPoint p = partPoint(source, e.GetPosition());
        pe.x = p.x;
        pe.y = p.y;
        pe.state = stateOf(e) | extra;
        raise(pe);
    };
    auto down = [this, mouse](wxMouseEvent& e, unsigned button) {
        // Remembered so that a click needs a left press and a release on this peer; a press
        // elsewhere and a release here is no click.
        if (button == PartEvent::Left) leftPressed_ = true;
        mouse(e, 3, button);
    };
    auto up = [this, mouse, source](wxMouseEvent& e) {
        mouse(e, 4, 0);
        bool click = e.LeftUp() && leftPressed_;
        leftPressed_ = false;
        // Slot 1 follows slot 4 only when clicks are raised from the mouse here and the release
        // falls inside the control's client area. The control is checked again because the slot 4
        // handler may have rebuilt or retired the peer.
        if (click && mouseClicks_ && alive_ && *alive_ && control() &&
            wxRect(control()->GetClientSize()).Contains(partPoint(source, e.GetPosition())))
            raiseSlot(1);
    };
    on(source, wxEVT_LEFT_DOWN, [down](wxMouseEvent& e) { down(e, PartEvent::Left); });
    on(source, wxEVT_RIGHT_DOWN, [down](wxMouseEvent& e) { down(e, PartEvent::Right); });
    on(source, wxEVT_MIDDLE_DOWN, [down](wxMouseEvent& e) { down(e, PartEvent::Middle); });
    on(source, wxEVT_LEFT_UP, up);
    on(source, wxEVT_RIGHT_UP, up);
    on(source, wxEVT_MIDDLE_UP, up);
    // A double click comes as slot 2 with the Double bit added to the state.
    on(source, wxEVT_LEFT_DCLICK, [mouse](wxMouseEvent& e) { mouse(e, 2, PartEvent::Double); });
    on(source, wxEVT_MOTION, [mouse](wxMouseEvent& e) { mouse(e, 8, 0); });
}

void WxPeer::wireKeys(wxWindow* source) {
    auto key = [this](wxKeyEvent& e, int slot) {
        e.Skip();
        PartEvent pe;
        pe.slot = slot;
        // The toolkit's key code is turned into the part's key number; the static_assert above
        // checks that the two tables agree.
        pe.key = virtualKey(e.GetKeyCode());
        pe.state = stateOf(e);
        raise(pe);
    };
    on(source, wxEVT_KEY_DOWN, [key](wxKeyEvent& e) { key(e, 5); });
    on(source, wxEVT_KEY_UP, [key](wxKeyEvent& e) { key(e, 6); });
}

void WxPeer::setDrops(bool accept) {
    wxWindow* w = control();
    if (!w) return;
    if (!accept) {
        w->SetDropTarget(nullptr);
        return;
    }
    std::shared_ptr<WxPeer*> alive = alive_;
    // The target holds only the alive pointer, and checks retirement when the drop arrives, not
    // when the target is set.
    w->SetDropTarget(new FileDrops([alive](PartEvent& e) {
        if (*alive && !(*alive)->retired_ && (*alive)->raise_) (*alive)->raise_(e);
    }));
}

// Aligned parts fill their parent's client area: the top and bottom ones
// first, then the left and right ones, then the filling ones, each in the
// order they were aligned, from what the ones before them left.
void WxPeer::applyLayout() {
    wxWindow* w = control();
    if (!w || !w->GetParent()) return;
    wxWindow* parent = w->GetParent();
    auto& list = alignedIn()[parent];
    // Only the first aligned part of a parent binds the handlers below. Later parts just join the
    // list and are laid out by the same handler.
    if (std::find(list.begin(), list.end(), this) == list.end()) {
        if (list.empty()) {
            auto relayout = [parent](wxSizeEvent& e) {
                e.Skip();
                auto it = alignedIn().find(parent);
                if (it == alignedIn().end()) return;
                wxRect area(parent->GetClientSize());
                // The passes lay out top and bottom parts, then left and right, then the filling
                // ones. With a 400x300 area, a top part 50 high gets (0,0,400,50) and leaves y 50,
                // height 250. A left part 100 wide then gets (0,50,100,250) and leaves x 100,
                // width 300. A filling part gets (100,50,300,250).
                for (int pass : {1, 3, 5})
                    for (WxPeer* p : it->second) {
                        long long l = p->record_.get(Aspect::Layout).number;
                        wxWindow* c = p->control();
                        if (!c || !c->IsShown()) continue;
                        if (pass == 1 && (l == 1 || l == 2)) {
                            // A part never takes more than what is left, so the area cannot go
                            // negative.
                            int h = std::min(c->GetSize().y, area.height);
                            // A bottom part (2) takes the lowest h rows left, and the area shrinks
                            // from below without moving its top.
                            c->SetSize(area.x, l == 1 ? area.y : area.GetBottom() + 1 - h,
                                       area.width, h);
                            if (l == 1) area.y += h;
                            area.height -= h;
                        } else if (pass == 3 && (l == 3 || l == 4)) {
                            int wd = std::min(c->GetSize().x, area.width);
                            c->SetSize(l == 3 ? area.x : area.GetRight() + 1 - wd, area.y, wd,
                                       area.height);
                            if (l == 3) area.x += wd;
                            area.width -= wd;
                        } else if (pass == 5 && l == 5) {
                            c->SetSize(area);
                        }
                    }
            };
            parent->Bind(wxEVT_SIZE, relayout);
            parent->Bind(wxEVT_DESTROY, [parent](wxWindowDestroyEvent& e) {
                e.Skip();
                // Only the parent's own destruction drops its list; destroy events from its
                // children pass through here too.
                if (e.GetEventObject() == parent) alignedIn().erase(parent);
            });
        }
        list.push_back(this);
    }
    // Layout 0 takes the part out, so the next resize leaves it where it is.
    if (record_.get(Aspect::Layout).number == 0)
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // A made-up size event lays everything out at once instead of waiting for the next real
    // resize.
    wxSizeEvent e(parent->GetSize());
    e.SetEventObject(parent);
    parent->GetEventHandler()->ProcessEvent(e);
}

void WxPeer::applyFont(const PeerValue* name, const PeerValue* size, const PeerValue* style) {
    wxWindow* w = control();
    if (!w) return;
    wxFont f = w->GetFont();
    if (name) f.SetFaceName(toWx(name->text));
    // A size of zero or less leaves the point size as it is.
    if (size && size->number > 0) f.SetPointSize(int(size->number));
    if (style) {
        // Style bits: 1 bold, 2 italic, 4 underlined, 8 struck through. Each bit that is clear
        // turns its effect off.
        f.SetWeight(style->number & 1 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        f.SetStyle(style->number & 2 ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
        f.SetUnderlined(style->number & 4);
        f.SetStrikethrough(style->number & 8);
    }
    w->SetFont(f);
    w->Refresh();
}

void WxPeer::set(Aspect a, PeerValue v) {
    // A retired peer only records values, so reading them back still works.
    if (retired_) return record_.set(a, std::move(v));
    if (!setOwn(a, v)) setCommon(a, v);
}

void WxPeer::setCommon(Aspect a, const PeerValue& v) {
    wxWindow* w = control();
    if (!w) return record_.set(a, v);
    // Clamped so the 64-bit value fits an int; sizes below zero become 0 below.
    int n = int(std::clamp(v.number, -1000000LL, 1000000LL));
    switch (a) {
        case Aspect::Left:
        case Aspect::Top: {
            // (-1 is a place like any other)
            wxRect r = w->GetRect();
            (a == Aspect::Left ? r.x : r.y) = n;
            // wxSIZE_ALLOW_MINUS_ONE makes -1 a real coordinate instead of a "keep the current
            // value" marker.
            w->SetSize(r.x, r.y, r.width, r.height, wxSIZE_ALLOW_MINUS_ONE);
            break;
        }
        case Aspect::Width:
            w->SetSize(std::max(n, 0), w->GetSize().y);
            break;
        case Aspect::Height:
            w->SetSize(w->GetSize().x, std::max(n, 0));
            break;
        case Aspect::ClientWidth:
            w->SetClientSize(std::max(n, 0), w->GetClientSize().y);
            break;
        case Aspect::ClientHeight:
            w->SetClientSize(w->GetClientSize().x, std::max(n, 0));
            break;
        case Aspect::Visible:
            w->Show(v.number != 0);
            break;
        case Aspect::Enabled:
            w->Enable(v.number != 0);
            break;
        case Aspect::Background:
            // Recorded with the script's mark, so rebuild knows to restore the colour.
            record_.set(a, setByScript(v.number));
            w->SetBackgroundColour(colourOf(v.number));
            w->Refresh();
            break;
        case Aspect::FontColour:
            record_.set(a, setByScript(v.number));
            w->SetForegroundColour(colourOf(v.number));
            w->Refresh();
            break;
        case Aspect::FontName:
            applyFont(&v, nullptr, nullptr);
            break;
        case Aspect::FontSize:
            applyFont(nullptr, &v, nullptr);
            break;
        case Aspect::FontStyle:
            applyFont(nullptr, nullptr, &v);
            break;
        case Aspect::Hint:
            if (v.text.empty())
                w->UnsetToolTip();
            else
                w->SetToolTip(toWxLines(v.text));
            break;
        case Aspect::AcceptDrops:
            record_.set(a, v);
            setDrops(v.number != 0);
            break;
        case Aspect::InputMode:
            record_.set(a, v);
            // From now on rebuild applies the recorded mode to each new control.
            inputModeSet_ = true;
            applyInputMode(w, n);
            break;
        case Aspect::Layout:
            record_.set(a, v);
            applyLayout();
            break;
        case Aspect::Handle:
            break;  // (the window system's)
        default:
            record_.set(a, v);
            break;
    }
}

PeerValue WxPeer::get(Aspect a) const {
    PeerValue v;
    // The record holds what was set after retire and what retire wrote itself, such as Visible 0.
    if (retired_) return record_.get(a);
    if (getOwn(a, v)) return v;
    return getCommon(a);
}

PeerValue WxPeer::getCommon(Aspect a) const {
    wxWindow* w = control();
    if (!w) return record_.get(a);
    switch (a) {
        case Aspect::Left:
            return PeerValue::of(w->GetPosition().x);
        case Aspect::Top:
            return PeerValue::of(w->GetPosition().y);
        case Aspect::Width:
            return PeerValue::of(w->GetSize().x);
        case Aspect::Height:
            return PeerValue::of(w->GetSize().y);
        case Aspect::ClientWidth:
            return PeerValue::of(w->GetClientSize().x);
        case Aspect::ClientHeight:
            return PeerValue::of(w->GetClientSize().y);
        case Aspect::Visible:
            return PeerValue::of(w->IsShown());
        case Aspect::Enabled:
            return PeerValue::of(w->IsEnabled());
        case Aspect::Background:
            return PeerValue::of(bgrOf(w->GetBackgroundColour()));
        case Aspect::FontColour:
            return PeerValue::of(bgrOf(w->GetForegroundColour()));
        case Aspect::FontName:
            return PeerValue::ofText(fromWx(w->GetFont().GetFaceName()));
        case Aspect::FontSize:
            return PeerValue::of(w->GetFont().GetPointSize());
        case Aspect::FontStyle: {
            wxFont f = w->GetFont();
            return PeerValue::of((f.GetWeight() >= wxFONTWEIGHT_BOLD ? 1 : 0) |
                                 (f.GetStyle() == wxFONTSTYLE_ITALIC ? 2 : 0) |
                                 (f.GetUnderlined() ? 4 : 0) | (f.GetStrikethrough() ? 8 : 0));
        }
        case Aspect::Hint:
            return PeerValue::ofText(fromWx(w->GetToolTipText()));
        case Aspect::Handle: {
            GtkWidget* widget = w->GetHandle();
            if (!widget) return PeerValue::of(0);
            // Realizing the widget gives it a GDK window if it has none. Without an X11 window
            // (another display server) the handle reads 0.
            if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
            GdkWindow* g = gtk_widget_get_window(widget);
            return PeerValue::of(g && GDK_IS_X11_WINDOW(g) ? (long long)gdk_x11_window_get_xid(g)
                                                           : 0);
        }
        case Aspect::OnPage: {
            // (a tab page's pages are the windows its notebook holds)
            wxWindow* page = w->GetParent();
            auto* book = page ? dynamic_cast<wxNotebook*>(page->GetParent()) : nullptr;
            // A part on a tab page sits in the page window, whose parent is the notebook. The
            // index is -1 when it is on no notebook page.
            return PeerValue::of(book ? book->FindPage(page) : -1);
        }
        default:
            return record_.get(a);
    }
}

bool WxPeer::focus() {
    wxWindow* w = control();
    // Hidden, disabled or retired parts cannot take focus, and the caller learns so from false.
    if (!w || retired_ || !w->IsShown() || !w->IsEnabled()) return false;
    // A top-level window is brought to the front first, so focus lands in a window that can be
    // seen.
    if (w->IsTopLevel()) w->Raise();
    w->SetFocus();
    return true;
}

void WxPeer::setParent(PartPeer* parent) {
    wxWindow* w = control();
    // Top-level windows stay where they are; only controls move between containers.
    if (!w || w->IsTopLevel()) return;
    wxWindow* target = mainClientArea();
    // A parent that is no WxPeer, such as the main window, leaves the main client area as the
    // target.
    if (auto* p = dynamic_cast<WxPeer*>(parent)) target = p->container();
    if (!target || target == w->GetParent() || target == w) return;
    w->Reparent(target);
    // An aligned part joins its new parent's list and is laid out there.
    if (record_.get(Aspect::Layout).number) applyLayout();
}

void WxPeer::retire() {
    if (retired_) return;
    // The kind lets go of its own state first (menu items unplace their entries).
    clear();
    if (wxWindow* w = control()) {
        if (w->GetDropTarget()) w->SetDropTarget(nullptr);
        w->Hide();
    }
    // Recorded so that a script reading Visible after retire gets 0.
    record_.set(Aspect::Visible, PeerValue::of(0));
    retired_ = true;
}

}  // namespace pola
