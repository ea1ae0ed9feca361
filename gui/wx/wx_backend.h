// The window backend: the runtime's services on the window toolkit (GTK on
// X11). Its main window is made at once and shown when the host asks.
#pragma once
#include <map>
#include <string>

#include "core/backend.h"
#include "gui/part_record.h"
#include "gui/wx/wx_dialogs.h"
#include "gui/wx/wx_events.h"

namespace pola {

class MainFrame;
class WxPeer;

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

  private:
    MainFrame* frame_;
    WxEvents events_;
    std::unique_ptr<WxDialogs> dialogs_;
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
    // the main window
    bool exists() const override { return true; }
    void show() override;
    void stayOpen() override { events_.keepWaiting(); }
    void setCloseCheck(std::function<bool()> check) override;
    void close() override;
};

}  // namespace pola
