// Drawing commands on the main window's surface.
#include "core/backend.h"
#include "core/command.h"

namespace pola {

namespace {

void cmdDisplay(CommandCall& c) {
    c.backend().surface().display(c.text(0));
}

const CommandEntry kCommands[] = {
    {"表示", cmdDisplay},
};

}  // namespace

extern const CommandFamily drawingCommands{"drawing", kCommands};

}  // namespace pola
