// Drops files on a window as a file manager does, for the window tests:
//   xdnd_drop WINDOW_ID X Y FILE…
// The drag is told to the window (a top-level window that takes drops) with
// the drag-and-drop protocol's client messages: enter, a position at (X, Y)
// inside the window, and, once the window accepts, the drop; the files travel
// as a text/uri-list selection this program serves until the window says it
// has finished. Exit status 0: the window took the drop; 1: it refused it or
// did not answer within a few seconds; 2: bad arguments or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* dpy;
Window source, target;
Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aLeave, aSelection, aCopy, aUriList;

// A path as a file URI: bytes other than unreserved ones and "/" written %XX.
std::string fileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char ch : path) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            std::strchr("/-._~", ch)) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

void send(Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = dpy;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &e);
    XFlush(dpy);
}

// The server's time now (a property change on our own window reports it).
Time serverTime() {
    XSelectInput(dpy, source, PropertyChangeMask);
    unsigned char none = 0;
    XChangeProperty(dpy, source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &none, 0);
    XEvent e;
    XWindowEvent(dpy, source, PropertyChangeMask, &e);
    return e.xproperty.time;
}

// The protocol version the window speaks (0: it takes no drops).
long awareVersion(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(dpy, w, aAware, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32)
        version = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return version;
}

// Answers a request for the selection: the URI list, or a refusal.
void serve(const XSelectionRequestEvent& r, const std::string& uris) {
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    if (r.selection == aSelection && r.target == aUriList) {
        Atom property = r.property != None ? r.property : r.target;
        XChangeProperty(dpy, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()),
                        static_cast<int>(uris.size()));
        reply.xselection.property = property;
    }
    XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW_ID X Y FILE...\n");
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "xdnd_drop: no display\n");
        return 2;
    }
    target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    std::string uris;
    for (int i = 4; i < argc; ++i) {
        char full[PATH_MAX];
        std::string path = realpath(argv[i], full) ? full : argv[i];
        uris += fileUri(path) + "\r\n";
    }
    auto atom = [](const char* name) { return XInternAtom(dpy, name, False); };
    aAware = atom("XdndAware");
    aEnter = atom("XdndEnter");
    aPosition = atom("XdndPosition");
    aStatus = atom("XdndStatus");
    aDrop = atom("XdndDrop");
    aFinished = atom("XdndFinished");
    aLeave = atom("XdndLeave");
    aSelection = atom("XdndSelection");
    aCopy = atom("XdndActionCopy");
    aUriList = atom("text/uri-list");

    long version = awareVersion(target);
    if (version < 3) {
        std::fprintf(stderr, "xdnd_drop: window 0x%lx takes no drops\n", target);
        return 1;
    }
    if (version > 5) version = 5;
    Window root = DefaultRootWindow(dpy), child;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(dpy, target, root, x, y, &rootX, &rootY, &child);

    source = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    Time now = serverTime();
    XSetSelectionOwner(dpy, aSelection, source, now);
    const long src = static_cast<long>(source);
    send(aEnter, src, version << 24, static_cast<long>(aUriList), 0, 0);
    send(aPosition, src, 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF),
         static_cast<long>(now), static_cast<long>(aCopy));

    bool dropped = false, answered = false;
    int status = 1;
    const int fd = ConnectionNumber(dpy);
    for (int waited = 0; waited < 50;) {
        if (!XPending(dpy)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) == 0) ++waited;
            continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == SelectionRequest) {
            serve(e.xselectionrequest, uris);
        } else if (e.type == ClientMessage && e.xclient.message_type == aStatus && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "xdnd_drop: the window refused the drag\n");
                send(aLeave, src, 0, 0, 0, 0);
                answered = true;
                break;
            }
            send(aDrop, src, 0, static_cast<long>(now), 0, 0);
            dropped = true;
        } else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
            // (version 5 says whether the drop was taken; earlier ones do not)
            status = version < 5 || (e.xclient.data.l[1] & 1) ? 0 : 1;
            if (status) std::fprintf(stderr, "xdnd_drop: the window did not take the drop\n");
            answered = true;
            break;
        }
    }
    if (!answered) std::fprintf(stderr, "xdnd_drop: no answer from the window\n");
    XDestroyWindow(dpy, source);
    XCloseDisplay(dpy);
    return status;
}
