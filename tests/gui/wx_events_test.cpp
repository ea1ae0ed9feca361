// The window backend's event loop keeps the loop contract every backend keeps
// (timers once and in order, re-armed or stopped; watched descriptors until
// unwatched; work posted from another thread wakes a waiting loop), and waits
// for the main window while it stays open. It runs on the toolkit's main loop
// alone, so these tests need no display.
#include "gui/wx/wx_events.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "tests/event_loop_contract.h"

using namespace pola;

TEST(WxEvents, TimersFireOnceInTheirOrderAndCanBeReArmedOrStopped) {
    WxEvents loop;
    contract::timersFireOnceInTheirOrder(loop);
}

TEST(WxEvents, AWatchedDescriptorIsCalledWhenReadyUntilUnwatched) {
    WxEvents loop;
    contract::aWatchedDescriptorIsServedUntilUnwatched(loop);
}

TEST(WxEvents, WorkPostedFromAnotherThreadWakesAWaitingLoop) {
    WxEvents loop;
    loop.keepWaiting();  // the main window stays open: the loop waits for it
    contract::postedWorkWakesAWaitingLoop(loop);
}

TEST(WxEvents, AWindowThatStaysOpenIsWaitedForUntilTheTimeout) {
    WxEvents loop;
    EXPECT_FALSE(loop.waitEvents(5000));  // nothing to wait for: at once
    loop.keepWaiting();
    int64_t start = nowMs();
    EXPECT_TRUE(loop.waitEvents(150));
    int64_t waited = nowMs() - start;
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 5000);
}
