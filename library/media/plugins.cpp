/*
 * Loads image plug-ins (shared libraries) from a folder and uses them to decode bytes the runtime
 * cannot read itself. loadPlugins fills a process-wide list of kept libraries and a list of
 * messages for the rejected ones. pluginPatterns, pluginListsExtension and decodeWithPlugins only
 * read that list, so they find nothing until loadPlugins has run. Decoding asks each plug-in in
 * load order whether it takes the bytes. The first that does returns a bitmap header and bottom-up
 * rows, which are wrapped in a 14-byte file header and read by decodeBmp.
 */
#include "library/media/plugins.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/sjis.h"
#include "library/text/jstring.h"
#include "library/text/paths.h"

namespace pola::media {

namespace {

using InfoFn = int (*)(int, char*, int);
using SupportedFn = int (*)(const char*, const void*);
using PictureFn = int (*)(const char*, long, unsigned, void**, void**, void*, long);

// One kept library: its handle and the two entry points decodeWithPlugins calls, each checked
// non-null before the plug-in is kept.
struct Plugin {
    void* library = nullptr;
    std::string patterns;
    SupportedFn supported = nullptr;
    PictureFn picture = nullptr;
};

// Function-local statics, built on first use; plug-ins are appended in the sorted order of their
// file names, and nothing in this file removes or closes a kept one.
std::vector<Plugin>& plugins() {
    static std::vector<Plugin> list;
    return list;
}

std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
}

// The buffer is zeroed and the plug-in is told one byte less than its size, so the text stays
// terminated even when the plug-in fills its limit; a count of zero or less gives an empty string.
std::string info(InfoFn fn, int number) {
    char buffer[1024] = {};
    int n = fn(number, buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void loadPlugins(const std::string& folder) {
    static std::set<std::string> done;
    // A folder is recorded before it is opened, so it is scanned at most once per process even
    // when opening fails or it holds no plug-ins.
    if (folder.empty() || !done.insert(folder).second) return;
    std::string sys = paths::toSystem(folder);
    // An empty system path means the current directory.
    DIR* dir = opendir(sys.empty() ? "." : sys.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // Keeps names longer than four characters whose last four are ".spi" in any case.
        if (name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".spi") names.push_back(name);
    }
    closedir(dir);
    // Sorting makes the load order, and so which plug-in is asked first, independent of the
    // directory's listing order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = (sys.empty() || sys.back() == '/' ? sys : sys + "/") + name;
        // RTLD_NOW resolves every symbol here, so a broken library fails at load; RTLD_LOCAL keeps
        // the same exported names of different plug-ins apart.
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            errors().push_back(fromUtf8(name) + ": " + fromUtf8(dlerror()));
            continue;
        }
        auto infoFn = reinterpret_cast<InfoFn>(dlsym(lib, "GetPluginInfo"));
        Plugin p;
        p.library = lib;
        p.supported = reinterpret_cast<SupportedFn>(dlsym(lib, "IsSupported"));
        p.picture = reinterpret_cast<PictureFn>(dlsym(lib, "GetPicture"));
        // A library lacking an entry point, or not answering "00IN" to info number 0, is closed
        // and reported.
        if (!infoFn || !p.supported || !p.picture || info(infoFn, 0) != "00IN") {
            errors().push_back(fromUtf8(name) + ": not an image plug-in");
            dlclose(lib);
            continue;
        }
        p.patterns = info(infoFn, 2);
        plugins().push_back(std::move(p));
    }
}

std::vector<std::string> pluginPatterns() {
    std::vector<std::string> out;
    for (const Plugin& p : plugins()) out.push_back(p.patterns);
    return out;
}

const std::vector<std::string>& pluginLoadErrors() {
    return errors();
}

bool pluginListsExtension(const std::string& extension) {
    std::string want = jstr::toUpper(extension);
    for (const Plugin& p : plugins())
        for (const std::string& pattern : jstr::split(p.patterns, ";")) {
            std::string pat = jstr::toUpper(trimBlanks(pattern));
            size_t dot = pat.rfind('.');
            if (dot != std::string::npos && pat.substr(dot) == want) return true;
        }
    return false;
}

bool decodeWithPlugins(Bytes bytes, DecodedPicture& out) {
    for (const Plugin& p : plugins()) {
        // Only the first plug-in that accepts the bytes is tried: the loop returns after it
        // whatever its result, so later plug-ins get no second chance.
        if (!p.supported(nullptr, bytes.data())) continue;
        void* infoBlock = nullptr;
        void* bitsBlock = nullptr;
        int status = p.picture(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<long>(bytes.size()), 1, &infoBlock, &bitsBlock, nullptr, 0);
        bool ok = false;
        if (status == 0 && infoBlock && bitsBlock) {
            // the header and rows become a bitmap file the reader checks
            const uint8_t* h = static_cast<const uint8_t*>(infoBlock);
            uint32_t headerSize = le32(h);
            int32_t width = static_cast<int32_t>(le32(h + 4));
            int32_t height = static_cast<int32_t>(le32(h + 8));
            int bitCount = h[14] | h[15] << 8;
            uint32_t used = headerSize >= 36 ? le32(h + 32) : 0;
            uint32_t compression = headerSize >= 20 ? le32(h + 16) : 0;
            // Without a count of used colours, 8 bits or fewer per pixel imply a full table of
            // 2^bitCount entries; more bits imply none.
            size_t colours = used ? used : (bitCount <= 8 ? size_t{1} << bitCount : 0);
            size_t infoSize = headerSize + colours * 4 + (compression == 3 && headerSize == 40 ? 12 : 0);
            // Rows are padded to whole 32-bit words: width 10 at 24 bits gives (240 + 31) / 32 * 4
            // = 32 bytes.
            long long rowBytes = (static_cast<long long>(width) * bitCount + 31) / 32 * 4;
            // A negative height marks rows stored from the top; only its size counts here.
            long long rows = height < 0 ? -static_cast<long long>(height) : height;
            if (headerSize >= 40 && headerSize <= 124 && width > 0 && rows > 0 && colours <= 256 &&
                width <= Picture::kMaxSide && rows <= Picture::kMaxSide && compression == 0) {
                size_t bitsSize = static_cast<size_t>(rowBytes * rows);
                std::vector<uint8_t> file(14);
                file[0] = 'B';
                file[1] = 'M';
                // Pixel data starts after the file header, the info header and its colour table;
                // total is the whole file size, both written little-endian at bytes 2 and 10.
                uint32_t offset = static_cast<uint32_t>(14 + infoSize);
                uint32_t total = static_cast<uint32_t>(offset + bitsSize);
                for (int k = 0; k < 4; ++k) {
                    file[2 + k] = static_cast<uint8_t>(total >> (8 * k));
                    file[10 + k] = static_cast<uint8_t>(offset >> (8 * k));
                }
                file.insert(file.end(), h, h + infoSize);
                const uint8_t* b = static_cast<const uint8_t*>(bitsBlock);
                file.insert(file.end(), b, b + bitsSize);
                std::string error;
                ok = decodeBmp(file, out, error);
            }
        }
        // The blocks come from the plug-in's malloc and are released on every path after
        // GetPicture, whether or not the picture was rebuilt.
        std::free(infoBlock);
        std::free(bitsBlock);
        return ok;
    }
    return false;
}

}  // namespace pola::media
