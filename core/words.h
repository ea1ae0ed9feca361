// Words and the containers of the interpreter: the word record, the hash table
// of words, the scoped dictionary, the argument stack and the run-control records.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/csvdb.h"

namespace pola {

// An immutable program text (preprocessed source, included file, block body).
using TextPtr = std::shared_ptr<const std::string>;

// A place in one program text; the position keeps its text alive.
// A block is a position whose end stops before the end of its text.
struct Pos {
    TextPtr text;
    const char* at = nullptr;    // the place
    const char* stop = nullptr;  // where the block ends (none: the text's end)
    Pos() = default;
    Pos(TextPtr t, const char* place) : text(std::move(t)), at(place) {}
    Pos(TextPtr t, const char* place, const char* blockEnd)
        : text(std::move(t)), at(place), stop(blockEnd) {}
    bool none() const { return at == nullptr; }
    const char* end() const { return stop ? stop : (text ? text->data() + text->size() : at); }
    // The end of the whole text (line markers after a block are found there).
    const char* textEnd() const { return text ? text->data() + text->size() : end(); }
    bool atEnd() const { return at && at >= end(); }
};

class THash;

// A name's or key's hash: eight bytes at a time, each folded in by a 128-bit
// product (names and keys are short; the low bits, which pick a table slot,
// depend on every byte).
inline uint64_t hashMix(uint64_t a, uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}
inline size_t textHash(std::string_view s) {
    constexpr uint64_t k0 = 0xa0761d6478bd642fULL, k1 = 0xe7037ed1a0b428dbULL;
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = hashMix(n ^ k0, k1);
    for (; n > 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = hashMix(h ^ w, k1);
    }
    uint64_t w = 0;
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = static_cast<uint64_t>(a) << 32 | b;
    } else if (n > 0) {
        const auto byte = [p](size_t i) {
            return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
        };
        w = byte(0) << 16 | byte(n >> 1) << 8 | byte(n - 1);
    }
    return static_cast<size_t>(hashMix(h ^ w, k0 ^ n));
}

// Hashes std::string keys and std::string_view lookups alike (no copy to look up).
// (Deliberately not noexcept: the tables then keep each key's hash, so a lookup
// does not hash every key of its bucket again.)
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return textHash(s); }
};

enum WordKind : uint8_t {
    kCommand = 0,
    kLabel = 2,
    kVariable = 3,
    kPart = 4,
    kDllFunction = 5,
    kHashWord = 6,
};

// The general numeric reading of a text: "12kg" is 12, "$ff" 255, "abc" 0.
long double toNumber(std::string_view text);

struct CharMarks;

struct THashNode {
  private:
    // The value is a text; a whole number assigned by a calculation is kept as
    // its number and written as text only when the text is asked for, and the
    // number a text reads as is remembered until the value changes.
    mutable std::string value_;
    mutable long double num_ = 0;
    mutable long long int_ = 0;
    // value_ holds the text. When it does not, the value is the number, or the
    // table view (an element was written: the text is made when next asked for)
    mutable bool textValid_ = true;
    mutable bool numValid_ = false;  // num_ holds its number
    mutable bool isInt_ = false;     // int_ holds it as an integer (a whole number within ±10^15)
    // Another word was made to hold the same text and neither has changed since
    // (every change of the value clears it); see appendAndMirror.
    bool mirrored_ = false;
    // Where the characters of the value's text begin was worked out (and is
    // kept with the extra parts until the value changes).
    mutable bool marked_ = false;
    void dropMarks();
    // The table view read from the text is kept while the text only grows by
    // appends (each append drops the view as any change does, but the rows
    // read stay here): when a table is next asked for, only what was added is
    // read, so an array built line by line and read by index is not read
    // whole again at every step. (Only meant while `table` is there: a change
    // that drops the table leaves it as it was.)
    bool tableKept_ = false;
    void catchUpTable();

  public:
    uint8_t kind = kVariable;
    bool locked = false;
    std::string name;
    std::string typeMark;
    int32_t number = 0;

  private:
    bool watched_ = false;  // a Watch is on the word (see Watch)
    // bytes walked by reads of rows without the table view since the value changed
    // (see readPlainRow; it stops counting at its largest value)
    uint16_t rowsWalked_ = 0;

  public:
    std::unique_ptr<THash> hash;  // the owned entries of a hash word
    // A table view of the value for element access, built when first needed.
    // (Read it through shownTable(): a view kept across appends is not shown.)
    TableHolder table;

  private:
    // What only commands, labels and parts have: most words (variables, hash
    // entries) never need it, so it is kept apart and made when first set.
    struct Extra {
        std::string params;
        Pos labelPos;
        std::shared_ptr<void> record;  // a part's or a library function's record
        // the particles of params as an interpreter read them, and which one
        const void* particles = nullptr;
        const void* particlesOf = nullptr;
        // where the characters of a long text value begin (made when a command
        // reading it by position asks the second time; dropped, with the
        // asking, when the value changes)
        std::shared_ptr<const CharMarks> marks;
        bool marksAsked = false;
        // what was counted of the text, kept while the value only grows by appends
        struct Counts {
            // the characters before charsUpTo, a character's start (0 and 0: none)
            size_t chars = 0;
            size_t charsUpTo = 0;
            // the line breaks among the bytes before linesChecked-1, none of the
            // bytes before linesChecked a NUL or a quote (0: none checked)
            size_t lineBreaks = 0;
            size_t linesChecked = 0;
        } counts;
    };
    mutable std::unique_ptr<Extra> extra_;
    Extra& extra() {
        if (!extra_) extra_ = std::make_unique<Extra>();
        return *extra_;
    }
    void writeText() const;
    void readNumber() const;
    void dropTable();
    // Before the value changes: a promise of it is kept (replaces: the change
    // sets a new value, so the old one may be moved aside).
    void beforeChange(bool replaces) {
        if (promised && promised->word == this && !promised->kept) [[unlikely]]
            keepPromise(replaces);
        if (marked_) [[unlikely]]
            dropMarks();
        if (watched_) [[unlikely]]
            keepWatches();
        rowsWalked_ = 0;
    }
    void keepPromise(bool replaces);
    void keepWatches();
    bool readPlainRow(size_t r, std::string_view& out);
    TCsvDb& makeTableView();

  public:
    // the argument pattern of a command or a label
    const std::string& params() const;
    void setParams(std::string p) {
        Extra& x = extra();
        x.params = std::move(p);
        x.particles = x.particlesOf = nullptr;
    }
    // The particles an interpreter read from params (kept here so a call does
    // not look them up by the pattern's text), or null.
    const void* particlesFor(const void* reader) const {
        return extra_ && extra_->particlesOf == reader ? extra_->particles : nullptr;
    }
    void keepParticles(const void* reader, const void* particles) {
        Extra& x = extra();
        x.particles = particles;
        x.particlesOf = reader;
    }
    // where a label's body begins
    const Pos& labelPos() const;
    void setLabelPos(Pos p) { extra().labelPos = std::move(p); }
    const std::shared_ptr<void>& record() const;
    void setRecord(std::shared_ptr<void> r) { extra().record = std::move(r); }

    THashNode();
    THashNode(std::string name, std::string value, uint8_t kind);
    ~THashNode();
    // Words are many and alike: they are kept in large blocks of their own.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
    THashNode(const THashNode&) = delete;
    THashNode& operator=(const THashNode&) = delete;

    const std::string& getValue() const {
        if (!textValid_) writeText();
        return value_;
    }
    // Where the characters of the value's text begin, for a long text (null
    // for a short one, which is walked as quickly). They are made when asked
    // for the second time: a text read by position once and then changed (a
    // text cut down round after round) is not marked for nothing. (made: false,
    // the marks only when they are there already.)
    const CharMarks* charMarks(bool make = true) const;
    // The number of characters of the value's text, which must hold no NUL:
    // a long text keeps what was counted while it only grows by appends, so
    // only what was appended since is walked.
    size_t charCountKept() const;
    // The number of lines of a long value's text, kept as the characters'
    // count is; false when the text holds a NUL or a quote (it is then not
    // kept, and the caller counts as the command does).
    bool lineCountKept(size_t& lines) const;
    // The value read as a number (toNumber of its text).
    long double getNumber() const {
        if (!numValid_) {
            if (isInt_)
                num_ = static_cast<long double>(int_);
            else
                readNumber();
            numValid_ = true;
        }
        return num_;
    }
    // Whether the value is a number not yet written as text (its text is plain digits).
    bool numberOnly() const { return !textValid_ && !table; }
    // The value as an integer, when it is a whole number within ±10^15.
    bool getInteger(long long& out) const {
        if (!isInt_) {
            if (numValid_) return false;  // a number known not to be one
            readNumber();
            numValid_ = true;
            if (!isInt_) return false;
        }
        out = int_;
        return true;
    }
    // An integer within ±10^15 (callers make sure of the range).
    void setInteger(long long v) {
        beforeChange(true);
        if (table) dropTable();
        mirrored_ = false;
        int_ = v;
        isInt_ = true;
        numValid_ = false;
        textValid_ = false;
    }
    void setValue(std::string v);
    // The same from a view, into the room the value already has (no new buffer
    // for a text as long as the last).
    void copyValue(std::string_view v);
    // Takes another word's value as it is held (text, number or both).
    // The value as held (its text, or its number not yet written as text), kept
    // aside and put back as it was.
    struct Held {
        std::string text;
        long double num = 0;
        long long integer = 0;
        bool textValid = true, numValid = false, isInt = false;
    };
    void holdValue(Held& h) const {
        if (!textValid_ && table) writeText();
        if (textValid_)
            h.text = value_;
        else
            h.text.clear();
        h.num = num_;
        h.integer = int_;
        h.textValid = textValid_;
        h.numValid = numValid_;
        h.isInt = isInt_;
    }
    void restoreValue(Held&& h);
    // A word whose value is promised back to a caller (それ while a function
    // it called runs): the first change of the value moves it aside into the
    // promise (copies it, when the change keeps it), so a call costs no copy
    // of a value the function never changes. Promises nest, innermost first;
    // only the innermost is kept by a change (the others see the value as
    // it was given back to them).
    struct Promise {
        const THashNode* word = nullptr;
        Held* into = nullptr;
        bool kept = false;
        Promise* outer = nullptr;
    };
    inline static thread_local Promise* promised = nullptr;
    // A word whose text is about to be extended where it stands by pieces whose
    // reading may run code (A=A&f(…)): the first change of the value meanwhile,
    // and the word's end, copy the value as it was into every watch on it, so
    // the join can still give what reading A first would have given. Watches
    // nest, innermost first, and end in the order they began.
    struct Watch {
        const THashNode* word = nullptr;  // (null once the word is gone)
        std::string before;
        bool kept = false;
        Watch* outer = nullptr;
    };
    inline static thread_local Watch* watches = nullptr;
    void startWatch(Watch& w);
    static void endWatch(Watch& w);
    void copyValue(const THashNode& o);
    // Makes the word what a new THashNode(name, "", kind) is.
    void reset(std::string name, uint8_t kind);
    // The value's text, moved out (the value is left empty).
    std::string takeValue();
    // A calculated number: whole numbers that text writes exactly are kept as
    // numbers; any other takes its text at once, so reading it back is unchanged.
    void setNumber(long double v);
    void appendValue(std::string_view piece);
    // Appends piece to the text and makes mirror hold the same text. When the
    // last call made mirror so for this word (sameAsLast: the caller remembers
    // the pair) and neither has changed since, only the piece is added to mirror
    // too: a text grown piece by piece is mirrored at every step without being
    // copied whole each time.
    void appendAndMirror(std::string_view piece, THashNode& mirror, bool sameAsLast);
    // Copies every attribute but the name (the hash entries are copied too).
    void copyFrom(const THashNode& other);
    // Moves every attribute, the name included, from another node.
    void takeFrom(THashNode&& other);
    // The table view, when there is one.
    const TCsvDb* shownTable() const { return tableKept_ ? nullptr : table.get(); }
    // A table view that is the value's text read (for a result whose text is set).
    void setTableView(std::unique_ptr<TCsvDb> view);
    // The table view to read from, built when missing (which does not change the value).
    const TCsvDb& tableForReading() {
        if (tableKept_ && table) catchUpTable();
        return table ? *table : makeTableView();
    }
    // Row r as the table view gives it (A#r), read from the text without the
    // view while the value has none and the rows read so since it changed were
    // found close enough to its start: a value read by one row (a list taken
    // apart one line at a time, a short record split into lines) is not read
    // whole for it, and one read far or often gets its view soon.
    // False when the view must be asked. (out views the value's text.)
    bool rowWithoutView(size_t r, std::string_view& out) { return !table && readPlainRow(r, out); }
    // The table view of the value, built on demand.
    TCsvDb& tableView() {
        if (tableKept_ && table) catchUpTable();
        beforeChange(false);
        return table ? table.forChange() : makeTableView();
    }
    // After an element of the table view was changed: the view is the value
    // now, and its text is written when the whole value is next read (a loop
    // that reads and writes elements never writes the whole table).
    void tableChanged();
};

using NodePtr = std::unique_ptr<THashNode>;

// Things with a name (words, symbols) found by name: the entries (each name's
// hash beside its item) in the order they came, and open addressing over small
// numbers that point into them, so the part a lookup reads at random stays
// small (four bytes a place) and growing never visits the items.
template <typename T>
class FlatIndex {
  public:
    static size_t hashOf(std::string_view name) { return textHash(name); }
    T* find(std::string_view name, size_t hash) const {
        if (places_.empty()) return nullptr;
        const size_t mask = places_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t at = places_[i];
            if (at == kEmpty) return nullptr;
            const Entry& e = entries_[at];
            if (e.hash == hash && e.item && e.item->name == name) return e.item;
        }
    }
    // The name must not be present.
    void insert(T* item, size_t hash) {
        if ((entries_.size() + 1) * 4 > places_.size() * 3) grow();
        place(static_cast<uint32_t>(entries_.size()), hash);
        entries_.push_back(Entry{hash, item});
        ++used_;
    }
    bool erase(std::string_view name, size_t hash) {
        if (places_.empty()) return false;
        const size_t mask = places_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t at = places_[i];
            if (at == kEmpty) return false;
            Entry& e = entries_[at];
            if (e.hash == hash && e.item && e.item->name == name) {
                e.item = nullptr;  // the place stays taken so later names are still found
                --used_;
                return true;
            }
        }
    }
    void clear() {
        places_.clear();
        entries_.clear();
        used_ = 0;
    }
    size_t size() const { return used_; }
    // Each item not removed, in the order they came.
    template <typename F>
    void forEach(F&& f) const {
        for (const Entry& e : entries_)
            if (e.item) f(e.item);
    }

  private:
    struct Entry {
        size_t hash;
        T* item;  // null: a removed entry
    };
    static constexpr uint32_t kEmpty = ~uint32_t{0};
    std::vector<uint32_t> places_;  // an entry's number, or kEmpty
    std::vector<Entry> entries_;
    size_t used_ = 0;  // entries not removed
    void place(uint32_t at, size_t hash) {
        const size_t mask = places_.size() - 1;
        size_t i = hash & mask;
        while (places_[i] != kEmpty) i = (i + 1) & mask;
        places_[i] = at;
    }
    void grow() {
        // twice the entries (at least 8 places); removed entries are dropped
        size_t size = 8;
        while (size < (used_ + 1) * 2) size *= 2;
        if (used_ != entries_.size())
            entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                          [](const Entry& e) { return !e.item; }),
                           entries_.end());
        places_.assign(size, kEmpty);
        for (size_t k = 0; k < entries_.size(); ++k)
            place(static_cast<uint32_t>(k), entries_[k].hash);
    }
};

struct THashNode;
using NameIndex = FlatIndex<THashNode>;

// 256 buckets by the byte sum of the name; each bucket keeps insertion order,
// and enumeration walks bucket 0 to 255. A side index finds names in O(1).
class THash {
  public:
    THash();
    ~THash();
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;
    // Inserts or replaces; raises the reserved-word error when a locked word has the name.
    size_t add(NodePtr node);
    THashNode* find(std::string_view name, bool normalise) const;
    THashNode* findExact(std::string_view name) const;
    // The entry of that exact name, added as a new empty variable when missing.
    THashNode* findOrAdd(std::string_view name);
    // Returns the new count, or -1 when nothing was removed.
    long remove(std::string_view name, bool normalise);
    void clear();
    size_t count() const { return count_; }
    std::vector<THashNode*> all() const;
    std::string namesText() const;
    std::string entriesText() const;
    std::string valueOf(std::string_view name) const;
    void load(std::string_view text);
    static unsigned bucketOf(std::string_view name);
    // Changes whenever a name comes or goes (not when a word is replaced in place).
    uint64_t version() const { return version_; }

  private:
    uint64_t version_ = 0;
    // The words, owned here through the index (a removed word is freed at once),
    // in insertion order; the bucket order of enumeration is derived from it when
    // asked for, so a table costs nothing until words arrive.
    NameIndex index_;
    size_t count_ = 0;
    bool removeExact(std::string_view name);
    // A word whose name is not present yet (hash: its name's hash).
    THashNode* insertNew(NodePtr node, size_t hash);
    size_t longest_ = 0;  // the longest name ever added
};

// A name the executor holds on to: it finds the word the name stands for
// without hashing the name again. Symbols live as long as the dictionary.
struct TSymbol {
    struct Shadow {
        size_t level;
        THashNode* node;
    };
    std::string name;
    std::vector<Shadow> scoped;  // the words of local scopes by this name, innermost last
    mutable THashNode* global = nullptr;
    mutable uint64_t globalVersion = ~uint64_t{0};
    // The symbol of the name's normal form when that differs (worked out once).
    TSymbol* normal = nullptr;
    bool normalKnown = false;
};

// The dictionary: the global table with a stack of local scopes on top.
class THashPl {
  public:
    THash global;

    THashNode* find(std::string_view name, bool normalise) const;
    // The same for a text that is seldom a name (a variable's value): it is
    // not kept as a symbol.
    THashNode* findUnkept(std::string_view name, bool normalise) const;
    // A word of the global table. A name whose normal form names a command is
    // refused as the command's own name is (the word would hide the command).
    size_t add(NodePtr node) {
        refuseCommandName(node->name);
        return global.add(std::move(node));
    }
    // A word of the innermost local scope (of the global table when none is open).
    size_t addLocal(NodePtr node);
    // Whether a local by the symbol's name is refused (its normal form names a
    // command), as addLocal would refuse it.
    bool refusesLocal(TSymbol* sym) const;
    // The same, with the symbol of the node's name when the caller holds it.
    size_t addLocal(NodePtr node, TSymbol* sym);
    void pushScope();
    void popScope();
    void clear();
    // A new word: one left by a closed scope when there is one (locals come and
    // go with every call).
    NodePtr newWord(std::string name, uint8_t kind);
    // The symbol of a name (made on first use).
    TSymbol* symbol(std::string_view name);
    // find(name, normalise) for the name of a symbol the caller holds.
    THashNode* find(TSymbol* s, bool normalise) const {
        // (the usual case first: a name with no other normal form, whose local
        // word is the innermost, or whose global word is known since the table
        // last changed)
        if (!normalise || (s->normalKnown && !s->normal)) {
            if (!s->scoped.empty()) return s->scoped.back().node;
            if (s->globalVersion == global.version()) return s->global;
        }
        return findThrough(s, normalise);
    }
    // find(name, false) through a symbol.
    THashNode* lookup(const TSymbol* s) const {
        if (!s->scoped.empty()) return s->scoped.back().node;
        return globalOf(s);
    }
    // The words of the open local scopes, outermost scope first (a debugger's view).
    std::vector<THashNode*> localWords() const {
        std::vector<THashNode*> out;
        for (size_t i = 0; i < depth_; ++i)
            for (const Local& l : scopes_[i]) out.push_back(l.node.get());
        return out;
    }
    THashNode* globalOf(const TSymbol* s) const {
        if (s->globalVersion != global.version()) {
            s->global = global.findExact(s->name);
            s->globalVersion = global.version();
        }
        return s->global;
    }

  private:
    // Every word of every scope by name, innermost last, so a lookup does not
    // walk the scopes of a deep recursion one by one.
    mutable std::deque<TSymbol> symbolStore_;  // (a deque: symbols never move)
    // Names looked up are kept as symbols up to this length.
    static constexpr size_t kLongestKeptName = 256;
    mutable FlatIndex<TSymbol> symbols_;
    size_t shadows_ = 0;  // local words in all scopes
    // The local scopes: [0, depth_) are open; the rest are kept empty for reuse.
    struct Local {
        NodePtr node;
        TSymbol* sym;
    };
    std::vector<std::vector<Local>> scopes_;
    size_t depth_ = 0;
    std::vector<NodePtr> spareWords_;
    const TSymbol::Shadow* innermost(std::string_view name) const;
    bool namesCommand(std::string_view name) const;
    void refuseCommandName(std::string_view name) const;
    void refuseCommandName(TSymbol* sym) const;
    TSymbol* symbolOf(std::string_view name) const;
    THashNode* find(std::string_view name, bool normalise, bool keep) const;
    THashNode* find(TSymbol* s, bool normalise, bool& known) const;
    THashNode* findThrough(TSymbol* s, bool normalise) const;
};

// The argument stack: the texts a sentence has pushed, each with its particle,
// bound to a command's pattern at the end of the sentence.
class ArgumentStack {
  public:
    void push(std::string s) { items_.push_back(std::move(s)); }
    std::string pop() {
        if (items_.empty()) return {};
        std::string s = std::move(items_.back());
        items_.pop_back();
        return s;
    }
    std::string shift();
    std::string peek(size_t i) const { return i < items_.size() ? items_[i] : std::string(); }
    void insertBottom(std::string s) { items_.insert(items_.begin(), std::move(s)); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    std::vector<std::string>& items() { return items_; }
    const std::vector<std::string>& items() const { return items_; }

  private:
    std::vector<std::string> items_;
};

// The words a sentence has pushed so far wait aside while a body called from
// it runs (its sentences start from an empty stack); they come back afterwards
// under whatever the body left.
class WordsAside {
  public:
    explicit WordsAside(ArgumentStack& s) : stack_(s) {
        if (!s.empty()) kept_.swap(s.items());
    }
    ~WordsAside() {
        if (kept_.empty()) return;
        auto& items = stack_.items();
        items.insert(items.begin(), std::make_move_iterator(kept_.begin()),
                     std::make_move_iterator(kept_.end()));
    }
    WordsAside(const WordsAside&) = delete;
    WordsAside& operator=(const WordsAside&) = delete;

  private:
    ArgumentStack& stack_;
    std::vector<std::string> kept_;
};

enum RunKind : uint8_t {
    rcThen = 0,
    rcElse = 1,
    rcRepeat = 2,
    rcTimes = 3,
    rcCall = 4,
    rcEvent = 5,
    rcEach = 6,
    rcCase = 8,
    rcLoop = 9,
    rcScope = 10,
};

// The lines of a text kept as spans of one copy: far smaller than a string per line.
struct LineList {
    std::string text;
    std::vector<uint32_t> starts;  // a line ends where the next begins, less its line break
    explicit LineList(std::string t);
    size_t size() const { return starts.size(); }
    // Line i without its line break, viewed where the list holds it.
    std::string_view view(size_t i) const;
};

struct TRunControl {
    Pos returnPos;
    Pos exitPos;
    int32_t count = 0;
    int32_t limit = 0;
    uint8_t kind = 0;
    Pos body;  // the construct's body: a stretch of an immutable text
    std::string fileName;
    std::string condition;
    // kind 2: the name of the counter variable; kind 6: the elements iterated.
    std::string counterName;
    struct TSymbol* counterSymbol = nullptr;  // the counter's symbol, once looked for
    std::shared_ptr<struct LineList> elements;
    // kind 9: the condition's compiled form, once looked for
    std::shared_ptr<struct FastExpr> conditionCode;
    bool conditionRead = false;
    bool conditionCallsOut = false;  // (the compiled condition runs other code)
    bool notWholeRounds = false;     // (its body is known not to go round in registers)
    // (its variables did not hold whole numbers at a round's end: the rounds
    // to let pass before asking again, and how many were let pass last time)
    uint16_t wholeWait = 0, wholeBackoff = 0;
};

// The records of the running constructs. A nested run (a function called from
// an expression, an event) works in a frame of its own above its caller's; all
// frames share one array, so entering a frame costs nothing.
class TRunControlStack {
  public:
    size_t depth() const { return all_.size() - base_; }
    void push(TRunControl&& r) { all_.push_back(std::move(r)); }
    // A new record on top, filled in where it stands.
    TRunControl& pushNew() { return all_.emplace_back(); }
    bool pop(TRunControl& out);
    void pop() {
        if (all_.size() > base_) all_.pop_back();
        shrunkTo(all_.size());
    }
    TRunControl* peek(size_t i) { return i < depth() ? &all_[base_ + i] : nullptr; }
    TRunControl* top() { return depth() ? &all_.back() : nullptr; }
    void clearFrame() {
        all_.resize(base_);
        shrunkTo(base_);
    }
    void pushFrame();
    void popFrame();
    void clearAll();
    size_t savedFrames() const { return bases_.size(); }

    // How many records of the current frame are of a kind counts(kind) accepts.
    // Counted as the stack grows and kept across calls, so asking at every block
    // costs only the records pushed since the last time (a record's kind never
    // changes once another is pushed above it). counts must be the same every call.
    size_t countKinds(bool (*counts)(uint8_t kind));

  private:
    void shrunkTo(size_t n) {
        if (n < counted_.size()) counted_.resize(n);
    }
    std::vector<TRunControl> all_;
    std::vector<size_t> bases_;  // where each saved frame's caller frame began
    size_t base_ = 0;
    // counted_[i]: how many of the records [0, i] are of a counted kind
    std::vector<uint32_t> counted_;
};

// Okurigana-insensitive form of a name: 取り込む -> 取込.
std::string normalise(std::string_view name);
// The same, not remembered (for names read once, such as the vocabulary's).
std::string normaliseUncached(std::string_view name);

// Appends an integer's text (as a word holding it writes it).
void appendInteger(std::string& out, long long v);

// Sets a one-letter type mark ("e", "s") without rewriting an equal one.
// (the usual cases, a mark of one letter or none, are set where it is called)
void setMarkSlow(std::string& mark, char c);
[[gnu::always_inline]] inline void setMark(std::string& mark, char c) {
    if (mark.size() == 1)
        mark[0] = c;
    else if (mark.empty())
        mark.push_back(c);  // (a fresh word's mark: no call)
    else [[unlikely]]
        setMarkSlow(mark, c);
}

// Whether a number is whole and within ±10^15, where text writes it exactly.
// (Worked out in double precision: the extended-precision rounding steps are slow.)
inline bool wholeNumber(long double v) {
    double d = static_cast<double>(v);
    return d == v && d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<long long>(d));
}

// Number-to-text: 15 significant digits, fixed or scientific notation.
std::string numToStr(long double v);
// The number the text of v reads back as: toNumber(numToStr(v)), worked out
// without the text where that surely gives the very same number (a value
// between 10^-5 and 10^15 whose 16th digit is not too near a tie); false,
// with out untouched, where only the text can tell.
bool readBackNumber(long double v, long double& out);
// A number truncated toward zero and clamped to 64 bits (NaN gives 0).
long long truncToInt64(long double v);

}  // namespace pola
