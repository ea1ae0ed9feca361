// Assignment: "A=value" and "Aは、value" to a variable (appending in place
// where the value only extends it), to an element ("A#1#2"), to a command that
// takes a value, to a part; and member assignment ("Hの、「key」は、value") to
// a hash, a part or a variable's key=value lines.
#include <cstring>

#include "core/csvdb.h"
#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/pair_lines.h"
#include "core/sjis.h"

namespace pola {

namespace {

// Steps over the next piece of an append chain without reading its value: false
// when it is not one appendInPlace takes. A call is taken only when the name is
// a function's (calling an unknown name is left to the general path's error).
bool skipAppendPiece(Interp& in, Cur& c, bool& runsCode) {
    const unsigned char ch = c.peek();
    if (ch == '(') {
        // (a calculation of plain values and variables runs nothing)
        std::vector<std::string> words;
        if (!plainGroupWords(readGroup(c), words)) runsCode = true;
        for (const std::string& word : words)
            if (THashNode* v = in.find(word); v && v->kind != kVariable) runsCode = true;
        return true;
    }
    if (atLiteral(c)) {
        const char* from = c.at;
        const std::string lit = readLiteral(c);
        // (expressions inside may call out; 0x7B may be a trail byte: no matter)
        if (std::memchr(from, '{', static_cast<size_t>(c.at - from)) ||
            lit.find("｛") != std::string::npos)
            runsCode = true;
        return true;
    }
    if (ch == '$' || isDigitC(ch)) {
        readNumber(c);
        return true;
    }
    std::string word = readWord(c);
    if (word.empty() || endsWithChar(word, "の")) return false;
    if (c.peek() == '(') {
        THashNode* f = in.find(word, true);
        if (!f || !(f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction))
            return false;
        readGroup(c);
        runsCode = true;
        Cur probe = c;
        skipBlanks(probe);
        return probe.peek() != '#';
    }
    if (THashNode* v = in.find(word); v && v->kind != kVariable) return false;
    std::vector<std::string> words;
    if (!plainElementIndexes(c, words)) return false;
    for (const std::string& w2 : words)
        if (THashNode* x = in.find(w2); x && x->kind != kVariable) return false;
    return true;
}

}  // namespace

bool Interp::appendInPlace(THashNode* w, const std::string& t, const std::string& rest) {
    if (w->kind != kVariable || w->locked || w->hash) return false;
    Cur c{rest.data(), rest.data() + rest.size()};
    if (!appendChainStart(c, t)) return false;
    // Every piece is looked at before any is read: nothing runs twice when the
    // chain is left to the general path.
    bool runsCode = false;
    {
        Cur probe = c;
        try {
            for (int at; (at = nextAppendPiece(probe)) != 0;)
                if (at < 0 || !skipAppendPiece(*this, probe, runsCode)) return false;
        } catch (const std::exception&) {
            return false;  // (the general path reports what it cannot read)
        }
    }
    // A piece that runs code may change A meanwhile: what it was before is
    // then joined, as reading A first gives.
    THashNode::Watch watch;
    std::string piece;
    {
        // (the watch ends before A is changed here)
        struct Watching {
            THashNode::Watch* on;
            ~Watching() {
                if (on) THashNode::endWatch(*on);
            }
        } watching{runsCode ? &watch : nullptr};
        if (runsCode) w->startWatch(watch);
        while (nextAppendPiece(c) == 1) piece += evaluateTerm(c);
    }
    if (watch.kept || (runsCode && (!watch.word || w->kind != kVariable || w->hash))) {
        THashNode* now = watch.word ? w : find(t);
        std::string value = watch.kept ? std::move(watch.before) : now->getValue();
        value += piece;
        lastType_ = "s";
        storeAssignment(t, now, std::move(value), "s");
        return true;
    }
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    w->appendValue(piece);
    w->typeMark = "s";
    lastType_ = "s";
    return true;
}

void Interp::assignment(std::string t, Cur& c, bool plainWord) {
    if (!args.empty()) {
        memberAssignment(std::move(t), c, plainWord);
        return;
    }
    if (!t.empty() && (t[0] == '"' || t[0] == '`' || t[0] == '@'))
        raise(format("\"%s\"は、文法が正しくないため、実行できません。", {t + "の代入文"}) +
              "『変数名は、「内容」』のように書いてください。");
    std::string rest = readStatementRest(c);
    setCursor(c);
    if (plainWord) plans_->rememberAssignment(t, rest);
    assignWritten(t, rest);
}

void Interp::assignWritten(const std::string& t, const std::string& rest) {
    const size_t hashAt = elementHashAt(t);
    if (hashAt == std::string::npos) {
        THashNode* w = find(t);
        if (w && appendInPlace(w, t, rest)) return;
        std::string value = evaluate(rest);
        storeAssignment(t, w, std::move(value), lastType_);
        return;
    }
    assignElement(t, hashAt, rest);
}

// What an assignment does with its value: w is what the target name stood for
// before the value was worked out.
void Interp::storeAssignment(const std::string& t, THashNode* w, std::string value,
                             const std::string& typeMark) {
    {
        // (a variable takes the mark as it is; the other ways may run code
        // that changes the mark given, so they keep a copy of it first)
        if (w && (w->kind == kVariable || w->kind == kHashWord)) {
            assignVariable(w, std::move(value), typeMark);
            return;
        }
        std::string type = typeMark;
        if (!w) {
            // (the value moves into the new word: a long text is not copied for it)
            const bool hash = type == "hs";
            w = newGlobalVariable(t, hash ? std::string() : std::move(value));
            w->typeMark = type;
            if (hash) assignVariable(w, std::move(value), type);
            return;
        }
        switch (w->kind) {
            case kCommand:
                if (w->name == normalise("作業フォルダ")) {
                    args.push(quote(value));
                    bool saved = callForm;
                    callForm = true;
                    try {
                        callCommand(w, t);
                    } catch (...) {
                        callForm = saved;
                        throw;
                    }
                    callForm = saved;
                    return;
                }
                raise(format("\"%s\"は\"%s\"で予約語なので代入できません。", {t, "システム命令"}));
            case kPart:
                host->setPartValue(w, value);
                if (vSo) vSo->copyFrom(*w);
                return;
            default:
                raise(format("\"%s\"は、文法が正しくないため、実行できません。", {t}) +
                      "代入出来ません。");
        }
    }
}

bool Interp::splitElementTarget(const std::string& t, size_t hashAt, std::string& name,
                                std::string& idx, std::string& idx2) {
    name = t.substr(0, hashAt);
    idx = t.substr(hashAt + 1);
    idx2.clear();
    bool two = false;
    int depthP = 0;
    const char* p = idx.data();
    const char* e = p + idx.size();
    for (const char* q = p; q < e; q += charLen(q, e)) {
        if (*q == '(') ++depthP;
        if (*q == ')') --depthP;
        if (*q == '#' && depthP == 0) {
            idx2 = idx.substr(static_cast<size_t>(q - p) + 1);
            idx.resize(static_cast<size_t>(q - p));
            two = true;
            break;
        }
    }
    if (endsWithChar(idx, "は")) idx.resize(idx.size() - 2);
    return two;
}

void Interp::assignElement(const std::string& t, size_t hashAt, const std::string& rest) {
    // element assignment: name#i[#j]
    std::string value = evaluate(rest);
    std::string name, idx, idx2;
    bool two = splitElementTarget(t, hashAt, name, idx, idx2);
    long long i = asIntegerOr(evaluate(idx), -1);
    long long j = two ? asIntegerOr(evaluate(idx2), -1) : 0;
    storeElement(t, name, find(name), i, j, two, value);
}

void Interp::storeElement(const std::string& t, const std::string& name, THashNode* w,
                          long long i, long long j, bool two, std::string_view value) {
    if (!w) w = newGlobalVariable(name);
    if (w->kind != kVariable && w->kind != kHashWord)
        raise(format("\"%s\"は、文法が正しくないため、実行できません。", {t}) + "代入出来ません。");
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    if (i < 0 || j < 0) return;
    TCsvDb& tbl = w->tableView();
    if (two)
        tbl.setCell(static_cast<size_t>(i), static_cast<size_t>(j), std::string(value));
    else
        tbl.setRowText(static_cast<size_t>(i), value);
    w->tableChanged();
}

void Interp::memberAssignment(std::string t, Cur& c, bool plainWord) {
    const bool onlyOwner = args.size() == 1;
    std::string owner = args.pop();
    if (!endsWithChar(owner, "の"))
        raise(
            format("部品への不正な代入(%s,%s)。『部品の、項目名は、値』の形式で指定してください。",
                   {owner, t}));
    owner.resize(owner.size() - 2);
    THashNode* w = find(owner);
    if (!w && owner == "そ") w = vSo;
    if (!w) {
        std::string v = evaluate(owner);
        w = find(v);
        if (!w) {
            auto n = std::make_unique<THashNode>(owner, std::string(), kHashWord);
            n->typeMark = "ハッシュ";
            n->hash = std::make_unique<THash>();
            n->number = depth();
            words.add(std::move(n));
            w = words.global.findExact(owner);
        }
    }
    for (int hop = 0; hop < 16 && w && w->kind == kVariable; ++hop) {
        THashNode* other = namedByValue(w);
        if (!other) break;
        w = other;
    }
    const char* particleEnd = c.at;
    std::string raw = readStatementRest(c);
    setCursor(c);
    raw = trimSpacing(raw);
    if (plainWord && onlyOwner && (w->kind == kHashWord || w->kind == kVariable) &&
        find(owner) == w)
        plans_->rememberMemberAssignment(owner + "の", t, particleEnd, raw, c.at);
    switch (w->kind) {
        case kVariable: {
            if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
            std::string key = evaluate(t);
            setLineMember(w, key, evaluate(raw));
            return;
        }
        case kPart:
            host->setPartProperty(w, t, raw);
            return;
        case kHashWord: {
            if (!w->hash) w->hash = std::make_unique<THash>();
            std::string key =
                atLiteral(Cur{t.data(), t.data() + t.size()}) ? expandLiteral(t) : evaluate(t);
            setHashEntry(w, key, raw);
            return;
        }
        default:
            raise(format("\"%s\"には代入できません！", {owner}));
    }
}

THashNode* Interp::namedByValue(THashNode* w) {
    const std::string& v = w->getValue();
    THashNode* other = v.empty() ? nullptr : words.findUnkept(v, false);
    return other == w ? nullptr : other;
}

void Interp::setLineMember(THashNode* w, std::string_view key, std::string_view value) {
    // (a line added to a text of such lines is added where it stands)
    std::string out;
    if (pairs::setValue(w->getValue(), key, value, out))
        w->setValue(std::move(out));
    else
        w->appendValue(out);
}

// A hash word's entry takes the value of the written expression (made when new).
void Interp::setHashEntry(THashNode* w, const std::string& key, const std::string& raw) {
    std::string value = evaluate(raw);
    std::string type = lastType_;
    THashNode* entry = w->hash->findOrAdd(key);
    entry->setValue(std::move(value));
    entry->typeMark = type;
}

// The entry takes a variable's value as reading the variable would give it.
void Interp::setHashEntry(THashNode* w, const std::string& key, const THashNode& value) {
    lastType_ = value.typeMark;
    THashNode* entry = w->hash->findOrAdd(key);
    entry->copyValue(value);
    entry->typeMark = value.typeMark;
}

}  // namespace pola
