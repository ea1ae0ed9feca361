// The backend and the host that do nothing: what the interpreter has until a
// host gives it real ones.
#include "core/backend.h"
#include "core/host_services.h"

namespace pola {

namespace {

class NullLoop : public EventLoop {
  public:
    void processPending() override {}
    bool waitEvents(int) override { return false; }
    // Timers, watches and posted work are dropped: their callbacks are never run, and watch
    // returns -1 without keeping anything.
    void setTimer(int, int, std::function<void()>) override {}
    int watch(int, unsigned, std::function<void(unsigned)>) override { return -1; }
    void unwatch(int) override {}
    void post(std::function<void()>) override {}
};

class NullDialogs : public Dialogs {
  public:
    void say(std::string_view) override {}
    // Both questions return false and leave the answer string as it was; errorWindow always
    // chooses End.
    bool ask(std::string_view, std::string_view, std::string&) override { return false; }
    bool askYesNo(std::string_view) override { return false; }
    void messageBox(std::string_view, std::string_view) override {}
    ErrorChoice errorWindow(std::string_view) override { return ErrorChoice::End; }
};

class NullSurface : public Surface {
  public:
    void display(std::string_view) override {}
};

class NullPeer : public PartPeer {
  public:
    void set(Aspect, PeerValue) override {}
    // An empty value: number 0, and no text, lines, cells or picture.
    PeerValue get(Aspect) const override { return {}; }
};

class NullPeers : public PartPeers {
  public:
    // Each part gets a new peer that keeps nothing; raise is dropped, so no part event is ever
    // reported.
    std::unique_ptr<PartPeer> create(int, std::string_view, PartPeer*,
                                     std::function<void(PartEvent&)>) override {
        return std::make_unique<NullPeer>();
    }
    PartPeer& mainWindow() override { return main_; }

  private:
    NullPeer main_;
};

class NullClipboard : public Clipboard {
  public:
    std::string text() override { return {}; }
    void setText(std::string_view) override {}
};

class NullBackend : public Backend {
  public:
    // Reported as a console, with each service a do-nothing member owned by this backend.
    bool isConsole() const override { return true; }
    EventLoop& events() override { return loop_; }
    Dialogs& dialogs() override { return dialogs_; }
    Surface& surface() override { return surface_; }
    PartPeers& parts() override { return peers_; }
    Clipboard& clipboard() override { return clipboard_; }

  private:
    NullLoop loop_;
    NullDialogs dialogs_;
    NullSurface surface_;
    NullPeers peers_;
    NullClipboard clipboard_;
};

}  // namespace

// One instance, built on the first call and shared by every caller until the program ends.
Backend& nullBackend() {
    static NullBackend b;
    return b;
}

// A default-constructed HostServices, likewise one shared instance.
HostServices& nullHost() {
    static HostServices h;
    return h;
}

}  // namespace pola
