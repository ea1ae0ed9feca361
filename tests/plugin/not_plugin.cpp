// A library that lies among the plug-ins but is none: it has the information
// entry but no decoder, and must be passed over with the reason recorded.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int GetPluginInfo(int number, char* buffer,
                                                                    int size) {
    if (number != 0 || size < 5) return 0;
    std::strcpy(buffer, "00IN");
    return 4;
}
