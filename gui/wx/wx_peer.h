// A part's control in a window: what every kind shares (where it stands, its
// colours and font, its hint, dropped files, the mouse and the keys), and the
// seam each kind fills in (making its control, its own aspects, its own
// notifications). Aspects a control has no use for are kept in a record.
#pragma once
#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <type_traits>  // (before the toolkit's headers, which use it unincluded)
#include <vector>

#include "core/part_peer.h"
#include "gui/part_record.h"

namespace pola {

// Which events a kind raises (bit n: slot n).
enum : unsigned {
    kClick = 1u << 1,
    kDoubleClick = 1u << 2,
    kMouseDown = 1u << 3,
    kMouseUp = 1u << 4,
    kKeyDown = 1u << 5,
    kKeyUp = 1u << 6,
    kChange = 1u << 7,
    kMouseMove = 1u << 8,
    kMouse = kMouseDown | kMouseUp | kMouseMove,
    kKeys = kKeyDown | kKeyUp,
};

class WxPeer : public PartPeer {
  public:
    using Raise = std::function<void(PartEvent&)>;
    WxPeer(int kind, Raise raise);
    ~WxPeer() override;
    WxPeer(const WxPeer&) = delete;
    WxPeer& operator=(const WxPeer&) = delete;

    void set(Aspect aspect, PeerValue value) override;
    PeerValue get(Aspect aspect) const override;
    bool focus() override;
    void setParent(PartPeer* parent) override;
    void retire() override;
    // What every control does: ToFront, ToBack among its siblings.
    PeerValue act(Act what, const PeerValue& arg) override;
    // The pop-up menu the part has (attached while the user asks for it).
    void attachPopup(PartPeer* popup) override { popup_ = popup; }
    PartPeer* attachedPopup() const { return popup_; }

    // Makes the control on parent (null: a top-level window) and connects it.
    void build(wxWindow* parent);
    wxWindow* control() const { return control_.get(); }
    // Where parts placed on this one go (null: it holds none).
    virtual wxWindow* container() { return nullptr; }
    int kind() const { return kind_; }
    void setRaise(Raise raise) { raise_ = std::move(raise); }

    // The main window's client area: where parts without a parent stand.
    static wxWindow*& mainClientArea();

  protected:
    virtual wxWindow* make(wxWindow* parent) = 0;
    // Connects the kind's own notifications (the mouse and the keys of the
    // kind's table are connected by the base).
    virtual void wire() {}
    // The windows whose mouse and key events are the part's (a grid's cells
    // lie in a child window).
    virtual std::vector<wxWindow*> eventSources() { return {control()}; }
    // The kind's aspects: true when handled.
    virtual bool setOwn(Aspect, const PeerValue&) { return false; }
    virtual bool getOwn(Aspect, PeerValue&) const { return false; }
    // What every control has (the base's part of set and get).
    void setCommon(Aspect a, const PeerValue& v);
    PeerValue getCommon(Aspect a) const;
    // Empties the control when its part is destroyed.
    virtual void clear() {}
    // Aspects carried over when the control is made again with another style.
    virtual std::vector<Aspect> kept() const { return {}; }
    // Makes the control again (a style the toolkit fixes at creation changed).
    void rebuild();

    // Reports an event of a slot the kind raises (others are dropped).
    void raise(PartEvent& e);
    void raiseSlot(int slot);
    bool raises(int slot) const { return slots_ & (1u << slot); }
    // Connects a handler that stops with the control (or the peer).
    template <typename E, typename F>
    void on(wxEvtHandler* source, const wxEventTypeTag<E>& type, F handler) {
        std::shared_ptr<WxPeer*> alive = alive_;
        source->Bind(type, [alive, handler](E& e) {
            if (*alive)
                handler(e);
            else
                e.Skip();
        });
    }
    // A window's point in the part's own coordinates.
    wxPoint partPoint(wxWindow* source, const wxPoint& p) const;
    // Raise clicks from the mouse (left button down and up on the part).
    bool mouseClicks_ = true;
    // The toolkit's click notification of the kind replaces the mouse's.
    void clickFrom(bool own) { mouseClicks_ = !own; }

    int kind_;
    unsigned slots_;
    Raise raise_;
    wxWeakRef<wxWindow> control_;
    PartRecord record_;
    std::shared_ptr<WxPeer*> alive_;
    // A value recorded as set by the script (its text says so).
    static PeerValue setByScript(long long n) {
        PeerValue v = PeerValue::of(n);
        v.text = "set";
        return v;
    }

  private:
    PartPeer* popup_ = nullptr;
    bool leftPressed_ = false;
    bool retired_ = false;
    bool inputModeSet_ = false;  // (the script set one: a rebuilt control takes it too)
    void wireMouse(wxWindow* source);
    void wireKeys(wxWindow* source);
    // A right click: the part's pop-up menu, when it has one, is shown over
    // source (true); else the control's own menu, if any.
    bool contextMenu(wxWindow* source);
    void setDrops(bool on);
    void applyLayout();
    void applyFont(const PeerValue* name, const PeerValue* size, const PeerValue* style);
    void dispose();
};

// Colours travel as 0x00BBGGRR.
wxColour colourOf(long long bgr);
long long bgrOf(const wxColour& c);
// A picture's pixels as a bitmap (a copy: for controls that keep their own).
wxBitmap bitmapOf(const PixelView& view);
// Lines of a text (CR LF, CR or LF between them) as the toolkit's text.
wxString textOfLines(const PeerValue& v);
// A text as lines and as one CR LF joined text.
PeerValue linesValue(const wxString& text);
// The input-method mode of a control's text field (0 off, 1 on, 2 hiragana,
// 3 katakana, 4 half-width katakana), as far as the desktop's input method
// lets a program ask for one; a control without a text field is left alone.
void applyInputMode(wxWindow* control, int mode);

}  // namespace pola
