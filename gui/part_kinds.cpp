#include "gui/part_kinds.h"

#include "core/sjis.h"

namespace pola {

namespace {

// (sizes are what a new control of the kind starts with before its peer
// settles them; a menu item and a pop-up menu take no place)
const PartKindInfo kKinds[kPartKinds] = {
    {"ボタン", 75, 25, slotClick},
    {"エディタ", 121, 21, slotChange},
    {"イメージ", 105, 105, slotMouseDown},
    {"バー", 121, 17, slotChange},
    {"コンボ", 145, 21, slotClick},
    {"リスト", 121, 97, slotClick},
    {"メモ", 185, 89, -1},
    {"フォーム", 320, 240, slotMouseDown},
    {"グリッド", 320, 120, -1},
    {"ラベル", 65, 13, slotClick},
    {"チェック", 97, 17, slotClick},
    {"トラック", 150, 45, slotChange},
    {"アニメ", 100, 100, slotClick},
    {"メニュー", 0, 0, slotClick},
    {"ブラウザ", 300, 200, slotClick},
    {"パネル", 185, 41, slotClick},
    {"Tエディタ", 320, 200, slotChange},
    {"ラジオ", 185, 105, slotClick},
    {"スクロール", 300, 200, -1},
    {"タブページ", 289, 193, slotChange},
    {"ツリー", 121, 97, slotClick},
    {"リッチエディタ", 185, 89, slotChange},
    {"スプリッター", 5, 5, slotChange},
    {"ポップアップ", 0, 0, -1},
};

}  // namespace

const PartKindInfo& kindInfo(int kind) {
    return kKinds[kind >= 0 && kind < kPartKinds ? kind : 0];
}

std::string_view kindName(int kind) {
    return kind >= 0 && kind < kPartKinds ? std::string_view(kKinds[kind].name)
                                          : std::string_view();
}

int kindNamed(std::string_view name) {
    for (int k = 0; k < kPartKinds; ++k)
        if (name == kKinds[k].name) return k;
    return -1;
}

int kindEnding(std::string_view partName) {
    for (int k = 0; k < kPartKinds; ++k) {
        std::string_view kn = kKinds[k].name;
        if (partName.size() >= kn.size() && partName.substr(partName.size() - kn.size()) == kn)
            return k;
    }
    return -1;
}

std::string captionFor(std::string_view partName, std::string_view kind) {
    // (the ending counts only where a character begins: a double-byte
    // character's trail byte never starts the kind name)
    if (!kind.empty() && partName.size() >= kind.size() &&
        partName.substr(partName.size() - kind.size()) == kind) {
        std::string_view rest = partName.substr(0, partName.size() - kind.size());
        size_t i = 0;
        while (i < rest.size()) i += isLead(rest[i]) && i + 1 < rest.size() ? 2 : 1;
        if (i == rest.size()) return rest.empty() ? std::string(kind) : std::string(rest);
    }
    return std::string(partName);
}

}  // namespace pola
