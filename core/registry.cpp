/*
 * Builds the built-in command and system-variable tables from included lists and keeps three
 * tables indexed by command id (handlers, value-reader flags, bound forms), which command families
 * fill by name at start-up. Name lookups go through a hash map built once over the vocabulary.
 * Binding a name the vocabulary lacks, gives to another family, or numbers outside the tables
 * stops the program. handlerFor and boundFormFor return null until something is bound, and a
 * folder source set before addVocabulary runs is the one the folder variables use.
 */
#include "core/registry.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "core/errors.h"
#include "core/sjis.h"

namespace pola {

// Built on the first call and kept for the program, so pointers and views into its entries (as
// entryNamed keeps) stay valid.
const std::vector<VocabEntry>& vocabulary() {
    static const std::vector<VocabEntry> v = {
#include "core/vocabulary.inc"
    };
    return v;
}

const std::vector<SysVarEntry>& systemVariables() {
    static const std::vector<SysVarEntry> v = {
#include "core/sysvars.inc"
    };
    return v;
}

namespace {

// Value-initialised, so a slot no family has bound holds a null handler, false and a null form.
std::array<Handler, kHandlerSlots>& handlers() {
    static std::array<Handler, kHandlerSlots> h{};
    return h;
}

std::array<bool, kHandlerSlots>& valueReaders() {
    static std::array<bool, kHandlerSlots> r{};
    return r;
}

std::array<BoundForm, kHandlerSlots>& boundForms() {
    static std::array<BoundForm, kHandlerSlots> f{};
    return f;
}

// Keys are views of the entries' own names; when two entries share a name, emplace keeps the first
// one.
const VocabEntry* entryNamed(std::string_view name) {
    static const auto entries = [] {
        std::unordered_map<std::string_view, const VocabEntry*> m;
        m.reserve(vocabulary().size());
        for (auto& e : vocabulary()) m.emplace(e.name, &e);
        return m;
    }();
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second;
}

// Aborts instead of returning -1, so every index taken from it is in range.
int checkedId(const char* name) {
    int id = commandId(name);
    if (id < 0 || id >= kHandlerSlots)
        std::abort();  // a family names a command that does not exist
    return id;
}

}  // namespace

int commandId(std::string_view name) {
    // (every family binds its commands by name at start-up: looked up, not searched)
    const VocabEntry* e = entryNamed(name);
    return e ? e->id : -1;
}

// Aliases are vocabulary entries sharing an id, so binding any one of their names fills the same
// slot; a later entry for the same id overwrites an earlier one.
void bindFamily(const CommandFamily& family) {
    for (const CommandEntry& e : family.commands) {
        const VocabEntry* v = entryNamed(e.name);
        if (!v || std::string_view(v->family) != family.name) {
            // a fault of the build, not of a script: said in the developer's words
            std::fprintf(stderr, "command family %s binds %s, %s\n", family.name,
                         toUtf8(e.name).c_str(),
                         v ? "a command of another family" : "which is not a command");
            std::abort();
        }
        // checkedId still aborts when the vocabulary gives the name an id outside 0 to 600.
        handlers()[checkedId(e.name)] = e.handler;
        valueReaders()[checkedId(e.name)] = e.values;
    }
}

Handler handlerFor(int id) {
    if (id < 0 || id >= kHandlerSlots) return nullptr;
    return handlers()[id];
}

bool readsValues(int id) {
    return id >= 0 && id < kHandlerSlots && valueReaders()[id];
}

// Names are not checked against any family here; a later entry for the same id replaces the
// earlier form.
void bindBoundForms(std::span<const BoundFormEntry> table) {
    for (const BoundFormEntry& e : table) boundForms()[checkedId(e.name)] = e.form;
}

BoundForm boundFormFor(int id) {
    if (id < 0 || id >= kHandlerSlots) return nullptr;
    return boundForms()[id];
}

namespace {

FolderSource folderSource = nullptr;

// Values for system variables whose initial value is empty, chosen by management number; a number
// handled nowhere gives an empty string.
std::string computedValue(const StartValues& in, int number) {
    switch (number) {
        case 105:
        case 106:
            return "16777215";  // window colour (white)
        case 107:
            return "0";
        case 108:
            return "13743257";
        case 109:
            return "8421504";
        case 110:
            return "13743257";
        case 111:
            return "13160660";
        case 112:
            return "16777215";
        case 113:
            return "16777215";
        case 114:
            return in.scriptFolder;
        case 115:
            return in.runtimeFolder;
        case 131:
            return "1024";
        case 132:
            return "768";
        case 133: {
            std::string out;
            // Joins the parameters from commandLineStart on with CR LF: {runtime, "a", "b"} with
            // start 1 gives "a\r\nb", and a start at or past the end gives "".
            for (size_t i = in.commandLineStart; i < in.commandLine.size(); ++i) {
                if (i > in.commandLineStart) out += "\r\n";
                out += in.commandLine[i];
            }
            return out;
        }
        case 136:
            return "Linux";
        default:
            break;
    }
    if (number >= 116 && number <= 130) {
        // A set source answers the whole range 116 to 130, including numbers the fallback below
        // treats specially.
        if (folderSource) return folderSource(number);
        // (without one, guesses under the home folder)
        const char* home = std::getenv("HOME");
        std::string h = home ? home : "/";
        // An unset or empty HOME becomes "/"; HOME=/home/u gives "/home/u/Desktop/" for 116.
        if (h.empty() || h.back() != '/') h += '/';
        switch (number) {
            case 116:
            case 117:
                return h + "Desktop/";
            case 118:
            case 119:
                return h + "Documents/";
            case 125: {
                const char* t = std::getenv("TMPDIR");
                // An unset or empty TMPDIR falls back to "/tmp"; a trailing '/' is added when
                // missing.
                std::string s = t && *t ? t : "/tmp";
                if (s.back() != '/') s += '/';
                return s;
            }
            case 123:
            case 124:
                return "/usr/lib/";
            case 128:
                return "/usr/share/fonts/";
            case 129:
                return h + "Music/";
            case 130:
                return h + "Pictures/";
            default:
                // 120 to 122, 126 and 127 give the home folder itself.
                return h;
        }
    }
    return {};
}

}  // namespace

void setFolderSource(FolderSource source) {
    folderSource = source;
}

// Command names are normalised, but system-variable names are added as written; the used marks are
// fresh on each call, so only the system variables are checked against one another.
void addVocabulary(THashPl& words, const StartValues& start) {
    for (auto& e : vocabulary()) {
        auto w = std::make_unique<THashNode>();
        w->name = normaliseUncached(e.name);
        w->setParams(e.pattern);
        w->kind = kCommand;
        w->number = e.id;
        w->locked = true;
        words.add(std::move(w));
    }
    std::array<bool, 256> used{};
    addSystemVariables(words, start, used);
}

void addSystemVariables(THashPl& words, const StartValues& start, std::array<bool, 256>& used) {
    for (auto& v : systemVariables()) {
        // Numbers must fit the 256 marks; a number given twice raises an error naming the variable
        // and the number.
        if (v.number < 0 || v.number > 255) raise("範囲チェックエラー");
        if (used[v.number])
            raise(std::string(v.name) + "は既に使われている管理番号" + std::to_string(v.number) +
                  "が指定されてます。");
        used[v.number] = true;
        auto w = std::make_unique<THashNode>();
        w->name = v.name;
        w->setValue(v.initial);
        // Only an empty initial value is computed; a computed value that is itself empty stays
        // empty.
        if (w->getValue().empty()) w->setValue(computedValue(start, v.number));
        w->typeMark = v.type;
        w->kind = kVariable;
        // The management number only feeds the duplicate check and computedValue; the variable
        // itself carries -1.
        w->number = -1;
        w->locked = v.readOnly;
        words.add(std::move(w));
    }
}

}  // namespace pola
