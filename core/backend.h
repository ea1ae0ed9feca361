// The one interface between the runtime and a window system. The console
// backend serves scripts without a display; a windowed backend draws real parts.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace pola {

enum class ErrorChoice { Continue, Debug, End };

class Backend {
  public:
    virtual ~Backend() = default;
    virtual bool isConsole() const = 0;
    // "言う": a message the user acknowledges.
    virtual void say(std::string_view message) = 0;
    // "表示": text shown on the main window.
    virtual void display(std::string_view text) = 0;
    // The error window with the whole error log.
    virtual ErrorChoice errorWindow(std::string_view log) = 0;
    // A plain message box (the "?" statement, system errors).
    virtual void messageBox(std::string_view text, std::string_view caption) = 0;
    // Handles pending events once without blocking.
    virtual void processPending() = 0;
    // Blocks until an event arrives or the timeout (ms) passes; false when no
    // event source remains to wait for.
    virtual bool waitEvents(int timeoutMs) = 0;
    // A one-shot timer; calling it again re-arms it; interval < 0 stops it.
    virtual void setTimer(int id, int intervalMs, std::function<void()> fire) = 0;
    // Asks the main window to close (runs the close check).
    virtual void requestClose() = 0;
};

}  // namespace pola
