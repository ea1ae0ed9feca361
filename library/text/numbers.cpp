#include "core/interp.h"
#include "core/registry.h"

namespace pola {

void registerNumbersCommands() {
    bindCommands({});
}

}  // namespace pola
