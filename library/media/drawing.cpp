// Drawing commands on the main window's surface.
#include "core/interp.h"
#include "core/registry.h"

namespace pola {

namespace {

void cmdDisplay(Interp& in) {
    std::string v = in.popValue();
    if (in.backend) in.backend->display(v);
}

}  // namespace

void registerDrawingCommands() {
    bindCommands({
        {"表示", cmdDisplay},
    });
}

}  // namespace pola
