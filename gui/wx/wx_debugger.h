// The debug window in a window: the current line in a read-only source view,
// the running constructs, the filter of the table of words, the search, the
// table itself and the choices. One window, made at its first use, keeps its
// filter and search between uses; what it shows comes from the debugger.
#pragma once
#include <wx/window.h>

#include <memory>

#include "core/backend.h"

namespace pola {

class DebugDialog;

class WxDebugWindow : public DebugWindow {
  public:
    // parent: the main window (the window stands centred over it)
    explicit WxDebugWindow(wxWindow* parent) : parent_(parent) {}
    ~WxDebugWindow() override;
    DebugChoice show(DebugView& view) override;
    void dismiss() override;

  private:
    wxWindow* parent_;
    DebugDialog* dialog_ = nullptr;
};

}  // namespace pola
