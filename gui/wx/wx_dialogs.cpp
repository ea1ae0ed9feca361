#include "gui/wx/wx_dialogs.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <cstdio>

#include "gui/wx/wx_text.h"

namespace pola {

namespace {

// A message longer than this is cut, so its window fits on the screen.
constexpr size_t kLongestMessage = 4095;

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

wxString WxDialogs::caption() const {
    return parent_ ? parent_->GetLabel() : wxString::FromUTF8("ぽらんて");
}

void WxDialogs::say(std::string_view message) {
    wxMessageDialog d(parent_, toWxLines(cutLong(message)), caption(), wxOK | wxCENTRE);
    d.ShowModal();
}

bool WxDialogs::ask(std::string_view prompt, std::string_view initial, std::string& answer) {
    wxTextEntryDialog d(parent_, toWxLines(prompt), caption(), toWx(initial));
    if (d.ShowModal() != wxID_OK) return false;
    answer = fromWx(d.GetValue());
    return true;
}

bool WxDialogs::askYesNo(std::string_view question) {
    wxMessageDialog d(parent_, toWxLines(question), caption(), wxYES_NO | wxICON_QUESTION);
    return d.ShowModal() == wxID_YES;
}

int WxDialogs::chooseButton(std::string_view question, std::span<const std::string_view> buttons) {
    wxDialog d(parent_, wxID_ANY, caption());
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(&d, wxID_ANY, toWxLines(question)), 0, wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new wxButton(&d, wxID_HIGHEST + 1 + static_cast<int>(i), toWx(buttons[i]));
        b->Bind(wxEVT_BUTTON, [&d, i](wxCommandEvent&) { d.EndModal(static_cast<int>(i)); });
        row->Add(b, 0, wxALL, 4);
    }
    column->Add(row, 0, wxALIGN_CENTER | wxALL, 6);
    d.SetSizerAndFit(column);
    d.CentreOnScreen();
    d.SetEscapeId(wxID_NONE);
    int chosen = d.ShowModal();
    return chosen >= 0 && static_cast<size_t>(chosen) < buttons.size() ? chosen : -1;
}

void WxDialogs::messageBox(std::string_view text, std::string_view title) {
    wxMessageDialog d(parent_, toWxLines(cutLong(text)), title.empty() ? caption() : toWx(title),
                      wxOK | wxCENTRE);
    d.ShowModal();
}

// The whole log, and whether the run goes on or ends. The log goes to
// standard error too, where a program started from a terminal leaves a trace.
ErrorChoice WxDialogs::errorWindow(std::string_view log) {
    std::string u = toUtf8(log);
    while (!u.empty() && (u.back() == '\n' || u.back() == '\r')) u.pop_back();
    u += '\n';
    std::fwrite(u.data(), 1, u.size(), stderr);
    wxDialog d(parent_, wxID_ANY, wxString::FromUTF8("エラー"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxTextCtrl(&d, wxID_ANY, toWxLines(log), wxDefaultPosition, wxSize(520, 240),
                                wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    column->Add(text, 1, wxEXPAND | wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* goOn = new wxButton(&d, wxID_OK, wxString::FromUTF8("続ける"));
    auto* end = new wxButton(&d, wxID_CANCEL, wxString::FromUTF8("終了"));
    row->Add(goOn, 0, wxALL, 4);
    row->Add(end, 0, wxALL, 4);
    column->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    d.SetSizerAndFit(column);
    d.CentreOnScreen();
    end->SetFocus();
    return d.ShowModal() == wxID_OK ? ErrorChoice::Continue : ErrorChoice::End;
}

}  // namespace pola
