/*
 * Opens a connection to the X display named by the environment and uses it to list the viewable
 * top-level windows with their titles and classes, to bring one window forward, and to copy a
 * window's on-screen pixels into a BGRX buffer. Each public call that sends requests opens a Guard
 * first, which routes X errors for this display into a flag instead of the toolkit's handler, so a
 * window that vanishes mid-call shows up as a false result rather than a fatal error. `client`
 * looks below a manager's frame for the window carrying WM_STATE.
 */
#include "gui/wx/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace pola::x11 {

namespace {

// Errors of the display on this connection, noted while a guard stands
// (others go to the handler that was installed before, the toolkit's).
Display* guarded = nullptr;
// Set by onError, cleared when a Guard is built, read by ok().
bool failed = false;
// Restored by ~Guard; meanwhile it receives errors from any other display.
XErrorHandler previous = nullptr;

// Errors on the guarded display are only recorded; others go to the earlier handler, or are
// dropped when none was installed.
int onError(Display* d, XErrorEvent* e) {
    if (d == guarded) {
        failed = true;
        return 0;
    }
    return previous ? previous(d, e) : 0;
}

// The opening XSync delivers errors from earlier requests to the old handler before the flag takes
// over. The closing XSync makes errors from requests made under the guard arrive before that
// handler returns.
class Guard {
  public:
    explicit Guard(Display* d) : display_(d) {
        XSync(d, False);
        guarded = d;
        failed = false;
        previous = XSetErrorHandler(onError);
    }
    ~Guard() {
        XSync(display_, False);
        XSetErrorHandler(previous);
        guarded = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // Whether every request so far went through.
    bool ok() {
        // XSync waits until the server has answered every request sent so far, so their errors
        // have reached onError before the flag is read.
        XSync(display_, False);
        return !failed;
    }

  private:
    Display* display_;
};

// A property of the window as bytes (empty when it has none).
bool property(Display* d, Window w, Atom name, Atom type, std::string& out) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 256 KiB is read.
    if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &format, &count, &after,
                           &data) != Success)
        return false;
    bool found = actual != None && data;
    // Only 8-bit data is copied; a property found in another format still returns true but leaves
    // out unchanged.
    if (found && format == 8) out.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return found;
}

// The position of the lowest set bit of a colour mask and its width.
void maskShape(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

unsigned char channel(unsigned long pixel, int shift, int bits) {
    if (bits == 0) return 0;
    unsigned long v = (pixel >> shift) & ((1UL << bits) - 1);
    // Widens or narrows the field to 8 bits. Fields of 8 bits or more keep their top 8 bits.
    // Narrower fields are spread over 0–255: in a 5-bit field, 31 gives 255 and 16 gives 16*255/31
    // = 131.
    return static_cast<unsigned char>(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1UL << bits) - 1));
}

}  // namespace

XWindows::XWindows() {
    // On failure display_ stays null; topWindows, raise and capture check for this, but title and
    // client do not.
    display_ = XOpenDisplay(nullptr);
    if (display_) root_ = DefaultRootWindow(display_);
}

XWindows::~XWindows() {
    if (display_) XCloseDisplay(display_);
}

// Prefers _NET_WM_NAME as UTF-8 and falls back to WM_NAME converted to UTF-8. Gives an empty
// string when neither property is set.
std::string XWindows::title(unsigned long id) {
    std::string t;
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    if (property(display_, id, XInternAtom(display_, "_NET_WM_NAME", False), utf8, t)) return t;
    XTextProperty text;
    if (XGetWMName(display_, id, &text) && text.value) {
        char** list = nullptr;
        int n = 0;
        // A positive result counts characters that could not be converted; the text is still
        // taken.
        if (Xutf8TextPropertyToTextList(display_, &text, &list, &n) >= Success && list) {
            if (n > 0 && list[0]) t = list[0];
            XFreeStringList(list);
        }
        XFree(text.value);
    }
    return t;
}

// The program's own window inside a window manager's frame: the one the
// manager marked with its state; none marked (no manager runs) gives none.
unsigned long XWindows::client(unsigned long frame, int depth) {
    Atom state = XInternAtom(display_, "WM_STATE", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 only asks whether the property exists: the actual type is reported without
    // fetching any data.
    if (XGetWindowProperty(display_, frame, state, 0, 0, False, AnyPropertyType, &actual, &format,
                           &count, &after, &data) == Success) {
        if (data) XFree(data);
        if (actual != None) return frame;
    }
    // Depth bounds the descent; topWindows passes 2, so the frame, its children and its
    // grandchildren are checked.
    if (depth == 0) return 0;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, frame, &rootReturn, &parent, &children, &n)) return 0;
    unsigned long found = 0;
    // Children are tried topmost first, and the search stops at the first match.
    for (unsigned int i = n; i-- > 0 && !found;) found = client(children[i], depth - 1);
    if (children) XFree(children);
    return found;
}

std::vector<TopWindow> XWindows::topWindows() {
    std::vector<TopWindow> out;
    if (!display_) return out;
    Guard guard(display_);
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    // An early return here still runs ~Guard, which restores the error handler.
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &n)) return out;
    // (the tree lists the children bottom first)
    for (unsigned int i = n; i-- > 0;) {
        XWindowAttributes a;
        // Skips unmapped windows and override-redirect windows, which the window manager does not
        // manage.
        if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable ||
            a.override_redirect)
            continue;
        unsigned long id = client(children[i], 2);
        // Without a WM_STATE window below it, the child of root itself is reported.
        if (!id) id = children[i];
        TopWindow w;
        w.id = id;
        w.title = title(id);
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(display_, id, &hint)) {
            if (hint.res_class) w.className = hint.res_class;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        out.push_back(std::move(w));
    }
    if (children) XFree(children);
    // The check runs while the guard still stands, so errors from the re-queries are absorbed as
    // well.
    if (!guard.ok()) {
        // a window vanished while it was read: what is known of the others stands
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const TopWindow& w) {
                                     XWindowAttributes a;
                                     return !XGetWindowAttributes(display_, w.id, &a);
                                 }),
                  out.end());
    }
    return out;
}

bool XWindows::raise(unsigned long id) {
    if (!display_ || !id) return false;
    Guard guard(display_);
    Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A WINDOW-typed _NET_SUPPORTING_WM_CHECK on root signals an EWMH-compliant manager.
    bool manager = XGetWindowProperty(display_, root_, check, 0, 1, False, XA_WINDOW, &actual,
                                      &format, &count, &after, &data) == Success &&
                   actual == XA_WINDOW;
    if (data) XFree(data);
    if (manager) {
        // a window manager decides: it is asked as a pager would ask
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = id;
        e.xclient.message_type = active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
        // Sent to root with the substructure masks, which is where the manager listens for such
        // requests.
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // Raising and focusing directly also covers the case where no manager runs. Focus is set only
    // on a viewable window, because X rejects focus on an unviewable one.
    XRaiseWindow(display_, id);
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, id, &a) && a.map_state == IsViewable)
        XSetInputFocus(display_, id, RevertToParent, CurrentTime);
    return guard.ok();
}

bool XWindows::capture(unsigned long id, PixelBuffer& into) {
    if (!display_) return false;
    Guard guard(display_);
    // An id of 0 captures the whole root window.
    Window w = id ? id : root_;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return false;
    // only what lies on the screen can be read
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child)) return false;
    XWindowAttributes screen;
    if (!XGetWindowAttributes(display_, root_, &screen)) return false;
    // The window is clipped to the screen. Example: a window at x = -50 with width 300 on a
    // 1920-wide screen gives left 50 and right 300, so 250 columns are read, starting at window
    // column 50.
    int left = std::max(0, -x), top = std::max(0, -y);
    int right = std::min(a.width, screen.width - x), bottom = std::min(a.height, screen.height - y);
    if (right <= left || bottom <= top) return false;
    XImage* image = XGetImage(display_, w, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    // ok() also reports errors that XGetImage raised, for example when the area is not viewable.
    if (!guard.ok() || !image) {
        if (image) XDestroyImage(image);
        return false;
    }
    int width = image->width, height = image->height;
    into.width = width;
    into.height = height;
    // Rows are packed at width*4 bytes, and the buffer is zeroed, so the fourth byte of every
    // pixel stays 0.
    into.bgrx.assign(static_cast<size_t>(width) * height * 4, 0);
    // 32-bit little-endian pixels with these masks already sit in memory as B,G,R,X, so whole rows
    // can be copied. The source rows advance by bytes_per_line, which may exceed width*4.
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                  image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                  image->blue_mask == 0xFF;
    if (direct) {
        for (int row = 0; row < height; ++row)
            std::memcpy(into.bgrx.data() + static_cast<size_t>(row) * width * 4,
                        image->data + static_cast<size_t>(row) * image->bytes_per_line,
                        static_cast<size_t>(width) * 4);
    } else {
        // Any other layout is decoded pixel by pixel through the channel masks.
        int rs, rb, gs, gb, bs, bb;
        maskShape(image->red_mask, rs, rb);
        maskShape(image->green_mask, gs, gb);
        maskShape(image->blue_mask, bs, bb);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                unsigned long p = XGetPixel(image, col, row);
                unsigned char* out =
                    into.bgrx.data() + (static_cast<size_t>(row) * width + col) * 4;
                out[0] = channel(p, bs, bb);
                out[1] = channel(p, gs, gb);
                out[2] = channel(p, rs, rb);
            }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace pola::x11
