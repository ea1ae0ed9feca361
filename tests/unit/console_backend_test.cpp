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
#include "tests/event_loop_contract.h"

using namespace pola;

TEST(ConsoleEvents, TimersFireOnceInTheirOrderAndCanBeReArmedOrStopped) {
    ConsoleBackend backend;
    contract::timersFireOnceInTheirOrder(backend.events());
}

TEST(ConsoleEvents, AWatchedDescriptorIsCalledWhenReadyUntilUnwatched) {
    ConsoleBackend backend;
    contract::aWatchedDescriptorIsServedUntilUnwatched(backend.events());
}

TEST(ConsoleEvents, WorkPostedFromAnotherThreadWakesAWaitingLoop) {
    ConsoleBackend backend;
    EventLoop& loop = backend.events();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // a descriptor that never becomes ready keeps the loop waiting
    loop.watch(fds[0], EventLoop::Readable, [](unsigned) {});
    contract::postedWorkWakesAWaitingLoop(loop);
    close(fds[0]);
    close(fds[1]);
}

TEST(PartModel, PartsAreRecordsOfTheirPropertiesOnTheConsole) {
    ConsoleBackend backend;
    PartModel parts(backend);
    parts.list().add(nullptr);  // number 0: the main window's place
    THashNode word("ボタン1", std::string(), kPart);
    word.number = parts.add("ボタン1", 1, [](PartEvent&) {});
    EXPECT_EQ(word.number, 1);
    parts.setProperty(&word, "幅", "100");
    parts.setValue(&word, "押して");
    EXPECT_EQ(parts.property(&word, "幅"), "100");
    EXPECT_EQ(parts.value(&word), "押して");
    EXPECT_EQ(parts.property(&word, "高さ"), "");
    parts.list().put(1, nullptr);  // destroyed: its number stays taken
    EXPECT_EQ(parts.value(&word), "");
    EXPECT_EQ(parts.add("ボタン2", 1, [](PartEvent&) {}), 2);
}
