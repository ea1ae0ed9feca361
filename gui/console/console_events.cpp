/*
 * Runs the console backend's event loop, which has timers keyed by id, descriptor watches checked
 * with poll, and work that any thread may post under a mutex. An eventfd lets post wake a poll
 * that is blocked. processPending handles what is ready without waiting, while waitEvents blocks
 * until the nearest due timer or the timeout. Each pass works from a snapshot of ids, so callbacks
 * may add or remove timers and watches.
 */
#include "gui/console/console_events.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/clock.h"

namespace pola {

ConsoleEvents::ConsoleEvents() {
    // If eventfd fails, wakeFd_ is negative and every use checks for that, so posted work is then
    // picked up only on the next pass.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ConsoleEvents::~ConsoleEvents() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ConsoleEvents::hasPosted() {
    pthread_mutex_lock(&postLock_);
    bool any = !posted_.empty();
    pthread_mutex_unlock(&postLock_);
    return any;
}

void ConsoleEvents::runPosted() {
    std::vector<std::function<void()>> work;
    pthread_mutex_lock(&postLock_);
    // Swapping under the lock lets the work run unlocked; a function that posts again adds work
    // for the next pass.
    work.swap(posted_);
    pthread_mutex_unlock(&postLock_);
    for (auto& fn : work) fn();
}

void ConsoleEvents::runDueTimers() {
    // (a timer's work may set or stop timers: the due ones are taken first)
    const int64_t now = nowMs();
    std::vector<int> due;
    for (auto& [id, t] : timers_)
        if (t.due <= now) due.push_back(id);
    for (int id : due) {
        auto it = timers_.find(id);
        // An earlier fire in this pass may have stopped this timer or set it again for later.
        if (it == timers_.end() || it->second.due > now) continue;
        // Erased before firing, so it fires once; setting the same id inside fire makes a fresh
        // timer.
        auto fire = std::move(it->second.fire);
        timers_.erase(it);
        fire();
    }
}

void ConsoleEvents::pollWatches(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (auto& [id, w] : watches_) {
        short ev = 0;
        if (w.events & Readable) ev |= POLLIN;
        if (w.events & Writable) ev |= POLLOUT;
        fds.push_back(pollfd{w.fd, ev, 0});
        ids.push_back(id);
    }
    if (wakeFd_ >= 0) fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    if (fds.empty()) {
        sleepMs(timeoutMs);
        return;
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!fds[i].revents) continue;
        unsigned ready = 0;
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ready |= Readable;
        if (fds[i].revents & POLLOUT) ready |= Writable;
        auto it = watches_.find(ids[i]);  // (an earlier call may have removed it)
        if (it == watches_.end()) continue;
        // Copied so the callback outlives its map entry if it unwatches itself.
        auto onReady = it->second.onReady;
        onReady(ready);
    }
    // Draining the counter lets the next poll block again.
    if (wakeFd_ >= 0 && fds.back().revents) {
        uint64_t n;
        while (::read(wakeFd_, &n, sizeof n) > 0) {
        }
    }
}

void ConsoleEvents::processPending() {
    runPosted();
    if (!watches_.empty()) pollWatches(0);
    runDueTimers();
}

bool ConsoleEvents::waitEvents(int timeoutMs) {
    if (timers_.empty() && watches_.empty() && !hasPosted()) return false;
    int64_t limit = nowMs() + timeoutMs;
    // For example, with a timeout of 1000 and a timer due in 200 ms, the wait is 200 ms.
    for (auto& t : timers_)
        if (t.second.due < limit) limit = t.second.due;
    int64_t wait = limit - nowMs();
    if (hasPosted()) wait = 0;
    pollWatches(wait > 0 ? static_cast<int>(wait) : 0);
    runPosted();
    runDueTimers();
    return true;
}

void ConsoleEvents::setTimer(int id, int intervalMs, std::function<void()> fire) {
    // A negative interval stops the timer, and an existing id is replaced.
    if (intervalMs < 0) {
        timers_.erase(id);
        return;
    }
    timers_[id] = Timer{nowMs() + intervalMs, std::move(fire)};
}

int ConsoleEvents::watch(int fd, unsigned events, std::function<void(unsigned)> onReady) {
    int id = nextWatch_++;
    watches_[id] = Watch{fd, events, std::move(onReady)};
    return id;
}

void ConsoleEvents::unwatch(int watchId) {
    watches_.erase(watchId);
}

void ConsoleEvents::post(std::function<void()> fn) {
    pthread_mutex_lock(&postLock_);
    posted_.push_back(std::move(fn));
    pthread_mutex_unlock(&postLock_);
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0) {
            // the counter is full: the loop is woken already
        }
    }
}

}  // namespace pola
