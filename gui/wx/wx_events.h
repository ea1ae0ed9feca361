// The window backend's event loop: the toolkit's own main loop (GLib's default
// context) drives timers, watched descriptors and work posted from other
// threads, and delivers the windows' events while waiting.
#pragma once
#include <pthread.h>

#include <functional>
#include <map>
#include <vector>

#include "core/backend.h"

namespace pola {

class WxEvents : public EventLoop {
  public:
    WxEvents() = default;
    ~WxEvents() override;
    WxEvents(const WxEvents&) = delete;
    WxEvents& operator=(const WxEvents&) = delete;
    void processPending() override;
    bool waitEvents(int timeoutMs) override;
    void setTimer(int id, int intervalMs, std::function<void()> fire) override;
    int watch(int fd, unsigned events, std::function<void(unsigned)> onReady) override;
    void unwatch(int watchId) override;
    void post(std::function<void()> fn) override;
    // The main window stays open: it is an event source of its own.
    void keepWaiting() { keepWaiting_ = true; }
    // Stops every timer and watch (before the toolkit ends).
    void clear();

  private:
    struct Timer {
        unsigned source = 0;  // 0: not armed
        unsigned arming = 0;  // which arming the source belongs to
        std::function<void()> fire;
    };
    struct Watch {
        unsigned source;
        std::function<void(unsigned)> onReady;
    };
    struct Arming;
    struct Watching;
    std::map<int, Timer> timers_;
    std::map<int, Watch> watches_;
    int nextWatch_ = 1;
    unsigned nextArming_ = 1;
    bool keepWaiting_ = false;
    pthread_mutex_t postLock_ = PTHREAD_MUTEX_INITIALIZER;
    std::vector<std::function<void()>> posted_;
    bool hasPosted();
    void runPosted();
    bool hasSources();
    static int timerFired(void* arming);
    static int fdReady(int fd, unsigned condition, void* watching);
};

}  // namespace pola
