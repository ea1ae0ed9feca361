/*
 * Puts the program's standard dialogs on screen with wxWidgets: messages, text prompts, button and
 * list choices, a memo editor, an item form, colour, font, file and folder pickers, and the error
 * window. Strings cross as UTF-8 std::string through toWx, toWxLines and fromWx. The look set by
 * scripts (look_) reaches labels and fields through font, dress and dressField. settle gives a
 * dialog its title and its position, from rect_ or centred on the screen. Each method builds its
 * dialog on the stack, shows it modally and writes the out-parameter only when the user confirms.
 */
#include "gui/wx/wx_dialogs.h"

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include <cmath>
#include <cstdio>

#include "gui/dialog_answers.h"
#include "gui/wx/wx_folder_tree.h"
#include "gui/wx/wx_peer.h"
#include "gui/wx/wx_text.h"

namespace pola {

namespace {

// A message longer than this is cut, so its window fits on the screen.
constexpr size_t kLongestMessage = 4095;

// Stops at a character boundary found by stepping with charLen, so no multibyte character is
// split. For a 4,100-byte text whose 3-byte character starts at byte 4094, the cut falls at 4094
// and "..." is appended.
std::string cutLong(std::string_view text) {
    if (text.size() <= kLongestMessage) return std::string(text);
    size_t end = 0;
    while (end < kLongestMessage) {
        size_t len = charLen(text.data() + end, text.data() + text.size());
        if (end + len > kLongestMessage) break;
        end += len;
    }
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace

// look_.title comes first, then the main window's label; a fixed name is used only when there is
// no parent.
wxString WxDialogs::caption() const {
    if (!look_.title.empty()) return toWx(look_.title);
    return parent_ ? parent_->GetLabel() : wxString::FromUTF8("ぽらんて");
}

// The default GUI font is kept unless look_ sets a face or a size. A missing part is taken from
// that font: a size of 12 with no face gives the default face at 12 points. If the built font is
// not valid, the default is returned.
wxFont WxDialogs::font() const {
    wxFont base = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (look_.fontName.empty() && look_.fontPoints <= 0) return base;
    wxFontInfo info(look_.fontPoints > 0 ? look_.fontPoints : base.GetPointSize());
    info.FaceName(look_.fontName.empty() ? base.GetFaceName() : toWx(look_.fontName))
        .Bold(look_.bold)
        .Italic(look_.italic)
        .Underlined(look_.underline);
    wxFont f(info);
    return f.IsOk() ? f : base;
}

// Does nothing, colour included, when look_ sets neither face nor size. Otherwise the control's
// minimum size becomes its best size plus the change in text extent. A label 80 wide whose text
// measured 70 and now measures 100 gets a minimum width of 110.
void WxDialogs::dress(wxWindow* w) const {
    if (look_.fontName.empty() && look_.fontPoints <= 0) return;
    // (the toolkit measures a control in a new font only once it is on the
    // screen: the layout is told now how much more, or less, room its text
    // takes, a label's whole text and a field's line)
    auto* label = dynamic_cast<wxStaticText*>(w);
    // A label is measured by its whole text; any other control is measured by "Z", which gives the
    // height of one line.
    const wxString sample = label ? label->GetLabel() : wxString("Z");
    wxScreenDC dc;
    wxCoord oldW = 0, oldH = 0, newW = 0, newH = 0;
    dc.SetFont(w->GetFont());
    dc.GetMultiLineTextExtent(sample, &oldW, &oldH);
    const wxSize best = w->GetBestSize();
    wxFont f = font();
    w->SetFont(f);
    w->SetForegroundColour(colourOf(look_.fontColour));
    dc.SetFont(f);
    dc.GetMultiLineTextExtent(sample, &newW, &newH);
    auto* field = dynamic_cast<wxTextCtrl*>(w);
    // A single-line field keeps its minimum width and changes only its height; multi-line fields
    // and other controls get just the font and colour.
    if (label || (field && !field->IsMultiLine()))
        w->SetMinSize(wxSize(label ? std::max(1, best.x + newW - oldW) : w->GetMinSize().x,
                             std::max(1, best.y + newH - oldH)));
}

void WxDialogs::dressField(wxWindow* field) const {
    dress(field);
    // Fields, unlike labels, also take the input mode from look_.
    applyInputMode(field, look_.inputMode);
}

// Centres first, so an all-zero rect_ leaves the dialog centred. rect_ is inclusive: left 10 and
// right 209 give a width of 200. A size is applied only when right and bottom are positive.
void WxDialogs::settle(wxDialog& d) const {
    d.CentreOnScreen();
    d.SetTitle(caption());
    if (!rect_.left && !rect_.top && !rect_.right && !rect_.bottom) return;
    d.Move(rect_.left, rect_.top);
    if (rect_.right > 0 && rect_.bottom > 0)
        d.SetSize(rect_.right - rect_.left + 1, rect_.bottom - rect_.top + 1);
}

namespace {

// The OK and cancel buttons of a dialog, centred in a row.
wxSizer* okCancel(wxDialog& d, const char* ok = "OK", const char* cancel = "キャンセル") {
    // The stock wxID_OK and wxID_CANCEL ids let the dialog's default handlers end the modal loop
    // with those codes, with no binding needed.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(&d, wxID_OK, wxString::FromUTF8(ok)), 0, wxALL, 4);
    row->Add(new wxButton(&d, wxID_CANCEL, wxString::FromUTF8(cancel)), 0, wxALL, 4);
    return row;
}

}  // namespace

// (the command has cut the message and expanded its tabs already; the lines
// that would stand higher than 70 % of the screen are left out here)
void WxDialogs::say(std::string_view message) {
    wxScreenDC dc;
    dc.SetFont(font());
    // A line's height is taken as 1.2 times the height of "Z" in the dialog font. The limit is 70
    // % of the display: 756 pixels on a display 1080 high.
    const int lineHeight = static_cast<int>(std::lround(dc.GetTextExtent("Z").GetHeight() * 1.2));
    const int most = static_cast<int>(std::lround(wxGetDisplaySize().GetHeight() * 0.7));
    // our own window, so the dialogs' rectangle places it too
    wxDialog d(parent_, wxID_ANY, caption());
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* label =
        new wxStaticText(&d, wxID_ANY, toWxLines(fittedMessage(message, lineHeight, most)));
    dress(label);
    column->Add(label, 0, wxALL, 12);
    auto* ok = new wxButton(&d, wxID_OK, "OK");
    ok->SetDefault();
    column->Add(ok, 0, wxALIGN_CENTER | wxBOTTOM, 12);
    // OK is the only button, so Escape ends the dialog with it too.
    d.SetEscapeId(wxID_OK);
    d.SetSizerAndFit(column);
    // A very short message still gets a window at least 100 pixels wide.
    if (d.GetClientSize().GetWidth() < 100) d.SetClientSize(100, d.GetClientSize().GetHeight());
    settle(d);
    ok->SetFocus();
    d.ShowModal();
}

bool WxDialogs::ask(std::string_view prompt, std::string_view initial, std::string& answer) {
    wxDialog d(parent_, wxID_ANY, caption());
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(&d, wxID_ANY, toWxLines(prompt));
    dress(label);
    column->Add(label, 0, wxALL, 8);
    auto* edit = new wxTextCtrl(&d, wxID_ANY, toWx(initial), wxDefaultPosition, wxSize(300, -1),
                                wxTE_PROCESS_ENTER);
    dressField(edit);
    column->Add(edit, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(okCancel(d, "OK", "キャンセル(&C)"), 0, wxALIGN_CENTER | wxALL, 4);
    // Enter in the field confirms, just as the OK button does.
    edit->Bind(wxEVT_TEXT_ENTER, [&d](wxCommandEvent&) { d.EndModal(wxID_OK); });
    d.SetSizerAndFit(column);
    settle(d);
    edit->SetFocus();
    // The initial text is selected, so typing replaces it.
    edit->SelectAll();
    if (d.ShowModal() != wxID_OK) return false;
    answer = fromWx(edit->GetValue());
    return true;
}

bool WxDialogs::askYesNo(std::string_view question) {
    wxMessageDialog d(parent_, toWxLines(question), caption(), wxYES_NO | wxICON_QUESTION);
    return d.ShowModal() == wxID_YES;
}

// Each button ends the modal loop with its 0-based index, not its window id. The index is
// returned, or -1 for any other end.
int WxDialogs::chooseButton(std::string_view question, std::span<const std::string_view> buttons) {
    wxDialog d(parent_, wxID_ANY, caption());
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(&d, wxID_ANY, toWxLines(question));
    dress(label);
    column->Add(label, 0, wxALL, 10);
    std::vector<wxButton*> made;
    int rowWidth = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new wxButton(&d, wxID_HIGHEST + 1 + static_cast<int>(i), toWx(buttons[i]));
        b->Bind(wxEVT_BUTTON, [&d, i](wxCommandEvent&) { d.EndModal(static_cast<int>(i)); });
        // Adds 8 to each button's width for the 4-pixel border on each side it gets in the sizer.
        rowWidth += b->GetBestSize().GetWidth() + 8;
        made.push_back(b);
    }
    // one row while it fits in most of the main window's width, else a column
    int room = parent_ ? parent_->GetSize().GetWidth() * 8 / 10 : 640;
    auto* row = new wxBoxSizer(rowWidth < room ? wxHORIZONTAL : wxVERTICAL);
    for (wxButton* b : made) row->Add(b, 0, wxALL | wxEXPAND, 4);
    column->Add(row, 0, wxALIGN_CENTER | wxALL, 6);
    d.SetSizerAndFit(column);
    settle(d);
    // Escape does not end the dialog, so a choice has to come from a button.
    d.SetEscapeId(wxID_NONE);
    int chosen = d.ShowModal();
    return chosen >= 0 && static_cast<size_t>(chosen) < buttons.size() ? chosen : -1;
}

int WxDialogs::askYesNoCancel(std::string_view question) {
    wxMessageDialog d(parent_, toWxLines(question), caption(),
                      wxYES_NO | wxCANCEL | wxICON_QUESTION);
    int r = d.ShowModal();
    // Yes gives 1 and No gives 0; cancel, closing or anything else gives 2.
    return r == wxID_YES ? 1 : r == wxID_NO ? 0 : 2;
}

// The text field holds the answer. `typed` decides whether it can be edited and whether it or the
// list gets focus first.
bool WxDialogs::chooseFromList(std::string_view message, std::span<const std::string> items,
                               std::string_view initial, bool typed, std::string& answer) {
    wxDialog d(parent_, wxID_ANY, wxString::FromUTF8("選択"));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(&d, wxID_ANY, toWxLines(message));
    dress(label);
    column->Add(label, 0, wxALL, 8);
    wxArrayString choices;
    for (const std::string& item : items) choices.Add(toWx(item));
    auto* list = new wxListBox(&d, wxID_ANY, wxDefaultPosition, wxSize(280, 160), choices);
    dress(list);
    column->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* edit = new wxTextCtrl(&d, wxID_ANY, toWx(initial), wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER | (typed ? 0 : wxTE_READONLY));
    dressField(edit);
    column->Add(edit, 0, wxEXPAND | wxALL, 8);
    column->Add(okCancel(d), 0, wxALIGN_CENTER | wxBOTTOM, 6);
    list->Bind(wxEVT_LISTBOX,
               [list, edit](wxCommandEvent&) { edit->SetValue(list->GetStringSelection()); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [&d, list, edit](wxCommandEvent&) {
        edit->SetValue(list->GetStringSelection());
        d.EndModal(wxID_OK);
    });
    edit->Bind(wxEVT_TEXT_ENTER, [&d](wxCommandEvent&) { d.EndModal(wxID_OK); });
    // In the list, Enter confirms, Escape cancels, and a typed character picks
    // the first item that begins with it (or none).
    list->Bind(wxEVT_CHAR_HOOK, [&d, list, edit, items](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            // Enter with no item selected still confirms with whatever the field holds.
            if (list->GetSelection() != wxNOT_FOUND) edit->SetValue(list->GetStringSelection());
            d.EndModal(wxID_OK);
            return;
        }
        if (key == WXK_ESCAPE) {
            d.EndModal(wxID_CANCEL);
            return;
        }
        // (a key's code is its capital letter: the character typed is lower
        // case unless Shift is held)
        wxChar typed = e.GetUnicodeKey();
        if (typed >= 'A' && typed <= 'Z' && !e.ShiftDown()) typed = typed - 'A' + 'a';
        // Only printable ASCII without Ctrl or Alt is taken; Shift is allowed. Any other key is
        // skipped, so the arrow keys and the like still move the list.
        if (typed < 0x21 || typed > 0x7E || e.HasModifiers()) {
            e.Skip();
            return;
        }
        int at = wxNOT_FOUND;
        // Compares the first byte exactly, so case matters: typing "b" picks the first item
        // starting with "b" and skips items starting with "B".
        for (size_t i = 0; i < items.size() && at == wxNOT_FOUND; ++i)
            if (!items[i].empty() && items[i][0] == static_cast<char>(typed))
                at = static_cast<int>(i);
        if (at == wxNOT_FOUND) {
            // No match clears the selection but leaves the field's text as it was.
            list->SetSelection(wxNOT_FOUND);
            return;
        }
        list->SetSelection(at);
        edit->SetValue(list->GetString(static_cast<unsigned>(at)));
    });
    d.SetSizerAndFit(column);
    settle(d);
    if (typed)
        edit->SetFocus();
    else
        list->SetFocus();
    if (d.ShowModal() != wxID_OK) return false;
    answer = fromWx(edit->GetValue());
    return true;
}

// The text is loaded through toWxLines. On OK each "\n" is written back as CR LF, so "a\nb" comes
// back as "a\r\nb"; on cancel the text is left untouched.
bool WxDialogs::editMemo(std::string& text) {
    wxDialog d(parent_, wxID_ANY, wxString::FromUTF8("メモ帳"), wxDefaultPosition, wxSize(420, 342),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* memo = new wxTextCtrl(&d, wxID_ANY, toWxLines(text), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE);
    dressField(memo);
    column->Add(memo, 1, wxEXPAND | wxALL, 4);
    // the lines may be read from a file and saved to one (code page 932, CR LF)
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    auto* load = new wxButton(&d, wxID_ANY, wxString::FromUTF8("読込..."));
    auto* save = new wxButton(&d, wxID_ANY, wxString::FromUTF8("保存..."));
    const wxString filter = wxString::FromUTF8("*.txt|*.txt|すべてのファイル|*.*");
    // Reads the whole file into a buffer. If it cannot be opened or is read short, a message is
    // shown and the memo is left as it was.
    load->Bind(wxEVT_BUTTON, [&d, memo, filter](wxCommandEvent&) {
        wxFileDialog f(&d, wxString::FromUTF8("読込"), wxGetCwd(), wxEmptyString, filter,
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (f.ShowModal() != wxID_OK) return;
        wxFile file(f.GetPath());
        wxMemoryBuffer bytes;
        const wxFileOffset size = file.IsOpened() ? file.Length() : -1;
        if (size < 0 || file.Read(bytes.GetWriteBuf(size), size) != size) {
            wxMessageBox(wxString::FromUTF8("読み込めませんでした。"), d.GetTitle(), wxOK, &d);
            return;
        }
        // Sets the buffer's data length to the bytes just read; GetWriteBuf alone leaves it at
        // zero.
        bytes.UngetWriteBuf(size);
        memo->SetValue(toWxLines(std::string_view(static_cast<const char*>(bytes.GetData()),
                                                  bytes.GetDataLen())));
    });
    save->Bind(wxEVT_BUTTON, [&d, memo, filter](wxCommandEvent&) {
        wxFileDialog f(&d, wxString::FromUTF8("保存"), wxGetCwd(), wxEmptyString, filter,
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (f.ShowModal() != wxID_OK) return;
        std::string out;
        // The same LF to CR LF conversion as on OK, so a saved file matches the returned text.
        for (char ch : fromWx(memo->GetValue())) {
            if (ch == '\n') out += '\r';
            out += ch;
        }
        wxFile file(f.GetPath(), wxFile::write);
        if (!file.IsOpened() || !file.Write(out.data(), out.size()))
            wxMessageBox(wxString::FromUTF8("保存できませんでした。"), d.GetTitle(), wxOK, &d);
    });
    bar->Add(load, 0, wxRIGHT, 4);
    bar->Add(save, 0, wxRIGHT, 16);
    bar->Add(okCancel(d), 0);
    column->Add(bar, 0, wxALIGN_CENTER | wxBOTTOM, 4);
    // closing the window keeps what was written, as OK does
    d.Bind(wxEVT_CLOSE_WINDOW, [&d](wxCloseEvent&) { d.EndModal(wxID_OK); });
    // SetSizer without Fit, so the dialog keeps its 420 by 342 starting size.
    d.SetSizer(column);
    settle(d);
    memo->SetFocus();
    if (d.ShowModal() != wxID_OK) return false;
    std::string lines = fromWx(memo->GetValue()), out;
    for (char ch : lines) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    text = std::move(out);
    return true;
}

// Each item adds exactly one entry to `values`, in item order, so values[i] always belongs to
// form.items[i] when the answers are copied back.
bool WxDialogs::editItems(DialogForm& form) {
    wxDialog d(parent_, wxID_ANY, wxString::FromUTF8("項目記入"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Two columns with gaps of 4 and 8 pixels; column 1 grows, so the value controls stretch with
    // the window.
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(&d, wxID_ANY, toWx(form.keyTitle)));
    grid->Add(new wxStaticText(&d, wxID_ANY, toWx(form.valueTitle)));
    std::vector<wxTextEntry*> values;
    for (DialogItem& item : form.items) {
        grid->Add(new wxStaticText(&d, wxID_ANY, toWx(item.key)), 0, wxALIGN_CENTER_VERTICAL);
        if (item.editor == DialogItem::Editor::Choice) {
            wxArrayString choices;
            for (const std::string& ch : item.choices) choices.Add(toWx(ch));
            auto* box = new wxComboBox(&d, wxID_ANY, toWx(item.value), wxDefaultPosition,
                                       wxSize(200, -1), choices, wxCB_READONLY);
            grid->Add(box, 1, wxEXPAND);
            values.push_back(box);
            continue;
        }
        auto* edit =
            new wxTextCtrl(&d, wxID_ANY, toWx(item.value), wxDefaultPosition, wxSize(200, -1));
        dress(edit);
        // a row for Japanese text asks for the input method, a number row for direct input
        if (item.editor == DialogItem::Editor::Japanese) applyInputMode(edit, 1);
        if (item.editor == DialogItem::Editor::Number) applyInputMode(edit, 0);
        values.push_back(edit);
        if (item.editor != DialogItem::Editor::File && item.editor != DialogItem::Editor::Colour) {
            grid->Add(edit, 1, wxEXPAND);
            continue;
        }
        // File and colour rows get a "..." button beside the field that fills the field in.
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(edit, 1, wxEXPAND);
        auto* pick =
            new wxButton(&d, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        row->Add(pick, 0, wxLEFT, 2);
        grid->Add(row, 1, wxEXPAND);
        if (item.editor == DialogItem::Editor::File) {
            wxString filter = toWx(item.filter);
            pick->Bind(wxEVT_BUTTON, [&d, edit, filter](wxCommandEvent&) {
                // The field's current text is passed as the default file name; a chosen path
                // replaces it.
                wxFileDialog f(&d, wxFileSelectorPromptStr, wxGetCwd(), edit->GetValue(), filter,
                               wxFD_OPEN);
                if (f.ShowModal() == wxID_OK) edit->SetValue(f.GetPath());
            });
        } else {
            pick->Bind(wxEVT_BUTTON, [&d, edit](wxCommandEvent&) {
                wxColourDialog f(&d);
                if (f.ShowModal() != wxID_OK) return;
                wxColour c = f.GetColourData().GetColour();
                // Written as the decimal form of 0x00BBGGRR: red 255, green 128 and blue 0 give
                // 33023.
                edit->SetValue(wxString::Format(
                    "%ld", static_cast<long>(c.Red() | (c.Green() << 8) | (c.Blue() << 16))));
            });
        }
    }
    column->Add(grid, 1, wxEXPAND | wxALL, 8);
    column->Add(okCancel(d, "決定(&O)", "取消(&C)"), 0, wxALIGN_CENTER | wxBOTTOM, 6);
    d.SetSizerAndFit(column);
    settle(d);
    if (d.ShowModal() != wxID_OK) return false;
    // Answers are copied back only on confirm; on cancel every item keeps its old value.
    for (size_t i = 0; i < values.size(); ++i) form.items[i].value = fromWx(values[i]->GetValue());
    return true;
}

// Colours cross as 0x00BBGGRR, as scripts write them.
bool WxDialogs::chooseColour(long long& colour) {
    wxColourDialog d(parent_);
    d.SetTitle(caption());
    if (d.ShowModal() != wxID_OK) return false;
    wxColour c = d.GetColourData().GetColour();
    // Pure blue, for example, gives 255 << 16 = 16711680.
    colour = c.Red() | (c.Green() << 8) | (c.Blue() << 16);
    return true;
}

bool WxDialogs::chooseFont(FontChoice& font) {
    wxFontData data;
    // A size of 0 or less starts the dialog at 9 points.
    data.SetInitialFont(
        wxFont(wxFontInfo(font.size > 0 ? font.size : 9).FaceName(toWx(font.name))));
    wxFontDialog d(parent_, data);
    if (d.ShowModal() != wxID_OK) return false;
    wxFont f = d.GetFontData().GetChosenFont();
    font.name = fromWx(f.GetFaceName());
    // Any weight from bold up counts as bold, and any style other than normal, slant included,
    // counts as italic.
    font.bold = f.GetWeight() >= wxFONTWEIGHT_BOLD;
    font.italic = f.GetStyle() != wxFONTSTYLE_NORMAL;
    font.underline = f.GetUnderlined();
    font.size = f.GetPointSize();
    return true;
}

bool WxDialogs::chooseOpenFiles(std::string_view filter, std::string_view initial,
                                std::vector<std::string>& paths) {
    wxFileDialog d(parent_, caption(), wxGetCwd(), toWx(initial), toWx(filter),
                   wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (d.ShowModal() != wxID_OK) return false;
    wxArrayString chosen;
    d.GetPaths(chosen);
    // Chosen paths are appended; paths is not cleared first.
    for (const wxString& p : chosen) paths.push_back(fromWx(p));
    return true;
}

bool WxDialogs::chooseSaveFile(std::string_view filter, std::string_view initial,
                               std::string_view defaultExtension, std::string& path) {
    wxFileDialog d(parent_, caption(), wxGetCwd(), toWx(initial), toWx(filter),
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (d.ShowModal() != wxID_OK) return false;
    wxFileName name(d.GetPath());
    // a name typed without an extension gets the filter's
    if (!name.HasExt() && !defaultExtension.empty() &&
        defaultExtension.find('*') == std::string_view::npos)
        name.SetExt(toWx(defaultExtension));
    path = fromWx(name.GetFullPath());
    return true;
}

// (the folder chooser cannot keep the user under root: it starts there)
bool WxDialogs::chooseFolder(std::string_view root, std::string& path) {
    if (!root.empty()) {
        // under a root: the user cannot leave it
        wxString chosen;
        // With a root, the tree chooser is used instead of the system folder dialog.
        if (!chooseFolderUnder(parent_, caption(), toWx(root), chosen)) return false;
        path = fromWx(chosen);
        return true;
    }
    wxDirDialog d(parent_, caption(), root.empty() ? wxGetCwd() : toWx(root),
                  wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (d.ShowModal() != wxID_OK) return false;
    path = fromWx(d.GetPath());
    return true;
}

void WxDialogs::messageBox(std::string_view text, std::string_view title) {
    // The text is cut to 4,095 bytes; an empty title falls back to the caption.
    wxMessageDialog d(parent_, toWxLines(cutLong(text)), title.empty() ? caption() : toWx(title),
                      wxOK | wxCENTRE);
    d.ShowModal();
}

// The whole log, and whether the run goes on, ends, or goes on in the debug
// window (offered only to a run started for debugging). The log goes to
// standard error too, where a program started from a terminal leaves a trace.
ErrorChoice WxDialogs::errorWindow(std::string_view log) {
    std::string u = toUtf8(log);
    while (!u.empty() && (u.back() == '\n' || u.back() == '\r')) u.pop_back();
    u += '\n';
    std::fwrite(u.data(), 1, u.size(), stderr);
    // a main window that stays on top would hide the error window
    long style = parent_ ? parent_->GetWindowStyleFlag() : 0;
    // The flag is removed only for the life of this dialog; the saved style is put back once it
    // closes.
    if (style & wxSTAY_ON_TOP) parent_->SetWindowStyleFlag(style & ~wxSTAY_ON_TOP);
    enum { kDebug = wxID_HIGHEST + 1 };
    wxDialog d(parent_, wxID_ANY, wxString::FromUTF8("実行中にエラーが発生しました。"),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxTextCtrl(&d, wxID_ANY, toWxLines(log), wxDefaultPosition, wxSize(500, 100),
                                wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    column->Add(text, 1, wxEXPAND | wxALL, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* goOn = new wxButton(&d, wxID_OK, wxString::FromUTF8("実行を続ける(&O)"));
    auto* end = new wxButton(&d, wxID_CANCEL, wxString::FromUTF8("終了(&C)"));
    auto* debug = new wxButton(&d, kDebug, wxString::FromUTF8("デバッグする(&D)"));
    // The debug button exists in every case but is shown only when offerDebug_ is set.
    debug->Show(offerDebug_);
    // A custom id needs its own handler, because only OK and Cancel end the modal loop by default.
    debug->Bind(wxEVT_BUTTON, [&d](wxCommandEvent&) { d.EndModal(kDebug); });
    row->Add(goOn, 0, wxALL, 4);
    row->Add(end, 0, wxALL, 4);
    row->Add(debug, 0, wxALL, 4);
    column->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    d.SetSizerAndFit(column);
    // Centred on the main window while it is visible, otherwise on the screen.
    if (parent_ && parent_->IsShown())
        d.CentreOnParent();
    else
        d.CentreOnScreen();
    // Keyboard focus starts on the end button, so Enter or Space ends the run.
    end->SetFocus();
    int code = d.ShowModal();
    if (style & wxSTAY_ON_TOP) parent_->SetWindowStyleFlag(style);
    // closing the window ends, as "終了" does
    if (code == wxID_OK) return ErrorChoice::Continue;
    if (code == kDebug) return ErrorChoice::Debug;
    return ErrorChoice::End;
}

}  // namespace pola
