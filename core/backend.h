// The one interface between the runtime and a window system, as a root of
// narrow services: the event loop, dialogs, the drawing surface, part peers,
// the clipboard and the main window. The console backend serves scripts
// without a display; a windowed backend draws real windows. The null backend (nullBackend()) stands
// in until a host gives the interpreter one, so nothing asks whether one exists.
//
// Threads: the window system runs on the interpreter's thread (the large-stack
// thread app/ starts); every service here is called on that thread only, except
// EventLoop::post, which any thread (audio, network) may call to have work done
// on the interpreter's thread.
#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/part_peer.h"

namespace pola {

enum class ErrorChoice { Continue, Debug, End };

// How the system's own dialogs look and stand: their caption (empty: the main
// window's), the input-method mode of their text fields, and the rectangle
// they are placed in (all 0: centred; right and bottom 0: moved, not sized).
struct DialogLook {
    std::string title;
    int inputMode = 0;
    // The font of their message, text fields and lists (the script's text
    // settings): its name (empty: the window system's own font), its size in
    // points (0: the system's), its style and its colour (0x00BBGGRR).
    std::string fontName;
    int fontPoints = 0;
    bool bold = false, italic = false, underline = false;
    unsigned fontColour = 0;
};
struct DialogRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A font as chosen in a font dialog (size in points; 0: not given).
struct FontChoice {
    std::string name;
    bool bold = false, italic = false, underline = false;
    int size = 0;
};

// A form of named values: one row per item, its editor chosen by the item.
struct DialogItem {
    enum class Editor { Text, Choice, File, Colour, Japanese, Number };
    std::string key;
    Editor editor = Editor::Text;
    std::vector<std::string> choices;  // Choice: the pick list
    std::string filter;                // File: the file dialog's filter
    std::string value;
};
struct DialogForm {
    std::string keyTitle, valueTitle;
    std::vector<DialogItem> items;
};

class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Handles pending events once without blocking.
    virtual void processPending() = 0;
    // Blocks until an event was handled or the timeout (ms) passed; false when
    // no event source remains to wait for.
    virtual bool waitEvents(int timeoutMs) = 0;
    // A one-shot timer; setting it again re-arms it; interval < 0 stops it.
    virtual void setTimer(int id, int intervalMs, std::function<void()> fire) = 0;
    // Watches a file descriptor; onReady gets the events that are ready.
    enum : unsigned { Readable = 1, Writable = 2 };
    virtual int watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) = 0;
    virtual void unwatch(int watchId) = 0;
    // Thread-safe: fn runs on the interpreter's thread when events are next
    // handled, and a waiting loop wakes up for it.
    virtual void post(std::function<void()> fn) = 0;
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // "言う": a message the user acknowledges.
    virtual void say(std::string_view message) = 0;
    // "尋ねる": a line of text typed in answer to the prompt, starting from
    // initial; false when the user cancelled.
    virtual bool ask(std::string_view prompt, std::string_view initial, std::string& answer) = 0;
    // "二択": yes (true) or no.
    virtual bool askYesNo(std::string_view question) = 0;
    // A question answered with one of a few buttons: the index of the button
    // chosen, or -1 when the window was closed (what a backend without
    // dialogs answers).
    virtual int chooseButton(std::string_view /*question*/,
                             std::span<const std::string_view> /*buttons*/) {
        return -1;
    }
    // The look of the dialogs that follow; set before each dialog.
    virtual void setLook(const DialogLook& /*look*/) {}
    // Where the dialogs that follow stand, until it is set again.
    virtual void place(const DialogRect& /*rect*/) {}
    // Yes (1), no (0) or cancel (2, also what closing the window answers).
    virtual int askYesNoCancel(std::string_view /*question*/) { return 2; }
    // One of the items, or (when typed is true) any text typed as the answer,
    // starting from initial; false when the user cancelled.
    virtual bool chooseFromList(std::string_view /*message*/,
                                std::span<const std::string> /*items*/,
                                std::string_view /*initial*/, bool /*typed*/,
                                std::string& /*answer*/) {
        return false;
    }
    // A text edited over several lines (lines joined by CR LF); false when
    // the user cancelled.
    virtual bool editMemo(std::string& /*text*/) { return false; }
    // The form's values edited in place; false when the user cancelled.
    virtual bool editItems(DialogForm& /*form*/) { return false; }
    // A colour as 0x00BBGGRR; false when the user cancelled.
    virtual bool chooseColour(long long& /*colour*/) { return false; }
    // A font, starting from the one given; false when the user cancelled.
    virtual bool chooseFont(FontChoice& /*font*/) { return false; }
    // Files to open (full paths, one or more) shown through filter
    // ("description|pattern|…"), starting at the file name initial.
    virtual bool chooseOpenFiles(std::string_view /*filter*/, std::string_view /*initial*/,
                                 std::vector<std::string>& /*paths*/) {
        return false;
    }
    // A file to save to; defaultExtension is added to a name typed without one.
    virtual bool chooseSaveFile(std::string_view /*filter*/, std::string_view /*initial*/,
                                std::string_view /*defaultExtension*/, std::string& /*path*/) {
        return false;
    }
    // A folder under root (empty: anywhere), starting at the current folder.
    virtual bool chooseFolder(std::string_view /*root*/, std::string& /*path*/) { return false; }
    // A plain message box (the "?" statement, system messages).
    virtual void messageBox(std::string_view text, std::string_view caption) = 0;
    // The error window with the whole error log.
    virtual ErrorChoice errorWindow(std::string_view log) = 0;
    // Whether the error window offers to debug (ErrorChoice::Debug): only a
    // run started for debugging does (set once, before the run).
    virtual void offerDebug(bool /*on*/) {}
};

// One row of the debug window's table of variables.
struct DebugRow {
    std::string name, value, type;
    int level = 0;
};

// What the user chose in the debug window: go on without stopping, stop again
// at the next line end, end the run, or none of these (the window was closed:
// nothing changes).
enum class DebugChoice { Continue, Step, Stop, Closed };

// What the debug window shows, worked out by the debugger (gui/debugger.h);
// the window reads it and hands the user's changes back, after which it reads
// the rows and the selected row again.
class DebugView {
  public:
    virtual ~DebugView() = default;
    // the current line (from 1), and the program's text behind a first line
    // "0:", so that the text's line n (from 0) is the program's line n
    virtual int line() const = 0;
    virtual const std::string& source() const = 0;
    // the running constructs, outermost first ("1:回", …)
    virtual const std::vector<std::string>& runControl() const = 0;
    virtual const std::vector<DebugRow>& rows() const = 0;
    // the selected row (-1: none)
    virtual int selected() const = 0;
    virtual void select(int row) = 0;
    // the filter: a least level ("": any), system variables, parts, local words
    virtual const std::string& levelFilter() const = 0;
    virtual bool systemShown() const = 0;
    virtual bool partsShown() const = 0;
    virtual bool localsShown() const = 0;
    virtual void setLevelFilter(std::string_view text) = 0;
    virtual void showSystem(bool on) = 0;
    virtual void showParts(bool on) = 0;
    virtual void showLocals(bool on) = 0;
    // the search text; searching selects the first row whose name begins with it
    virtual const std::string& searchText() const = 0;
    virtual void search(std::string_view text) = 0;
    // A row's whole value, in the memo dialog.
    virtual void showRow(int row) = 0;
    // Asks the editor to show the current line.
    virtual void syncEditor() = 0;
};

// The debug window, shown modally; a backend without one goes on at once.
class DebugWindow {
  public:
    virtual ~DebugWindow() = default;
    virtual DebugChoice show(DebugView& /*view*/) { return DebugChoice::Continue; }
    // Closes the window while it is shown (from an event handled inside it):
    // show then returns DebugChoice::Closed.
    virtual void dismiss() {}
};

class Surface {
  public:
    virtual ~Surface() = default;
    // "表示": text printed on the main window.
    virtual void display(std::string_view text) = 0;
};

// Pixels handed over by the window system (a picture on the clipboard, a
// window's contents): rows from the top, each width * 4 bytes, a pixel being
// blue, green, red and an unused byte.
struct PixelBuffer {
    int width = 0, height = 0;
    std::vector<unsigned char> bgrx;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::string text() = 0;
    virtual void setText(std::string_view text) = 0;
    // The picture on the clipboard; false when it holds none.
    virtual bool picture(PixelBuffer& /*into*/) { return false; }
    // Puts a picture on the clipboard (in place of what it held).
    virtual void setPicture(const PixelBuffer& /*picture*/) {}
};

// The top-level windows of the display, the runtime's and other programs':
// found by title, brought to the front and captured. A backend without a
// display knows none.
class DisplayWindows {
  public:
    virtual ~DisplayWindows() = default;
    struct TopWindow {
        unsigned long id = 0;
        std::string title;      // as the runtime's texts are
        std::string className;  // the program's class of windows
    };
    // The windows shown, the frontmost first.
    virtual std::vector<TopWindow> topWindows() { return {}; }
    // Raises the window and asks for it to get the input focus; false when it
    // is gone.
    virtual bool bringToFront(unsigned long /*id*/) { return false; }
    // What the window shows inside its frame (id 0: the whole screen); false
    // when it is gone or shows nothing.
    virtual bool capture(unsigned long /*id*/, PixelBuffer& /*into*/) { return false; }
    // Raises the runtime's main window again, if it is shown.
    virtual void raiseMainWindow() {}
};

// The main window: the default drawing surface and the parent of parts. A
// backend without a display has none, and every call here does nothing.
class MainWindow {
  public:
    virtual ~MainWindow() = default;
    // Whether the backend has a window at all.
    virtual bool exists() const { return false; }
    // Shows the window and raises it above the others.
    virtual void show() {}
    // From now on the window stays until it is closed: waitEvents waits for
    // its events as for a timer's.
    virtual void stayOpen() {}
    // What the user's request to close the window (its close box) asks; true
    // lets the window close and the program end. Runs on the interpreter's
    // thread, from inside the event loop.
    virtual void setCloseCheck(std::function<bool()> /*check*/) {}
    // Takes the window off the screen for good (the program is ending).
    virtual void close() {}
    // The application's icon (the main window's, the tray icon's): a picture
    // of its own size; the pixels are the caller's only during the call.
    virtual void setIcon(const PixelView& /*picture*/) {}
    // The icon in the desktop's notification area, on or off (no task-bar
    // button while it is on). Its left click raises the main window's click;
    // its right click shows the main window's pop-up menu, or asks whether to
    // end and closes the window on yes. A desktop without such an area shows
    // nothing.
    virtual void showTrayIcon(bool /*on*/) {}
    // The mouse pointer over the program's windows: shown, or hidden.
    virtual void showCursor(bool /*on*/) {}
    // The screen's size in pixels (0 x 0: no screen).
    virtual void screenSize(int& width, int& height) {
        width = 0;
        height = 0;
    }
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual bool isConsole() const = 0;
    virtual EventLoop& events() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Surface& surface() = 0;
    virtual PartPeers& parts() = 0;
    virtual Clipboard& clipboard() = 0;
    // (a backend without a display keeps this one: no window)
    virtual MainWindow& window() {
        static MainWindow none;
        return none;
    }
    virtual DebugWindow& debugWindow() {
        static DebugWindow none;
        return none;
    }
    // (a backend without a display keeps this one: no windows)
    virtual DisplayWindows& displayWindows() {
        static DisplayWindows none;
        return none;
    }
};

// A backend that shows nothing, waits for nothing and answers every dialog with
// its cancel value.
Backend& nullBackend();

}  // namespace pola
