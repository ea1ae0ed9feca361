// The system's own dialogs in windows: messages, questions, the button choice
// and the error window. Each is modal over the main window.
#pragma once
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
    void messageBox(std::string_view text, std::string_view caption) override;
    ErrorChoice errorWindow(std::string_view log) override;

  private:
    wxWindow* parent_;
    wxString caption() const;
};

}  // namespace pola
