// The system's own dialogs in windows: messages, questions, choices, the memo
// and the form of named values, the toolkit's colour, font, file and folder
// choosers, and the error window. Each is modal over the main window.
#pragma once
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/window.h>

#include "core/backend.h"

namespace pola {

class WxDialogs : public Dialogs {
  public:
    // parent: the main window (dialogs stand over it and take its caption)
    explicit WxDialogs(wxWindow* parent) : parent_(parent) {}
    void say(std::string_view message) override;
    bool ask(std::string_view prompt, std::string_view initial, std::string& answer) override;
    bool askYesNo(std::string_view question) override;
    int chooseButton(std::string_view question, std::span<const std::string_view> buttons) override;
    void setLook(const DialogLook& look) override { look_ = look; }
    void place(const DialogRect& rect) override { rect_ = rect; }
    int askYesNoCancel(std::string_view question) override;
    bool chooseFromList(std::string_view message, std::span<const std::string> items,
                        std::string_view initial, bool typed, std::string& answer) override;
    bool editMemo(std::string& text) override;
    bool editItems(DialogForm& form) override;
    bool chooseColour(long long& colour) override;
    bool chooseFont(FontChoice& font) override;
    bool chooseOpenFiles(std::string_view filter, std::string_view initial,
                         std::vector<std::string>& paths) override;
    bool chooseSaveFile(std::string_view filter, std::string_view initial,
                        std::string_view defaultExtension, std::string& path) override;
    bool chooseFolder(std::string_view root, std::string& path) override;
    void messageBox(std::string_view text, std::string_view caption) override;
    ErrorChoice errorWindow(std::string_view log) override;
    void offerDebug(bool on) override { offerDebug_ = on; }

  private:
    wxWindow* parent_;
    DialogLook look_;
    DialogRect rect_;
    bool offerDebug_ = false;
    wxString caption() const;
    // The font of the dialogs' message, fields and lists (the look's; the
    // window system's own when the look names none).
    wxFont font() const;
    // A message, field or list shown in that font and its colour; a text
    // field also takes the input-method mode.
    void dress(wxWindow* w) const;
    void dressField(wxWindow* field) const;
    // Caption and place of one of the system's own dialogs, once laid out.
    void settle(wxDialog& d) const;
};

}  // namespace pola
