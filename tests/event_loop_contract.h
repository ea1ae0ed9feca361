// The event-loop contract every backend keeps, as checks a backend's tests run
// on its own loop: timers fire once and in their order, re-armed or stopped
// (also from their own work); a watched descriptor is served when ready until
// unwatched; work posted from another thread wakes a waiting loop.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/backend.h"
#include "core/clock.h"

namespace pola::contract {

inline void timersFireOnceInTheirOrder(EventLoop& loop) {
    std::vector<int> fired;
    // (50 ms apart: a loaded machine may pause between two of these calls)
    loop.setTimer(1, 200, [&] { fired.push_back(1); });
    loop.setTimer(2, 50, [&] { fired.push_back(2); });
    loop.setTimer(3, 100, [&] { fired.push_back(3); });
    loop.setTimer(3, 150, [&] { fired.push_back(30); });  // re-armed: the first is gone
    loop.setTimer(4, 25, [&] { fired.push_back(4); });
    loop.setTimer(4, -1, nullptr);  // stopped
    // a timer's work may arm its own timer again
    loop.setTimer(5, 250, [&] {
        fired.push_back(5);
        loop.setTimer(5, 50, [&] { fired.push_back(50); });
    });
    int64_t start = nowMs();
    while (loop.waitEvents(1000) && nowMs() - start < 5000) {
    }
    EXPECT_EQ(fired, (std::vector<int>{2, 30, 1, 5, 50}));
    EXPECT_FALSE(loop.waitEvents(1000));  // nothing left to wait for
}

inline void aWatchedDescriptorIsServedUntilUnwatched(EventLoop& loop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    int id = loop.watch(fds[0], EventLoop::Readable, [&](unsigned ready) {
        EXPECT_TRUE(ready & EventLoop::Readable);
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    });
    loop.processPending();
    EXPECT_EQ(got, "");
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    for (int i = 0; i < 20 && got.empty(); ++i) loop.waitEvents(100);
    EXPECT_EQ(got, "abc");
    loop.unwatch(id);
    ASSERT_EQ(write(fds[1], "d", 1), 1);
    EXPECT_FALSE(loop.waitEvents(1000));
    EXPECT_EQ(got, "abc");
    close(fds[0]);
    close(fds[1]);
}

// The loop must have been given something that keeps it waiting.
inline void postedWorkWakesAWaitingLoop(EventLoop& loop) {
    struct Poster {
        EventLoop* loop;
        int ran = 0;
    } poster{&loop};
    auto postLater = [](void* p) -> void* {
        auto* po = static_cast<Poster*>(p);
        sleepMs(50);
        po->loop->post([po] { ++po->ran; });
        return nullptr;
    };
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, postLater, &poster), 0);
    int64_t start = nowMs();
    while (poster.ran == 0 && nowMs() - start < 20000) loop.waitEvents(20000);
    pthread_join(t, nullptr);
    EXPECT_EQ(poster.ran, 1);
    EXPECT_LT(nowMs() - start, 10000);  // woken, not timed out
}

}  // namespace pola::contract
