// The debugger's commands: the debug window, stepping line by line, and
// "ログる". What they show and what the choices mean is the debugger's
// (gui/debugger.h).
#include <cmath>

#include "core/command.h"
#include "core/host_services.h"
#include "gui/debugger.h"

namespace pola {

namespace {

void cmdDebug(CommandCall& c) {
    Debugger* d = c.host().debugger();
    if (d && d->show()) d->endRun();
}

void cmdStepLines(CommandCall& c) {
    if (Debugger* d = c.host().debugger()) d->stepLines();
}

void cmdLog(CommandCall& c) {
    long double n = c.number(1);
    if (!(n >= 0.5L) || n > 1e9L)
        c.argumentError("何個ごとに表示するかは、1以上の数で指定してください。");
    long long batch = std::llround(n);
    // the variable as written names the log's line
    std::string key = c.raw(0);
    std::string value = c.text(0);
    Debugger* d = c.host().debugger();
    if (d && !d->log(key, value, batch)) d->endRun();
}

const CommandEntry kCommands[] = {
    {"DEBUG", cmdDebug},
    {"改行で実行を止める", cmdStepLines},
    {"ログる", cmdLog},
};

}  // namespace

extern const CommandFamily debuggerCommands{"debugger", kCommands};

}  // namespace pola
