// The collator is loaded with dlopen from the versioned library the headers
// name (libicui18n.so.<major>, entry points with the version suffix), so start-up
// stays fast and nothing else in the program depends on it. Only the types and
// function signatures come from the headers; no symbol is linked.
#include "library/text/collate.h"

#include <dlfcn.h>

#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include <cstdint>
#include <vector>

#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola::collate {

namespace {

#define POLA_STR2(x) #x
#define POLA_STR(x) POLA_STR2(x)
constexpr const char* kLibrary = "libicui18n.so." POLA_STR(U_ICU_VERSION_MAJOR_NUM);
constexpr const char* kSuffix = POLA_STR(U_ICU_VERSION_SUFFIX);

struct Collator {
    decltype(&ucol_open) open = nullptr;
    decltype(&ucol_setStrength) setStrength = nullptr;
    decltype(&ucol_getSortKey) getSortKey = nullptr;
    UCollator* letters = nullptr;  // secondary strength: letters and accents, not case or width
    UCollator* forms = nullptr;    // every level: width, kana, then the characters themselves

    Collator() {
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto sym = [lib](const char* name) {
            std::string versioned = std::string(name) + kSuffix;
            void* p = dlsym(lib, versioned.c_str());
            return p ? p : dlsym(lib, name);
        };
        open = reinterpret_cast<decltype(open)>(sym("ucol_open"));
        setStrength = reinterpret_cast<decltype(setStrength)>(sym("ucol_setStrength"));
        getSortKey = reinterpret_cast<decltype(getSortKey)>(sym("ucol_getSortKey"));
        if (!open || !setStrength || !getSortKey) return;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* a = open("ja", &status);
        UCollator* b = U_SUCCESS(status) ? open("ja", &status) : nullptr;
        if (U_FAILURE(status) || !a || !b) return;
        setStrength(a, UCOL_SECONDARY);
        setStrength(b, UCOL_IDENTICAL);
        letters = a;
        forms = b;
        // the library stays loaded for the rest of the run
    }

    // The collator's key of UTF-16 text, without its closing NUL byte.
    void appendKey(const UCollator* c, const std::vector<UChar>& units, std::string& out) const {
        const int32_t len = static_cast<int32_t>(units.size());
        const size_t at = out.size();
        out.resize(at + units.size() * 3 + 16);
        auto room = [&] { return static_cast<int32_t>(out.size() - at); };
        auto dest = [&] { return reinterpret_cast<uint8_t*>(out.data() + at); };
        int32_t need = getSortKey(c, units.data(), len, dest(), room());
        if (need > room()) {
            out.resize(at + static_cast<size_t>(need));
            need = getSortKey(c, units.data(), len, dest(), room());
        }
        out.resize(at + (need > 0 ? static_cast<size_t>(need) - 1 : 0));
    }
};

const Collator& theCollator() {
    static const Collator c;
    return c;
}

// UTF-8 (from the Shift-JIS conversion, so every character lies in the basic
// plane) to UTF-16 code units.
void toUtf16(std::string_view s, std::vector<UChar>& out) {
    out.clear();
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else {
            cp = b & 0x07;
            len = 4;
        }
        if (i + len > n) len = n - i;
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<UChar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<UChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<UChar>(cp));
        }
    }
}

// Without the collation library (not installed): byte order with ASCII letters
// made lower case, so case is still ignored; Japanese text then sorts by code.
std::string fallbackKey(std::string_view s) {
    std::string out(s);
    const char* base = out.data();
    const char* e = base + out.size();
    for (char* p = out.data(); p < e;) {
        size_t n = charLen(p, e);
        if (n == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        p += n;
    }
    return out;
}

}  // namespace

bool collatorLoaded() {
    return theCollator().letters != nullptr;
}

std::string sortKey(std::string_view cp932) {
    const Collator& c = theCollator();
    if (!c.letters) return fallbackKey(cp932);
    // Texts are ordered by their letters with case and width ignored; texts
    // equal so are ordered by width, kana and at last by their characters,
    // with case still ignored (the lower-case form at every level). A key
    // holds no NUL byte but its last, so a NUL between the two parts keeps the
    // first part's order.
    thread_local std::vector<UChar> units;
    std::string key;
    toUtf16(toUtf8(cp932), units);
    c.appendKey(c.letters, units, key);
    key += '\0';
    toUtf16(toUtf8(jstr::toLower(cp932)), units);
    c.appendKey(c.forms, units, key);
    return key;
}

}  // namespace pola::collate
