#include "core/words.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/csvdb.h"
#include "core/errors.h"
#include "core/sjis.h"

#if defined(__SANITIZE_ADDRESS__)
#define POLA_PLAIN_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POLA_PLAIN_NODES 1
#endif
#endif

namespace pola {

// ---------------------------------------------------------------- word storage

#ifndef POLA_PLAIN_NODES
namespace {

// Words come from blocks of 2 MB that the system may back with large pages (a
// script with a hundred thousand hash entries then touches a few dozen pages,
// not thousands); a freed word is kept for the next one. Blocks are never given
// back, so each thread keeps a pool of its own without locking: a word made by
// one thread and freed by another simply serves the other next. (Under the
// address checker words come from the general allocator, so that misuse of a
// freed word is still caught.)
class NodePool {
  public:
    void* take(size_t size) {
        if (free_) {
            void* p = free_;
            free_ = *static_cast<void**>(p);
            return p;
        }
        if (static_cast<size_t>(end_ - next_) < size) refill();
        void* p = next_;
        next_ += size;
        return p;
    }
    void give(void* p) {
        *static_cast<void**>(p) = free_;
        free_ = p;
    }

  private:
    static constexpr size_t kBlock = size_t{2} << 20;
    size_t blocks_ = 0;
    void* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    void refill() {
        // twice the size, so that a block-aligned part can be kept
        void* m =
            mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        uintptr_t at = reinterpret_cast<uintptr_t>(m);
        uintptr_t aligned = (at + kBlock - 1) & ~(kBlock - 1);
        if (aligned > at) munmap(m, aligned - at);
        uintptr_t tail = aligned + kBlock;
        if (at + 2 * kBlock > tail) munmap(reinterpret_cast<void*>(tail), at + 2 * kBlock - tail);
#ifdef MADV_HUGEPAGE
        // (not for the first block: a small script then does not wait for a
        // large page to be cleared at its start; scripts with many words do)
        if (blocks_++ > 0) madvise(reinterpret_cast<void*>(aligned), kBlock, MADV_HUGEPAGE);
#endif
        next_ = reinterpret_cast<char*>(aligned);
        end_ = next_ + kBlock;
    }
};

thread_local NodePool* threadPool = nullptr;

NodePool& nodePool() {
    if (!threadPool) threadPool = new NodePool;  // (words may outlive every other static)
    return *threadPool;
}

constexpr size_t kNodeSize =
    (sizeof(THashNode) + alignof(THashNode) - 1) & ~(alignof(THashNode) - 1);

}  // namespace
#endif

void* THashNode::operator new(size_t size) {
#ifdef POLA_PLAIN_NODES
    return ::operator new(size);
#else
    if (size != sizeof(THashNode)) return ::operator new(size);
    return nodePool().take(kNodeSize);
#endif
}

void THashNode::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
#ifdef POLA_PLAIN_NODES
    ::operator delete(p, size);
#else
    if (size != sizeof(THashNode)) {
        ::operator delete(p, size);
        return;
    }
    nodePool().give(p);
#endif
}

THashNode::THashNode() = default;

namespace {
const std::string kNoParams;
const Pos kNoPos;
const std::shared_ptr<void> kNoRecord;
}  // namespace

const std::string& THashNode::params() const {
    return extra_ ? extra_->params : kNoParams;
}
const Pos& THashNode::labelPos() const {
    return extra_ ? extra_->labelPos : kNoPos;
}
const std::shared_ptr<void>& THashNode::record() const {
    return extra_ ? extra_->record : kNoRecord;
}
THashNode::THashNode(std::string n, std::string v, uint8_t k)
    : value_(std::move(v)), kind(k), name(std::move(n)) {}
THashNode::~THashNode() {
    if (!watched_) return;
    keepWatches();
    for (Watch* w = watches; w; w = w->outer)
        if (w->word == this) w->word = nullptr;
}

void THashNode::startWatch(Watch& w) {
    w.word = this;
    w.outer = watches;
    watches = &w;
    watched_ = true;
}

void THashNode::endWatch(Watch& w) {
    watches = w.outer;
    THashNode* word = const_cast<THashNode*>(w.word);
    if (!word) return;
    word->watched_ = false;
    for (Watch* o = watches; o; o = o->outer)
        if (o->word == word) word->watched_ = true;
}

void THashNode::keepWatches() {
    for (Watch* w = watches; w; w = w->outer) {
        if (w->word != this || w->kept) continue;
        w->before = getValue();
        w->kept = true;
    }
}

void THashNode::reset(std::string n, uint8_t k) {
    beforeChange(true);
    mirrored_ = false;
    value_.clear();
    num_ = 0;
    int_ = 0;
    textValid_ = true;
    numValid_ = false;
    isInt_ = false;
    name = std::move(n);
    extra_.reset();
    typeMark.clear();
    kind = k;
    number = 0;
    hash.reset();
    table.reset();
    locked = false;
}

const CharMarks* THashNode::charMarks(bool make) const {
    if (!make) return marked_ && extra_ ? extra_->marks.get() : nullptr;
    const std::string& text = getValue();
    if (text.size() < CharMarks::kLongText) return nullptr;
    if (!extra_) extra_ = std::make_unique<Extra>();
    // (marked_ stands for the asking too: a change forgets it)
    marked_ = true;
    if (!extra_->marks) {
        if (!extra_->marksAsked) {
            extra_->marksAsked = true;
            return nullptr;
        }
        extra_->marks = std::make_shared<const CharMarks>(markChars(text));
    }
    return extra_->marks.get();
}

void THashNode::dropMarks() {
    marked_ = false;
    if (extra_) {
        extra_->marks.reset();
        extra_->marksAsked = false;
        extra_->counts = {};
    }
}

bool THashNode::lineCountKept(size_t& lines) const {
    const std::string& s = getValue();
    if (s.size() < CharMarks::kLongText) return false;
    if (!extra_) extra_ = std::make_unique<Extra>();
    Extra::Counts& x = extra_->counts;
    if (x.linesChecked > s.size()) x = {};
    const std::string_view added = std::string_view(s).substr(x.linesChecked);
    if (std::memchr(added.data(), '\0', added.size()) ||
        std::memchr(added.data(), '"', added.size()))
        return false;
    marked_ = true;  // (a change forgets the count, as it forgets the marks)
    // (a break is decided by a byte and the one after it: the last byte checked
    // before is decided now)
    lines = x.linesChecked
                ? x.lineBreaks + lineCount(std::string_view(s).substr(x.linesChecked - 1))
                : lineCount(s);
    x.lineBreaks = lines - 1;
    x.linesChecked = s.size();
    return true;
}

size_t THashNode::charCountKept() const {
    const std::string& s = getValue();
    if (s.size() < CharMarks::kLongText) return charCount(s);
    if (!extra_) extra_ = std::make_unique<Extra>();
    marked_ = true;  // (a change forgets the count, as it forgets the marks)
    Extra::Counts& x = extra_->counts;
    if (x.charsUpTo > s.size()) x = {};
    bool loneLead;
    const size_t n = x.chars + charCountEnding(std::string_view(s).substr(x.charsUpTo), loneLead);
    // (a lead byte at the end is counted again from where it stands: what is
    // appended next may complete it)
    x.chars = n - (loneLead ? 1 : 0);
    x.charsUpTo = s.size() - (loneLead ? 1 : 0);
    return n;
}

void THashNode::keepPromise(bool replaces) {
    Held& h = *promised->into;
    promised->kept = true;
    if (!textValid_ && table) writeText();
    if (!textValid_)
        h.text.clear();
    else if (replaces)
        h.text = std::move(value_);  // (the change that follows sets the value anew)
    else
        h.text = value_;
    h.num = num_;
    h.integer = int_;
    h.textValid = textValid_;
    h.numValid = numValid_;
    h.isInt = isInt_;
}

bool THashNode::readPlainRow(size_t r, std::string_view& out) {
    // Each such read walks the text from its start: cheaper than building the
    // view until the walks since the value changed add up to about twice the
    // text (the first read is always made so).
    constexpr size_t kMost = UINT16_MAX;
    const std::string& v = getValue();
    if (rowsWalked_ >= std::min(kMost, 64 + 2 * v.size())) return false;
    if (!TCsvDb::plainRow(v, r, out)) return false;
    const size_t walked =
        out.data() ? static_cast<size_t>(out.data() + out.size() - v.data()) : v.size();
    rowsWalked_ = static_cast<uint16_t>(std::min(kMost, rowsWalked_ + walked));
    return true;
}

void THashNode::dropTable() {
    beforeChange(false);
    table.reset();
}

void THashNode::setValue(std::string v) {
    beforeChange(true);
    mirrored_ = false;
    table.reset();
    value_ = std::move(v);
    textValid_ = true;
    numValid_ = false;
    isInt_ = false;
}

void THashNode::copyValue(std::string_view v) {
    beforeChange(false);
    mirrored_ = false;
    table.reset();
    value_.assign(v);
    textValid_ = true;
    numValid_ = false;
    isInt_ = false;
}

void THashNode::restoreValue(Held&& h) {
    beforeChange(true);
    mirrored_ = false;
    table.reset();
    value_ = std::move(h.text);
    num_ = h.num;
    int_ = h.integer;
    textValid_ = h.textValid;
    numValid_ = h.numValid;
    isInt_ = h.isInt;
}

void THashNode::copyValue(const THashNode& o) {
    if (this == &o) return;
    beforeChange(true);
    mirrored_ = false;
    if (!o.textValid_ && o.table) o.writeText();
    table.reset();
    if (o.textValid_)
        value_ = o.value_;
    else
        value_.clear();
    num_ = o.num_;
    int_ = o.int_;
    textValid_ = o.textValid_;
    numValid_ = o.numValid_;
    isInt_ = o.isInt_;
}

std::string THashNode::takeValue() {
    beforeChange(false);
    if (!textValid_) writeText();
    std::string v = std::move(value_);
    setValue({});
    return v;
}

void THashNode::setNumber(long double v) {
    beforeChange(true);
    mirrored_ = false;
    table.reset();
    // the text of such a number reads back as exactly the same number
    if (wholeNumber(v)) {
        num_ = v == 0 ? 0 : v;
        int_ = static_cast<long long>(static_cast<double>(v));
        isInt_ = true;
        numValid_ = true;
        textValid_ = false;
        return;
    }
    // kept as the number its text reads back as; the text is written when read
    long double back;
    if (readBackNumber(v, back)) {
        num_ = back;
        numValid_ = true;
        textValid_ = false;
        isInt_ = wholeNumber(back);
        if (isInt_) int_ = static_cast<long long>(static_cast<double>(back));
        return;
    }
    value_ = numToStr(v);
    textValid_ = true;
    numValid_ = false;
    isInt_ = false;
}

void THashNode::readNumber() const {
    if (!textValid_) writeText();  // (a changed table view: numbers never hold one)
    // a short text of digits (the usual argument) is its integer
    const size_t n = value_.size();
    if (n && n <= 15) {
        long long v = 0;
        size_t i = 0;
        for (; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(value_[i]);
            if (c < '0' || c > '9') break;
            v = v * 10 + (c - '0');
        }
        if (i == n) {
            int_ = v;
            num_ = static_cast<long double>(v);
            isInt_ = true;
            return;
        }
    }
    num_ = toNumber(value_);
    isInt_ = wholeNumber(num_);
    if (isInt_) int_ = static_cast<long long>(static_cast<double>(num_));
}

void appendInteger(std::string& out, long long v) {
    // (digits from the right, two at a time: shorter than the general
    // conversion for the small counters and keys most integers are)
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buf[24];
    char* const e = buf + sizeof buf;
    char* p = e;
    unsigned long long u =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    while (u >= 100) {
        const size_t d = static_cast<size_t>(u % 100) * 2;
        u /= 100;
        p -= 2;
        p[0] = kPairs[d];
        p[1] = kPairs[d + 1];
    }
    if (u >= 10) {
        p -= 2;
        p[0] = kPairs[u * 2];
        p[1] = kPairs[u * 2 + 1];
    } else {
        *--p = static_cast<char>('0' + u);
    }
    if (v < 0) *--p = '-';
    out.append(p, static_cast<size_t>(e - p));
}

void THashNode::writeText() const {
    if (table) {
        value_ = table->writeCsv();
    } else if (isInt_) {
        value_.clear();
        appendInteger(value_, int_);
    } else {
        value_ = numToStr(num_);
    }
    textValid_ = true;
}

void THashNode::appendValue(std::string_view piece) {
    // (the characters and lines counted stay counted: the text before the piece
    // is unchanged)
    const Extra::Counts counts = marked_ && extra_ ? extra_->counts : Extra::Counts{};
    beforeChange(false);
    mirrored_ = false;
    if (!textValid_) writeText();
    if (table && table->readFromText())
        tableKept_ = true;
    else
        table.reset();
    value_.append(piece);
    numValid_ = false;
    isInt_ = false;
    if (counts.charsUpTo || counts.linesChecked) {
        extra_->counts = counts;
        marked_ = true;
    }
}

void THashNode::appendAndMirror(std::string_view piece, THashNode& mirror, bool sameAsLast) {
    const bool same = sameAsLast && mirrored_ && mirror.mirrored_;
    appendValue(piece);
    if (&mirror == this) return;
    if (same)
        mirror.appendValue(piece);
    else
        mirror.copyValue(std::string_view(getValue()));
    mirrored_ = mirror.mirrored_ = true;
}

void THashNode::copyFrom(const THashNode& o) {
    if (this == &o) return;
    beforeChange(true);
    mirrored_ = false;
    table.reset();
    value_ = o.getValue();
    textValid_ = true;
    numValid_ = false;
    isInt_ = false;
    extra_ = o.extra_ ? std::make_unique<Extra>(*o.extra_) : nullptr;
    if (extra_) extra_->marks.reset();  // (made again when asked for)
    typeMark = o.typeMark;
    number = o.number;
    kind = o.kind;
    if (o.hash) {
        auto h = std::make_unique<THash>();
        for (THashNode* n : o.hash->all()) {
            auto c = std::make_unique<THashNode>();
            c->name = n->name;
            c->copyFrom(*n);
            h->add(std::move(c));
        }
        hash = std::move(h);
    } else {
        hash.reset();
    }
    locked = o.locked;
}

void THashNode::takeFrom(THashNode&& o) {
    beforeChange(true);
    mirrored_ = false;
    o.getValue();
    value_ = std::move(o.value_);
    num_ = o.num_;
    int_ = o.int_;
    textValid_ = o.textValid_;
    numValid_ = o.numValid_;
    isInt_ = o.isInt_;
    name = std::move(o.name);
    extra_ = std::move(o.extra_);
    marked_ = o.marked_;  // (the marks came with the value they are of)
    o.marked_ = false;
    typeMark = std::move(o.typeMark);
    kind = o.kind;
    number = o.number;
    hash = std::move(o.hash);
    table = std::move(o.table);
    tableKept_ = o.tableKept_;
    locked = o.locked;
}

void THashNode::catchUpTable() {
    table.forChange().readMore(value_);
    tableKept_ = false;
}

void THashNode::setTableView(std::unique_ptr<TCsvDb> view) {
    table = std::move(view);
    tableKept_ = false;
}

TCsvDb& THashNode::makeTableView() {
    // (the value's text is written before the view exists: a number not yet
    // written as text would otherwise be written from the empty view)
    const std::string& text = getValue();
    auto view = std::make_unique<TCsvDb>();
    view->readCsv(text);
    TCsvDb& made = *view;
    table = std::move(view);
    tableKept_ = false;
    return made;
}

void THashNode::tableChanged() {
    beforeChange(false);
    if (table) {
        mirrored_ = false;
        textValid_ = false;
        numValid_ = false;
        isInt_ = false;
    }
}

// ---------------------------------------------------------------- THash

namespace {
// Normalising only changes names that hold a double-byte character.
bool hasDoubleByte(std::string_view s) {
    for (unsigned char c : s)
        if (isLead(c)) return true;
    return false;
}
}  // namespace

THash::THash() = default;
THash::~THash() {
    clear();
}

unsigned THash::bucketOf(std::string_view name) {
    unsigned sum = 0;
    for (unsigned char c : name) sum += c;
    return sum & 0xFF;
}

size_t THash::add(NodePtr node) {
    const size_t hash = NameIndex::hashOf(node->name);
    if (THashNode* old = index_.find(node->name, hash)) {
        if (old->locked) raise(format("\"%s\"は予約語なので、登録できません。", {node->name}));
        // The new word takes the old one's place; the object stays, so references to
        // it held by the interpreter remain valid.
        old->takeFrom(std::move(*node));
        return count_;
    }
    insertNew(std::move(node), hash);
    return count_;
}

THashNode* THash::insertNew(NodePtr node, size_t hash) {
    if (node->name.size() > longest_) longest_ = node->name.size();
    index_.insert(node.get(), hash);
    ++version_;
    ++count_;
    return node.release();
}

THashNode* THash::findOrAdd(std::string_view name) {
    const size_t hash = NameIndex::hashOf(name);
    if (THashNode* old = index_.find(name, hash)) return old;
    return insertNew(std::make_unique<THashNode>(std::string(name), std::string(), kVariable),
                     hash);
}

THashNode* THash::findExact(std::string_view name) const {
    // (a name longer than any ever added is not hashed)
    if (name.size() > longest_) return nullptr;
    return index_.find(name, NameIndex::hashOf(name));
}

THashNode* THash::find(std::string_view name, bool norm) const {
    if (norm && hasDoubleByte(name)) {
        std::string n = normalise(name);
        if (THashNode* r = findExact(n)) return r;
    }
    return findExact(name);
}

bool THash::removeExact(std::string_view name) {
    const size_t hash = NameIndex::hashOf(name);
    THashNode* node = index_.find(name, hash);
    if (!node) return false;
    index_.erase(name, hash);
    ++version_;
    NodePtr gone(node);
    --count_;
    return true;
}

long THash::remove(std::string_view name, bool norm) {
    bool any = false;
    if (norm) any = removeExact(normalise(name));
    any = removeExact(name) || any;
    return any ? static_cast<long>(count_) : -1;
}

void THash::clear() {
    ++version_;
    index_.forEach([](THashNode* n) { NodePtr gone(n); });
    index_.clear();
    count_ = 0;
}

std::vector<THashNode*> THash::all() const {
    // bucket 0 to 255, each bucket in insertion order
    std::vector<std::pair<unsigned, THashNode*>> keyed;
    keyed.reserve(index_.size());
    index_.forEach([&](THashNode* n) { keyed.emplace_back(bucketOf(n->name), n); });
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<THashNode*> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

std::string THash::namesText() const {
    std::string out;
    for (THashNode* n : all()) {
        out += n->name;
        out += "\r\n";
    }
    return trimBlanks(out);
}

std::string THash::entriesText() const {
    std::string out;
    for (THashNode* n : all()) {
        out += n->name;
        out += '=';
        out += n->getValue();
        out += "\r\n";
    }
    return trimBlanks(out);
}

std::string THash::valueOf(std::string_view name) const {
    THashNode* n = findExact(name);
    return n ? n->getValue() : std::string();
}

void THash::load(std::string_view text) {
    size_t i = 0;
    auto nextLine = [&](std::string_view& line) {
        size_t j = text.find("\r\n", i);
        if (j == std::string_view::npos) {
            line = text.substr(i);
            i = text.size();
        } else {
            line = text.substr(i, j - i);
            i = j + 2;
        }
    };
    while (i < text.size()) {
        std::string_view line;
        nextLine(line);
        size_t eq = line.find('=');
        std::string key(line.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
        while (i < text.size()) {
            size_t save = i;
            std::string_view more;
            nextLine(more);
            if (more.find('=') != std::string_view::npos) {
                i = save;
                break;
            }
            value += "\r\n";
            value += more;
        }
        auto node = std::make_unique<THashNode>(std::move(key), std::move(value), kVariable);
        node->number = 0;
        add(std::move(node));
    }
}

// ---------------------------------------------------------------- THashPl

const TSymbol::Shadow* THashPl::innermost(std::string_view name) const {
    TSymbol* sym = symbols_.find(name, FlatIndex<TSymbol>::hashOf(name));
    return (!sym || sym->scoped.empty()) ? nullptr : &sym->scoped.back();
}

THashNode* THashPl::find(std::string_view name, bool norm) const {
    return find(name, norm, true);
}

THashNode* THashPl::findUnkept(std::string_view name, bool norm) const {
    return find(name, norm, false);
}

THashNode* THashPl::find(std::string_view name, bool norm, bool keep) const {
    // Names looked up are kept as symbols (up to a bound), so the next lookup
    // of the same name hashes it once and knows its normal form.
    TSymbol* sym = nullptr;
    if (name.size() <= kLongestKeptName)
        sym = keep ? symbolOf(name) : symbols_.find(name, FlatIndex<TSymbol>::hashOf(name));
    if (TSymbol* s = sym) {
        bool known = true;
        THashNode* r = find(s, norm, known);
        if (known) return r;
    }
    // too many names to keep: the normal form is worked out for this lookup
    std::string n;
    bool differs = false;
    if (norm && hasDoubleByte(name)) {
        n = normalise(name);
        differs = n != name;
    }
    if (shadows_) {
        const TSymbol::Shadow* given = innermost(name);
        const TSymbol::Shadow* normal = differs ? innermost(n) : nullptr;
        if (normal && (!given || normal->level >= given->level)) return normal->node;
        if (given) return given->node;
    }
    if (differs)
        if (THashNode* r = global.findExact(n)) return r;
    return global.findExact(name);
}

THashNode* THashPl::find(TSymbol* s, bool norm, bool& known) const {
    known = true;
    if (norm && !s->normalKnown) {
        if (hasDoubleByte(s->name)) {
            std::string nn = normalise(s->name);
            if (nn != s->name) {
                s->normal = symbolOf(nn);
                known = s->normal != nullptr;
            }
        }
        s->normalKnown = known;
        if (!known) return nullptr;
    }
    const TSymbol* n = norm ? s->normal : nullptr;
    if (shadows_) {
        const TSymbol::Shadow* given = s->scoped.empty() ? nullptr : &s->scoped.back();
        const TSymbol::Shadow* normal = (n && !n->scoped.empty()) ? &n->scoped.back() : nullptr;
        // the innermost scope wins; within one scope the normalised name first
        if (normal && (!given || normal->level >= given->level)) return normal->node;
        if (given) return given->node;
    }
    if (n)
        if (THashNode* r = globalOf(n)) return r;
    return globalOf(s);
}

THashNode* THashPl::findThrough(TSymbol* s, bool norm) const {
    bool known;
    THashNode* r = find(s, norm, known);
    return known ? r : find(std::string_view(s->name), norm);
}

TSymbol* THashPl::symbolOf(std::string_view name) const {
    const size_t hash = FlatIndex<TSymbol>::hashOf(name);
    if (TSymbol* sym = symbols_.find(name, hash)) return sym;
    // (a long text looked up as a name, such as a variable's value, is not
    // kept: twenty thousand of them would hold their texts for good)
    if (symbols_.size() >= 20000 || name.size() > kLongestKeptName) return nullptr;
    TSymbol& sym = symbolStore_.emplace_back();
    sym.name.assign(name);
    symbols_.insert(&sym, hash);
    return &sym;
}

TSymbol* THashPl::symbol(std::string_view name) {
    const size_t hash = FlatIndex<TSymbol>::hashOf(name);
    if (TSymbol* sym = symbols_.find(name, hash)) return sym;
    TSymbol& sym = symbolStore_.emplace_back();
    sym.name.assign(name);
    symbols_.insert(&sym, hash);
    return &sym;
}

namespace {
// Whether the word of a name's normal form is a command: the name is refused.
bool commandWord(const THashNode* normalWord) {
    return normalWord && normalWord->locked && normalWord->kind == kCommand;
}
void refuse(std::string_view name) {
    raise(format("\"%s\"は予約語なので、登録できません。", {name}));
}
}  // namespace

bool THashPl::namesCommand(std::string_view name) const {
    // (okurigana, the only thing normalising drops, are double-byte)
    if (!hasDoubleByte(name)) return false;
    std::string n = normalise(name);
    if (n == name) return false;  // (the table itself refuses a command's own name)
    return commandWord(global.findExact(n));
}

void THashPl::refuseCommandName(std::string_view name) const {
    if (namesCommand(name)) refuse(name);
}

size_t THashPl::addLocal(NodePtr node) {
    if (!depth_) return add(std::move(node));
    TSymbol* sym = symbol(node->name);
    return addLocal(std::move(node), sym);
}

// The same rule through the name's symbol: its normal form is worked out once
// and the global word of that form is kept with the table's version.
bool THashPl::refusesLocal(TSymbol* sym) const {
    if (!sym->normalKnown) {
        bool known;
        find(sym, true, known);
        if (!known) return namesCommand(std::string_view(sym->name));
    }
    return sym->normal && commandWord(globalOf(sym->normal));
}

void THashPl::refuseCommandName(TSymbol* sym) const {
    if (refusesLocal(sym)) refuse(sym->name);
}

size_t THashPl::addLocal(NodePtr node, TSymbol* sym) {
    if (!depth_) return add(std::move(node));
    refuseCommandName(sym);
    std::vector<Local>& inner = scopes_[depth_ - 1];
    // the symbol knows whether the innermost scope has the name already
    if (!sym->scoped.empty() && sym->scoped.back().level == depth_) {
        THashNode* old = sym->scoped.back().node;
        if (old->locked) raise(format("\"%s\"は予約語なので、登録できません。", {node->name}));
        old->takeFrom(std::move(*node));  // replaced in place
        return inner.size();
    }
    THashNode* raw = node.get();
    inner.push_back(Local{std::move(node), sym});
    sym->scoped.push_back(TSymbol::Shadow{depth_, raw});
    ++shadows_;
    return inner.size();
}

void THashPl::pushScope() {
    if (depth_ == scopes_.size()) scopes_.emplace_back();
    ++depth_;
}

void THashPl::popScope() {
    if (!depth_) return;
    std::vector<Local>& inner = scopes_[depth_ - 1];
    for (Local& l : inner) {
        auto& v = l.sym->scoped;
        for (size_t i = v.size(); i-- > 0;)
            if (v[i].node == l.node.get()) {
                v.erase(v.begin() + static_cast<long>(i));
                --shadows_;
                break;
            }
        if (spareWords_.size() < 256) {
            l.node->reset({}, kVariable);  // (what it held goes now)
            spareWords_.push_back(std::move(l.node));
        }
    }
    inner.clear();
    --depth_;
}

NodePtr THashPl::newWord(std::string name, uint8_t kind) {
    if (spareWords_.empty())
        return std::make_unique<THashNode>(std::move(name), std::string(), kind);
    NodePtr w = std::move(spareWords_.back());
    spareWords_.pop_back();
    // (a spare word was reset when its scope closed: only its name and kind are new)
    w->name = std::move(name);
    w->kind = kind;
    return w;
}

void THashPl::clear() {
    // symbols stay (the executor holds them); only what they stood for goes
    for (TSymbol& sym : symbolStore_) sym.scoped.clear();
    shadows_ = 0;
    scopes_.clear();
    depth_ = 0;
    spareWords_.clear();
    global.clear();
}

// ---------------------------------------------------------------- ArgumentStack

std::string ArgumentStack::shift() {
    if (items_.empty()) return {};
    std::string s = std::move(items_.front());
    items_.erase(items_.begin());
    return s;
}

// ---------------------------------------------------------------- run control

LineList::LineList(std::string t) : text(std::move(t)) {
    // the same splitting as array text: CR, LF or CR LF; a NUL ends the text
    const std::string_view lines = untilNul(text);
    eachLine(lines, [&](std::string_view line) {
        starts.push_back(static_cast<uint32_t>(line.data() - text.data()));
    });
    text.resize(lines.size());
}

std::string_view LineList::view(size_t i) const {
    size_t b = starts[i];
    size_t e = i + 1 < starts.size() ? starts[i + 1] : text.size();
    if (e > b && (text[e - 1] == '\n' || text[e - 1] == '\r')) {
        --e;
        if (text[e] == '\n' && e > b && text[e - 1] == '\r') --e;
    }
    return std::string_view(text).substr(b, e - b);
}

bool TRunControlStack::pop(TRunControl& out) {
    if (all_.size() <= base_) return false;
    out = std::move(all_.back());
    all_.pop_back();
    shrunkTo(all_.size());
    return true;
}

void TRunControlStack::pushFrame() {
    bases_.push_back(base_);
    base_ = all_.size();
}

void TRunControlStack::popFrame() {
    if (bases_.empty()) return;
    all_.resize(base_);  // what the frame left behind goes with it
    shrunkTo(base_);
    base_ = bases_.back();
    bases_.pop_back();
}

void TRunControlStack::clearAll() {
    all_.clear();
    counted_.clear();
    bases_.clear();
    base_ = 0;
}

size_t TRunControlStack::countKinds(bool (*counts)(uint8_t kind)) {
    if (all_.size() == base_) return 0;
    // the top record may still be being filled in: it is looked at afresh
    const size_t below = all_.size() - 1;
    while (counted_.size() < below) {
        uint32_t n = counted_.empty() ? 0 : counted_.back();
        counted_.push_back(n + (counts(all_[counted_.size()].kind) ? 1 : 0));
    }
    size_t n = (below ? counted_[below - 1] : 0) - (base_ ? counted_[base_ - 1] : 0);
    return n + (counts(all_.back().kind) ? 1 : 0);
}

// ---------------------------------------------------------------- names and numbers

void setMarkSlow(std::string& mark, char c) {
    mark.assign(1, c);
}

// Verbs are looked up by their normal form at every sentence: remember the forms.
std::string normalise(std::string_view name) {
    thread_local std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> memo;
    // (a long text looked up as a name, such as a variable's value, is not kept)
    if (name.size() > 256) return normaliseUncached(name);
    auto it = memo.find(name);
    if (it != memo.end()) return it->second;
    std::string n = normaliseUncached(name);
    if (memo.size() > 50000) memo.clear();
    memo.emplace(std::string(name), n);
    return n;
}

std::string normaliseUncached(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool kanjiSeen = false;
    const char* p = name.data();
    const char* e = p + name.size();
    auto isHiragana = [&](const char* q) {
        if (charLen(q, e) != 2) return false;
        unsigned c = code16(q);
        return c >= 0x82A0 && c <= 0x833E;
    };
    while (p < e) {
        size_t n = charLen(p, e);
        if (n == 1) {
            out += *p;
            p += 1;
        } else if (!isHiragana(p)) {
            out.append(p, 2);
            kanjiSeen = true;
            p += 2;
        } else if (!kanjiSeen) {
            out.append(p, 2);
            p += 2;
        } else {
            while (p < e && isHiragana(p)) p += 2;
            kanjiSeen = false;
        }
    }
    if (out.empty()) return std::string(name);
    return out;
}

long double toNumber(std::string_view text) {
    // Fast path: a plain decimal integer of ASCII digits, the usual case.
    if (!text.empty() && text.size() <= 18) {
        size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (i < text.size()) {
            long long v = 0;
            size_t k = i;
            for (; k < text.size(); ++k) {
                unsigned char c = text[k];
                if (c < '0' || c > '9') break;
                v = v * 10 + (c - '0');
            }
            if (k == text.size())
                return text[0] == '-' ? -static_cast<long double>(v) : static_cast<long double>(v);
        }
    }
    text = trimBlanksView(text);
    if (text.empty()) return 0;
    // Only the first 254 bytes are folded to half-width, without splitting a character.
    size_t cut = 0;
    const char* p0 = text.data();
    const char* pe = p0 + text.size();
    while (cut < text.size() && cut < 254) cut += charLen(p0 + cut, pe);
    std::string s = toHalfAscii(text.substr(0, cut));
    s.append(text.substr(cut));
    std::string t;
    t.reserve(s.size());
    for (char c : s)
        if (c != ',') t += c;
    size_t i = 0, n = t.size();
    while (n > i && static_cast<unsigned char>(t[n - 1]) <= 0x20) --n;
    while (i < n && static_cast<unsigned char>(t[i]) <= 0x20) ++i;
    while (i < n && (t[i] == '\t' || t[i] == ' ')) ++i;
    if (i >= n) return 0;
    if (t[i] == '$') {
        ++i;
        if (i >= n) return 0;
        unsigned long long v = 0;
        for (size_t k = i; k < n; ++k) {
            char c = t[k];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return 0;
            if (v >> 60) return 0;  // more than 64 bits
            v = v * 16 + d;
        }
        return static_cast<long double>(v);
    }
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') {
        neg = t[i] == '-';
        ++i;
    }
    size_t start = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    size_t intDigits = i - start;
    size_t fracDigits = 0;
    if (i < n && t[i] == '.' && i + 1 < n && t[i + 1] >= '0' && t[i + 1] <= '9') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++fracDigits;
        if (i < n && (t[i] == 'E' || t[i] == 'e')) {
            size_t k = i + 1;
            if (k < n && (t[k] == '+' || t[k] == '-')) ++k;
            if (k < n && t[k] >= '0' && t[k] <= '9') {
                while (k < n && t[k] >= '0' && t[k] <= '9') ++k;
                i = k;
            }
        }
    }
    if (intDigits == 0 && fracDigits == 0) return 0;
    std::string num = t.substr(start, i - start);
    long double v = std::strtold(num.c_str(), nullptr);
    return neg ? -v : v;
}

}  // namespace pola

namespace pola {

long long truncToInt64(long double v) {
    v = std::trunc(v);
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18L) return INT64_MAX;
    if (v <= -9.2e18L) return INT64_MIN;
    return static_cast<long long>(v);
}

}  // namespace pola
