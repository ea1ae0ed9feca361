#include "core/interp.h"
#include "core/registry.h"

namespace pola {

void registerCodesCommands() {
    bindCommands({});
}

}  // namespace pola
