/*
 * Turns a file name into a path to open: a relative name is joined in turn to the current folder
 * and the folders held in the system variables 母艦のパス and ランタイムのパス, and the first that stat finds
 * wins; searchedFile asks the host for a packed copy first.
 */
#include "library/text/file_search.h"

#include <sys/stat.h>

#include "core/command.h"
#include "core/host_services.h"
#include "library/text/folders.h"
#include "library/text/paths.h"

namespace pola {

std::string searchedName(CommandCall& c, const std::string& name) {
    if (name.empty() || paths::isAbsolute(name)) return name;
    for (const std::string& folder : {folders::current(), c.systemVariable("母艦のパス"),
                                      c.systemVariable("ランタイムのパス")}) {
        if (folder.empty()) continue;
        std::string candidate = folder + name;
        std::string sys = paths::toSystem(candidate);
        struct stat st;
        // The joined name is returned, not its system form.
        if (!sys.empty() && ::stat(sys.c_str(), &st) == 0) return candidate;
    }
    return name;
}

std::string searchedFile(CommandCall& c, const std::string& name) {
    std::string packed = c.host().packedFilePath(name);
    return packed.empty() ? searchedName(c, name) : packed;
}

}  // namespace pola
