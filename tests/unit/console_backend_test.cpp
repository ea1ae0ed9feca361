// The console backend's services: the event loop (timers, watched descriptors,
// work posted from another thread) and parts as records.
#include "gui/console/console_backend.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/words.h"
#include "gui/parts.h"

using namespace pola;

TEST(ConsoleEvents, TimersFireOnceInTheirOrderAndCanBeReArmedOrStopped) {
    ConsoleBackend backend;
    EventLoop& loop = backend.events();
    std::vector<int> fired;
    loop.setTimer(1, 40, [&] { fired.push_back(1); });
    loop.setTimer(2, 10, [&] { fired.push_back(2); });
    loop.setTimer(3, 20, [&] { fired.push_back(3); });
    loop.setTimer(3, 30, [&] { fired.push_back(30); });  // re-armed: the first is gone
    loop.setTimer(4, 5, [&] { fired.push_back(4); });
    loop.setTimer(4, -1, nullptr);  // stopped
    while (loop.waitEvents(1000)) {
    }
    EXPECT_EQ(fired, (std::vector<int>{2, 30, 1}));
    EXPECT_FALSE(loop.waitEvents(1000));  // nothing left to wait for
}

TEST(ConsoleEvents, AWatchedDescriptorIsCalledWhenReadyUntilUnwatched) {
    ConsoleBackend backend;
    EventLoop& loop = backend.events();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    int id = loop.watch(fds[0], EventLoop::Readable, [&](unsigned ready) {
        ASSERT_TRUE(ready & EventLoop::Readable);
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    });
    loop.processPending();
    EXPECT_EQ(got, "");
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    EXPECT_TRUE(loop.waitEvents(1000));
    EXPECT_EQ(got, "abc");
    loop.unwatch(id);
    ASSERT_EQ(write(fds[1], "d", 1), 1);
    EXPECT_FALSE(loop.waitEvents(1000));
    EXPECT_EQ(got, "abc");
    close(fds[0]);
    close(fds[1]);
}

namespace {
struct Poster {
    EventLoop* loop;
    int* ran;
};
void* postLater(void* p) {
    auto* poster = static_cast<Poster*>(p);
    sleepMs(50);
    poster->loop->post([ran = poster->ran] { ++*ran; });
    return nullptr;
}
}  // namespace

TEST(ConsoleEvents, WorkPostedFromAnotherThreadWakesAWaitingLoop) {
    ConsoleBackend backend;
    EventLoop& loop = backend.events();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // a descriptor that never becomes ready keeps the loop waiting
    loop.watch(fds[0], EventLoop::Readable, [](unsigned) {});
    int ran = 0;
    Poster poster{&loop, &ran};
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, postLater, &poster), 0);
    int64_t start = nowMs();
    while (ran == 0 && nowMs() - start < 20000) loop.waitEvents(20000);
    pthread_join(t, nullptr);
    EXPECT_EQ(ran, 1);
    EXPECT_LT(nowMs() - start, 10000);  // woken, not timed out
    close(fds[0]);
    close(fds[1]);
}

TEST(PartModel, PartsAreRecordsOfTheirPropertiesOnTheConsole) {
    ConsoleBackend backend;
    PartModel parts(backend);
    parts.list().add(nullptr);  // number 0: the main window's place
    THashNode word("ボタン1", std::string(), kPart);
    word.number = parts.add("ボタン1", 1, [](int) {});
    EXPECT_EQ(word.number, 1);
    parts.setProperty(&word, "幅", "100");
    parts.setValue(&word, "押して");
    EXPECT_EQ(parts.property(&word, "幅"), "100");
    EXPECT_EQ(parts.value(&word), "押して");
    EXPECT_EQ(parts.property(&word, "高さ"), "");
    parts.list().put(1, nullptr);  // destroyed: its number stays taken
    EXPECT_EQ(parts.value(&word), "");
    EXPECT_EQ(parts.add("ボタン2", 1, [](int) {}), 2);
}
