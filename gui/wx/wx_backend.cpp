#include "gui/wx/wx_backend.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/part_record.h"
#include "gui/wx/wx_capture.h"
#include "gui/wx/wx_kinds.h"
#include "gui/wx/wx_menus.h"
#include "gui/wx/wx_tray.h"
#include "gui/wx/wx_module.h"
#include "gui/wx/wx_peer.h"
#include "gui/wx/wx_picture.h"
#include "gui/wx/wx_text.h"
#include "gui/wx/wx_window.h"

namespace pola {

namespace {

// The toolkit's application: the runtime is its own main loop, so it only
// keeps the toolkit's failed checks and log messages off the screen.
class WxApp : public wxApp {
  public:
    bool OnInit() override { return true; }
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        std::fprintf(stderr, "wx: %s:%d %s: %s %s\n", wxString(file).utf8_str().data(), line,
                     wxString(func).utf8_str().data(), wxString(cond).utf8_str().data(),
                     wxString(msg).utf8_str().data());
    }
};

}  // namespace

WxBackend::WxBackend() : frame_(new MainFrame) {
    dialogs_ = std::make_unique<WxDialogs>(frame_);
    debugWindow_ = std::make_unique<WxDebugWindow>(frame_);
    WxPeer::mainClientArea() = frame_->canvas();
    mainPart_ = newMainWindowPeer(frame_);
    displayWindows_ = std::make_unique<WxDisplayWindows>(frame_);
}

WxBackend::~WxBackend() {
    tray_.reset();
    events_.clear();
    dialogs_.reset();
    debugWindow_.reset();
    displayWindows_.reset();
    close();
    mainPart_.reset();
    WxPeer::mainClientArea() = nullptr;
    delete frame_;
    events_.processPending();
    wxEntryCleanup();
}

void WxBackend::display(std::string_view text) {
    // Once the main window paints a picture of the program's, text is drawn
    // on that picture by the drawing commands.
    if (frame_->canvas()->hasPicture()) return;
    frame_->printLine(toWxLines(text));
}

std::unique_ptr<PartPeer> WxBackend::create(int kind, std::string_view, PartPeer* parent,
                                            std::function<void(PartEvent&)> raise) {
    std::unique_ptr<WxPeer> peer = newTextPeer(kind, raise);
    if (!peer) peer = newChoicePeer(kind, raise);
    if (!peer) peer = newWindowPeer(kind, raise);
    if (!peer) return std::make_unique<PartRecord>();
    wxWindow* on = nullptr;
    // (a form and a pop-up menu stand on nothing, and a menu item is not a window)
    if (kind != pkForm && kind != pkPopup && kind != pkMenu) {
        on = frame_->canvas();
        if (auto* holder = dynamic_cast<WxPeer*>(parent))
            if (wxWindow* inside = holder->container()) on = inside;
    }
    peer->build(on);
    return peer;
}

PartPeer& WxBackend::mainWindow() {
    return *mainPart_;
}

void WxBackend::setMainWindowEvents(std::function<void(PartEvent&)> raise) {
    mainRaise_ = raise;
    mainPart_->setRaise(std::move(raise));
}

// ---------------------------------------------------------------- icon, tray, pointer

void WxBackend::setIcon(const PixelView& picture) {
    wxBitmap bitmap = bitmapOf(picture);
    if (!bitmap.IsOk()) return;
    icon_ = bitmap;
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    frame_->SetIcon(icon);
    if (tray_ && tray_->shown()) tray_->show(icon_, frame_->GetTitle().Left(63));
}

void WxBackend::showTrayIcon(bool on) {
    GtkWidget* widget = frame_->GetHandle();
    if (!on) {
        if (!tray_ || !tray_->shown()) return;
        tray_->hide();
        if (widget) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget), FALSE);
        return;
    }
    if (tray_ && tray_->shown()) return;
    if (!tray_)
        tray_ = std::make_unique<TrayIcon>([this] { trayLeftClick(); },
                                           [this] { trayRightClick(); });
    wxBitmap icon = icon_;
    if (!icon.IsOk()) {
        // (without an icon of the program's: a plain square)
        icon = wxBitmap(16, 16, 24);
        wxMemoryDC dc(icon);
        dc.SetBackground(wxBrush(wxColour(0, 102, 204)));
        dc.Clear();
    }
    tray_->show(icon, frame_->GetTitle().Left(63));
    if (widget) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget), TRUE);
}

void WxBackend::trayLeftClick() {
    show();
    PartEvent e;
    e.slot = 1;
    if (auto raise = mainRaise_) raise(e);
}

void WxBackend::trayRightClick() {
    show();
    // the main window's pop-up menu, when it has one (the model attaches it)
    PartEvent e;
    e.slot = kContextMenuAsked;
    mainPart_->attachPopup(nullptr);
    if (auto raise = mainRaise_) raise(e);
    if (showPopupMenu(mainPart_->attachedPopup(), frame_)) return;
    if (dialogs_->askYesNo(fromWx(wxString::FromUTF8("終了しますか？")))) frame_->Close();
}

void WxBackend::showCursor(bool on) {
    static const wxCursor blank(wxCURSOR_BLANK);
    wxSetCursor(on ? wxNullCursor : blank);
    frame_->SetCursor(on ? wxNullCursor : blank);
    frame_->canvas()->SetCursor(on ? wxNullCursor : blank);
    // the main window's input method: left to the user, or asked for direct
    // letters (as far as the desktop lets a program ask)
    applyInputMode(frame_->canvas(), on ? 1 : 0);
}

void WxBackend::screenSize(int& width, int& height) {
    wxRect r = wxDisplay(0u).GetGeometry();
    width = r.width;
    height = r.height;
}

std::string WxBackend::text() {
    std::string out;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            out = fromWx(data.GetText());
        wxTheClipboard->Close();
    }
    return out;
}

void WxBackend::setText(std::string_view text) {
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(toWx(text)));
        wxTheClipboard->Flush();  // the text stays after the program ends
        wxTheClipboard->Close();
    }
}

bool WxBackend::picture(PixelBuffer& into) {
    return clipboardPicture(into);
}

void WxBackend::setPicture(const PixelBuffer& picture) {
    setClipboardPicture(picture);
}

void WxBackend::show() {
    frame_->Show();
    frame_->Raise();
}

void WxBackend::setCloseCheck(std::function<bool()> check) {
    frame_->setCloseCheck(std::move(check));
}

void WxBackend::close() {
    if (frame_->IsShown()) frame_->Hide();
}

}  // namespace pola

// ---------------------------------------------------------------- the entry

extern "C" __attribute__((visibility("default"))) pola::Backend* polante_wx_backend() {
    // GTK runs on X11 even where a Wayland display is offered: the window
    // tests and the control of other windows need X11.
    gdk_set_allowed_backends("x11");
    // The windows draw without OpenGL: the display then opens without loading
    // the GL driver (faster, and the driver's start-up deadlocks under the
    // address sanitizer).
    g_setenv("GDK_GL", "disable", FALSE);
    // The browser part's engine likewise composes its pages without GL.
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    // (GTK sees no arguments: the script's belong to the script)
    static char name[] = "polante";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    // messages of the toolkit go to standard error, never into a window
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new pola::WxApp);
    if (!wxEntryStart(argc, argv)) return nullptr;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->SetExitOnFrameDelete(false);
    return new pola::WxBackend;
}
