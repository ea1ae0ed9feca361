// Dialog commands. Each asks the backend, which shows a real dialog in a
// window or prints and reads on the console.
#include "core/interp.h"
#include "core/registry.h"

namespace pola {

namespace {

void cmdSay(Interp& in) {
    std::string v = in.popValue();
    if (in.backend) in.backend->say(v);
}

}  // namespace

void registerDialogCommands() {
    bindCommands({
        {"言う", cmdSay},
    });
}

}  // namespace pola
