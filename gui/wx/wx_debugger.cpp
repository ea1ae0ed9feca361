/*
 * Shows a DebugView in a reusable modal dialog: the current line number, the source in a read-only
 * line view numbered from 0, the running constructs in a combo box, a filter (level, three check
 * boxes, search text) and a table of rows. The view holds the filter and the rows. Each control
 * writes its change into the view, then the table is rebuilt from the view's rows, sorted by the
 * clicked column. `run` fills every control from the view, blocks in ShowModal, clears the
 * controls again and turns the end code into a DebugChoice. WxDebugWindow makes the dialog on
 * first use and reuses it, so the filter, sort order and sash position last between runs.
 */
#include "gui/wx/wx_debugger.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "gui/wx/wx_text.h"

namespace pola {

namespace {

// Turns a UTF-8 literal into a wxString, so the Japanese labels decode as UTF-8 rather than
// through the implicit narrow-string conversion.
wxString u8(const char* s) {
    return wxString::FromUTF8(s);
}

// the choices, as the modal window ends
enum { kContinue = wxID_HIGHEST + 1, kStep, kStop, kClosed, kSync, kHelp, kFind };

const char* const kHelpText =
    "デバッグダイアログ\n\nこれは、プログラムに不具合が起こったときに、\n"
    "プログラムを一行ずつ実行したり、\n実行中の変数の値を調べたりするのに便利です。";

}  // namespace

// Made once and shown many times; view_ is set only while `run` is inside ShowModal, and every
// event handler that reaches the view checks it first.
class DebugDialog : public wxDialog {
  public:
    explicit DebugDialog(wxWindow* parent)
        : wxDialog(parent, wxID_ANY, u8("デバッグダイアログ"), wxDefaultPosition, wxSize(530, 563),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        lineNo_ = new wxStaticText(this, wxID_ANY, u8("現在の実行行:"));
        top->Add(lineNo_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
        top->Add(new wxButton(this, kSync, u8("エディタと同期(&E)")), 0, wxALL, 4);
        column->Add(top, 0, wxEXPAND);

        // the line view above, the filter and the table below, the border
        // between them dragged to give either more room
        auto* split = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxSP_LIVE_UPDATE | wxSP_3DSASH);
        // Neither pane can be dragged below 40 pixels, so the line view and the table both stay
        // reachable.
        split->SetMinimumPaneSize(40);
        // On resize, 40 % of any height gained or lost goes to the line view, which matches the
        // two-fifths split set below.
        split->SetSashGravity(0.4);
        lines_ = new wxStyledTextCtrl(split, wxID_ANY, wxDefaultPosition, wxSize(-1, 150));
        // (the margin numbers the lines from 0, as the text's first line "0:" does)
        lines_->SetMarginType(0, wxSTC_MARGIN_TEXT);
        // Margin 0 is 40 pixels wide; its text for each line is written in `run` after the source
        // is set.
        lines_->SetMarginWidth(0, 40);
        lines_->SetCaretLineVisible(true);
        // Scintilla's read-only flag blocks programmatic edits as well, so `run` clears it around
        // SetText and ClearAll.
        lines_->SetReadOnly(true);

        auto* lower = new wxPanel(split);
        auto* below = new wxBoxSizer(wxVERTICAL);
        auto* filter = new wxBoxSizer(wxHORIZONTAL);
        filter->Add(new wxStaticText(lower, wxID_ANY, u8("実行制御：")), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        // Read-only, so an entry can be picked but nothing typed; the entries are replaced on
        // every `run`.
        runControl_ = new wxComboBox(lower, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxSize(190, -1), 0, nullptr, wxCB_READONLY);
        filter->Add(runControl_, 0, wxALL, 2);
        filter->Add(new wxStaticText(lower, wxID_ANY, u8("レベル")), 0, wxALIGN_CENTER_VERTICAL);
        // Every keystroke here fires wxEVT_TEXT, which sends the text to the view as the level
        // filter and rebuilds the table.
        level_ = new wxTextCtrl(lower, wxID_ANY, "0", wxDefaultPosition, wxSize(40, -1));
        filter->Add(level_, 0, wxALL, 2);
        filter->Add(new wxStaticText(lower, wxID_ANY, u8("以上を表示")), 0,
                    wxALIGN_CENTER_VERTICAL);
        below->Add(filter, 0, wxEXPAND | wxTOP, 4);

        auto* checks = new wxBoxSizer(wxHORIZONTAL);
        system_ = new wxCheckBox(lower, wxID_ANY, u8("システム変数"));
        parts_ = new wxCheckBox(lower, wxID_ANY, u8("GUI部品"));
        locals_ = new wxCheckBox(lower, wxID_ANY, u8("ローカル変数"));
        locals_->SetValue(true);
        checks->Add(system_, 0, wxALL, 4);
        checks->Add(parts_, 0, wxALL, 4);
        checks->Add(locals_, 0, wxALL, 4);
        checks->Add(new wxStaticText(lower, wxID_ANY, u8("検索")), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        find_ = new wxTextCtrl(lower, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(100, -1),
                               wxTE_PROCESS_ENTER);
        checks->Add(find_, 0, wxALL, 2);
        checks->Add(new wxButton(lower, kFind, u8("実行")), 0, wxALL, 2);
        below->Add(checks, 0, wxEXPAND);

        below->Add(new wxStaticText(lower, wxID_ANY, u8("変数")), 0, wxLEFT, 4);
        grid_ = new wxGrid(lower, wxID_ANY, wxDefaultPosition, wxSize(-1, 180));
        // Starts with one row; fillGrid never lets the count fall below one. The four columns
        // match sortedBy_ values 0 to 3.
        grid_->CreateGrid(1, 4, wxGrid::wxGridSelectRows);
        const char* heads[] = {"名前", "値", "型/説明", "宣言レベル"};
        for (int i = 0; i < 4; ++i) grid_->SetColLabelValue(i, u8(heads[i]));
        grid_->SetColSize(0, 120);
        grid_->SetColSize(1, 200);
        grid_->SetColSize(2, 70);
        grid_->SetColSize(3, 70);
        grid_->SetRowLabelSize(0);
        // Cells cannot be edited; a double click or Enter asks the view to show the row's details
        // instead.
        grid_->EnableEditing(false);
        below->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
        lower->SetSizer(below);
        split->SplitHorizontally(lines_, lower, 150);
        column->Add(split, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* goOn = new wxButton(this, kContinue, u8("連続実行(&O)"));
        auto* step = new wxButton(this, kStep, u8("一行毎に実行(&L)"));
        buttons->Add(goOn, 0, wxALL, 4);
        buttons->Add(step, 0, wxALL, 4);
        buttons->Add(new wxButton(this, kStop, u8("実行中断(&C)")), 0, wxALL, 4);
        buttons->Add(new wxButton(this, kHelp, u8("？"), wxDefaultPosition, wxSize(40, -1)), 0,
                     wxALL, 4);
        column->Add(buttons, 0, wxALIGN_CENTER);
        SetSizer(column);
        SetSize(wxSize(530, 563));
        // (the border starts where two fifths of the room are the line view's)
        Layout();
        // Layout must run first so the splitter has its real height; for a splitter 500 pixels
        // high the sash lands at 200.
        split->SetSashPosition(split->GetSize().y * 2 / 5);
        CentreOnParent();
        // Bound last, because the handlers capture controls that must already exist.
        bindEvents();
    }

    // view_ is set before anything else because showFilter and fillGrid dereference it without a
    // check. The view's line, source, run-control list, filter, search text and rows are copied
    // into the controls before the modal loop starts.
    DebugChoice run(DebugView& view) {
        view_ = &view;
        lineNo_->SetLabel(u8("現在の実行行:") + wxString::Format("%d", view.line()));
        lines_->SetReadOnly(false);
        lines_->SetText(toWxLines(view.source()));
        lines_->SetReadOnly(true);
        for (int n = 0; n < lines_->GetLineCount(); ++n)
            lines_->MarginSetText(n, wxString::Format("%d", n));
        runControl_->Clear();
        for (const std::string& r : view.runControl()) runControl_->Append(toWx(r));
        if (!runControl_->IsListEmpty())
            runControl_->SetSelection(static_cast<int>(runControl_->GetCount()) - 1);
        showFilter();
        // ChangeValue raises no wxEVT_TEXT, so restoring the search text does not run a search.
        find_->ChangeValue(toWx(view.searchText()));
        fillGrid();
        // the caret at the end of the current line, the line view in focus
        int line = std::min(view.line(), lines_->GetLineCount() - 1);
        lines_->GotoPos(lines_->GetLineEndPosition(std::max(line, 0)));
        lines_->SetFocus();
        // Blocks until EndModal is called with one of the ids from the enum, from a button, the
        // close box or `dismiss`.
        int code = ShowModal();
        // a closed window lets go of what it showed
        view_ = nullptr;
        // Emptying order_ makes `details` reject every row until the next `run`; the grid shrinks
        // to one blank row.
        order_.clear();
        if (grid_->GetNumberRows() > 1) grid_->DeleteRows(1, grid_->GetNumberRows() - 1);
        for (int c = 0; c < 4; ++c) grid_->SetCellValue(0, c, wxEmptyString);
        lines_->SetReadOnly(false);
        lines_->ClearAll();
        lines_->SetReadOnly(true);
        runControl_->Clear();
        switch (code) {
            case kContinue:
                return DebugChoice::Continue;
            case kStep:
                return DebugChoice::Step;
            case kStop:
                return DebugChoice::Stop;
            // kClosed and any unexpected code both count as closing.
            default:
                return DebugChoice::Closed;
        }
    }

  private:
    DebugView* view_ = nullptr;
    wxStaticText* lineNo_;
    wxStyledTextCtrl* lines_;
    wxComboBox* runControl_;
    wxTextCtrl* level_;
    wxCheckBox *system_, *parts_, *locals_;
    wxTextCtrl* find_;
    wxGrid* grid_;
    // the view's row shown on each grid row (the grid may be sorted)
    std::vector<int> order_;
    // -1 leaves rows in the view's order; 0 to 3 sort by that column. Kept across runs, together
    // with ascending_.
    int sortedBy_ = -1;
    bool ascending_ = true;

    void bindEvents() {
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            switch (e.GetId()) {
                case kContinue:
                case kStep:
                case kStop:
                    // The id itself is the modal result that `run` maps to a DebugChoice.
                    EndModal(e.GetId());
                    break;
                case kSync:
                    if (view_) view_->syncEditor();
                    break;
                case kHelp: {
                    wxMessageDialog help(this, u8(kHelpText), u8("デバッグダイアログ"), wxOK);
                    help.ShowModal();
                    break;
                }
                case kFind:
                    search();
                    break;
                default:
                    // Lets any other handler see clicks from buttons this switch does not handle.
                    e.Skip();
            }
        });
        // Ends the modal loop with kClosed instead of running the default close handling, so the
        // dialog survives to be shown again.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(kClosed); });
        level_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (!view_) return;
            view_->setLevelFilter(fromWx(level_->GetValue()));
            fillGrid();
        });
        // Binds a check box to one DebugView setter through a member pointer. After the setter
        // runs, the whole filter is read back from the view, then the table is rebuilt.
        auto check = [this](wxCheckBox* box, void (DebugView::*set)(bool)) {
            box->Bind(wxEVT_CHECKBOX, [this, box, set](wxCommandEvent&) {
                if (!view_) return;
                (view_->*set)(box->GetValue());
                showFilter();
                fillGrid();
            });
        };
        check(system_, &DebugView::showSystem);
        check(parts_, &DebugView::showParts);
        check(locals_, &DebugView::showLocals);
        // The search runs on every change of the text as well as on Enter.
        find_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { search(); });
        find_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { search(); });
        grid_->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, [this](wxGridEvent& e) { details(e.GetRow()); });
        grid_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            // Enter opens the row under the grid cursor; other keys are skipped so the grid's own
            // navigation keeps working.
            if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER)
                details(grid_->GetGridCursorRow());
            else
                e.Skip();
        });
        grid_->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, [this](wxGridEvent& e) {
            // A click on a row label or the corner gives a negative column and is passed on
            // unhandled.
            if (e.GetCol() < 0) return e.Skip();
            // Clicking the sorted column again flips the direction; a new column always starts
            // ascending. Two clicks on column 1 sort by value ascending, then descending.
            ascending_ = sortedBy_ == e.GetCol() ? !ascending_ : true;
            sortedBy_ = e.GetCol();
            fillGrid();
        });
    }

    // The filter as the view has it (a check box may change the level).
    void showFilter() {
        // ChangeValue and the check boxes' SetValue raise no events, so reading the filter back
        // cannot trigger the handlers again.
        level_->ChangeValue(toWx(view_->levelFilter()));
        system_->SetValue(view_->systemShown());
        parts_->SetValue(view_->partsShown());
        locals_->SetValue(view_->localsShown());
    }

    // order_ maps each grid row to an index into the view's rows. It starts as the identity and is
    // reordered only when a column is chosen.
    void fillGrid() {
        const std::vector<DebugRow>& rows = view_->rows();
        order_.resize(rows.size());
        std::iota(order_.begin(), order_.end(), 0);
        if (sortedBy_ >= 0) {
            // Columns 0 to 2 compare the strings byte by byte with std::string's operator<; column
            // 3 compares the integer level.
            auto key = [&](int i) -> const std::string& {
                const DebugRow& r = rows[static_cast<size_t>(i)];
                return sortedBy_ == 0 ? r.name : sortedBy_ == 1 ? r.value : r.type;
            };
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
                const DebugRow &ra = rows[static_cast<size_t>(a)],
                               &rb = rows[static_cast<size_t>(b)];
                bool less = sortedBy_ == 3 ? ra.level < rb.level : key(a) < key(b);
                // Descending uses the reversed comparison, not `!less`. Equal rows are then "not
                // less" both ways, the ordering stays strict, and stable_sort keeps their view
                // order.
                bool more = sortedBy_ == 3 ? rb.level < ra.level : key(b) < key(a);
                return ascending_ ? less : more;
            });
        }
        // Batch mode holds back repainting until every cell is written.
        grid_->BeginBatch();
        // The grid always keeps one row: no view rows give a single blank row, five view rows give
        // five.
        int want = std::max<int>(1, static_cast<int>(rows.size()));
        if (grid_->GetNumberRows() < want)
            grid_->AppendRows(want - grid_->GetNumberRows());
        else if (grid_->GetNumberRows() > want)
            grid_->DeleteRows(want, grid_->GetNumberRows() - want);
        // Blanks row 0 for the empty case; when rows exist, the loop below overwrites it.
        for (int c = 0; c < 4; ++c) grid_->SetCellValue(0, c, wxEmptyString);
        for (size_t g = 0; g < order_.size(); ++g) {
            const DebugRow& r = rows[static_cast<size_t>(order_[g])];
            int row = static_cast<int>(g);
            grid_->SetCellValue(row, 0, toWx(r.name));
            grid_->SetCellValue(row, 1, toWx(r.value));
            grid_->SetCellValue(row, 2, toWx(r.type));
            grid_->SetCellValue(row, 3, wxString::Format("%d", r.level));
        }
        grid_->EndBatch();
        // Sorting or filtering may move the selected row, so the selection is placed again after
        // every refill.
        showSelected();
    }

    // Finds the grid row showing the view's selected index. If that index is not among the rows
    // shown, the grid selection is left as it was.
    void showSelected() {
        int sel = view_->selected();
        auto at = std::find(order_.begin(), order_.end(), sel);
        if (at == order_.end()) return;
        int row = static_cast<int>(at - order_.begin());
        grid_->SelectRow(row);
        grid_->SetGridCursor(row, 0);
        grid_->MakeCellVisible(row, 0);
    }

    // The view runs the search and picks the row. Focus goes back to the text field so typing can
    // go on after the find button took it.
    void search() {
        if (!view_) return;
        view_->search(fromWx(find_->GetValue()));
        showSelected();
        find_->SetFocus();
    }

    // Translates a grid row through order_ into the view's own row index. The bounds check rejects
    // a cursor of -1 and every row once `run` has emptied order_.
    void details(int row) {
        if (!view_ || row < 0 || row >= static_cast<int>(order_.size())) return;
        view_->showRow(order_[static_cast<size_t>(row)]);
    }
};

WxDebugWindow::~WxDebugWindow() {
    // The dialog is created in `show` and is owned by this object.
    delete dialog_;
}

DebugChoice WxDebugWindow::show(DebugView& view) {
    // Created only on the first call; later calls reuse it with its filter controls, sort order
    // and sash unchanged.
    if (!dialog_) dialog_ = new DebugDialog(parent_);
    return dialog_->run(view);
}

void WxDebugWindow::dismiss() {
    // Acts only while the modal loop runs; the pending `run` then returns DebugChoice::Closed.
    if (dialog_ && dialog_->IsModal()) dialog_->EndModal(kClosed);
}

}  // namespace pola
