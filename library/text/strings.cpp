#include "core/interp.h"
#include "core/registry.h"

namespace pola {

void registerStringsCommands() {
    bindCommands({});
}

}  // namespace pola
