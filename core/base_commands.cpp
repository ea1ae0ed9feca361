// The language's base commands: hashes, "計算", error handling and the small
// debugging commands.
#include "core/interp.h"
#include "core/pair_lines.h"
#include "core/sjis.h"

namespace pola {

namespace {

// Turns the named word into a hash. A name not yet known is created as a hash word at the current
// depth. A variable's value is loaded into a new hash, and a hash word keeps the hash it has. A
// locked word, or any other kind, raises an error. In every accepted case the plain value is
// cleared and the type mark becomes "hs".
void cmdAsHash(CommandCall& c) {
    Interp& in = c.interp();
    const std::string& name = c.raw(0);
    THashNode* w = in.find(name);
    if (!w) {
        auto n = std::make_unique<THashNode>(name, std::string(), kHashWord);
        n->number = in.depth();
        in.words.add(std::move(n));
        // The node was moved into the table, so the pointer is fetched back from the global table.
        w = in.words.global.findExact(name);
    }
    if (w->locked) raise(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
    if (w->kind == kVariable) {
        auto h = std::make_unique<THash>();
        h->load(w->getValue());
        w->hash = std::move(h);
    } else if (w->kind == kHashWord) {
        if (!w->hash) w->hash = std::make_unique<THash>();
    } else {
        raise(format("\"%s\"は、文法が正しくないため、実行できません。", {name}) +
              "変更できません！");
    }
    w->setValue({});
    w->kind = kHashWord;
    w->typeMark = "hs";
}

// Keys come one per line, each followed by CR LF. A hash word with no hash yet gives empty text.
// Any other word's value is read as pair lines, and their keys are listed.
void cmdHashKeys(CommandCall& c) {
    const std::string& name = c.raw(0);
    THashNode* w = c.find(name);
    if (!w) raise(format("部品\"%s\"は、作成されていません。", {name}));
    std::string out;
    if (w->kind == kHashWord && w->hash) {
        for (THashNode* n : w->hash->all()) {
            out += n->name;
            out += "\r\n";
        }
    } else if (w->kind != kHashWord) {
        out = pairs::keys(w->getValue());
    }
    c.setText(std::move(out));
}

// The text goes through foldHalf before calculating. Any error gives an empty result instead of
// raising, and that result is still typed as a number.
void cmdCalc(CommandCall& c) {
    std::string v;
    try {
        v = c.interp().calculate(foldHalf(c.text(0)));
    } catch (const std::exception&) {
        v.clear();
    }
    c.setResult(std::move(v), ValueType::Number);
}

// Both this command and the next clear the error label, so a label set by エラー処理設定 no longer
// applies after either one.
void cmdIgnoreErrors(CommandCall& c) {
    Interp& in = c.interp();
    in.showErrors = false;
    in.errorLabel = nullptr;
}

void cmdWarnErrors(CommandCall& c) {
    Interp& in = c.interp();
    in.showErrors = true;
    in.errorLabel = nullptr;
}

void cmdErrorLabel(CommandCall& c) {
    Interp& in = c.interp();
    const std::string& name = c.raw(0);
    THashNode* w = in.find(name);
    // An unknown name, or a word that is not a label, clears any earlier label before the error is
    // raised.
    if (!w || w->kind != kLabel) {
        in.errorLabel = nullptr;
        raise(format("未定義のラベル\"%s\"に、ジャンプしようとしました。", {name}));
    }
    in.errorLabel = w;
}

void cmdResume(CommandCall& c) {
    Interp& in = c.interp();
    // Goes back to where the last error was recorded; when no position is recorded, nothing
    // changes.
    if (!in.errorPos.none()) in.current = in.errorPos;
}

// A variable, part or hash named as written is looked at in the debug window;
// anything else (or any word, without a debug window) is worked out and its
// value shown.
void cmdInspect(CommandCall& c) {
    const std::string& raw = c.raw(0);
    // The name is looked up with its blanks trimmed, but the untrimmed text is what gets quoted
    // and evaluated.
    THashNode* w = c.find(trimBlanksView(raw));
    if (w && (w->kind == kVariable || w->kind == kPart || w->kind == kHashWord) &&
        c.host().showWordInDebugger(w->name))
        return;
    std::string text = "「" + raw + "」の内容は、" + c.evaluate(raw);
    c.backend().dialogs().messageBox(text, "");
}

// Writes two upper-case hex digits per byte, with a comma after each byte and CR LF in place of
// the comma after every 16th byte. For example, "AB" gives "41,42,", ending in a comma.
void cmdDump(CommandCall& c) {
    std::string v = c.text(0);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(v.size() * 3);
    for (size_t i = 0; i < v.size(); ++i) {
        unsigned char b = v[i];
        out += hex[b >> 4];
        out += hex[b & 15];
        out += ((i + 1) % 16 == 0) ? "\r\n" : ",";
    }
    c.setText(std::move(out));
}

const CommandEntry kCommands[] = {
    {"辞書として扱う", cmdAsHash},
    {"ハッシュキー列挙", cmdHashKeys},
    {"計算", cmdCalc},
    {"エラーを無視", cmdIgnoreErrors},
    {"エラーを警告", cmdWarnErrors},
    {"エラー処理設定", cmdErrorLabel},
    {"エラーから復帰", cmdResume},
    {"_P", cmdInspect},
    {"バイナリダンプ", cmdDump},
};

}  // namespace

extern const CommandFamily baseCommands{"base", kCommands};

}  // namespace pola
