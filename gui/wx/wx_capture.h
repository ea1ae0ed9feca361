// Pictures from outside the runtime's own pixels: the display's windows (found
// by title, brought to the front, captured) and pictures on the display's
// clipboard.
#pragma once
#include <memory>

#include "core/backend.h"

class wxFrame;

namespace pola {

namespace x11 {
class XWindows;
}

class WxDisplayWindows : public DisplayWindows {
  public:
    // mainFrame: the runtime's main window, raised again after a capture.
    explicit WxDisplayWindows(wxFrame* mainFrame);
    ~WxDisplayWindows() override;
    std::vector<TopWindow> topWindows() override;
    bool bringToFront(unsigned long id) override;
    bool capture(unsigned long id, PixelBuffer& into) override;
    void raiseMainWindow() override;

  private:
    wxFrame* mainFrame_;
    std::unique_ptr<x11::XWindows> x_;  // connected when first asked
    x11::XWindows& x();
};

// The picture on the display's clipboard; false when it holds none.
bool clipboardPicture(PixelBuffer& into);
// Puts the picture on the display's clipboard; it stays after the program ends.
void setClipboardPicture(const PixelBuffer& picture);

}  // namespace pola
