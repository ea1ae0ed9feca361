// The program's commands: ending and idling, waiting, the close handler and the
// label timer.
#include <cmath>

#include "core/backend.h"
#include "core/clock.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/words.h"

namespace pola {

namespace {

// Stops the script, then asks the host to close; whether it really closes is left to the host's
// close check.
void cmdEnd(CommandCall& c) {
    c.stopRunning();
    c.host().requestClose();
}

// Only stops the script, so the program stays alive and goes on waiting for events.
void cmdIdle(CommandCall& c) {
    c.stopRunning();
}

// Seconds become rounded milliseconds (1.5 gives 1500; negatives give 0). Pending events are
// handled in sleeps of at most 100 ms, so the program stays responsive and a stop request ends the
// wait early.
void cmdWait(CommandCall& c) {
    long long ms = std::llround(c.number(0) * 1000);
    if (ms < 0) ms = 0;
    int64_t deadline = nowMs() + ms;
    EventLoop& events = c.backend().events();
    events.processPending();
    while (nowMs() < deadline && !c.stopRequested()) {
        events.processPending();
        int64_t left = deadline - nowMs();
        sleepMs(left < 100 ? left : 100);
    }
}

[[noreturn]] void noSuchLabel(const std::string& name) {
    raise(format("未定義のラベル\"%s\"に、ジャンプしようとしました。", {name}));
}

// A raw name that is a label is taken as is; otherwise the argument is evaluated, an empty result
// clears the handler and any other result raises.
void cmdCloseHandler(CommandCall& c) {
    const std::string& raw = c.raw(0);
    THashNode* w = c.find(raw);
    if (w && w->kind == kLabel) return c.host().setCloseHandler(w);
    std::string v = c.evaluate(raw);
    if (!v.empty()) noSuchLabel(v);
    c.host().setCloseHandler(nullptr);
}

// A name starting with a backquote or a double quote is evaluated first; an empty name clears the
// timer, and 0.25 seconds becomes 250 ms.
void cmdTimerSet(CommandCall& c) {
    std::string name = c.raw(1);
    if (!name.empty() && (name[0] == '`' || name[0] == '"')) name = c.evaluate(name);
    long double sec = c.number(0);
    if (name.empty()) return c.host().setLabelTimer(nullptr, 0);
    THashNode* label = c.find(name);
    if (!label || label->kind != kLabel) noSuchLabel(name);
    c.host().setLabelTimer(label, std::llround(sec * 1000));
}

void cmdTimerStop(CommandCall& c) {
    c.host().setLabelTimer(nullptr, 0);
}

const CommandEntry kCommands[] = {
    {"おわり", cmdEnd},
    {"待機", cmdIdle},
    {"待つ", cmdWait},
    {"終了処理設定", cmdCloseHandler},
    {"タイマー設定", cmdTimerSet},
    {"タイマー解除", cmdTimerStop},
};

}  // namespace

extern const CommandFamily programCommands{"program", kCommands};

}  // namespace pola
