// The top-level windows of the X display, the runtime's own and other
// programs': listed with their titles, raised, and read back as pixels. It
// keeps a connection of its own to the display, and every request that
// could fail on a window that vanished meanwhile is guarded: such a window
// gives nothing, never an error of the display's.
#pragma once
#include <string>
#include <vector>

#include "core/backend.h"

struct _XDisplay;

namespace pola::x11 {

struct TopWindow {
    unsigned long id = 0;
    std::string title;      // UTF-8
    std::string className;  // the class part of the program's window class
};

class XWindows {
  public:
    // Connects to the display named by DISPLAY (no connection: no windows).
    XWindows();
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;
    bool connected() const { return display_ != nullptr; }
    // The windows on the screen, the frontmost first (menus and tips, which
    // stand outside the window order, are left out).
    std::vector<TopWindow> topWindows();
    // Raises the window and gives it the input focus (through the window
    // manager where one runs); false when the window is gone.
    bool raise(unsigned long id);
    // The window's contents as far as they lie on the screen (id 0: the whole
    // screen), as blue, green, red and an unused byte a pixel; false when the
    // window is gone or not shown.
    bool capture(unsigned long id, PixelBuffer& into);

  private:
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    unsigned long client(unsigned long frame, int depth);
    std::string title(unsigned long id);
};

}  // namespace pola::x11
