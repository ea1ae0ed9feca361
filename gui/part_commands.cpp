// The part commands: creating, finding, focusing and destroying parts, reading
// and writing their properties, and the centring of new parts.
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "gui/parts.h"

namespace pola {

namespace {

PartModel& model(CommandCall& c) {
    PartModel* m = c.host().partModel();
    if (!m) throw PlainError("部品を扱えません。");
    return *m;
}

// A name or property name as written; a literal or a quoted name gives its value.
std::string written(CommandCall& c, size_t i) {
    const std::string& raw = c.raw(i);
    if (!raw.empty() &&
        (raw[0] == '"' || raw[0] == '`' || raw.starts_with("「") || raw.starts_with("『")))
        return c.text(i);
    return std::string(trimBlanksView(raw));
}

// "作成": coordinates, name, kind, taken in that order.
void cmdCreate(CommandCall& c) {
    bool omitted = c.omitted(0);
    std::string coordinates = omitted ? std::string() : c.raw(0);
    std::string name = written(c, 1);
    std::string kind = c.text(2);
    model(c).create(name, coordinates, omitted, std::string(trimBlanksView(kind)));
}

// "作る": the kind is the one the name ends with (a button when none).
void cmdMake(CommandCall& c) {
    std::string name(trimBlanksView(written(c, 0)));
    if (name.empty()) c.argumentError("オブジェクト名がありません。");
    THashNode* w = c.find(name);
    if (w && w->kind != kVariable)
        c.argumentError(format("オブジェクト名\"%s\"は既に使われています。", {name}));
    static constexpr std::string_view kSuffix = "(\"作る\"命令にて)";
    PartModel& m = model(c);
    int kind = kindEnding(name);
    if (kind == pkMenu || (kind < 0 && name.ends_with("メニュー")))
        m.createUnplaced(name, pkMenu, kSuffix);
    else
        m.create(name, {}, true, std::string(kindName(kind < 0 ? pkButton : kind)), kSuffix);
}

// "設定": part, property, value (as written: the property reads it its own way).
void cmdSet(CommandCall& c) {
    PartModel& m = model(c);
    std::string part = written(c, 0);
    std::string property = written(c, 1);
    THashNode* word = nullptr;
    m.living(part, false, &word);
    m.setProperty(word, property, c.raw(2));
}

// "得る": part, property, the variable that takes the value (with its type mark).
void cmdGet(CommandCall& c) {
    PartModel& m = model(c);
    std::string part = written(c, 0);
    std::string property = written(c, 1);
    THashNode* word = nullptr;
    m.living(part, true, &word);
    std::string mark = "s";
    std::string v = m.property(word, property, mark);
    ValueType type = valueTypeOf(mark);
    THashNode* target = c.word(2, true);
    c.assign(target, v, type);
    c.setResult(std::move(v), type);
}

void cmdDestroy(CommandCall& c) {
    model(c).destroy(trimBlanksView(c.raw(0)));
}

void cmdDestroyAll(CommandCall& c) {
    model(c).destroyAll();
}

void cmdFocus(CommandCall& c) {
    model(c).focus(trimBlanksView(c.raw(0)));
}

void cmdCentre(CommandCall& c) {
    c.place().centring = true;
}

void cmdCentreOff(CommandCall& c) {
    c.place().centring = false;
}

// "部品検索": それ is the name of the part found by name, else empty.
void cmdFindPart(CommandCall& c) {
    TObjNode* r = model(c).byName(trimBlanksView(c.raw(0)));
    c.setText(r ? r->name : std::string());
}

const CommandEntry kCommands[] = {
    {"作成", cmdCreate},
    {"作る", cmdMake},
    {"設定", cmdSet},
    {"得る", cmdGet},
    {"部品破壊", cmdDestroy},
    {"オブジェクト破壊", cmdDestroy},
    {"部品全破壊", cmdDestroyAll},
    {"オブジェクト全破壊", cmdDestroyAll},
    {"注目", cmdFocus},
    {"センタリング", cmdCentre},
    {"センタリング解除", cmdCentreOff},
    {"部品検索", cmdFindPart},
};

}  // namespace

extern const CommandFamily partCommands{"parts", kCommands};

}  // namespace pola
