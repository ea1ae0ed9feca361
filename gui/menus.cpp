// Menu items: the main menu's items and the items of pop-up menus. An item is
// a part of kind "メニュー" whose parent is the item or pop-up menu it stands
// under (a top-level item has none: the main menu is the main window's).
#include "core/csvdb.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "gui/parts.h"

namespace pola {

namespace {

constexpr std::string_view kMenu = "メニュー";

// The pieces of a path line between whole-character "\" separators (a "\"
// that is the second byte of a character separates nothing).
std::vector<std::string> pathPieces(std::string_view line) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        if (isLead(ch) && i + 1 < line.size()) {
            out.back() += ch;
            out.back() += line[++i];
        } else if (ch == '\\') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

}  // namespace

THashNode* PartModel::makeMenuItem(TObjNode* parent, const std::string& written,
                                   std::string_view suffix) {
    auto fail = [&](const std::string& m) { raise(m + std::string(suffix)); };
    std::string name = written;
    std::string caption = captionFor(name, kMenu);
    // an item under "ファイルメニュー" named "ファイル_開くメニュー" shows "開く"
    if (parent && parent->name.size() > kMenu.size() && parent->name.ends_with(kMenu)) {
        std::string prefix = parent->name.substr(0, parent->name.size() - kMenu.size()) + "_";
        if (caption.size() > prefix.size() && caption.starts_with(prefix))
            caption.erase(0, prefix.size());
    }
    int number = static_cast<int>(list_.size());
    if (caption == "-") name = "split" + std::to_string(number) + std::string(kMenu);
    if (name.empty()) fail(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
    if (THashNode* w = script_.findWord(name)) {
        if (w->locked) fail(format("\"%s\"は、読取専用です。", {name}));
        if (w->kind != kVariable)
            fail(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
        // a variable of that name gives way to the item
        script_.removeWord(name);
        if (script_.findWord(name))
            fail(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
    }
    auto node = std::make_unique<TObjNode>();
    node->kind = pkMenu;
    node->number = number;
    node->parent = parent ? parent->number : -1;
    node->ownedPeer = backend_.parts().create(pkMenu, name, parent ? parent->peer : nullptr,
                                              raiserFor(number));
    node->peer = node->ownedPeer.get();
    PartPeer& p = *node->peer;
    p.set(Aspect::Text, PeerValue::ofText(caption));
    p.set(Aspect::Visible, PeerValue::of(1));
    p.set(Aspect::Enabled, PeerValue::of(1));
    p.set(Aspect::Checked, PeerValue::of(0));
    // (null: the main menu, the main window's)
    p.setParent(parent ? parent->peer : &backend_.parts().mainWindow());
    THashNode* word = finishCreation(std::move(node), name);
    if (!parent) lastTopMenu_ = number;
    return word;
}

TObjNode* PartModel::menuParent(std::string_view written, bool omitted) {
    if (omitted) {
        TObjNode* last = list_.get(lastTopMenu_);
        if (!last || !last->peer) raise(format("部品\"%s\"は、作成されていません。", {""}));
        return last;
    }
    std::string name(trimBlanksView(written));
    TObjNode* r = byName(name);
    if (!r || !r->peer) raise(format("部品\"%s\"は、作成されていません。", {name}));
    if (r->kind != pkMenu && r->kind != pkPopup)
        raise(format("部品\"%s\"は、\"%s\"ではありません。", {r->name, kMenu}));
    return r;
}

void PartModel::makeMenuPaths(const std::string& lines) {
    // how often each line came so far (the same lines again find the same separators)
    std::map<std::string, int> seen;
    for (const std::string& line : splitLines(lines)) {
        int occurrence = seen[line]++;
        std::string prefix;  // the components walked so far, each followed by "_"
        for (const std::string& piece : pathPieces(line)) {
            std::string component(trimBlanksView(piece));
            if (component.empty()) continue;
            std::string name = prefix + component + std::string(kMenu);
            std::string separatorKey;
            if (component == "-") {
                separatorKey = prefix + "-#" + std::to_string(occurrence);
                auto it = pathSeparators_.find(separatorKey);
                TObjNode* made = it == pathSeparators_.end() ? nullptr : list_.get(it->second);
                if (made && made->peer) {
                    prefix += component + "_";
                    continue;
                }
            }
            if (!script_.findWord(name)) {
                TObjNode* parent = nullptr;
                if (!prefix.empty()) {
                    std::string parentName =
                        prefix.substr(0, prefix.size() - 1) + std::string(kMenu);
                    parent = list_.findByName(parentName);
                    if (!parent || !parent->peer)
                        raise(format("部品\"%s\"は、作成されていません。", {parentName}));
                    if (parent->kind != pkMenu && parent->kind != pkPopup)
                        raise(format("部品\"%s\"は、\"%s\"ではありません。", {parentName, kMenu}));
                }
                THashNode* word = makeMenuItem(parent, name);
                if (!separatorKey.empty() && word) pathSeparators_[separatorKey] = word->number;
            }
            prefix += component + "_";
        }
    }
}

}  // namespace pola
