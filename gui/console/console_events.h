// The console's event loop: timers, watched file descriptors and work posted
// from other threads, waited for with poll().
#pragma once
#include <poll.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/backend.h"

namespace pola {

class ConsoleEvents : public EventLoop {
  public:
    ConsoleEvents();
    ~ConsoleEvents() override;
    void processPending() override;
    bool waitEvents(int timeoutMs) override;
    void setTimer(int id, int intervalMs, std::function<void()> fire) override;
    int watch(int fd, unsigned events, std::function<void(unsigned)> onReady) override;
    void unwatch(int watchId) override;
    void post(std::function<void()> fn) override;

  private:
    struct Timer {
        int64_t due;
        std::function<void()> fire;
    };
    struct Watch {
        int fd;
        unsigned events;
        std::function<void(unsigned)> onReady;
    };
    std::map<int, Timer> timers_;
    std::map<int, Watch> watches_;
    int nextWatch_ = 1;
    // work from other threads, and the descriptor that wakes a waiting poll
    pthread_mutex_t postLock_ = PTHREAD_MUTEX_INITIALIZER;
    std::vector<std::function<void()>> posted_;
    int wakeFd_ = -1;
    bool hasPosted();
    void runPosted();
    void runDueTimers();
    // Polls the watched descriptors (and the wake-up) for at most timeoutMs and
    // calls those that are ready.
    void pollWatches(int timeoutMs);
};

}  // namespace pola
