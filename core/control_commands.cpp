// The control commands: loops (繰り返す, 反復, ループ), leaving and going on
// (抜ける, 続ける), jumps, calls and returns, arguments and locals, scopes,
// running other texts, and the words about words (単語コピー, 名義変更, …).
// The もし construct itself is the executor's; its command only starts it.
#include <cmath>

#include "core/csvdb.h"
#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/registry.h"
#include "core/scriptfile.h"
#include "core/sjis.h"

namespace pola {

namespace {

void cmdIf(CommandCall& c) {
    c.interp().ifStatement();
}

void cmdRepeat(CommandCall& call) {
    Interp& in = call.interp();
    auto intOf = [&](const std::string& v) {
        // (the usual count: a whole number written plainly, which reads as itself)
        if (int32_t n; plainInt32(v, n)) return n;
        std::string t = trimBlanks(v);
        long double d = toNumber(t);
        bool ok = !t.empty() && (t == numToStr(d) || toNumber(t) != 0 ||
                                 t.find_first_not_of("+-0.") == std::string::npos);
        if (!ok) raise(format("\"%s\"には、数値を指定してください。", {in.commandName()}));
        if (d > 2147483647.0L || d < -2147483648.0L) throw PlainError("範囲チェックエラー");
        return static_cast<int32_t>(std::trunc(d));
    };
    int32_t to = intOf(call.text(2));
    int32_t from = intOf(call.text(1));
    const std::string& name = call.raw(0);
    THashNode* w = in.find(name);
    if (!w) {
        w = in.newGlobalVariable(name);
        w->typeMark = "e";
    } else if (w->kind != kVariable) {
        raise(format("\"%s\"の実行回数カウンターには、変数を指定してください。", {name}));
    }
    Cur c = in.cursor();
    Pos body = in.readBlock(c);
    in.setCursor(c);
    if (to < from) return;
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    w->setValue(std::to_string(from));
    w->typeMark = "e";
    TRunControl rec;
    rec.kind = rcRepeat;
    rec.body = body;
    rec.count = from;
    rec.limit = to;
    rec.counterName = name;
    rec.exitPos = in.here();
    in.enterBlock(std::move(rec));
}

void cmdEach(CommandCall& call) {
    Interp& in = call.interp();
    const std::string& raw = call.raw(0);
    std::string text;
    THashNode* w = in.find(raw);
    if (w && w->kind == kHashWord)
        text = w->hash ? w->hash->namesText() : std::string();
    else if (w)
        text = w->getValue();
    else
        text = in.evaluate(raw);
    Cur c = in.cursor();
    Pos body = in.readBlock(c);
    in.setCursor(c);
    if (text.size() > 0xFFFFFFF0u) throw PlainError("メモリが足りません");
    auto lines = std::make_shared<LineList>(std::move(text));
    if (lines->size() == 0) return;
    TRunControl rec;
    rec.kind = rcEach;
    rec.body = body;
    rec.count = 1;
    rec.limit = static_cast<int32_t>(lines->size());
    rec.elements = lines;
    rec.exitPos = in.here();
    in.copyTextResult(lines->view(0));
    in.vCount->setValue("1");
    in.vCount->typeMark = "e";
    in.enterBlock(std::move(rec));
}

void cmdLoop(CommandCall& call) {
    Interp& in = call.interp();
    std::string cond = preprocess(foldHalf(call.raw(0)));
    // the preprocessor appends no marker to a single line; drop a trailing one anyway
    Cur c = in.cursor();
    Pos body = in.readBlock(c);
    in.setCursor(c);
    if (cond.empty() || cond == "``") return;
    cond = unquoteRaw(cond);
    std::string v = in.calculate(cond);
    if (std::trunc(toNumber(v)) == 0) return;
    TRunControl rec;
    rec.kind = rcLoop;
    rec.body = body;
    rec.count = 1;
    rec.limit = -1;
    rec.condition = cond;
    rec.exitPos = in.here();
    in.vCount->setValue("1");
    in.enterBlock(std::move(rec));
}

void cmdCase(CommandCall& c) {
    c.interp().caseValue = c.text(0);
}

// Drops the もし and 条件分岐 blocks above the innermost loop, call or scope;
// false when there is none.
bool unwindToConstruct(Interp& in) {
    while (TRunControl* t = in.control.top()) {
        if (!runKindRule(t->kind).branch) return true;
        in.control.pop();
    }
    return false;
}

void cmdBreak(CommandCall& c) {
    Interp& in = c.interp();
    if (unwindToConstruct(in)) in.leaveTop();
}

void cmdContinue(CommandCall& c) {
    Interp& in = c.interp();
    if (!unwindToConstruct(in)) {
        in.current = Pos{};
        return;
    }
    in.fileName = in.control.top()->fileName;
    in.atBlockEnd();
}

void jumpGlobal(Interp& in, const std::string& name) {
    THashNode* w = in.find(name);
    if (!w || w->kind != kLabel)
        raise(format("未定義のラベル\"%s\"に、ジャンプしようとしました。", {name}));
    in.current = w->labelPos();
    in.fileName = w->typeMark;
}

void cmdJump(CommandCall& c) {
    Interp& in = c.interp();
    std::string name = c.raw(0);
    if (!name.empty() && (name[0] == '"' || name[0] == '`')) name = foldHalf(in.evaluate(name));
    std::string needle = "*" + name + "\r";
    TRunControl r;
    while (in.control.pop(r)) {
        if (r.body.none()) {
            in.control.push(std::move(r));
            break;
        }
        std::string_view body(r.body.at, static_cast<size_t>(r.body.end() - r.body.at));
        size_t at = body.find(needle);
        if (at != std::string_view::npos) {
            in.current = Pos{r.body.text, r.body.at + at, r.body.end()};
            in.control.push(std::move(r));
            return;
        }
    }
    jumpGlobal(in, name);
}

void cmdCall(CommandCall& c) {
    Interp& in = c.interp();
    std::string name = c.raw(0);
    if (!name.empty() && (name[0] == '"' || name[0] == '`' || name[0] == '@'))
        name = foldHalf(in.evaluate(name));
    THashNode* w = in.find(name);
    if (!w || w->kind != kLabel) throw PlainError("ラベル\"" + name + "\"はありません。");
    in.labelCall(w, name);
}

void cmdReturn(CommandCall& c) {
    Interp& in = c.interp();
    if (in.control.depth() == 0) {
        in.current = Pos{};
        return;
    }
    // (records are dropped where they are, not moved out one by one)
    while (TRunControl* t = in.control.top()) {
        if (runKindRule(t->kind).call) {
            in.leaveTop();
            return;
        }
        in.dropTop();
    }
    raise("「戻る」べき場所がありません。");
}

void cmdDefineFunction(CommandCall& c) {
    Interp& in = c.interp();
    std::string params = foldHalf(c.text(1));
    THashNode* w = c.word(0, false);
    w->setParams(params);
    std::string n = normalise(w->name);
    if (n != w->name) {
        auto copy = std::make_unique<THashNode>();
        copy->name = n;
        copy->copyFrom(*w);
        copy->locked = true;
        in.words.add(std::move(copy));
    }
}

void cmdArgumentAt(CommandCall& c) {
    Interp& in = c.interp();
    long double k = std::trunc(c.number(1));
    THashNode* v = c.word(0, true);
    std::string value;
    if (k >= 1 && k <= static_cast<long double>(in.callArguments.size()))
        value = in.callArguments[static_cast<size_t>(k) - 1];
    in.assignVariable(v, std::move(value), "s");
}

void cmdArguments(CommandCall& c) {
    Interp& in = c.interp();
    THashNode* v = c.word(0, true);
    if (in.callArguments.empty()) return;
    std::string out;
    for (size_t i = 0; i < in.callArguments.size(); ++i) {
        if (i) out += '\r';
        out += trimBlanks(in.callArguments[i]);
    }
    in.callArguments.clear();
    in.assignVariable(v, out, "s");
    if (in.vSore) in.vSore->typeMark = "s";
}

void cmdLocal(CommandCall& c) {
    Interp& in = c.interp();
    std::string raw = c.raw(0);
    if (raw == "それ" || in.itOmitted)
        throw PlainError("変数『それ』はローカル変数として使えません。");
    auto declare = [&](std::string name) {
        NodePtr w = in.words.newWord(std::move(name), kVariable);
        w->number = in.depth() - 1;
        in.words.addLocal(std::move(w));
    };
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '`' || raw[0] == '@')) {
        for (auto& l : splitLines(in.evaluate(raw))) {
            std::string t = trimBlanks(l);
            if (!t.empty()) declare(std::move(t));
        }
    } else {
        declare(std::move(raw));
    }
}

// The symbol of a bound word, looked up again only for another word (a plan's
// bound words stay as they are; when they are bound anew its cache is emptied).
TSymbol* boundSymbol(Interp& in, BoundCache& cache, const std::string& name) {
    if (cache.name != &name || !cache.sym) {
        cache.sym = in.words.symbol(name);
        cache.name = &name;
    }
    return cache.sym;
}

// ローカル変数 for a name as bound before.
bool boundLocal(Interp& in, const std::vector<std::string>& bound, BoundCache& cache) {
    if (bound.size() != 1 || in.itOmitted) return false;
    const std::string& name = bound[0];
    if (name.empty() || name == std::string_view("それ") || name[0] == '"' || name[0] == '`' ||
        name[0] == '@')
        return false;
    TSymbol* sym = boundSymbol(in, cache, name);
    // (a reserved word by the name is reported by the handler)
    if (!sym->scoped.empty() && sym->scoped.back().node->locked) return false;
    NodePtr w = in.words.newWord(name, kVariable);
    w->number = in.depth() - 1;
    in.words.addLocal(std::move(w), sym);
    return true;
}

// 戻る with nothing bound: the records above the call are dropped and the call
// is left, as the handler does; false (the handler runs and reports) when no
// call is open in the frame.
bool boundReturn(Interp& in, const std::vector<std::string>& bound, BoundCache&) {
    if (!bound.empty() || in.control.depth() == 0) return false;
    size_t call = in.control.depth();
    while (call-- > 0)
        if (runKindRule(in.control.peek(call)->kind).call) break;
    if (call == static_cast<size_t>(-1)) return false;
    while (in.control.depth() > call + 1) in.dropTop();
    in.leaveTop();
    return true;
}

// 引数得る for a name and a count of digits as bound before.
bool boundArgumentAt(Interp& in, const std::vector<std::string>& bound, BoundCache& cache) {
    if (bound.size() != 2) return false;
    const std::string& count = bound[1];
    if (count.empty() || count.size() > 9) return false;
    size_t k = 0;
    for (char ch : count) {
        if (ch < '0' || ch > '9') return false;
        k = k * 10 + static_cast<size_t>(ch - '0');
    }
    const std::string& name = bound[0];
    if (name.empty() || name[0] == '`') return false;
    THashNode* v = in.words.find(boundSymbol(in, cache, name), false);
    if (!v || v->locked) return false;  // (made, or reported, by the handler)
    in.setLastTypeNumber();             // (the count was read as a number)
    const std::string_view given =
        k >= 1 && k <= in.callArguments.size() ? std::string_view(in.callArguments[k - 1]) : "";
    if (v->kind == kHashWord) {
        in.assignVariable(v, std::string(given), "s");
    } else {
        // (into the room the word's text already has: a local reused from an
        // earlier call mostly has enough)
        v->copyValue(given);
        setMark(v->typeMark, 's');
    }
    return true;
}

// The place after the ここまで that closes the scope opened just before from
// (null: there is none). The scopes opened inside it close on the way: each
// is noted in ends (where it begins, where it ends), the first being this one.
const char* findScopeEnd(Cur s, std::vector<std::pair<const char*, const char*>>& ends) {
    static const std::string kFrom = "ここから", kTo = "ここまで";
    std::vector<const char*> open{s.at};
    while (!s.end()) {
        if (atLiteral(s)) {
            readLiteral(s);
            continue;
        }
        if (textAt(s, kFrom)) {
            s.at += kFrom.size();
            open.push_back(s.at);
            continue;
        }
        if (textAt(s, kTo)) {
            s.at += kTo.size();
            ends.emplace_back(open.back(), s.at);
            open.pop_back();
            if (open.empty()) {
                std::swap(ends.front(), ends.back());  // (the outermost first)
                return s.at;
            }
            continue;
        }
        s.at += charLen(s.at, s.stop);
    }
    return nullptr;
}

void cmdScopeBegin(CommandCall& call) {
    Interp& in = call.interp();
    Cur s = in.cursor();
    // a scope's end is searched for once: nested scopes are found by the
    // outermost's search, so deep nesting does not rescan the program
    const char* end = in.plans().scopeEndAt(s);
    if (!end) {
        std::vector<std::pair<const char*, const char*>> ends;
        end = findScopeEnd(s, ends);
        if (!end) throw PlainError("『ここまで』がないか、『ここから』と対応していません。");
        in.plans().rememberScopeEnds(ends);
    }
    TRunControl rec;
    rec.kind = rcScope;
    rec.returnPos = in.here();
    rec.exitPos = Pos{in.current.text, end};
    rec.fileName = in.fileName;
    in.control.push(std::move(rec));
    in.words.pushScope();
}

void cmdScopeEnd(CommandCall& c) {
    Interp& in = c.interp();
    if (in.control.depth() == 0) return;
    TRunControl r;
    in.control.pop(r);
    if (r.kind != rcScope) throw PlainError("『ここから』と『ここまで』がうまく対応していません。");
    in.words.popScope();
}

// Runs a text to its end under another file name; the running one comes back afterwards.
void runTextAs(Interp& in, const TextPtr& text, std::string name) {
    std::string saved = std::move(in.fileName);
    in.fileName = std::move(name);
    try {
        in.runNested(Pos{text, text->data()});
    } catch (...) {
        in.fileName = std::move(saved);
        throw;
    }
    in.fileName = std::move(saved);
}

void cmdInclude(CommandCall& c) {
    Interp& in = c.interp();
    std::string name = c.text(0);
    std::string path =
        resolveScriptPath(name, in.start.scriptFolder, in.start.runtimeFolder, in.fileName);
    std::string text;
    if (!readScriptLines(path, text, nullptr))
        raise(format("ファイル\"%s\"が、ありません。", {name}));
    if (in.sources.size() >= 50) throw PlainError("範囲チェックエラー");
    auto pre = std::make_shared<const std::string>(preprocess(text));
    in.sources.push_back(pre);
    in.registerLabels(pre, path);
    runTextAs(in, pre, path);
}

void cmdRunText(CommandCall& c) {
    Interp& in = c.interp();
    std::string src = c.text(0);
    auto pre = std::make_shared<const std::string>(preprocess(src + "\r\n"));
    // its errors point to the calling line
    runTextAs(in, pre, in.fileName + "の" + std::to_string(in.currentLine()) + "行目のぽらんて");
}

void cmdWordCopy(CommandCall& c) {
    Interp& in = c.interp();
    const std::string& to = c.raw(1);
    const std::string& from = c.raw(0);
    THashNode* src = in.find(from);
    if (!src) src = in.find(from, true);
    if (!src) raise(format("部品\"%s\"は、作成されていません。", {from}));
    THashNode* dst = in.find(to);
    if (!dst) dst = in.newGlobalVariable(to);
    if (dst == src) return;
    dst->copyFrom(*src);
}

void cmdRename(CommandCall& c) {
    Interp& in = c.interp();
    std::string form = c.raw(1);
    if (form.size() >= 2 && form.front() == '`' && form.back() == '`')
        form = unquoteRaw(form);
    else
        form = in.evaluate(form);
    if (!form.empty() && form.back() == ';') form.pop_back();
    form = foldHalf(form);
    std::vector<std::string> pieces;
    {
        std::string cur;
        const char* p = form.data();
        const char* e = p + form.size();
        while (p < e) {
            size_t n = charLen(p, e);
            if (n == 1 && (*p == ' ' || *p == ',')) {
                if (!cur.empty()) pieces.push_back(cur);
                cur.clear();
            } else {
                cur.append(p, n);
            }
            p += n;
        }
        if (!cur.empty()) pieces.push_back(cur);
    }
    const std::string& rawName = c.raw(0);
    THashNode* w = in.find(rawName, true);
    if (!w) raise(format("部品\"%s\"が特定できません。", {rawName}));
    size_t q = 0;
    for (char ch : w->params())
        if (ch == '?') ++q;
    if (pieces.size() != q + 1) c.argumentError();
    std::string newName = pieces.back();
    pieces.pop_back();
    std::string pattern;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) pattern += ',';
        pattern += pieces[i];
    }
    if (newName == w->name) {
        w->setParams(pattern);
        return;
    }
    auto n = std::make_unique<THashNode>();
    n->name = newName;
    n->copyFrom(*w);
    n->setParams(pattern);
    std::string oldName = w->name;
    // the new name first: a name the dictionary refuses leaves the old one as it was
    in.words.add(std::move(n));
    in.words.global.remove(oldName, false);
}

void setTypeMark(CommandCall& c, ValueType type) {
    Interp& in = c.interp();
    std::string name = c.raw(0);
    if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = in.evaluate(name);
    THashNode* w = in.find(name);
    bool number = type == ValueType::Number;
    if (!w) w = in.newGlobalVariable(name, number ? "0" : "");
    if (w->locked) raise(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
    if (w->kind == kHashWord) {
        std::string text = w->hash ? w->hash->entriesText() : std::string();
        w->hash.reset();
        w->setValue(text);
    }
    w->kind = kVariable;
    w->typeMark = typeMarkOf(type);
    if (number && w->getValue().empty()) w->setValue("0");
}

void cmdAsNumber(CommandCall& c) {
    setTypeMark(c, ValueType::Number);
}
void cmdAsText(CommandCall& c) {
    setTypeMark(c, ValueType::Text);
}

void cmdListVariables(CommandCall& c) {
    Interp& in = c.interp();
    long double level = in.itOmitted ? 0 : std::trunc(c.number(0));
    std::string out;
    for (THashNode* w : in.words.global.all()) {
        if ((w->kind == kVariable || w->kind == kHashWord) && !w->locked && w->number >= level) {
            out += w->name;
            out += "\r\n";
        }
    }
    c.setText(std::move(out));
}

void cmdNothing(CommandCall&) {}

const CommandEntry kCommands[] = {
    {"もし", cmdIf},
    {"繰り返す", cmdRepeat},
    {"反復", cmdEach},
    {"ループ", cmdLoop},
    {"条件分岐", cmdCase},
    {"抜ける", cmdBreak},
    {"続ける", cmdContinue},
    {"ならば", cmdNothing},
    {"違えば", cmdNothing},
    {"なら", cmdNothing},
    {"飛ぶ", cmdJump},
    {"呼ぶ", cmdCall},
    {"戻る", cmdReturn},
    {"関数定義", cmdDefineFunction},
    {"引数得る", cmdArgumentAt},
    {"引数取得", cmdArguments},
    {"ローカル変数", cmdLocal},
    {"ここから", cmdScopeBegin},
    {"ここまで", cmdScopeEnd},
    {"取り込む", cmdInclude},
    {"ぽらんてする", cmdRunText},
    {"単語コピー", cmdWordCopy},
    {"名義変更", cmdRename},
    {"数値として扱う", cmdAsNumber},
    {"文字列として扱う", cmdAsText},
    {"変数名列挙", cmdListVariables},
};

const BoundFormEntry kBoundForms[] = {
    {"戻る", boundReturn},
    {"引数得る", boundArgumentAt},
    {"ローカル変数", boundLocal},
};

}  // namespace

extern const CommandFamily controlCommands{"control", kCommands};

void bindControlBoundForms() {
    static const bool done = (bindBoundForms(kBoundForms), true);
    (void)done;
}

}  // namespace pola
