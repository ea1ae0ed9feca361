/*
 * Runs the window backend's event loop on GLib's default main context. Timers are one-shot
 * sources, each carrying a heap Arming record that GLib deletes when the source ends. Descriptor
 * watches are fd sources carrying a Watching record, and they stay until unwatched. Work from
 * other threads goes into a queue under a mutex and then wakes the context. waitEvents runs what
 * is pending, blocks for one iteration capped by a limit timeout, and then runs what is pending
 * again.
 */
#include "gui/wx/wx_events.h"

#include <glib-unix.h>
#include <glib.h>

namespace pola {

// What a timer's source carries: its timer and the arming it belongs to (a
// timer re-armed since then ignores an older source).
struct WxEvents::Arming {
    WxEvents* events;
    int id;
    unsigned arming;
};

struct WxEvents::Watching {
    WxEvents* events;
    int id;
};

WxEvents::~WxEvents() {
    clear();
}

void WxEvents::clear() {
    // A source id of 0 marks a timer that is not armed, so there is nothing to remove.
    for (auto& [id, t] : timers_)
        if (t.source) g_source_remove(t.source);
    timers_.clear();
    for (auto& [id, w] : watches_) g_source_remove(w.source);
    watches_.clear();
}

bool WxEvents::hasPosted() {
    pthread_mutex_lock(&postLock_);
    bool any = !posted_.empty();
    pthread_mutex_unlock(&postLock_);
    return any;
}

void WxEvents::runPosted() {
    std::vector<std::function<void()>> work;
    pthread_mutex_lock(&postLock_);
    // The queue is taken under the lock but run outside it, so work can post more without
    // deadlocking; anything posted during the run waits for the next call.
    work.swap(posted_);
    pthread_mutex_unlock(&postLock_);
    for (auto& fn : work) fn();
}

bool WxEvents::hasSources() {
    // keepWaiting_ counts the open main window as a source, so the loop keeps blocking even with
    // no timers or watches.
    if (keepWaiting_ || !watches_.empty() || hasPosted()) return true;
    for (auto& [id, t] : timers_)
        if (t.source) return true;
    return false;
}

void WxEvents::processPending() {
    // Posted work runs before and after the toolkit's round, so work posted by toolkit callbacks
    // is not left waiting.
    runPosted();
    // (bounded: the toolkit's idle work may keep asking for another round)
    for (int round = 0; round < 200 && g_main_context_pending(nullptr); ++round)
        g_main_context_iteration(nullptr, FALSE);
    runPosted();
}

bool WxEvents::waitEvents(int timeoutMs) {
    processPending();
    // With nothing that could ever wake it, blocking would hang, so it returns false at once.
    if (!hasSources()) return false;
    bool expired = false;
    guint limit = g_timeout_add(
        timeoutMs < 0 ? 0 : static_cast<guint>(timeoutMs),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    g_main_context_iteration(nullptr, TRUE);
    // If the limit has not fired it must be removed, or it would later write into the expired flag
    // after that flag has gone out of scope.
    if (!expired) g_source_remove(limit);
    processPending();
    return true;
}

int WxEvents::timerFired(void* data) {
    auto* a = static_cast<Arming*>(data);
    auto it = a->events->timers_.find(a->id);
    // A source whose timer was erased, or re-armed since, ends without firing. For example, a
    // source made at arming 3 stops when the timer now holds arming 4.
    if (it == a->events->timers_.end() || it->second.arming != a->arming) return G_SOURCE_REMOVE;
    // This is cleared before the work runs, so a setTimer call from inside the work does not
    // remove the source that is dispatching now.
    it->second.source = 0;  // one-shot: this source ends here
    // (the work may set this timer again: it runs from a copy)
    std::function<void()> fire = it->second.fire;
    if (fire) fire();
    return G_SOURCE_REMOVE;
}

void WxEvents::setTimer(int id, int intervalMs, std::function<void()> fire) {
    auto it = timers_.find(id);
    if (it != timers_.end() && it->second.source) {
        g_source_remove(it->second.source);
        it->second.source = 0;
    }
    // A negative interval cancels the timer and forgets it; an interval of 0 still arms it.
    if (intervalMs < 0) {
        if (it != timers_.end()) timers_.erase(it);
        return;
    }
    Timer& t = timers_[id];
    t.fire = std::move(fire);
    // Each arming gets a new number, which is what lets timerFired tell stale sources apart.
    t.arming = nextArming_++;
    t.source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(intervalMs),
        [](gpointer p) -> gboolean { return timerFired(p); }, new Arming{this, id, t.arming},
        [](gpointer p) { delete static_cast<Arming*>(p); });
}

int WxEvents::fdReady(int, unsigned condition, void* data) {
    auto* w = static_cast<Watching*>(data);
    auto it = w->events->watches_.find(w->id);
    if (it == w->events->watches_.end()) return G_SOURCE_REMOVE;
    unsigned ready = 0;
    // Hang-up and error are reported as Readable, so the handler's read sees the end or the
    // failure.
    if (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR)) ready |= Readable;
    if (condition & G_IO_OUT) ready |= Writable;
    // The handler is copied because it may unwatch itself, which erases the map entry holding it.
    std::function<void(unsigned)> onReady = it->second.onReady;
    if (onReady) onReady(ready);
    return G_SOURCE_CONTINUE;
}

int WxEvents::watch(int fd, unsigned events, std::function<void(unsigned)> onReady) {
    int id = nextWatch_++;
    // Hang-up and error are always watched, whatever events were asked for.
    unsigned condition = G_IO_HUP | G_IO_ERR;
    if (events & Readable) condition |= G_IO_IN;
    if (events & Writable) condition |= G_IO_OUT;
    guint source = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(condition),
        [](gint f, GIOCondition c, gpointer p) -> gboolean {
            return fdReady(f, static_cast<unsigned>(c), p);
        },
        new Watching{this, id}, [](gpointer p) { delete static_cast<Watching*>(p); });
    watches_[id] = Watch{source, std::move(onReady)};
    return id;
}

void WxEvents::unwatch(int watchId) {
    auto it = watches_.find(watchId);
    if (it == watches_.end()) return;
    g_source_remove(it->second.source);
    watches_.erase(it);
}

void WxEvents::post(std::function<void()> fn) {
    pthread_mutex_lock(&postLock_);
    posted_.push_back(std::move(fn));
    pthread_mutex_unlock(&postLock_);
    // This wakes a thread blocked in g_main_context_iteration so that the posted work runs soon.
    g_main_context_wakeup(nullptr);
}

}  // namespace pola
