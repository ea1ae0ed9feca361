// The window backend: the runtime's services on the window toolkit (GTK on
// X11). Its main window is made at once and shown when the host asks.
#pragma once
#include <wx/bitmap.h>

#include <map>
#include <string>

#include "core/backend.h"
#include "gui/part_record.h"
#include "gui/wx/wx_debugger.h"
#include "gui/wx/wx_dialogs.h"
#include "gui/wx/wx_events.h"

namespace pola {

class MainFrame;
class WxPeer;
class TrayIcon;

class WxBackend : public Backend,
                  private Surface,
                  private PartPeers,
                  private Clipboard,
                  private MainWindow {
  public:
    WxBackend();
    ~WxBackend() override;
    // Where the main window's events go (its clicks, mouse and resizes).
    void setMainWindowEvents(std::function<void(PartEvent&)> raise) override;
    bool isConsole() const override { return false; }
    EventLoop& events() override { return events_; }
    Dialogs& dialogs() override { return *dialogs_; }
    Surface& surface() override { return *this; }
    PartPeers& parts() override { return *this; }
    Clipboard& clipboard() override { return *this; }
    MainWindow& window() override { return *this; }
    DebugWindow& debugWindow() override { return *debugWindow_; }
    DisplayWindows& displayWindows() override { return *displayWindows_; }

  private:
    MainFrame* frame_;
    WxEvents events_;
    std::unique_ptr<WxDialogs> dialogs_;
    std::unique_ptr<WxDebugWindow> debugWindow_;
    // the surface
    void display(std::string_view text) override;
    // parts: a control each, on the main window's client area or the part
    // that holds it
    std::unique_ptr<PartPeer> create(int kind, std::string_view name, PartPeer* parent,
                                     std::function<void(PartEvent&)> raise) override;
    PartPeer& mainWindow() override;
    std::unique_ptr<WxPeer> mainPart_;
    // the clipboard: the display's
    std::string text() override;
    void setText(std::string_view text) override;
    bool picture(PixelBuffer& into) override;
    void setPicture(const PixelBuffer& picture) override;
    // the display's windows, the runtime's and other programs'
    std::unique_ptr<DisplayWindows> displayWindows_;
    // the main window
    bool exists() const override { return true; }
    void show() override;
    void stayOpen() override { events_.keepWaiting(); }
    void setCloseCheck(std::function<bool()> check) override;
    void close() override;
    void setIcon(const PixelView& picture) override;
    void showTrayIcon(bool on) override;
    void showCursor(bool on) override;
    void screenSize(int& width, int& height) override;
    // the main window's events, as its peer reports them (the tray icon's too)
    std::function<void(PartEvent&)> mainRaise_;
    std::unique_ptr<TrayIcon> tray_;
    wxBitmap icon_;  // the application's icon (none: not set)
    void trayLeftClick();
    void trayRightClick();
};

}  // namespace pola
