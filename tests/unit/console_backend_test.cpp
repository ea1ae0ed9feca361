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
#include "core/interp.h"
#include "gui/parts.h"
#include "host/program.h"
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
    std::FILE* out = std::tmpfile();
    ConsoleBackend backend(out, out);
    ProgramHost host(backend);
    Interp& in = host.interp();
    in.prepare("");
    host.startParts();
    PartModel& parts = *host.partModel();
    THashNode* word = parts.create("ボタン1", {}, true, "ボタン");
    EXPECT_EQ(word->number, 1);
    parts.setProperty(word, "幅", "100");
    parts.setValue(word, "押して");
    std::string mark;
    EXPECT_EQ(parts.property(word, "幅", mark), "100");
    EXPECT_EQ(mark, "e");
    EXPECT_EQ(parts.value(word, mark), "押して");
    EXPECT_EQ(mark, "s");
    // the peer is a record of what was set
    ASSERT_NE(dynamic_cast<PartRecord*>(host.partPeer(word)), nullptr);
    EXPECT_EQ(host.partPeer(word)->get(Aspect::Width).number, 100);
    parts.destroy("ボタン1");  // destroyed: its number stays taken
    EXPECT_EQ(in.find("ボタン1"), nullptr);
    EXPECT_EQ(parts.create("ボタン2", {}, true, "ボタン")->number, 2);
    std::fclose(out);
}
