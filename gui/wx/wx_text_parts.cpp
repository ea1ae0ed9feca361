// The parts that show or take text: button, edit, memo, rich edit, source
// editor, label and check box; the editing acts of the edits.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/fontdlg.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "gui/source_colours.h"
#include "gui/wx/wx_kinds.h"
#include "gui/wx/wx_peer.h"
#include "gui/wx/wx_picture.h"
#include "gui/wx/wx_text.h"

namespace pola {

namespace {

// Captions show "&" as it is.
wxString caption(const std::string& text) {
    wxString s = toWxLines(text);
    s.Replace("&", "&&");
    return s;
}

std::string captionText(const wxString& label) {
    wxString s = label;
    s.Replace("&&", "&");
    return fromWx(s);
}

// ---------------------------------------------------------------- button

class ButtonPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    wxWindow* make(wxWindow* parent) override {
        clickFrom(true);
        return new wxButton(parent, wxID_ANY, wxEmptyString);
    }
    wxButton* button() const { return static_cast<wxButton*>(control()); }
    void wire() override {
        on(button(), wxEVT_BUTTON, [this](wxCommandEvent&) { raiseSlot(1); });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        if (a == Aspect::Text) {
            button()->SetLabel(caption(v.text));
        } else if (a == Aspect::Picture) {
            record_.set(a, v);
            wxBitmap b = bitmapOf(v.picture);
            button()->SetBitmap(b.IsOk() ? wxBitmapBundle(b) : wxBitmapBundle());
        } else {
            return false;
        }
        return true;
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        if (a != Aspect::Text) return false;
        v = PeerValue::ofText(captionText(button()->GetLabel()));
        return true;
    }
    void clear() override { button()->SetLabel(wxEmptyString); }
    std::vector<Aspect> kept() const override { return {Aspect::Text}; }
};

// ---------------------------------------------------------------- the edits

// What the single-line, multi-line and rich edits share: their text, their
// selection and caret, editing on or off. Positions count characters.
template <typename Control>
bool setTextAspect(Control* c, Aspect a, const PeerValue& v, bool lines) {
    long from = 0, to = 0;
    c->GetSelection(&from, &to);
    switch (a) {
        case Aspect::Text:
            c->ChangeValue(lines ? textOfLines(v) : toWxLines(v.text));
            return true;
        case Aspect::Editable:
            c->SetEditable(v.number != 0);
            return true;
        case Aspect::SelectionStart: {
            long start = std::clamp<long>(long(v.number), 0, c->GetLastPosition());
            c->SetSelection(start, start + (to - from));
            return true;
        }
        case Aspect::SelectionLength:
            c->SetSelection(from,
                            std::clamp<long>(from + long(v.number), from, c->GetLastPosition()));
            return true;
        case Aspect::SelectedText:
            c->WriteText(toWxLines(v.text));
            return true;
        case Aspect::CaretLine:
        case Aspect::CaretColumn: {
            long x = 0, y = 0;
            c->PositionToXY(c->GetInsertionPoint(), &x, &y);
            (a == Aspect::CaretLine ? y : x) = std::max(0L, long(v.number));
            long pos = c->XYToPosition(x, y);
            if (pos < 0 && a == Aspect::CaretColumn)
                pos = c->XYToPosition(0, y) + c->GetLineLength(y);
            if (pos >= 0) c->SetInsertionPoint(pos);
            return true;
        }
        default:
            return false;
    }
}

template <typename Control>
bool getTextAspect(const Control* c, Aspect a, PeerValue& v, bool lines) {
    long from = 0, to = 0;
    c->GetSelection(&from, &to);
    switch (a) {
        case Aspect::Text:
            v = lines ? linesValue(c->GetValue()) : PeerValue::ofText(fromWx(c->GetValue()));
            return true;
        case Aspect::Editable:
            v = PeerValue::of(c->IsEditable());
            return true;
        case Aspect::SelectionStart:
            v = PeerValue::of(from);
            return true;
        case Aspect::SelectionLength:
            v = PeerValue::of(to - from);
            return true;
        case Aspect::SelectedText:
            v = PeerValue::ofText(fromWx(c->GetStringSelection()));
            return true;
        case Aspect::CaretLine:
        case Aspect::CaretColumn: {
            long x = 0, y = 0;
            c->PositionToXY(c->GetInsertionPoint(), &x, &y);
            v = PeerValue::of(a == Aspect::CaretLine ? y : x);
            return true;
        }
        default:
            return false;
    }
}

const std::vector<Aspect> kEditKept = {Aspect::Text, Aspect::Editable, Aspect::SelectionStart,
                                       Aspect::SelectionLength};

// The editing acts, for any control with the text editing calls (these copy
// and paste through the system clipboard themselves).
template <typename Control>
PeerValue editAct(Control* c, Act what) {
    switch (what) {
        case Act::Undo:
            if (c->CanUndo()) c->Undo();
            break;
        case Act::Cut:
            c->Cut();
            break;
        case Act::Copy:
            c->Copy();
            break;
        case Act::Paste:
            c->Paste();
            break;
        case Act::SelectAll:
            c->SelectAll();
            break;
        default:
            break;
    }
    return {};
}

// What an edit's text was before each change, for undoing them one by one
// (the toolkit's own single- and multi-line edits keep none).
//
// Typing is one step until the caret leaves the run: characters typed one
// after another, or deleted one after another by either key, and text typed
// where the deletion left off (typing over a selection), are undone
// together; a line break starts a step of its own. Anything else (a paste, a
// cut, the script's replacement of the selection) is a step by itself. When
// the script sets the whole text, the history starts again from it, as the
// platform's edits forget their undo when their text is set: undoing never
// brings back what a program replaced on purpose (a field it cleared, a file
// it loaded), only what the user did since. The history keeps the last 100
// steps and about 1 MB; the oldest go first.
class EditHistory {
  public:
    // The text as it now stands, after a change; false when nothing changed.
    bool changed(const wxString& now) {
        if (now == current_) return false;
        size_t prefix = 0, oldLen = current_.length(), newLen = now.length();
        while (prefix < oldLen && prefix < newLen && current_[prefix] == now[prefix]) ++prefix;
        size_t suffix = 0;
        while (suffix < oldLen - prefix && suffix < newLen - prefix &&
               current_[oldLen - 1 - suffix] == now[newLen - 1 - suffix])
            ++suffix;
        size_t removed = oldLen - prefix - suffix, inserted = newLen - prefix - suffix;
        bool merge = false;
        Run run = Run::None;
        size_t end = prefix;
        if (removed == 0) {
            wxString added = now.Mid(prefix, inserted);
            bool lineBreak = added.find_first_of("\r\n") != wxString::npos;
            merge = run_ != Run::None && runEnd_ == prefix && !lineBreak;
            run = Run::Typing;
            end = prefix + inserted;
        } else if (inserted == 0) {
            // (backspace: the run's end moves back; delete: it stays put)
            merge = run_ == Run::Deleting && (runEnd_ == prefix + removed || runEnd_ == prefix);
            run = Run::Deleting;
        }
        if (!merge) push(current_);
        current_ = now;
        run_ = run;
        runEnd_ = end;
        return true;
    }
    // The next change is a step of its own.
    void cut() { run_ = Run::None; }
    // The history starts again from this text.
    void restart(const wxString& text) {
        steps_.clear();
        size_ = 0;
        current_ = text;
        run_ = Run::None;
    }
    bool canUndo() const { return !steps_.empty(); }
    // The text before the last step (the history forgets the step), and
    // where the caret goes: after what came back.
    wxString undo(long& caret) {
        wxString back = steps_.back();
        steps_.pop_back();
        size_ -= back.length();
        size_t prefix = 0;
        while (prefix < back.length() && prefix < current_.length() &&
               back[prefix] == current_[prefix])
            ++prefix;
        size_t suffix = 0;
        while (suffix < back.length() - prefix && suffix < current_.length() - prefix &&
               back[back.length() - 1 - suffix] == current_[current_.length() - 1 - suffix])
            ++suffix;
        caret = long(back.length() - suffix);
        current_ = back;
        run_ = Run::None;
        return back;
    }

    static constexpr size_t kMaxSteps = 100;
    static constexpr size_t kMaxChars = (1u << 20) / sizeof(wxChar);

  private:
    enum class Run { None, Typing, Deleting };
    std::deque<wxString> steps_;
    size_t size_ = 0;  // characters kept in steps_
    wxString current_;
    Run run_ = Run::None;
    size_t runEnd_ = 0;  // where the caret stands after the run so far
    void push(const wxString& text) {
        steps_.push_back(text);
        size_ += text.length();
        // (the newest step stays, however large)
        while (steps_.size() > 1 && (steps_.size() > kMaxSteps || size_ > kMaxChars)) {
            size_ -= steps_.front().length();
            steps_.pop_front();
        }
    }
};

// A single-line edit (one line) or a memo (several; its scroll bars and
// wrapping are fixed at creation, so changing them makes the control again).
class EditPeer : public WxPeer {
  public:
    EditPeer(int kind, Raise raise) : WxPeer(kind, std::move(raise)), multi_(kind != pkEdit) {
        if (multi_) record_.set(Aspect::ScrollBars, PeerValue::of(3));
        record_.set(Aspect::BorderStyle, PeerValue::of(1));
    }

  protected:
    bool multi_;
    wxTextCtrl* edit() const { return static_cast<wxTextCtrl*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        long style = record_.get(Aspect::BorderStyle).number ? 0 : wxBORDER_NONE;
        if (multi_) {
            style |= wxTE_MULTILINE;
            bool wrap = record_.get(Aspect::Wrap).number;
            long bars = record_.get(Aspect::ScrollBars).number;
            style |= wrap ? wxTE_WORDWRAP : wxTE_DONTWRAP;
            if (!wrap && (bars & 2)) style |= wxHSCROLL;
        }
        return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              style);
    }
    EditHistory history_;
    void wire() override {
        history_.restart(edit()->GetValue());
        on(edit(), wxEVT_TEXT, [this](wxCommandEvent& e) {
            e.Skip();
            history_.changed(edit()->GetValue());
            raiseSlot(7);
        });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        if (a == Aspect::BorderStyle ||
            (multi_ && (a == Aspect::Wrap || a == Aspect::ScrollBars))) {
            bool changed = record_.get(a).number != v.number;
            record_.set(a, v);
            if (changed) rebuild();
            return true;
        }
        if (a == Aspect::SelectedText) history_.cut();
        bool handled = setTextAspect(edit(), a, v, multi_);
        if (a == Aspect::Text) history_.restart(edit()->GetValue());
        if (a == Aspect::SelectedText) history_.cut();
        return handled;
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        return getTextAspect(edit(), a, v, multi_);
    }
    void clear() override {
        edit()->ChangeValue(wxEmptyString);
        history_.restart(wxEmptyString);
    }
    std::vector<Aspect> kept() const override { return kEditKept; }

  public:
    PeerValue act(Act what, const PeerValue&) override {
        wxTextCtrl* e = edit();
        if (!e) return {};
        if (what == Act::Undo) {
            // (what changed since the last event counts as a step first)
            history_.changed(e->GetValue());
            if (!history_.canUndo()) return {};
            long caret = 0;
            wxString back = history_.undo(caret);
            // (the change is reported as any other, and is no step itself)
            e->ChangeValue(back);
            e->SetInsertionPoint(std::min(caret, e->GetLastPosition()));
            raiseSlot(7);
            return {};
        }
        if (what == Act::Cut || what == Act::Paste) history_.cut();
        PeerValue out = editAct(e, what);
        if (what == Act::Cut || what == Act::Paste) {
            history_.changed(e->GetValue());
            history_.cut();
        }
        return out;
    }
};

// ---------------------------------------------------------------- rich edit

// The toolkit's rich text control, which always wraps its lines at its own
// width and scrolls only up and down: laid out on a width no line reaches
// when it is not to wrap, and then scrolled sideways as far as its widest
// line when the horizontal bar is on.
class RichTextBox : public wxRichTextCtrl {
  public:
    using wxRichTextCtrl::wxRichTextCtrl;
    bool wrap = true;
    bool horizontal = true;

    void DoLayoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, wxRichTextDrawingContext& context,
                        const wxRect& rect, const wxRect& parentRect, int flags) override {
        wxRect r = rect, parent = parentRect;
        if (!wrap) r.width = parent.width = kUnwrapped;
        wxRichTextCtrl::DoLayoutBuffer(buffer, dc, context, r, parent, flags);
    }
    void SetupScrollbars(bool atTop = false, bool fromOnPaint = false) override {
        wxRichTextCtrl::SetupScrollbars(atTop, fromOnPaint);
        if (wrap || !horizontal || IsFrozen()) return;
        int widest = 0;
        for (wxRichTextObject* node : GetBuffer().GetChildren())
            if (auto* para = dynamic_cast<wxRichTextParagraph*>(node))
                for (const wxRichTextLine* line : para->GetLines())
                    widest = std::max(widest, line->GetAbsolutePosition().x + line->GetSize().x);
        int unitX = 0, unitY = 0, x = 0, y = 0;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        GetViewStart(&x, &y);
        int client = GetClientSize().x;
        int unitsY = unitY > 0 ? (GetVirtualSize().y + unitY - 1) / unitY : 0;
        if (widest + 8 <= client) return;
        // (units of 10 pixels; the vertical ones as the control chose them)
        SetScrollbars(10, unitY, (widest + 8 + 9) / 10, unitsY, x, y, true);
    }

  private:
    static constexpr int kUnwrapped = 1 << 20;
};

// Text in runs of fonts, sizes, colours and styles; the selection takes a
// style, and the runs are read back for saving.
class RichEditPeer : public WxPeer {
  public:
    RichEditPeer(int kind, Raise raise) : WxPeer(kind, std::move(raise)) {
        record_.set(Aspect::ScrollBars, PeerValue::of(3));
        record_.set(Aspect::BorderStyle, PeerValue::of(1));
    }
    PeerValue act(Act what, const PeerValue& arg) override {
        if (!control()) return {};
        switch (what) {
            case Act::ApplyTextStyle:
                applyStyle(arg.lines);
                return {};
            case Act::StyledRuns:
                return runs();
            default:
                return editAct(rich(), what);
        }
    }

  protected:
    RichTextBox* rich() const { return static_cast<RichTextBox*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        long style = wxRE_MULTILINE | (record_.get(Aspect::BorderStyle).number ? 0 : wxBORDER_NONE);
        auto* box = new RichTextBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxSize(185, 89), style);
        applyBars(box);
        return box;
    }
    // Wrapping and the bars as recorded: a wrapping box never needs the
    // horizontal bar; the vertical one shows when on and needed.
    void applyBars(RichTextBox* box) {
        long bars = record_.get(Aspect::ScrollBars).number;
        bool wrap = record_.get(Aspect::Wrap).number != 0;
        bool relayout = box->wrap != wrap;
        box->wrap = wrap;
        box->horizontal = (bars & 2) != 0;
        box->EnableVerticalScrollbar((bars & 1) != 0);
        if (relayout) {
            box->GetBuffer().Invalidate(wxRICHTEXT_ALL);
            box->LayoutContent();
        }
        if (box->wrap || !box->horizontal) box->SetScrollbars(0, 0, 0, 0, 0, 0, true);
        box->SetupScrollbars();
        box->Refresh();
    }
    void wire() override {
        on(rich(), wxEVT_TEXT, [this](wxCommandEvent& e) {
            e.Skip();
            raiseSlot(7);
        });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        if (a == Aspect::BorderStyle || a == Aspect::ScrollBars || a == Aspect::Wrap) {
            bool changed = record_.get(a).number != v.number;
            record_.set(a, v);
            if (changed && a == Aspect::BorderStyle) rebuild();
            if (changed && a != Aspect::BorderStyle) applyBars(rich());
            return true;
        }
        bool handled = setTextAspect(rich(), a, v, true);
        // (the sideways reach follows the widest line)
        if (handled && a == Aspect::Text && !rich()->wrap) rich()->SetupScrollbars();
        return handled;
    }
    bool getOwn(Aspect a, PeerValue& v) const override { return getTextAspect(rich(), a, v, true); }
    void clear() override { rich()->Clear(); }
    std::vector<Aspect> kept() const override { return kEditKept; }

    // lines: font name, points, colour 0x00BBGGRR, style bits
    void applyStyle(const std::vector<std::string>& lines) {
        if (lines.size() < 4) return;
        wxRichTextAttr attr;
        if (!lines[0].empty()) attr.SetFontFaceName(toWx(lines[0]));
        long points = std::atol(lines[1].c_str());
        if (points > 0) attr.SetFontSize(int(points));
        attr.SetTextColour(colourOf(std::atoll(lines[2].c_str())));
        unsigned bits = unsigned(std::atol(lines[3].c_str()));
        attr.SetFontWeight(bits & 1 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        attr.SetFontStyle(bits & 2 ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
        attr.SetFontUnderlined((bits & 4) != 0);
        attr.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
        attr.SetTextEffects(bits & 8 ? wxTEXT_ATTR_EFFECT_STRIKETHROUGH : 0);
        wxRichTextCtrl* c = rich();
        long from = 0, to = 0;
        c->GetSelection(&from, &to);
        if (from < to)
            c->SetStyleEx(wxRichTextRange(from, to - 1), attr);
        else
            c->SetDefaultStyle(attr);
    }
    // Runs of one style: text, font, points, colour, style bits.
    PeerValue runs() const {
        wxRichTextCtrl* c = rich();
        PeerValue out;
        wxFont base = c->GetFont();
        auto add = [&](const wxString& text, const wxRichTextAttr& a) {
            std::vector<std::string> run = {
                fromWx(text),
                fromWx(a.HasFontFaceName() ? a.GetFontFaceName() : base.GetFaceName()),
                std::to_string(a.HasFontPointSize() ? a.GetFontSize() : base.GetPointSize()),
                std::to_string(a.HasTextColour() ? bgrOf(a.GetTextColour()) : 0),
                std::to_string(
                    (a.HasFontWeight() && a.GetFontWeight() >= wxFONTWEIGHT_BOLD ? 1 : 0) |
                    (a.HasFontItalic() && a.GetFontStyle() == wxFONTSTYLE_ITALIC ? 2 : 0) |
                    (a.HasFontUnderlined() && a.GetFontUnderlined() ? 4 : 0) |
                    (a.HasTextEffects() && (a.GetTextEffects() & wxTEXT_ATTR_EFFECT_STRIKETHROUGH)
                         ? 8
                         : 0))};
            if (!out.cells.empty() &&
                std::equal(run.begin() + 1, run.end(), out.cells.back().begin() + 1))
                out.cells.back()[0] += run[0];
            else
                out.cells.push_back(std::move(run));
        };
        wxRichTextParagraphLayoutBox& buffer = c->GetBuffer();
        bool first = true;
        for (wxRichTextObject* node : buffer.GetChildren()) {
            auto* para = dynamic_cast<wxRichTextParagraph*>(node);
            if (!para) continue;
            if (!first && !out.cells.empty()) out.cells.back()[0] += "\r\n";
            first = false;
            for (wxRichTextObject* child : para->GetChildren()) {
                auto* plain = dynamic_cast<wxRichTextPlainText*>(child);
                if (plain)
                    add(plain->GetText(), para->GetCombinedAttributes(plain->GetAttributes()));
            }
        }
        return out;
    }
};

// ---------------------------------------------------------------- source editor

// The script's colours, by style number (the numbers of colours::Colour);
// 0 is the control's own text colour.
struct StyleLook {
    unsigned char r, g, b;
    bool bold;
};
const StyleLook kStyleLooks[colours::kColours] = {
    {0, 0, 0, false},      // plain (unused: style 0 keeps the control's own colour)
    {0, 128, 0, false},    // comment
    {163, 21, 21, false},  // text
    {128, 0, 160, false},  // embedded expression
    {0, 110, 150, false},  // number
    {0, 0, 200, true},     // label
    {0, 0, 128, true},     // keyword
};

class SourceEditorPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;
    PeerValue act(Act what, const PeerValue&) override {
        if (!control()) return {};
        if (what != Act::EditorSettings) return editAct(editor(), what);
        // the settings window: the font (its name, size and colour)
        wxFontData data;
        data.SetInitialFont(editor()->StyleGetFont(wxSTC_STYLE_DEFAULT));
        data.SetColour(editor()->StyleGetForeground(wxSTC_STYLE_DEFAULT));
        wxFontDialog dialog(wxGetTopLevelParent(editor()), data);
        if (dialog.ShowModal() != wxID_OK) return {};
        wxFontData chosen = dialog.GetFontData();
        setCommon(Aspect::FontName,
                  PeerValue::ofText(fromWx(chosen.GetChosenFont().GetFaceName())));
        setCommon(Aspect::FontSize, PeerValue::of(chosen.GetChosenFont().GetPointSize()));
        setCommon(Aspect::FontColour, PeerValue::of(bgrOf(chosen.GetColour())));
        restyle();
        return {};
    }

  protected:
    bool setting_ = false;
    wxStyledTextCtrl* editor() const { return static_cast<wxStyledTextCtrl*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        auto* e = new wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 120));
        e->SetMarginWidth(0, e->TextWidth(wxSTC_STYLE_LINENUMBER, "_9999"));
        e->SetMarginType(0, wxSTC_MARGIN_NUMBER);
        e->SetMarginWidth(1, 0);
        return e;
    }
    // The default style from the control's font and colours, given to every
    // style; then the script's colours.
    void restyle() {
        wxStyledTextCtrl* e = editor();
        e->StyleSetFont(wxSTC_STYLE_DEFAULT, e->GetFont());
        e->StyleSetForeground(wxSTC_STYLE_DEFAULT, e->GetForegroundColour());
        e->StyleSetBackground(wxSTC_STYLE_DEFAULT, e->GetBackgroundColour());
        e->StyleClearAll();
        for (int k = 1; k < colours::kColours; ++k) {
            const StyleLook& look = kStyleLooks[k];
            e->StyleSetForeground(k, wxColour(look.r, look.g, look.b));
            e->StyleSetBold(k, look.bold);
        }
    }
    // Colours the lines from the first not coloured yet to the one holding
    // end. Each line starts in what the line before left open (kept as the
    // line's state); the text is read as the runtime reads it, in CP932, and
    // the runs are mapped back to the control's UTF-8 bytes.
    void colourTo(int end) {
        wxStyledTextCtrl* e = editor();
        int line = e->LineFromPosition(e->GetEndStyled());
        int last = e->LineFromPosition(std::min(end, e->GetLength()));
        colours::LineState state =
            colours::LineState::unpack(line > 0 ? e->GetLineState(line - 1) : 0);
        for (; line <= last; ++line) {
            int start = e->PositionFromLine(line);
            int stop =
                line + 1 < e->GetLineCount() ? e->PositionFromLine(line + 1) : e->GetLength();
            if (stop < start) break;
            wxCharBuffer raw = e->GetTextRangeRaw(start, stop);
            std::string_view utf8(raw.data(), size_t(stop - start));
            std::string sjis = fromUtf8(utf8);
            std::vector<colours::Run> runs = colours::colour(sjis, state);
            std::vector<size_t> at = colours::utf8Offsets(sjis, utf8);
            e->StartStyling(start);
            if (at.empty()) {
                // (never for the control's own text; plain rather than wrong)
                e->SetStyling(stop - start, 0);
            } else {
                for (const colours::Run& r : runs)
                    e->SetStyling(int(at[r.start + r.length] - at[r.start]), int(r.colour));
            }
            e->SetLineState(line, state.pack());
        }
    }
    void wire() override {
        editor()->SetLexer(wxSTC_LEX_CONTAINER);
        restyle();
        on(editor(), wxEVT_STC_STYLENEEDED,
           [this](wxStyledTextEvent& e) { colourTo(e.GetPosition()); });
        on(editor(), wxEVT_STC_CHANGE, [this](wxStyledTextEvent& e) {
            e.Skip();
            if (!setting_) raiseSlot(7);
        });
        // the wheel moves one line a notch
        on(editor(), wxEVT_MOUSEWHEEL,
           [this](wxMouseEvent& e) { editor()->LineScroll(0, e.GetWheelRotation() > 0 ? -1 : 1); });
    }
    // Scintilla counts bytes of UTF-8; parts count characters.
    long chars(int pos) const { return editor()->CountCharacters(0, pos); }
    int bytes(long chars) const {
        int p = editor()->PositionRelative(0, int(std::max(0L, chars)));
        return chars > 0 && p == 0 ? editor()->GetLength() : p;
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        wxStyledTextCtrl* e = editor();
        setting_ = true;
        bool handled = true;
        switch (a) {
            case Aspect::Text:
                e->SetText(textOfLines(v));
                break;
            case Aspect::Editable:
                e->SetReadOnly(v.number == 0);
                break;
            case Aspect::SelectionStart: {
                int len = e->GetSelectionEnd() - e->GetSelectionStart();
                int start = bytes(long(v.number));
                e->SetSelection(start, std::min(start + len, e->GetLength()));
                break;
            }
            case Aspect::SelectionLength: {
                long start = chars(e->GetSelectionStart());
                e->SetSelection(bytes(start), bytes(start + long(v.number)));
                break;
            }
            case Aspect::SelectedText:
                e->ReplaceSelection(toWxLines(v.text));
                break;
            case Aspect::CaretLine:
                e->GotoLine(int(std::max(0LL, v.number)));
                break;
            case Aspect::CaretColumn:
                e->GotoPos(e->FindColumn(e->GetCurrentLine(), int(std::max(0LL, v.number))));
                break;
            case Aspect::Wrap:
                record_.set(a, v);
                e->SetWrapMode(v.number ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
                break;
            case Aspect::FontName:
            case Aspect::FontSize:
            case Aspect::FontColour:
            case Aspect::Background:
                setCommon(a, v);
                restyle();
                break;
            case Aspect::TabWidth:
                e->SetTabWidth(int(std::clamp(v.number, 1LL, 64LL)));
                break;
            case Aspect::LineNumbers:
                e->SetMarginWidth(0, v.number ? e->TextWidth(wxSTC_STYLE_LINENUMBER, "_9999") : 0);
                break;
            default:
                handled = false;
        }
        setting_ = false;
        return handled;
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        wxStyledTextCtrl* e = editor();
        switch (a) {
            case Aspect::Text:
                v = linesValue(e->GetText());
                return true;
            case Aspect::Editable:
                v = PeerValue::of(!e->GetReadOnly());
                return true;
            case Aspect::SelectionStart:
                v = PeerValue::of(chars(e->GetSelectionStart()));
                return true;
            case Aspect::SelectionLength:
                v = PeerValue::of(chars(e->GetSelectionEnd()) - chars(e->GetSelectionStart()));
                return true;
            case Aspect::SelectedText:
                v = PeerValue::ofText(fromWx(e->GetSelectedText()));
                return true;
            case Aspect::CaretLine:
                v = PeerValue::of(e->GetCurrentLine());
                return true;
            case Aspect::CaretColumn:
                v = PeerValue::of(e->GetColumn(e->GetCurrentPos()));
                return true;
            case Aspect::Wrap:
                v = PeerValue::of(e->GetWrapMode() != wxSTC_WRAP_NONE);
                return true;
            case Aspect::TabWidth:
                v = PeerValue::of(e->GetTabWidth());
                return true;
            case Aspect::LineNumbers:
                v = PeerValue::of(e->GetMarginWidth(0) > 0);
                return true;
            default:
                return false;
        }
    }
    void clear() override {
        setting_ = true;
        editor()->ClearAll();
        setting_ = false;
    }
};

// ---------------------------------------------------------------- label

// A caption painted on the parent's colour (transparent) or its own.
// A caption drawn over what lies beneath it (transparent: the toolkit then
// paints no background) or on its own colour. Transparency is chosen when
// the window is made.
class LabelWindow : public wxWindow {
  public:
    LabelWindow(wxWindow* parent, bool see_through) : transparent(see_through) {
        SetBackgroundStyle(see_through && parent->IsTransparentBackgroundSupported()
                               ? wxBG_STYLE_TRANSPARENT
                               : wxBG_STYLE_PAINT);
        Create(parent, wxID_ANY);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            auto* beneath = dynamic_cast<PictureCanvas*>(GetParent());
            if (GetBackgroundStyle() == wxBG_STYLE_TRANSPARENT) {
            } else if (transparent && beneath) {
                beneath->paintOn(dc, GetPosition(), GetClientSize());
            } else {
                wxColour back = transparent && GetParent() ? GetParent()->GetBackgroundColour()
                                                           : GetBackgroundColour();
                dc.SetBackground(wxBrush(back));
                dc.Clear();
            }
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            dc.DrawText(text, 0, 0);
        });
    }
    wxString text;
    bool transparent;
    void fit() {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        wxCoord w = 0, h = 0;
        dc.GetMultiLineTextExtent(text.empty() ? wxString(" ") : text, &w, &h);
        SetSize(text.empty() ? 1 : w, h);
        Refresh();
    }
};

class LabelPeer : public WxPeer {
  public:
    LabelPeer(int kind, Raise raise) : WxPeer(kind, std::move(raise)) {
        record_.set(Aspect::Transparent, PeerValue::of(1));
    }

  protected:
    LabelWindow* label() const { return static_cast<LabelWindow*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        auto* l = new LabelWindow(parent, record_.get(Aspect::Transparent).number != 0);
        l->fit();
        return l;
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::Text:
                label()->text = toWxLines(v.text);
                label()->fit();
                return true;
            case Aspect::Transparent: {
                bool changed = label()->transparent != (v.number != 0);
                record_.set(a, PeerValue::of(v.number != 0));
                if (changed) rebuild();
                return true;
            }
            case Aspect::FontName:
            case Aspect::FontSize:
            case Aspect::FontStyle:
                setCommon(a, v);
                label()->fit();
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        if (a == Aspect::Text)
            v = PeerValue::ofText(fromWx(label()->text));
        else if (a == Aspect::Transparent)
            v = PeerValue::of(label()->transparent);
        else
            return false;
        return true;
    }
    void clear() override {
        label()->text.clear();
        label()->Refresh();
    }
    std::vector<Aspect> kept() const override { return {Aspect::Text}; }
};

// ---------------------------------------------------------------- check box

class CheckPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    wxCheckBox* box() const { return static_cast<wxCheckBox*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        clickFrom(true);
        return new wxCheckBox(parent, wxID_ANY, wxEmptyString);
    }
    void wire() override {
        on(box(), wxEVT_CHECKBOX, [this](wxCommandEvent&) { raiseSlot(1); });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        if (a == Aspect::Text)
            box()->SetLabel(caption(v.text));
        else if (a == Aspect::Checked)
            box()->SetValue(v.number != 0);
        else
            return false;
        return true;
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        if (a == Aspect::Text)
            v = PeerValue::ofText(captionText(box()->GetLabel()));
        else if (a == Aspect::Checked)
            v = PeerValue::of(box()->GetValue());
        else
            return false;
        return true;
    }
    void clear() override { box()->SetLabel(wxEmptyString); }
};

}  // namespace

std::unique_ptr<WxPeer> newTextPeer(int kind, WxPeer::Raise raise) {
    switch (kind) {
        case pkButton:
            return std::make_unique<ButtonPeer>(kind, std::move(raise));
        case pkEdit:
        case pkMemo:
            return std::make_unique<EditPeer>(kind, std::move(raise));
        case pkRichEdit:
            return std::make_unique<RichEditPeer>(kind, std::move(raise));
        case pkSourceEditor:
            return std::make_unique<SourceEditorPeer>(kind, std::move(raise));
        case pkLabel:
            return std::make_unique<LabelPeer>(kind, std::move(raise));
        case pkCheck:
            return std::make_unique<CheckPeer>(kind, std::move(raise));
        default:
            return nullptr;
    }
}

}  // namespace pola
