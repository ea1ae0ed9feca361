// The parts that offer choices or a scale: combo, list, radio group, scroll
// bar, track, grid and tree.
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <map>

#include "gui/wx/wx_kinds.h"
#include "gui/wx/wx_text.h"

namespace pola {

namespace {

// Each line is converted with toWx, in order; an empty lines vector gives no items.
wxArrayString itemsOf(const PeerValue& v) {
    wxArrayString items;
    for (const std::string& line : v.lines) items.Add(toWx(line));
    return items;
}

PeerValue linesOf(const wxArrayString& items) {
    PeerValue v;
    for (const wxString& s : items) v.lines.push_back(fromWx(s));
    return v;
}

// The items a control was last given and as it gives them back, while it
// holds just those (an unsorted one): a control filled a line at a time (its
// items read, one added, set again) is given only the new lines, and its items
// are not read out of it at every round. A line with a NUL, which the control
// shows cut short, or any other change sets the items whole.
struct KnownItems {
    // given holds the lines exactly as the caller passed them, and shown holds each one after the
    // toWx/fromWx round trip, which is what the control reports back (a line with a NUL comes back
    // cut short).
    std::vector<std::string> given, shown;
    void forget() {
        given.clear();
        shown.clear();
    }
    // Only the count is compared: the control is taken to hold the known items when it has as many
    // as shown.
    bool hold(unsigned count) const { return count == shown.size(); }
    // Whether the lines are those given before with more after them, none
    // holding a NUL (otherwise the items are set whole).
    bool onlyAdded(unsigned count, const std::vector<std::string>& lines) const {
        const auto cut = [](const std::string& line) {
            return line.find('\0') != std::string::npos;
        };
        // For example, with given {"a","b"}, a control of 2 items and lines {"a","b","c"}, the
        // result is true and only "c" is appended. Lines {"a","x"}, or lines shorter than given,
        // give false and the items are set whole.
        return hold(count) && given.size() <= lines.size() &&
               std::equal(given.begin(), given.end(), lines.begin()) &&
               std::none_of(lines.begin() + static_cast<std::ptrdiff_t>(given.size()), lines.end(),
                            cut);
    }
    // The new lines to append, noted as given and shown.
    wxArrayString add(const std::vector<std::string>& lines) {
        wxArrayString more;
        // Appending starts after the lines already given, so earlier ones are not sent again.
        for (size_t i = given.size(); i < lines.size(); ++i) {
            more.Add(toWx(lines[i]));
            // shown gets the appended text as the control will return it, not the raw line.
            shown.push_back(fromWx(more.Last()));
        }
        given = lines;
        return more;
    }
    // After the items were set whole (a sorted control's order is its own:
    // nothing is known of it).
    void set(bool sorted, const std::vector<std::string>& lines, const wxArrayString& now) {
        forget();
        // For a sorted control both lists stay empty, and callers check sorted() before using
        // them.
        if (sorted) return;
        given = lines;
        // shown is read back from the control itself, so it matches what GetStrings returns until
        // the items change.
        for (const wxString& item : now) shown.push_back(fromWx(item));
    }
};

// ---------------------------------------------------------------- combo

// A drop-down list with editable text; a fixed list and sorting are chosen
// at creation, so changing them makes the control again.
class ComboPeer : public WxPeer {
  public:
    ComboPeer(int kind, Raise raise) : WxPeer(kind, std::move(raise)) {
        // Editable is on by default, so a new combo is made as a drop-down with text that can be
        // typed into unless Editable is turned off.
        record_.set(Aspect::Editable, PeerValue::of(1));
    }

  protected:
    KnownItems known_;
    bool sorted() const { return record_.get(Aspect::Sorted).number != 0; }
    wxComboBox* combo() const { return static_cast<wxComboBox*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        // A new control starts empty, so the known items no longer describe it.
        known_.forget();
        clickFrom(true);
        // Editable and Sorted are read from the record here, which is why changing either one
        // calls rebuild.
        long style = record_.get(Aspect::Editable).number ? wxCB_DROPDOWN : wxCB_READONLY;
        if (record_.get(Aspect::Sorted).number) style |= wxCB_SORT;
        return new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              nullptr, style);
    }
    void wire() override {
        on(combo(), wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
            // Skip lets the toolkit carry on with its own handling of the event after the slot is
            // raised.
            e.Skip();
            raiseSlot(1);
        });
        on(combo(), wxEVT_TEXT, [this](wxCommandEvent& e) {
            e.Skip();
            raiseSlot(7);
        });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        wxComboBox* c = combo();
        long from = 0, to = 0;
        // The current selection is read first so that SelectionStart keeps the length and
        // SelectionLength keeps the start.
        c->GetSelection(&from, &to);
        switch (a) {
            case Aspect::Editable:
            case Aspect::Sorted: {
                // Only a change between zero and nonzero rebuilds; setting 2 when 1 is stored
                // updates the record without making the control again.
                bool changed = (record_.get(a).number != 0) != (v.number != 0);
                record_.set(a, v);
                if (changed) rebuild();
                return true;
            }
            case Aspect::Items: {
                // The typed text is saved because Set and Append can change it; it is put back
                // below.
                wxString text = c->GetValue();
                // (one the text may be typed into: nothing is chosen after it and the
                // text is kept, as after setting the items whole)
                if (c->IsEditable() && !sorted() && known_.onlyAdded(c->GetCount(), v.lines)) {
                    wxArrayString more = known_.add(v.lines);
                    if (!more.IsEmpty()) c->Append(more);
                    c->SetSelection(wxNOT_FOUND);
                } else {
                    c->Set(itemsOf(v));
                    known_.set(sorted(), v.lines, c->GetStrings());
                }
                // ChangeValue restores the text without sending a text event, so restoring it does
                // not raise slot 7.
                if (c->IsEditable()) c->ChangeValue(text);
                return true;
            }
            case Aspect::Selected:
                // An index at or past the count is ignored, and a negative one clears the choice.
                if (v.number >= 0 && v.number < c->GetCount())
                    c->SetSelection(int(v.number));
                else if (v.number < 0)
                    c->SetSelection(wxNOT_FOUND);
                return true;
            case Aspect::Text:
                // A read-only combo has no free text, so the text instead chooses the item that
                // matches it.
                if (c->IsEditable())
                    c->ChangeValue(toWx(v.text));
                else
                    c->SetStringSelection(toWx(v.text));
                return true;
            case Aspect::SelectionStart:
                // For example, with 2..5 selected (length 3), setting the start to 4 selects 4..7.
                c->SetSelection(long(v.number), long(v.number) + (to - from));
                return true;
            case Aspect::SelectionLength:
                c->SetSelection(from, from + long(v.number));
                return true;
            case Aspect::SelectedText:
                // The text is written into the editable text at its current selection or insertion
                // point.
                c->WriteText(toWx(v.text));
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        wxComboBox* c = combo();
        long from = 0, to = 0;
        c->GetSelection(&from, &to);
        switch (a) {
            case Aspect::Editable:
            case Aspect::Sorted:
                v = PeerValue::of(record_.get(a).number != 0);
                return true;
            case Aspect::Items:
                // While the control holds just the known items, the saved round-trip texts are
                // returned without reading the control.
                if (!sorted() && known_.hold(c->GetCount()))
                    v.lines = known_.shown;
                else
                    v = linesOf(c->GetStrings());
                return true;
            case Aspect::Selected:
                v = PeerValue::of(c->GetSelection());
                return true;
            case Aspect::Text:
                v = PeerValue::ofText(fromWx(c->GetValue()));
                return true;
            case Aspect::SelectionStart:
                v = PeerValue::of(from);
                return true;
            case Aspect::SelectionLength:
                v = PeerValue::of(to - from);
                return true;
            case Aspect::SelectedText:
                // The selected text is cut from the current value by the selection's start and
                // length.
                v = PeerValue::ofText(fromWx(c->GetValue().Mid(from, to - from)));
                return true;
            default:
                return false;
        }
    }
    void clear() override {
        // The items are removed, so the known lists are forgotten as well, which keeps hold() from
        // matching stale text.
        combo()->Clear();
        known_.forget();
    }
    std::vector<Aspect> kept() const override {
        return {Aspect::Items, Aspect::Selected, Aspect::Text};
    }
};

// ---------------------------------------------------------------- list

class ListPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    KnownItems known_;
    bool sorted() const { return record_.get(Aspect::Sorted).number != 0; }
    wxListBox* list() const { return static_cast<wxListBox*>(control()); }
    bool multi() const { return record_.get(Aspect::MultiSelect).number != 0; }
    wxWindow* make(wxWindow* parent) override {
        known_.forget();
        clickFrom(true);
        // Multi-select uses extended selection (shift and control clicks), and single-select
        // allows one item; both are fixed at creation.
        long style = multi() ? wxLB_EXTENDED : wxLB_SINGLE;
        if (record_.get(Aspect::Sorted).number) style |= wxLB_SORT;
        return new wxListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, style);
    }
    void wire() override {
        on(list(), wxEVT_LISTBOX, [this](wxCommandEvent& e) {
            e.Skip();
            raiseSlot(1);
        });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        wxListBox* l = list();
        switch (a) {
            case Aspect::MultiSelect:
            case Aspect::Sorted: {
                bool changed = (record_.get(a).number != 0) != (v.number != 0);
                record_.set(a, v);
                if (changed) rebuild();
                return true;
            }
            case Aspect::Items:
                // As with the combo, an unsorted list that is being filled a line at a time gets
                // only its new lines appended.
                if (!sorted() && known_.onlyAdded(l->GetCount(), v.lines)) {
                    wxArrayString more = known_.add(v.lines);
                    if (!more.IsEmpty()) l->Append(more);
                    return true;
                }
                l->Set(itemsOf(v));
                known_.set(sorted(), v.lines, l->GetStrings());
                return true;
            case Aspect::Selected:
                // In multi-select the other selections are cleared first, so Selected leaves at
                // most one item chosen; a negative index then leaves nothing chosen.
                if (multi()) l->DeselectAll();
                if (v.number >= 0 && v.number < l->GetCount())
                    l->SetSelection(int(v.number));
                else if (v.number < 0 && !multi())
                    l->SetSelection(wxNOT_FOUND);
                return true;
            case Aspect::SelectedItems:
                l->DeselectAll();
                for (const std::string& line : v.lines) {
                    // Each line is read as a number with atol, so a line that is not a number
                    // reads as 0 and chooses the first item. Lines out of range are skipped, and
                    // in single-select each later one replaces the one before.
                    long n = std::atol(line.c_str());
                    if (n >= 0 && n < long(l->GetCount())) l->SetSelection(int(n));
                }
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        wxListBox* l = list();
        switch (a) {
            case Aspect::MultiSelect:
            case Aspect::Sorted:
                v = PeerValue::of(record_.get(a).number != 0);
                return true;
            case Aspect::Items:
                if (!sorted() && known_.hold(l->GetCount()))
                    v.lines = known_.shown;
                else
                    v = linesOf(l->GetStrings());
                return true;
            case Aspect::Selected:
                if (multi()) {
                    wxArrayInt chosen;
                    l->GetSelections(chosen);
                    // Multi-select reports its first chosen item, or -1 when nothing is chosen.
                    v = PeerValue::of(chosen.empty() ? -1 : chosen[0]);
                } else {
                    v = PeerValue::of(l->GetSelection());
                }
                return true;
            case Aspect::SelectedItems: {
                wxArrayInt chosen;
                l->GetSelections(chosen);
                // Indexes are given as decimal text, for example {"0","3"}.
                for (int n : chosen) v.lines.push_back(std::to_string(n));
                return true;
            }
            default:
                return false;
        }
    }
    void clear() override {
        list()->Clear();
        known_.forget();
    }
    std::vector<Aspect> kept() const override { return {Aspect::Items, Aspect::SelectedItems}; }
};

// ---------------------------------------------------------------- radio group

// Radio buttons in a framed panel, made again when the items change. A
// hidden first button holds the group's state while no item is chosen.
class RadioPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    // buttons_ holds the visible item buttons in order; none_ is the hidden button and box_ is the
    // frame whose label is the Text aspect.
    std::vector<wxRadioButton*> buttons_;
    wxRadioButton* none_ = nullptr;
    wxStaticBox* box_ = nullptr;
    wxWindow* make(wxWindow* parent) override {
        clickFrom(true);
        // A panel holding a static box sizer: fill puts the buttons inside the box and its sizer.
        auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(150, 100));
        box_ = new wxStaticBox(panel, wxID_ANY, wxEmptyString);
        auto* sizer = new wxStaticBoxSizer(box_, wxVERTICAL);
        panel->SetSizer(sizer);
        return panel;
    }
    void wire() override {
        // fill destroys none_ when it is set, so it is cleared here and the new control gets a
        // fresh hidden button.
        none_ = nullptr;
        fill({}, -1);
    }
    void fill(const wxArrayString& items, int selected) {
        wxWindow* panel = control();
        wxSizer* sizer = panel->GetSizer();
        // Clearing the sizer with true deletes the item buttons; none_ was never added to the
        // sizer, so it is destroyed on its own.
        sizer->Clear(true);
        buttons_.clear();
        if (none_) none_->Destroy();
        wxWindow* inside = box_;
        // wxRB_GROUP starts the group with the hidden button, and the item buttons made after it
        // join that group. Choosing the hidden button unchecks every visible one.
        none_ = new wxRadioButton(inside, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
        none_->Hide();
        for (const wxString& item : items) {
            wxString label = item;
            // A single & would mark a mnemonic, so it is doubled to show as written; the Items
            // getter turns && back into &.
            label.Replace("&", "&&");
            auto* b = new wxRadioButton(inside, wxID_ANY, label);
            sizer->Add(b, 0, wxALL, 2);
            // The handler holds its own copy of the shared pointer and raises only while *alive is
            // non-null.
            std::shared_ptr<WxPeer*> alive = alive_;
            b->Bind(wxEVT_RADIOBUTTON, [this, alive](wxCommandEvent& e) {
                e.Skip();
                if (*alive) raiseSlot(1);
            });
            buttons_.push_back(b);
        }
        select(selected);
        panel->Layout();
    }
    void select(long n) {
        // An index past the last button changes nothing, and a negative one checks the hidden
        // button.
        if (n >= 0 && n < long(buttons_.size()))
            buttons_[n]->SetValue(true);
        else if (n < 0 && none_)
            none_->SetValue(true);
    }
    int selected() const {
        // The first checked visible button wins; -1 means none is checked (the hidden one holds
        // the state).
        for (size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i]->GetValue()) return int(i);
        return -1;
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::Items:
                // New items always start with nothing chosen.
                fill(itemsOf(v), -1);
                return true;
            case Aspect::Selected:
                select(v.number);
                return true;
            case Aspect::Text:
                box_->SetLabel(toWx(v.text));
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        switch (a) {
            case Aspect::Items:
                for (wxRadioButton* b : buttons_) {
                    wxString label = b->GetLabel();
                    // For example, a label stored as "A&&B" is reported as "A&B".
                    label.Replace("&&", "&");
                    v.lines.push_back(fromWx(label));
                }
                return true;
            case Aspect::Selected:
                v = PeerValue::of(selected());
                return true;
            case Aspect::Text:
                v = PeerValue::ofText(fromWx(box_->GetLabel()));
                return true;
            default:
                return false;
        }
    }
    void clear() override { fill({}, -1); }
};

// ---------------------------------------------------------------- scroll bar, track

// A scale from Minimum to Maximum: a scroll bar, or a track (a slider). The
// direction is fixed at creation.
class ScalePeer : public WxPeer {
  public:
    ScalePeer(int kind, Raise raise) : WxPeer(kind, std::move(raise)) {
        // The default maximum is 100 for a scroll bar and 10 for a track.
        record_.set(Aspect::Maximum, PeerValue::of(kind == pkBar ? 100 : 10));
    }

  protected:
    // last_ is the position last set or last reported; changed() compares against it so that one
    // move raises slot 7 only once.
    long long last_ = 0;
    bool track() const { return kind_ == pkTrack; }
    long long minimum() const { return record_.get(Aspect::Minimum).number; }
    // The maximum is never below the minimum: with minimum 5 and maximum 3 the scale is 5..5.
    long long maximum() const { return std::max(minimum(), record_.get(Aspect::Maximum).number); }
    wxWindow* make(wxWindow* parent) override {
        bool vertical = record_.get(Aspect::Vertical).number;
        wxWindow* w;
        if (track()) {
            w = new wxSlider(parent, wxID_ANY, 0, 0, 10, wxDefaultPosition,
                             vertical ? wxSize(30, 150) : wxSize(150, 30),
                             vertical ? wxSL_VERTICAL : wxSL_HORIZONTAL);
        } else {
            w = new wxScrollBar(parent, wxID_ANY, wxDefaultPosition,
                                vertical ? wxSize(-1, 120) : wxSize(120, -1),
                                vertical ? wxSB_VERTICAL : wxSB_HORIZONTAL);
        }
        return w;
    }
    void apply(long long position) {
        long long lo = minimum(), hi = maximum();
        // The position is clamped into the range; for example, 25 on a 0..20 scale is stored and
        // shown as 20.
        position = std::clamp(position, lo, hi);
        if (track()) {
            auto* s = static_cast<wxSlider*>(control());
            s->SetRange(int(lo), int(hi));
            s->SetValue(int(position));
        } else {
            // The scroll bar works in offsets from the minimum, with a thumb and page of 1 and a
            // range of hi - lo + 1. For 10..20, position 15 gives thumb 5 and range 11, and
            // position() adds 10 back.
            static_cast<wxScrollBar*>(control())->SetScrollbar(int(position - lo), 1,
                                                               int(hi - lo + 1), 1);
        }
        last_ = position;
    }
    long long position() const {
        if (track()) return static_cast<wxSlider*>(control())->GetValue();
        return minimum() + static_cast<wxScrollBar*>(control())->GetThumbPosition();
    }
    void changed() {
        long long p = position();
        // Several scroll events can come for one movement; only a real change of position goes on.
        if (p == last_) return;
        last_ = p;
        // (a track keeps at least 10 x 10 pixels, so it can still be moved)
        if (track()) {
            wxSize s = control()->GetSize();
            // A track narrower or shorter than 10 pixels is widened to at least 10 on that side.
            if (s.x < 10 || s.y < 10) control()->SetSize(std::max(s.x, 10), std::max(s.y, 10));
        }
        raiseSlot(7);
    }
    void wire() override {
        // The new control is set to the last known position, within the range currently in the
        // record.
        apply(last_);
        if (track()) {
            on(control(), wxEVT_SLIDER, [this](wxCommandEvent& e) {
                e.Skip();
                changed();
            });
            return;
        }
        // Every one of these scroll event types leads to changed(), which raises once per change
        // of position.
        for (auto type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP,
                          wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_CHANGED})
            on(control(), type, [this](wxScrollEvent& e) {
                e.Skip();
                changed();
            });
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::Minimum:
            case Aspect::Maximum: {
                // The current position is read before the range changes and then clamped into the
                // new range; for example, position 8 with the maximum set to 5 becomes 5.
                long long p = position();
                record_.set(a, v);
                apply(p);
                return true;
            }
            case Aspect::Position:
                apply(v.number);
                return true;
            case Aspect::Vertical: {
                bool changed = (record_.get(a).number != 0) != (v.number != 0);
                // Vertical is stored as 0 or 1, and only a change between the two makes the
                // control again.
                record_.set(a, PeerValue::of(v.number != 0));
                if (changed) rebuild();
                return true;
            }
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        switch (a) {
            case Aspect::Minimum:
                v = PeerValue::of(minimum());
                return true;
            case Aspect::Maximum:
                v = PeerValue::of(maximum());
                return true;
            case Aspect::Position:
                v = PeerValue::of(position());
                return true;
            case Aspect::Vertical:
                v = PeerValue::of(record_.get(a).number);
                return true;
            default:
                return false;
        }
    }
    std::vector<Aspect> kept() const override { return {Aspect::Position}; }
};

// ---------------------------------------------------------------- grid

// Rows of cells; the first row is the fixed one (the column headings). Rows
// are numbered with it, so the first row of data is 1. Clicking a heading
// sorts the rows by that column when sorting is on.
class GridPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;

  protected:
    // Clicking the same heading again flips the order; a new column starts ascending.
    int sortedBy_ = -1;
    bool descending_ = false;
    // The cells (headings first, every row as wide as the grid) the control
    // was last given and as it gives them back, while it holds just those (no
    // edit or sort since): a grid filled a row at a time (its cells read, a row
    // added, set again) is given only the cells that changed, and its cells
    // are not read out of it at every round.
    struct KnownCells {
        // Row 0 holds the headings and row r holds grid row r - 1; given keeps the caller's text
        // and shown keeps the round-trip text.
        std::vector<std::vector<std::string>> given, shown;
        bool known = false;
    } known_;
    wxGrid* grid() const { return static_cast<wxGrid*>(control()); }
    bool cellsKnown() const {
        // The known cells count only while the flag is set and their shape still matches the grid:
        // one row more than the grid's rows, with headings as wide as its columns.
        const wxGrid* g = grid();
        return known_.known && known_.given.size() == size_t(g->GetNumberRows()) + 1 &&
               known_.given[0].size() == size_t(g->GetNumberCols());
    }
    wxWindow* make(wxWindow* parent) override {
        known_.known = false;  // (a new control holds none of them)
        auto* g = new wxGrid(parent, wxID_ANY, wxDefaultPosition, wxSize(320, 120));
        // The grid starts with 4 rows and 5 columns, no row labels, editing off and whole-row
        // selection.
        g->CreateGrid(4, 5, wxGrid::wxGridSelectRows);
        g->SetRowLabelSize(0);
        g->EnableEditing(false);
        g->EnableDragColSize(true);
        g->DisableDragRowSize();
        for (int c = 0; c < 5; ++c) g->SetColLabelValue(c, wxEmptyString);
        return g;
    }
    std::vector<wxWindow*> eventSources() override { return {grid()->GetGridWindow()}; }
    void wire() override {
        on(grid(), wxEVT_GRID_LABEL_LEFT_CLICK, [this](wxGridEvent& e) {
            e.Skip();
            if (e.GetCol() >= 0 && record_.get(Aspect::Sorted).number) sortBy(e.GetCol());
        });
        on(grid(), wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
            e.Skip();
            // A cell edited by the user makes the saved text out of date, so the next read goes to
            // the grid.
            known_.known = false;  // (the user typed into a cell)
        });
    }
    void sortBy(int col) {
        wxGrid* g = grid();
        known_.known = false;
        descending_ = sortedBy_ == col ? !descending_ : false;
        sortedBy_ = col;
        // Only the data rows are copied; the headings stay where they are.
        std::vector<std::vector<wxString>> rows(g->GetNumberRows());
        for (int r = 0; r < g->GetNumberRows(); ++r)
            for (int c = 0; c < g->GetNumberCols(); ++c) rows[r].push_back(g->GetCellValue(r, c));
        // The texts are compared as strings, so "10" sorts before "9". The sort is stable, so rows
        // with equal keys keep their order.
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return descending_ ? b[col] < a[col] : a[col] < b[col];
        });
        for (int r = 0; r < g->GetNumberRows(); ++r)
            for (int c = 0; c < g->GetNumberCols(); ++c) g->SetCellValue(r, c, rows[r][c]);
    }
    void setCells(const std::vector<std::vector<std::string>>& cells) {
        wxGrid* g = grid();
        // The width is that of the widest row, and at least 1; a shorter row gets empty cells.
        size_t cols = 1;
        for (const auto& row : cells) cols = std::max(cols, row.size());
        // The first given row is the headings, so {{"A","B"},{"1"}} gives 1 data row and 2
        // columns, and an empty cells list gives 0 rows.
        int rows = cells.empty() ? 0 : int(cells.size()) - 1;
        // (a cell given as it was before is left as the control holds it)
        const bool was = cellsKnown() && g->GetNumberCols() == int(cols);
        // Rows and columns are removed from, or added at, the end, so the cells that remain keep
        // their places.
        if (g->GetNumberRows() > rows) g->DeleteRows(rows, g->GetNumberRows() - rows);
        if (g->GetNumberRows() < rows) g->AppendRows(rows - g->GetNumberRows());
        if (g->GetNumberCols() > int(cols))
            g->DeleteCols(int(cols), g->GetNumberCols() - int(cols));
        if (g->GetNumberCols() < int(cols)) g->AppendCols(int(cols) - g->GetNumberCols());
        // (the kept cells are brought to the new shape where they stand, so a
        // round that adds a row makes no copy of the others)
        if (!was) known_ = KnownCells{};
        known_.given.resize(size_t(rows) + 1);
        known_.shown.resize(size_t(rows) + 1);
        static const std::string none;
        for (size_t r = 0; r <= size_t(rows); ++r) {
            std::vector<std::string>& given = known_.given[r];
            std::vector<std::string>& shown = known_.shown[r];
            // Only a row added by this call can differ in width, because a change of width clears
            // the known cells above.
            const bool fresh = given.size() != cols;  // (a new row)
            given.resize(cols);
            shown.resize(cols);
            for (size_t c = 0; c < cols; ++c) {
                const std::string& cell =
                    r < cells.size() && c < cells[r].size() ? cells[r][c] : none;
                // A cell that is unchanged from the last given value is not written again.
                if (!fresh && given[c] == cell) continue;
                const wxString w = toWx(cell);
                if (r == 0)
                    g->SetColLabelValue(int(c), w);
                else
                    g->SetCellValue(int(r) - 1, int(c), w);
                given[c] = cell;
                shown[c] = fromWx(w);
            }
        }
        known_.known = true;
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        wxGrid* g = grid();
        switch (a) {
            case Aspect::Cells:
                setCells(v.cells);
                return true;
            case Aspect::CurrentRow:
                // CurrentRow counts from 1, as in Cells, and an out-of-range row is ignored. The
                // cursor keeps its column (0 if none) and the row is selected.
                if (v.number >= 1 && v.number <= g->GetNumberRows()) {
                    int col = std::max(0, g->GetGridCursorCol());
                    g->SetGridCursor(int(v.number) - 1, col);
                    g->SelectRow(int(v.number) - 1);
                }
                return true;
            case Aspect::CurrentColumn:
                if (v.number >= 0 && v.number < g->GetNumberCols())
                    g->SetGridCursor(std::max(0, g->GetGridCursorRow()), int(v.number));
                return true;
            case Aspect::Editable:
                // Only a positive value turns editing on; it also switches to cell selection,
                // whatever RowSelect holds, and opens the cell editor when it can.
                g->EnableEditing(v.number > 0);
                g->SetSelectionMode(v.number > 0 ? wxGrid::wxGridSelectCells
                                                 : wxGrid::wxGridSelectRows);
                if (v.number > 0 && g->CanEnableCellControl()) g->EnableCellEditControl();
                return true;
            case Aspect::Sorted:
                // Only the flag is stored; sorting takes place when a heading is clicked.
                record_.set(a, PeerValue::of(v.number != 0));
                return true;
            case Aspect::RowSelect:
                // (whole rows, or cells one at a time)
                record_.set(a, PeerValue::of(v.number != 0));
                g->SetSelectionMode(v.number ? wxGrid::wxGridSelectRows
                                             : wxGrid::wxGridSelectCells);
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        wxGrid* g = grid();
        switch (a) {
            case Aspect::Cells: {
                if (cellsKnown()) {
                    v.cells = known_.shown;
                    return true;
                }
                std::vector<std::string> head;
                for (int c = 0; c < g->GetNumberCols(); ++c)
                    head.push_back(fromWx(g->GetColLabelValue(c)));
                v.cells.push_back(std::move(head));
                for (int r = 0; r < g->GetNumberRows(); ++r) {
                    std::vector<std::string> row;
                    for (int c = 0; c < g->GetNumberCols(); ++c)
                        row.push_back(fromWx(g->GetCellValue(r, c)));
                    v.cells.push_back(std::move(row));
                }
                return true;
            }
            case Aspect::CellRows:
                // The heading row is counted, so 3 data rows give 4.
                v = PeerValue::of(g->GetNumberRows() + 1);
                return true;
            case Aspect::CurrentRow:
                // With no data rows the current row is 0; otherwise it counts from 1.
                v = PeerValue::of(g->GetNumberRows() ? g->GetGridCursorRow() + 1 : 0);
                return true;
            case Aspect::CurrentColumn:
                v = PeerValue::of(std::max(0, g->GetGridCursorCol()));
                return true;
            case Aspect::Editable:
                // Editable is read back from whether the cell edit control is enabled.
                v = PeerValue::of(g->IsCellEditControlEnabled());
                return true;
            case Aspect::Sorted:
                v = PeerValue::of(record_.get(a).number);
                return true;
            case Aspect::RowSelect:
                v = PeerValue::of(g->GetSelectionMode() == wxGrid::wxGridSelectRows);
                return true;
            default:
                return false;
        }
    }
    void clear() override {
        known_.known = false;
        // Only the data rows are deleted; the headings and columns stay.
        if (grid()->GetNumberRows()) grid()->DeleteRows(0, grid()->GetNumberRows());
    }
};

// ---------------------------------------------------------------- tree

// Nodes named by their paths: the texts from the root joined by "\".
// Absolute indexes count the nodes in order, a node before its children.
class TreePeer : public WxPeer {
  public:
    using WxPeer::WxPeer;
    PeerValue act(Act what, const PeerValue& arg) override {
        // With no control there is nothing to act on, and an empty value is returned.
        if (!control()) return {};
        wxTreeCtrl* t = tree();
        switch (what) {
            case Act::AddTreePaths:
                addMissing(arg.lines);
                return {};
            case Act::ExpandPath:
            case Act::CollapsePath:
            case Act::DeletePath: {
                // An empty path acts on every top-level node: expand opens each whole subtree,
                // collapse closes only the top node itself, and delete does nothing.
                if (arg.text.empty()) {
                    // (the hidden root itself is never opened or closed)
                    wxTreeItemIdValue cookie;
                    for (wxTreeItemId c = t->GetFirstChild(t->GetRootItem(), cookie); c.IsOk();
                         c = t->GetNextChild(t->GetRootItem(), cookie)) {
                        if (what == Act::ExpandPath) t->ExpandAllChildren(c);
                        if (what == Act::CollapsePath) t->Collapse(c);
                    }
                    return {};
                }
                // An unknown path is ignored. Delete removes the node together with its children.
                wxTreeItemId node = find(toWx(arg.text));
                if (!node.IsOk()) return {};
                if (what == Act::ExpandPath) t->ExpandAllChildren(node);
                if (what == Act::CollapsePath) t->CollapseAllChildren(node);
                if (what == Act::DeletePath) t->Delete(node);
                return {};
            }
            default:
                return {};
        }
    }

  protected:
    wxTreeCtrl* tree() const { return static_cast<wxTreeCtrl*>(control()); }
    wxWindow* make(wxWindow* parent) override {
        auto* t =
            new wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 150),
                           wxTR_HIDE_ROOT | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
        // The tree needs a root to hang nodes from, and wxTR_HIDE_ROOT keeps it out of sight;
        // nodes added at the top are its children.
        t->AddRoot(wxEmptyString);
        return t;
    }
    void wire() override {
        on(tree(), wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
            e.Skip();
            raiseSlot(7);
        });
    }
    // Every node in order with its path.
    void walk(const std::function<void(const wxTreeItemId&, const wxString&)>& visit) const {
        wxTreeCtrl* t = tree();
        // The recursive walker is a std::function captured by reference, so the lambda can call
        // itself.
        std::function<void(const wxTreeItemId&, const wxString&)> down =
            [&](const wxTreeItemId& node, const wxString& prefix) {
                wxTreeItemIdValue cookie;
                for (wxTreeItemId c = t->GetFirstChild(node, cookie); c.IsOk();
                     c = t->GetNextChild(node, cookie)) {
                    wxString path =
                        prefix.empty() ? t->GetItemText(c) : prefix + "\\" + t->GetItemText(c);
                    visit(c, path);
                    down(c, path);
                }
            };
        if (t->GetRootItem().IsOk()) down(t->GetRootItem(), wxString());
    }
    void fill(const std::vector<std::string>& paths) {
        wxTreeCtrl* t = tree();
        // The tree is rebuilt from nothing, with a fresh hidden root.
        t->DeleteAllItems();
        wxTreeItemId root = t->AddRoot(wxEmptyString);
        std::map<wxString, wxTreeItemId> index;
        for (const std::string& line : paths) {
            wxString path = toWx(line), sofar;
            wxTreeItemId node = root;
            // Empty parts are skipped, so "\A\\B" gives the same nodes as "A\B". The index maps
            // each prefix to its node, so "A\B" and "A\C" share one "A" and any missing parents
            // are made.
            for (const wxString& part : wxSplit(path, '\\', 0)) {
                if (part.empty()) continue;
                sofar = sofar.empty() ? part : sofar + "\\" + part;
                auto it = index.find(sofar);
                if (it == index.end()) it = index.emplace(sofar, t->AppendItem(node, part)).first;
                node = it->second;
            }
        }
    }
    wxTreeItemId find(const wxString& path) const {
        wxTreeItemId found;
        // The whole tree is walked even after a match, and the first node in order with that path
        // is kept.
        walk([&](const wxTreeItemId& node, const wxString& p) {
            if (!found.IsOk() && p == path) found = node;
        });
        return found;
    }
    // The nodes of paths the tree lacks, each under its parent (or at the top).
    void addMissing(const std::vector<std::string>& paths) {
        wxTreeCtrl* t = tree();
        std::map<wxString, wxTreeItemId> index;
        // emplace keeps the first node when two share a path.
        walk([&](const wxTreeItemId& node, const wxString& p) { index.emplace(p, node); });
        for (const std::string& line : paths) {
            wxString path = toWx(line);
            if (path.empty() || index.count(path)) continue;
            // The text after the last backslash becomes the new node, placed under the node named
            // by the text before it. That parent must already exist or have been added earlier in
            // this call; for example, "A\B\C" with no "A\B" is skipped, and no parents are made as
            // fill makes them.
            int cut = path.Find('\\', true);
            wxTreeItemId parent = t->GetRootItem();
            if (cut != wxNOT_FOUND) {
                auto it = index.find(path.Left(size_t(cut)));
                if (it == index.end()) continue;
                parent = it->second;
            }
            index.emplace(
                path, t->AppendItem(parent, cut == wxNOT_FOUND ? path : path.Mid(size_t(cut) + 1)));
        }
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::TreePaths:
                fill(v.lines);
                return true;
            case Aspect::TreeSelection: {
                // A negative index clears the selection.
                if (v.number < 0) {
                    tree()->UnselectAll();
                    return true;
                }
                long long n = 0;
                walk([&](const wxTreeItemId& node, const wxString&) {
                    // Nodes are counted in walk order, a node before its children; for the nodes
                    // A, A\B, C, index 2 selects C, and an index past the end selects nothing.
                    if (n++ == v.number) tree()->SelectItem(node);
                });
                return true;
            }
            case Aspect::Editable: {
                record_.set(a, v);
                // Only the label-editing style bit is set or cleared; the other style flags are
                // kept.
                long style = tree()->GetWindowStyleFlag();
                tree()->SetWindowStyleFlag(v.number > 0 ? style | wxTR_EDIT_LABELS
                                                        : style & ~wxTR_EDIT_LABELS);
                return true;
            }
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        switch (a) {
            case Aspect::TreePaths:
                walk([&](const wxTreeItemId&, const wxString& path) {
                    v.lines.push_back(fromWx(path));
                });
                return true;
            case Aspect::TreeSelection: {
                wxTreeItemId chosen = tree()->GetSelection();
                long long n = 0, found = -1;
                walk([&](const wxTreeItemId& node, const wxString&) {
                    // The index of the selected node in walk order, or -1 when nothing is
                    // selected.
                    if (chosen.IsOk() && node == chosen) found = n;
                    ++n;
                });
                v = PeerValue::of(found);
                return true;
            }
            case Aspect::Editable:
                v = PeerValue::of((tree()->GetWindowStyleFlag() & wxTR_EDIT_LABELS) != 0);
                return true;
            case Aspect::ExpandedPaths:
                walk([&](const wxTreeItemId& node, const wxString& path) {
                    // Only nodes that have children and are open are listed.
                    if (tree()->ItemHasChildren(node) && tree()->IsExpanded(node))
                        v.lines.push_back(fromWx(path));
                });
                return true;
            default:
                return false;
        }
    }
    void clear() override { fill({}); }
};

}  // namespace

std::unique_ptr<WxPeer> newChoicePeer(int kind, WxPeer::Raise raise) {
    // A scroll bar and a track share ScalePeer, which tells them apart by kind; any kind not
    // listed gives nullptr.
    switch (kind) {
        case pkCombo:
            return std::make_unique<ComboPeer>(kind, std::move(raise));
        case pkList:
            return std::make_unique<ListPeer>(kind, std::move(raise));
        case pkRadio:
            return std::make_unique<RadioPeer>(kind, std::move(raise));
        case pkBar:
        case pkTrack:
            return std::make_unique<ScalePeer>(kind, std::move(raise));
        case pkGrid:
            return std::make_unique<GridPeer>(kind, std::move(raise));
        case pkTree:
            return std::make_unique<TreePeer>(kind, std::move(raise));
        default:
            return nullptr;
    }
}

}  // namespace pola
