// Part properties: the table of their names, what reading and writing each
// one means for each kind of part (on top of the peer's aspects), and the
// main value a part word stands for on its own.
#include <algorithm>
#include <cmath>

#include "core/csvdb.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "gui/part_pictures.h"
#include "gui/part_write.h"
#include "gui/parts.h"
#include "library/media/notation.h"

namespace pola {

namespace {

// The property numbers. Each one indexes kPropertyNames at the same position, so the two tables
// must stay in the same order, and kProperties closes the enumeration as their count.
// propertyNumber returns these numbers, and read and write switch on them.
enum Prop : int {
    pX,
    pY,
    pWidth,
    pHeight,
    pText,
    pItems,
    pValue,
    pPicture,
    pStretch,
    pMaximum,
    pMinimum,
    pTitle,
    pDirection,
    pButtonMode,
    pVisible,
    pEvent,
    pClick,
    pDoubleClick,
    pMouseDown,
    pMouseUp,
    pKeyDown,
    pKeyUp,
    pChange,
    pEditable,
    pTransparent,
    pBackground,
    pSize,
    pName,
    pScrollBars,
    pFontName,
    pFontSize,
    pFontColour,
    pFileDrop,
    pResize,
    pShortcut,
    pIme,
    pRepeat,
    pSound,
    pMouseMove,
    pAddPicture,
    pSelectedText,
    pHandle,
    pEnabled,
    pSelectionStart,
    pSelectionLength,
    pUrl,
    pRightSide,
    pBelow,
    pFilesDropped,
    pStyle,
    pW,
    pH,
    pPosition,
    pColumn,
    pLine,
    pSort,
    pKind,
    pLayout,
    pMultiSelect,
    pPocket,
    pPopup,
    pHint,
    pWrap,
    pClosed,
    pOpened,
    kProperties
};

// The names the script writes, one for each Prop and in the same order. propertyNumber compares a
// written name with normalised copies of these, and the error messages quote them by property
// number.
const char* const kPropertyNames[kProperties] = {"X",
                                                 "Y",
                                                 "幅",
                                                 "高さ",
                                                 "テキスト",
                                                 "アイテム",
                                                 "値",
                                                 "画像",
                                                 "拡大機能",
                                                 "最大値",
                                                 "最小値",
                                                 "タイトル",
                                                 "向き",
                                                 "ボタン機能",
                                                 "可視",
                                                 "イベント",
                                                 "クリックした時",
                                                 "ダブルクリックした時",
                                                 "マウス押した時",
                                                 "マウス離した時",
                                                 "キー押した時",
                                                 "キー離した時",
                                                 "変更した時",
                                                 "編集",
                                                 "透過処理",
                                                 "背景色",
                                                 "サイズ",
                                                 "名前",
                                                 "スクロールバー",
                                                 "フォント書体",
                                                 "フォントサイズ",
                                                 "フォント色",
                                                 "ファイルドロップ",
                                                 "リサイズ",
                                                 "ショートカットキー",
                                                 "IME",
                                                 "繰り返し回数",
                                                 "効果音",
                                                 "マウス動かした時",
                                                 "追加画像",
                                                 "選択文字列",
                                                 "ハンドル",
                                                 "有効",
                                                 "選択位置",
                                                 "選択文字数",
                                                 "URL",
                                                 "右側",
                                                 "下側",
                                                 "ファイルドロップした時",
                                                 "スタイル",
                                                 "W",
                                                 "H",
                                                 "位置",
                                                 "列",
                                                 "行",
                                                 "ソート",
                                                 "種類",
                                                 "レイアウト",
                                                 "複数選択",
                                                 "ポケット",
                                                 "ポップアップ",
                                                 "ヒント",
                                                 "折り返し",
                                                 "閉じた時",
                                                 "開いた時"};

// The slot an event property binds (-1: not an event property).
int slotOf(int prop) {
    // Each event property maps to the slot bindEvent stores its handler in. write checks this
    // before anything else, so a property listed here is bound as a handler and never written to
    // the peer, and setProperty passes its text on unevaluated.
    switch (prop) {
        case pEvent:
            return slotMain;
        case pClick:
            return slotClick;
        case pDoubleClick:
            return slotDoubleClick;
        case pMouseDown:
            return slotMouseDown;
        case pMouseUp:
            return slotMouseUp;
        case pKeyDown:
            return slotKeyDown;
        case pKeyUp:
            return slotKeyUp;
        case pChange:
            return slotChange;
        case pMouseMove:
            return slotMouseMove;
        case pFilesDropped:
            return slotFilesDropped;
        case pClosed:
            return slotClosed;
        case pOpened:
            return slotOpened;
        default:
            return -1;
    }
}

// A short form of kindBit, so the kind sets below read as unions of one bit per kind; kindIn tests
// a kind against such a set.
constexpr unsigned B(int k) {
    return kindBit(k);
}
// the kinds with a text of their own
constexpr unsigned kTextKinds = B(pkButton) | B(pkEdit) | B(pkCombo) | B(pkMemo) | B(pkForm) |
                                B(pkLabel) | B(pkCheck) | B(pkPanel) | B(pkRichEdit) |
                                B(pkSourceEditor);
// the kinds whose text is lines
constexpr unsigned kLineKinds = B(pkMemo) | B(pkRichEdit) | B(pkSourceEditor);
// the kinds with an edit's selection
constexpr unsigned kSelectionKinds =
    B(pkEdit) | B(pkCombo) | B(pkMemo) | B(pkSourceEditor) | B(pkRichEdit);
// The kinds whose font name, size and colour come from the peer. For the other kinds, reads give
// an empty name or 0 and writes are refused.
constexpr unsigned kFontKinds = B(pkButton) | B(pkEdit) | B(pkCombo) | B(pkList) | B(pkMemo) |
                                B(pkGrid) | B(pkLabel) | B(pkCheck) | B(pkRichEdit);
// The kinds that take a background colour. A radio part accepts the write, but read excludes it
// and reports 0.
constexpr unsigned kBackgroundKinds = B(pkEdit) | B(pkCombo) | B(pkList) | B(pkMemo) | B(pkForm) |
                                      B(pkGrid) | B(pkLabel) | B(pkCheck) | B(pkPanel) |
                                      B(pkSourceEditor) | B(pkScrollBox) | B(pkRichEdit) |
                                      B(pkTrack) | B(pkAnime) | B(pkRadio);
// The kinds onto which writing "アイテム" moves other parts (moveOnto). Reading their items lists the
// parts standing on them.
constexpr unsigned kContainerKinds = B(pkForm) | B(pkPanel) | B(pkScrollBox) | B(pkTabPage);
// The kinds that keep a pop-up menu name when "ポップアップ" is written. Any other kind accepts the
// write and keeps nothing.
constexpr unsigned kPopupKinds = B(pkButton) | B(pkEdit) | B(pkImage) | B(pkCombo) | B(pkList) |
                                 B(pkMemo) | B(pkForm) | B(pkGrid) | B(pkLabel) | B(pkPanel) |
                                 B(pkSourceEditor) | B(pkTabPage) | B(pkTree);

// The layout names, indexed by the number the peer's Layout aspect holds (0 to 5). Writing looks
// the text up here, and reading maps the number back, with a number outside 0..5 reading as empty.
const char* const kLayouts[] = {"なし", "上", "下", "左", "右", "全体"};

// The decimal text of a number, as the numeric reads return it.
std::string number(long long n) {
    return std::to_string(n);
}

// A value as a whole number. It takes toNumber's result, gives 0 when that is not finite, clamps
// it to ±9e15 so llround cannot overflow, then rounds half away from zero. For example, "2.5"
// gives 3, "-2.5" gives -3 and "1e300" gives 9000000000000000.
long long rounded(const std::string& v) {
    long double n = toNumber(v);
    if (!std::isfinite(static_cast<double>(n))) return 0;
    n = std::clamp<long double>(n, -9.0e15L, 9.0e15L);
    return std::llround(n);
}

// Whether a text is written as a number ("12", "-3", "$ff").
bool numeric(std::string_view v) {
    // Blanks around the text are ignored, and an empty text is not a number.
    v = trimBlanksView(v);
    if (v.empty()) return false;
    // One sign or "$" may lead, and only the character after it decides: a digit, or a hex digit
    // after "$". So "12abc" counts as numeric, while "-" alone does not, because i reaches the
    // size.
    size_t i = v[0] == '-' || v[0] == '+' || v[0] == '$' ? 1 : 0;
    return i < v.size() && ((v[i] >= '0' && v[i] <= '9') || (v[0] == '$' && isxdigit(v[i])));
}

// A colour from text. A text starting with "#" goes through media::colourFromText, a numeric text
// is rounded, and anything else gives otherwise (the callers pass -1 for a background and 0 for a
// font colour).
long long colourOf(const std::string& v, long long otherwise) {
    std::string_view t = trimBlanksView(v);
    if (!t.empty() && t[0] == '#') return media::colourFromText(t);
    return numeric(t) ? rounded(std::string(t)) : otherwise;
}

}  // namespace

// The final-break check looks at the text only up to any NUL (untilNul). With the extra empty
// line, joined(lines, false) gives "a\r\nb\r\n" back for a text that ended with a break after "b".
PeerValue textLines(std::string_view text) {
    PeerValue v = PeerValue::ofLines(splitLines(text));
    text = untilNul(text);
    if (!text.empty() && (text.back() == '\r' || text.back() == '\n')) v.lines.emplace_back();
    return v;
}

namespace {

// The lines joined with CRLF. eachEnded also puts one after the last line, otherwise breaks go
// only between lines: {"a","b"} gives "a\r\nb\r\n" or "a\r\nb", and no lines give "".
std::string joined(const std::vector<std::string>& lines, bool eachEnded) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (eachEnded || i + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

// A grid's cells read from CSV text (the rows moved out of the table read).
PeerValue cellsFromCsv(const std::string& text) {
    // TCsvDb parses the text. A row held as null becomes an empty row, so the rows after it keep
    // their indexes.
    TCsvDb t;
    t.readCsv(text);
    PeerValue v;
    v.cells.reserve(t.rows().size());
    for (auto& row : t.rows())
        v.cells.push_back(row ? std::move(*row) : std::vector<std::string>{});
    return v;
}

// The cells written back as CSV, with all-empty rows trimmed only at the top and bottom. For
// example, rows {""}, {"a"}, {}, {"b"}, {""} give a, an empty row, then b. The cells are taken by
// value because the rows are moved into the table.
std::string csvFromCells(std::vector<std::vector<std::string>> cells) {
    auto empty = [](const std::vector<std::string>& row) {
        return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
    };
    // first and last bound the rows kept. When every row is empty, first meets last and no row is
    // written.
    size_t first = 0, last = cells.size();
    while (first < last && empty(cells[first])) ++first;
    while (last > first && empty(cells[last - 1])) --last;
    TCsvDb t;
    for (size_t r = first; r < last; ++r) t.appendRow(std::move(cells[r]));
    return t.writeCsv();
}

// A tree's paths with more added: each line is a path whose missing nodes
// are added under the node before them (or as a root), in absolute order.
void addTreePaths(std::vector<std::string>& paths, const std::string& text) {
    // Each line is walked component by component, split at "\" characters that begin a character.
    for (const std::string& line : splitLines(text)) {
        std::string path;
        size_t start = 0;
        // Because start may equal the size, a trailing "\" yields one final empty component, and
        // the empty-component check below skips it.
        while (start <= line.size()) {
            size_t bs = start;
            // (a double-byte character's trail byte may be "\": it is no separator)
            while (bs < line.size() && line[bs] != '\\')
                bs += isLead(line[bs]) && bs + 1 < line.size() ? 2 : 1;
            // path grows one component at a time: "A\B\C" visits A, then A\B, then A\B\C. An empty
            // component is never added, but it still leaves a "\" in the paths built after it.
            std::string component = line.substr(start, bs - start);
            std::string parent = path;
            path = parent.empty() ? component : parent + "\\" + component;
            // A path already listed is never added twice, so lines may repeat or overlap.
            if (!component.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
                // By default the new path goes last. That is where roots go, and also paths whose
                // parent is not listed.
                size_t at = paths.size();
                if (!parent.empty()) {
                    auto p = std::find(paths.begin(), paths.end(), parent);
                    if (p != paths.end()) {
                        // The new path goes after its parent and after all the parent's listed
                        // descendants (the entries starting with the parent plus "\"), so it
                        // becomes the parent's last child. For example, with {A, A\x, B}, adding
                        // A\y starts at 1, skips A\x and inserts at 2, giving {A, A\x, A\y, B}.
                        at = static_cast<size_t>(p - paths.begin()) + 1;
                        std::string prefix = parent + "\\";
                        while (at < paths.size() &&
                               paths[at].compare(0, prefix.size(), prefix) == 0)
                            ++at;
                    }
                }
                paths.insert(paths.begin() + static_cast<long>(at), path);
            }
            // The walk stops after the last component.
            if (bs >= line.size()) break;
            start = bs + 1;
        }
    }
}

// The part after the last "\" that begins a character. "A\B\C" gives "C", a path without a
// separator gives the whole path, and a trailing "\" gives "".
std::string lastComponent(const std::string& path) {
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size(); i += isLead(path[i]) && i + 1 < path.size() ? 2 : 1)
        if (path[i] == '\\') cut = i;
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A peer's number or text.
long long num(const PartPeer& p, Aspect a) {
    return p.get(a).number;
}
void setNum(PartPeer& p, Aspect a, long long n) {
    p.set(a, PeerValue::of(n));
}

// Raises the undefined-property error. Since it never returns, a switch case in read may end in it
// without a return.
[[noreturn]] void notDefined(const TObjNode& r, std::string_view name) {
    raise(format("部品\"%s\"(\"%s\")の設定項目\"%s\"は未定義です。",
                 {r.name, kindName(r.kind), name}));
}

// Throws WriteRefused, which setProperty catches and turns into its failure message naming the
// part, its kind and the property.
[[noreturn]] void refuse() {
    throw WriteRefused{};
}

// The record of a part word: "部品…は、作成されていません。" when it has none
// (or, when its control is needed, none of that either).
TObjNode& createdRecord(const PartModel& m, const THashNode* part, bool control) {
    // When control is asked for, a record without a peer counts as not created too. A null word is
    // named as "" in the message.
    TObjNode* r = m.recordOf(part);
    if (!r || (control && !r->peer))
        raise(format("部品\"%s\"は、作成されていません。", {part ? part->name : ""}));
    return *r;
}

}  // namespace

// The name is trimmed, normalised and compared in order with the table's names, which are
// normalised once on the first call (the static). The first match wins, and an unknown name gives
// -1.
int PartModel::propertyNumber(std::string_view name) {
    static const std::vector<std::string> normal = [] {
        std::vector<std::string> v;
        for (const char* n : kPropertyNames) v.push_back(normaliseUncached(n));
        return v;
    }();
    std::string key = normalise(trimBlanksView(name));
    for (int i = 0; i < kProperties; ++i)
        if (normal[static_cast<size_t>(i)] == key) return i;
    return -1;
}

// ---------------------------------------------------------------- reading

std::string PartModel::itemsOnPart(const TObjNode& r) {
    // (a tab part's are those on the page shown)
    const long long page =
        r.kind == pkTabPage && r.peer ? r.peer->get(Aspect::ActivePage).number : -1;
    // Each part standing on r adds its name followed by CRLF, in number order.
    std::string out;
    // The loop starts at 1, so the main window is never listed. Destroyed numbers hold null and
    // are skipped, and so is r itself.
    for (size_t i = 1; i < list_.size(); ++i) {
        const TObjNode* p = list_.get(static_cast<int>(i));
        if (!p || p->parent != r.number || p->number == r.number) continue;
        // On a tab part, only the children whose OnPage equals the active page are listed. A child
        // without a peer is listed whatever its page.
        if (page >= 0 && p->peer && p->peer->get(Aspect::OnPage).number != page) continue;
        out += p->name + "\r\n";
    }
    return out;
}

// A property read by its written name. read sets mark to "e" for a number and "s" for a text; the
// branches that set neither leave mark as the caller gave it.
std::string PartModel::property(const THashNode* part, std::string_view name, std::string& mark) {
    TObjNode* r = &createdRecord(*this, part, false);
    int prop = propertyNumber(name);
    if (prop < 0)
        raise(format("部品\"%s\"(\"%s\")の設定項目\"%s\"は未定義です。",
                     {r->name, kindName(r->kind), name}));
    std::string v = read(*r, prop, mark);
    return v;
}

// Reads one property of one part, from its peer's aspects or from the record, according to the
// kind. The e and s helpers return the text and set mark at the same time.
std::string PartModel::read(TObjNode& r, int prop, std::string& mark) {
    PartPeer& p = *r.peer;
    const int k = r.kind;
    // undefined raises the undefined-property error and never returns.
    auto undefined = [&] { notDefined(r, kPropertyNames[prop]); };
    auto e = [&](long long n) {
        mark = "e";
        return number(n);
    };
    auto s = [&](std::string t) {
        mark = "s";
        return t;
    };
    // A line kind's text reads as its lines joined with CRLF between them, so {"a","b",""} reads
    // as "a\r\nb\r\n", the inverse of what textLines writes.
    auto text = [&]() {
        PeerValue v = p.get(Aspect::Text);
        return kindIn(k, kLineKinds) ? joined(v.lines, false) : v.text;
    };
    // The item at the Selected index, or empty when the index is out of range, such as -1 when
    // nothing is selected.
    auto selectedItem = [&]() {
        PeerValue items = p.get(Aspect::Items);
        long long i = num(p, Aspect::Selected);
        return i >= 0 && i < static_cast<long long>(items.lines.size())
                   ? items.lines[static_cast<size_t>(i)]
                   : std::string();
    };
    // The tree path at the TreeSelection index, or empty when no node is selected.
    auto selectedNode = [&]() {
        PeerValue paths = p.get(Aspect::TreePaths);
        long long i = num(p, Aspect::TreeSelection);
        return i >= 0 && i < static_cast<long long>(paths.lines.size())
                   ? paths.lines[static_cast<size_t>(i)]
                   : std::string();
    };
    // Menu items and pop-ups have no place or size, so the geometry properties below raise the
    // undefined error for them.
    bool menu = k == pkMenu || k == pkPopup;
    switch (prop) {
        case pX:
            if (menu) undefined();
            return e(num(p, Aspect::Left));
        case pY:
            if (menu) undefined();
            return e(num(p, Aspect::Top));
        case pWidth:
        case pW:
            if (menu) undefined();
            // A form's width and height are those of its client area.
            return e(num(p, k == pkForm ? Aspect::ClientWidth : Aspect::Width));
        case pHeight:
        case pH:
            if (menu) undefined();
            return e(num(p, k == pkForm ? Aspect::ClientHeight : Aspect::Height));
        case pText:
        case pTitle:
            // A title reads in three ways. A browser gives its peer's title. Other kinds except
            // forms give the last recorded value, since write only records a title for them. A
            // form falls through and reads its text.
            if (prop == pTitle && k == pkBrowser) return s(p.get(Aspect::Title).text);
            if (prop == pTitle && k != pkForm) return s(r.recorded);
            if (kindIn(k, kTextKinds) || k == pkMenu) return s(text());
            switch (k) {
                case pkList: {
                    // A multi-select list reads the item of each selected index (held as text in
                    // SelectedItems), each followed by CRLF. Indexes out of range are skipped.
                    if (num(p, Aspect::MultiSelect)) {
                        PeerValue items = p.get(Aspect::Items);
                        std::string out;
                        for (auto& l : p.get(Aspect::SelectedItems).lines) {
                            long long i = rounded(l);
                            if (i >= 0 && i < static_cast<long long>(items.lines.size()))
                                out += items.lines[static_cast<size_t>(i)] + "\r\n";
                        }
                        return s(out);
                    }
                    return s(selectedItem());
                }
                case pkGrid:
                    return s(csvFromCells(std::move(p.get(Aspect::Cells).cells)));
                case pkBrowser:
                    return s(p.get(Aspect::Url).text);
                case pkRadio:
                    return s(selectedItem());
                case pkTabPage:
                    // A tab part's text is its page captions, each ended with CRLF.
                    return s(joined(p.get(Aspect::Pages).lines, true));
                default:
                    // Any other kind reads what was last recorded for it.
                    return s(r.recorded);
            }
        case pItems:
            switch (k) {
                case pkCombo:
                case pkList:
                case pkRadio:
                    return s(joined(p.get(Aspect::Items).lines, false));
                case pkForm:
                case pkPanel:
                case pkScrollBox:
                case pkTabPage:
                    // Containers read the names of the parts standing on them.
                    return s(itemsOnPart(r));
                case pkGrid:
                    return s(csvFromCells(std::move(p.get(Aspect::Cells).cells)));
                case pkTree:
                    return s(joined(p.get(Aspect::TreePaths).lines, false));
                default:
                    return s({});
            }
        case pValue:
            switch (k) {
                case pkBar:
                    return e(num(p, Aspect::Position));
                case pkCombo:
                case pkList:
                case pkRadio:
                    return e(num(p, Aspect::Selected));
                case pkGrid:
                    return e(num(p, Aspect::CurrentRow));
                case pkCheck:
                case pkMenu:
                    // A check box's or menu item's state reads as 1 or 0.
                    return e(num(p, Aspect::Checked) ? 1 : 0);
                case pkAnime:
                    return e(num(p, Aspect::Interval));
                case pkTabPage:
                    return e(num(p, Aspect::ActivePage));
                default:
                    return e(0);
            }
        case pPicture:
        case pAddPicture:
            return s(r.recorded);
        case pStretch:
            if (k == pkImage || k == pkForm || k == pkAnime)
                return e(num(p, Aspect::Stretch) ? 1 : 0);
            return {};
        case pMaximum:
            return e(k == pkBar ? num(p, Aspect::Maximum) : 0);
        case pMinimum:
            return e(k == pkBar ? num(p, Aspect::Minimum) : 0);
        case pDirection:
            if (k != pkBar) undefined();
            return s(num(p, Aspect::Vertical) ? "縦" : "横");
        case pButtonMode:
            if (k != pkAnime) undefined();
            // This value is returned without setting mark.
            return number(num(p, Aspect::ButtonMode));
        case pVisible:
            return e(num(p, Aspect::Visible) ? 1 : 0);
        case pEvent:
            // Reading "イベント" runs the main handler to its end before the read returns, and reads
            // as empty.
            runSlot(r.number, slotMain, true);
            return {};
        case pEditable:
            if (k == pkGrid || k == pkCombo || kindIn(k, kLineKinds | B(pkEdit) | B(pkTree)))
                return e(num(p, Aspect::Editable) ? 1 : 0);
            notDefined(r, kPropertyNames[prop]);
        case pTransparent:
            if (k == pkImage || k == pkForm || k == pkLabel || k == pkAnime)
                return e(num(p, Aspect::Transparent) ? 1 : 0);
            return e(0);
        case pBackground:
            // A radio part is excluded here although it is in kBackgroundKinds, so it always reads
            // 0.
            return e(kindIn(k, kBackgroundKinds) && k != pkRadio ? num(p, Aspect::Background) : 0);
        case pSize: {
            if (menu) undefined();
            long long l = num(p, Aspect::Left), t = num(p, Aspect::Top);
            long long w = num(p, k == pkForm ? Aspect::ClientWidth : Aspect::Width);
            long long h = num(p, k == pkForm ? Aspect::ClientHeight : Aspect::Height);
            // "(left,top,right,bottom)": left 10, top 20, width 100 and height 30 give
            // "(10,20,110,50)". A form uses its client size.
            return s("(" + number(l) + "," + number(t) + "," + number(l + w) + "," + number(t + h) +
                     ")");
        }
        case pName:
            return r.name;
        case pScrollBars: {
            if (!(k == pkMemo || k == pkRichEdit)) undefined();
            static const char* const kBars[] = {"", "縦", "横", "両方"};
            // The & 3 keeps the index inside the four names, which mirror the write: 0 none, 1
            // "縦", 2 "横", 3 "両方".
            return s(kBars[num(p, Aspect::ScrollBars) & 3]);
        }
        case pFontName:
            return s(kindIn(k, kFontKinds) ? p.get(Aspect::FontName).text : std::string());
        case pFontSize:
            return e(kindIn(k, kFontKinds) ? num(p, Aspect::FontSize) : 0);
        case pFontColour:
            return e(kindIn(k, kFontKinds) ? num(p, Aspect::FontColour) : 0);
        case pFileDrop:
            return {};
        case pResize:
            // A form reads 1 unless its border style is 1. Writing 1 or more sets style 2,
            // anything else sets style 1.
            return e(k == pkForm && num(p, Aspect::BorderStyle) != 1 ? 1 : 0);
        case pShortcut:
            return s(k == pkMenu ? p.get(Aspect::Shortcut).text : std::string());
        case pIme:
            return e(kindIn(k, kSelectionKinds) ? num(p, Aspect::InputMode) : 0);
        case pRepeat:
            return e(k == pkAnime ? num(p, Aspect::Repeat) : 0);
        case pSound:
            return s(k == pkAnime ? p.get(Aspect::Sound).text : std::string());
        case pSelectedText:
            if (kindIn(k, kSelectionKinds)) return s(p.get(Aspect::SelectedText).text);
            if (k == pkList) return s(selectedItem());
            // A tree's selected text is the last component of the selected node's path.
            if (k == pkTree) return s(lastComponent(selectedNode()));
            return s({});
        case pHandle:
            return e(num(p, Aspect::Handle));
        case pEnabled:
            return e(num(p, Aspect::Enabled) ? 1 : 0);
        case pSelectionStart:
            if (kindIn(k, kSelectionKinds)) return e(num(p, Aspect::SelectionStart));
            // A tree's selection start is the selected node's index in its path list.
            if (k == pkTree) return e(num(p, Aspect::TreeSelection));
            return e(0);
        case pSelectionLength:
            return e(kindIn(k, kSelectionKinds) ? num(p, Aspect::SelectionLength) : 0);
        case pUrl:
            return s(k == pkBrowser ? p.get(Aspect::Url).text : std::string());
        case pRightSide:
            if (menu) undefined();
            // The point gap() to the right of the part: with left 10 and width 100 it is (110 +
            // gap(), top). 下側 does the same below, using the height.
            return s("(" + number(num(p, Aspect::Left) + num(p, Aspect::Width) + gap()) + "," +
                     number(num(p, Aspect::Top)) + ")");
        case pBelow:
            if (menu) undefined();
            return s("(" + number(num(p, Aspect::Left)) + "," +
                     number(num(p, Aspect::Top) + num(p, Aspect::Height) + gap()) + ")");
        case pStyle:
            if (!(k == pkEdit || k == pkMemo || k == pkForm || k == pkPanel)) undefined();
            return e(num(p, Aspect::BorderStyle));
        case pPosition:
            if (menu) undefined();
            return s("(" + number(num(p, Aspect::Left)) + "," + number(num(p, Aspect::Top)) + ")");
        case pColumn:
            if (k == pkGrid) return number(num(p, Aspect::CurrentColumn));
            if (kindIn(k, kLineKinds)) return number(num(p, Aspect::CaretColumn));
            notDefined(r, kPropertyNames[prop]);
        case pLine:
            if (k == pkGrid) return number(num(p, Aspect::CurrentRow));
            if (kindIn(k, kLineKinds)) return number(num(p, Aspect::CaretLine));
            notDefined(r, kPropertyNames[prop]);
        case pKind:
            return std::string(kindName(k));
        case pLayout: {
            if (k == pkForm || menu) return s({});
            long long l = num(p, Aspect::Layout);
            // A stored layout outside 0..5 reads as empty.
            return s(l >= 0 && l < 6 ? kLayouts[l] : "");
        }
        case pMultiSelect:
            if (k != pkList) return {};
            return e(num(p, Aspect::MultiSelect) ? 1 : 0);
        case pPocket:
            return r.pocket;
        case pHint:
            return s(p.get(Aspect::Hint).text);
        case pWrap:
            if (kindIn(k, kLineKinds) || k == pkTabPage) return e(num(p, Aspect::Wrap) ? 1 : 0);
            notDefined(r, kPropertyNames[prop]);
        // The properties that reach here (the event properties other than イベント, ソート, ポップアップ) only
        // log a warning and read as empty.
        default:
            // the events and the properties only written: nothing to read
            script_.warning(format("\"%s,%s\"は、未定義です。", {r.name, kPropertyNames[prop]}));
            return {};
    }
}

// ---------------------------------------------------------------- writing

void PartModel::setProperty(THashNode* part, std::string_view name, const std::string& raw) {
    TObjNode* r = &createdRecord(*this, part, false);
    // そ is pointed at the part before the value is worked out, so an expression in the value can
    // name the part as そ.
    script_.pointAt("そ", part);
    int prop = propertyNumber(name);
    if (prop < 0)
        raise(format("部品\"%s\"(\"%s\")の設定項目\"%s\"は未定義です。",
                     {r->name, kindName(r->kind), name}));
    int number = r->number;
    std::string kind(kindName(r->kind));
    std::string partName = r->name;
    // the value as the property takes it
    std::string value;
    // The read-only properties keep their raw text. Their write always ends in the failure
    // message.
    bool readOnly =
        prop == pName || prop == pHandle || prop == pRightSide || prop == pBelow || prop == pKind;
    if (slotOf(prop) >= 0 || readOnly)
        value = raw;
    else if (prop == pSize || prop == pPosition)
        // coordinates as written, or the value of what names them
        value = raw.starts_with("(") || raw.starts_with("`") ? raw : script_.evaluate(raw);
    else if (prop == pItems || prop == pPicture || prop == pAddPicture)
        value = script_.expandLiteral(raw);
    else
        value = script_.evaluate(raw);
    // The failure message names the part, its kind and the property. A standard exception's own
    // text is appended to it.
    auto failed = [&](std::string_view own) {
        raise("オブジェクト\"" + partName +
              format("\"(%s)の項目,\"%s\"の設定に失敗しました。", {kind, kPropertyNames[prop]}) +
              std::string(own));
    };
    // (the value's working out may have destroyed the part)
    r = list_.get(number);
    // number, partName and kind were copied before the value was worked out, so this lookup and
    // the messages never touch the old record.
    if (!r || !r->peer) raise(format("部品\"%s\"は、作成されていません。", {partName}));
    if (readOnly) failed({});
    // Every failure inside write ends as the same failure message: a refusal, a script error
    // (EPola) or any other exception.
    try {
        write(*r, prop, value, true);
    } catch (const WriteRefused&) {
        failed({});
    } catch (const EPola&) {
        failed({});
    } catch (const std::exception& e) {
        failed(e.what());
    }
}

// Applies an already-worked-out value to the peer according to the kind. Combinations a kind does
// not support call refuse(), which setProperty reports. record keeps the value for the properties
// that read back r.recorded.
void PartModel::write(TObjNode& r, int prop, const std::string& v, bool) {
    PartPeer& p = *r.peer;
    const int k = r.kind;
    const bool menu = k == pkMenu || k == pkPopup;
    auto record = [&] { r.recorded = v; };
    auto setLines = [&](Aspect a, std::vector<std::string> lines) {
        p.set(a, PeerValue::ofLines(std::move(lines)));
    };
    auto setText = [&](const std::string& t) {
        if (kindIn(k, kLineKinds))
            p.set(Aspect::Text, textLines(t));
        else
            p.set(Aspect::Text, PeerValue::ofText(t));
    };
    // Replaces the selected item's text with v. Nothing changes when no item is selected.
    auto renameSelected = [&](Aspect items, Aspect selected) {
        PeerValue list = p.get(items);
        long long i = num(p, selected);
        if (i < 0 || i >= static_cast<long long>(list.lines.size())) return;
        list.lines[static_cast<size_t>(i)] = v;
        p.set(items, list);
    };
    // Event properties go to bindEvent before the switch, whatever the kind.
    if (int slot = slotOf(prop); slot >= 0) return bindEvent(r, slot, v);
    switch (prop) {
        case pX:
        case pY:
            if (menu) refuse();
            return setNum(p, prop == pX ? Aspect::Left : Aspect::Top, rounded(v));
        case pWidth:
        case pW:
            if (menu) refuse();
            // A form changes only its client width. Other kinds set Width and are then re-centred.
            // Height likewise ends with moveDrawingPlace.
            if (k == pkForm) return setNum(p, Aspect::ClientWidth, rounded(v));
            setNum(p, Aspect::Width, rounded(v));
            return centre(r);
        case pHeight:
        case pH:
            if (menu) refuse();
            if (k == pkForm) return setNum(p, Aspect::ClientHeight, rounded(v));
            setNum(p, Aspect::Height, rounded(v));
            return moveDrawingPlace(r);
        case pText:
        case pTitle:
            // Text and title are recorded first for every kind, so a title ignored below still
            // reads back.
            record();
            if (prop == pTitle && k != pkForm && k != pkBrowser) return;
            switch (k) {
                case pkButton: {
                    p.set(Aspect::Text, PeerValue::ofText(v));
                    // the caption's width in the button's own font
                    long long width = p.act(Act::MeasureText, PeerValue::ofText(v)).number;
                    if (width <= 0) width = static_cast<long long>(v.size()) * 8;
                    long long want = width + 10;
                    if (num(p, Aspect::Width) < want) setNum(p, Aspect::Width, want);
                    return;
                }
                case pkList:
                    // Writing the text of a list or radio part renames its selected item.
                    return renameSelected(Aspect::Items, Aspect::Selected);
                case pkRadio:
                    return renameSelected(Aspect::Items, Aspect::Selected);
                case pkGrid:
                    return p.set(Aspect::Cells, cellsFromCsv(v));
                case pkBrowser:
                    return p.set(Aspect::Title, PeerValue::ofText(v));
                case pkTabPage: {
                    // pages beyond the new lines go the way タブ削除 takes
                    // them, with the parts on them
                    std::vector<std::string> lines = splitLines(v);
                    for (size_t n = p.get(Aspect::Pages).lines.size(); n > lines.size(); --n)
                        removePage(r, static_cast<long long>(n) - 1);
                    return setLines(Aspect::Pages, std::move(lines));
                }
                case pkImage:
                    return;  // (the recorded value is all an image has)
                default:
                    // Kinds with no text of their own are refused.
                    if (kindIn(k, kTextKinds) || k == pkMenu) return setText(v);
                    refuse();
            }
        case pItems:
            switch (k) {
                case pkCombo: {
                    // A combo drops empty lines; lists and radio parts keep them.
                    std::vector<std::string> lines;
                    for (auto& l : splitLines(v))
                        if (!l.empty()) lines.push_back(l);
                    return setLines(Aspect::Items, std::move(lines));
                }
                case pkList:
                case pkRadio:
                    return setLines(Aspect::Items, splitLines(v));
                case pkGrid:
                    return p.set(Aspect::Cells, cellsFromCsv(v));
                case pkTree: {
                    // Writing items replaces every tree path, starting from an empty list, unlike
                    // addTreeItems. The selection is cleared because the old indexes no longer
                    // hold.
                    std::vector<std::string> paths;
                    addTreePaths(paths, v);
                    setNum(p, Aspect::TreeSelection, -1);
                    return setLines(Aspect::TreePaths, std::move(paths));
                }
                default:
                    // Writing items to a container moves the named parts onto it.
                    if (kindIn(k, kContainerKinds)) return moveOnto(r, v);
                    refuse();
            }
        case pValue: {
            record();
            long long n = rounded(v);
            switch (k) {
                case pkBar:
                    // (a negative position is ignored; any other is kept within the range)
                    if (n < 0) return;
                    // The position is raised to the minimum first and then lowered to the maximum,
                    // so the maximum wins when the minimum exceeds it. With a range of 0..100,
                    // writing 150 gives 100.
                    n = std::min(std::max(n, num(p, Aspect::Minimum)), num(p, Aspect::Maximum));
                    return setNum(p, Aspect::Position, n);
                case pkCombo:
                case pkList:
                case pkRadio: {
                    PeerValue items = p.get(Aspect::Items);
                    // An index out of range is ignored. A combo also shows the chosen item as its
                    // text.
                    if (n < 0 || n >= static_cast<long long>(items.lines.size())) return;
                    setNum(p, Aspect::Selected, n);
                    if (k == pkCombo)
                        p.set(Aspect::Text, PeerValue::ofText(items.lines[static_cast<size_t>(n)]));
                    return;
                }
                case pkGrid:
                    if (n < 0 || n >= num(p, Aspect::CellRows)) return;
                    // A row outside 0..CellRows-1 is ignored, and row 0 becomes row 1.
                    return setNum(p, Aspect::CurrentRow, std::max(n, 1LL));
                case pkCheck:
                case pkMenu:
                    return setNum(p, Aspect::Checked, n != 0 ? 1 : 0);
                case pkAnime:
                    return setNum(p, Aspect::Interval, n);
                case pkTabPage:
                    // A non-numeric value selects page 0.
                    return setNum(p, Aspect::ActivePage, numeric(v) ? n : 0);
                default:
                    refuse();
            }
        }
        case pPicture:
            record();
            switch (k) {
                case pkButton:
                case pkImage:
                case pkForm:
                    // Buttons pass false as the fourth argument of showPictureFile; images and
                    // forms pass true.
                    return showPictureFile(r.number, p, v, k != pkButton, script_.host());
                case pkAnime: {
                    std::vector<std::string> files;
                    // Each non-empty line is an animation frame file. This write passes false to
                    // showFrames, and 追加画像 passes true.
                    for (auto& l : splitLines(v))
                        if (!l.empty()) files.push_back(l);
                    return showFrames(r.number, p, files, false, script_.host());
                }
                // A menu item keeps only the recorded picture name.
                case pkMenu:
                    return;
                default:
                    refuse();
            }
        case pAddPicture: {
            record();
            if (k != pkAnime) refuse();
            std::vector<std::string> files;
            for (auto& l : splitLines(v))
                if (!l.empty()) files.push_back(l);
            return showFrames(r.number, p, files, true, script_.host());
        }
        case pStretch:
            if (!(k == pkImage || k == pkForm || k == pkAnime)) refuse();
            return setNum(p, Aspect::Stretch, rounded(v) > 0);
        case pMaximum:
        case pMinimum:
            if (k != pkBar) refuse();
            record();
            return setNum(p, prop == pMaximum ? Aspect::Maximum : Aspect::Minimum, rounded(v));
        case pDirection:
            if (k != pkBar) refuse();
            // Only "縦" (after trimming) makes the bar vertical; any other text makes it
            // horizontal.
            return setNum(p, Aspect::Vertical, trimBlanksView(v) == "縦");
        case pButtonMode:
            if (k != pkAnime) refuse();
            return setNum(p, Aspect::ButtonMode, rounded(v));
        case pVisible:
            return setNum(p, Aspect::Visible, rounded(v) != 0);
        case pEditable: {
            record();
            long long n = rounded(v);
            // Edits, combos and line kinds take any non-zero value as on. Grids and trees need 1
            // or more, so -1 turns them off.
            if (kindIn(k, kLineKinds | B(pkEdit))) return setNum(p, Aspect::Editable, n != 0);
            if (k == pkCombo) return setNum(p, Aspect::Editable, n != 0);
            if (k == pkGrid) return setNum(p, Aspect::Editable, n >= 1);
            if (k == pkTree) return setNum(p, Aspect::Editable, n >= 1);
            refuse();
        }
        case pTransparent:
            record();
            if (!(k == pkImage || k == pkForm || k == pkLabel || k == pkAnime)) refuse();
            return setNum(p, Aspect::Transparent, rounded(v) > 0);
        case pBackground: {
            if (!kindIn(k, kBackgroundKinds)) refuse();
            // A text that is not a colour stores -1. A form's picture is then resized to its
            // client size with the new colour.
            long long c = colourOf(v, -1);
            setNum(p, Aspect::Background, c);
            if (k == pkForm)
                resizePicture(r.number, p, static_cast<int>(num(p, Aspect::ClientWidth)),
                              static_cast<int>(num(p, Aspect::ClientHeight)), c, true);
            return;
        }
        case pSize: {
            if (menu) refuse();
            // Up to four coordinate texts, each evaluated and rounded; the missing ones count as
            // 0. "(10,20,110,50)" gives left 10, top 20, width 100 and height 30.
            std::vector<std::string> texts = media::coordinateTexts(v);
            if (texts.size() > 4)
                throw PlainError("座標の指定エラー。引数が多すぎます。\"" + v + "\"");
            long long c[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < texts.size(); ++i) c[i] = rounded(script_.evaluate(texts[i]));
            setNum(p, Aspect::Left, c[0]);
            setNum(p, Aspect::Top, c[1]);
            // A form sets its client size and resizes its picture with its current background.
            // Other kinds set their outer size, then are re-centred and move the drawing place.
            if (k == pkForm) {
                setNum(p, Aspect::ClientWidth, c[2] - c[0]);
                setNum(p, Aspect::ClientHeight, c[3] - c[1]);
                resizePicture(r.number, p, static_cast<int>(c[2] - c[0]),
                              static_cast<int>(c[3] - c[1]), num(p, Aspect::Background), false);
                return;
            }
            setNum(p, Aspect::Width, c[2] - c[0]);
            setNum(p, Aspect::Height, c[3] - c[1]);
            centre(r);
            return moveDrawingPlace(r);
        }
        case pPosition: {
            if (menu) refuse();
            int x = 0, y = 0;
            readCoordinates(v, x, y);
            setNum(p, Aspect::Left, x);
            return setNum(p, Aspect::Top, y);
        }
        case pScrollBars: {
            if (!(k == pkMemo || k == pkRichEdit)) refuse();
            std::string_view t = trimBlanksView(v);
            // The scroll-bar text maps to 0..3, mirroring read's table; an unknown text gives 0.
            return setNum(p, Aspect::ScrollBars,
                          t == "縦"     ? 1
                          : t == "横"   ? 2
                          : t == "両方" ? 3
                                        : 0);
        }
        case pFontName: {
            if (!kindIn(k, kFontKinds)) refuse();
            // The setting is parsed with the variable 文字サイズ passed as the size. The style bits are
            // 1 for bold, 2 for italic and 4 for underline.
            std::string size = script_.variable("文字サイズ");
            media::FontSetting f = media::parseFontSetting(v, size);
            p.set(Aspect::FontName, PeerValue::ofText(f.name));
            setNum(p, Aspect::FontSize, f.points);
            return setNum(p, Aspect::FontStyle,
                          (f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0));
        }
        case pFontSize:
            if (!kindIn(k, kFontKinds)) refuse();
            // A non-numeric font size gives 9.
            return setNum(p, Aspect::FontSize, numeric(v) ? rounded(v) : 9);
        case pFontColour:
            if (!kindIn(k, kFontKinds)) refuse();
            return setNum(p, Aspect::FontColour, colourOf(v, 0));
        case pFileDrop:
            // Any text other than "0" after trimming turns drops on, an empty text included.
            return setNum(p, Aspect::AcceptDrops, trimBlanksView(v) != "0");
        case pResize:
            if (k != pkForm) refuse();
            return setNum(p, Aspect::BorderStyle, rounded(v) >= 1 ? 2 : 1);
        case pShortcut:
            if (k != pkMenu) refuse();
            record();
            return p.set(Aspect::Shortcut, PeerValue::ofText(v));
        case pIme: {
            record();
            if (!kindIn(k, kSelectionKinds)) refuse();
            long long n = rounded(v);
            // Input modes 1 to 4 are kept; any other value gives 0.
            return setNum(p, Aspect::InputMode, n >= 1 && n <= 4 ? n : 0);
        }
        case pRepeat:
            if (k != pkAnime) refuse();
            return setNum(p, Aspect::Repeat, rounded(v));
        case pSound:
            if (k != pkAnime) refuse();
            return p.set(Aspect::Sound, PeerValue::ofText(v));
        case pSelectedText:
            if (kindIn(k, kSelectionKinds))
                return p.set(Aspect::SelectedText, PeerValue::ofText(v));
            // A list's selected text renames its selected item.
            if (k == pkList) return renameSelected(Aspect::Items, Aspect::Selected);
            if (k == pkTree) {
                PeerValue paths = p.get(Aspect::TreePaths);
                long long i = num(p, Aspect::TreeSelection);
                if (i < 0 || i >= static_cast<long long>(paths.lines.size())) return;
                std::string old = paths.lines[static_cast<size_t>(i)];
                // The last component is replaced and the rest of the path kept. Renaming "A\B" to
                // "C" gives "A\C", and "A\B\x" becomes "A\C\x", while "A\Bz" is untouched because
                // only a "\" after the old path counts.
                std::string renamed = old.substr(0, old.size() - lastComponent(old).size()) + v;
                // the node's descendants keep their place under its new text
                for (auto& path : paths.lines) {
                    if (path == old)
                        path = renamed;
                    else if (path.compare(0, old.size() + 1, old + "\\") == 0)
                        path = renamed + path.substr(old.size());
                }
                return p.set(Aspect::TreePaths, paths);
            }
            refuse();
        case pEnabled:
            return setNum(p, Aspect::Enabled, rounded(v) != 0);
        case pSelectionStart:
            if (kindIn(k, kSelectionKinds)) return setNum(p, Aspect::SelectionStart, rounded(v));
            if (k == pkTree) {
                long long n = rounded(v);
                // Any index below the path count is stored, negative ones included; those read
                // back as no selection.
                if (n < static_cast<long long>(p.get(Aspect::TreePaths).lines.size()))
                    setNum(p, Aspect::TreeSelection, n);
                return;
            }
            refuse();
        case pSelectionLength:
            if (!kindIn(k, kSelectionKinds)) refuse();
            return setNum(p, Aspect::SelectionLength, rounded(v));
        case pUrl:
            if (k != pkBrowser) refuse();
            return p.set(Aspect::Url, PeerValue::ofText(v));
        case pStyle:
            if (!(k == pkEdit || k == pkMemo || k == pkForm || k == pkPanel)) refuse();
            return setNum(p, Aspect::BorderStyle, rounded(v));
        case pColumn:
            if (k == pkGrid) return setNum(p, Aspect::CurrentColumn, rounded(v));
            if (kindIn(k, kLineKinds)) return setNum(p, Aspect::CaretColumn, rounded(v));
            refuse();
        case pLine:
            if (k == pkGrid) return setNum(p, Aspect::CurrentRow, rounded(v));
            if (kindIn(k, kLineKinds)) return setNum(p, Aspect::CaretLine, rounded(v));
            refuse();
        case pSort:
            if (!(k == pkCombo || k == pkList || k == pkGrid)) refuse();
            return setNum(p, Aspect::Sorted, rounded(v) != 0);
        case pLayout: {
            std::string_view t = trimBlanksView(v);
            long long at = -1;
            // The layout names are looked up first, so an unknown name raises even on a form.
            for (long long i = 0; i < 6; ++i)
                if (t == kLayouts[i]) at = i;
            if (at < 0) throw PlainError("レイアウトは、上下左右なし全体から指定してください。");
            // Forms and menu parts refuse a layout even when its name is valid.
            if (k == pkForm || menu) throw PlainError("レイアウトの設定に失敗");
            return setNum(p, Aspect::Layout, at);
        }
        case pMultiSelect:
            // Only exactly "1" (after trimming) turns multi-select on. Other kinds accept the
            // write and change nothing.
            if (k == pkList) setNum(p, Aspect::MultiSelect, trimBlanksView(v) == "1");
            return;
        case pPocket:
            r.pocket = v;
            return;
        case pPopup: {
            // The named part must be a pop-up menu. Only the kinds in kPopupKinds keep its name;
            // the others accept the write silently.
            TObjNode* menuPart = byName(v);
            if (!menuPart || menuPart->kind != pkPopup)
                throw PlainError("\"" + v + "\"は、ポップアップメニューではありません。");
            if (kindIn(k, kPopupKinds)) r.popup = menuPart->name;
            return;
        }
        case pHint:
            return p.set(Aspect::Hint, PeerValue::ofText(v));
        case pWrap:
            if (kindIn(k, kLineKinds)) return setNum(p, Aspect::Wrap, rounded(v) >= 1);
            if (k == pkTabPage) return setNum(p, Aspect::Wrap, rounded(v) == 1);
            refuse();
        default:
            refuse();
    }
}

// ---------------------------------------------------------------- the part commands' trees

void PartModel::addTreeItems(TObjNode& r, const std::string& lines) {
    // The current paths are extended without clearing them, and the whole list goes to the peer
    // through AddTreePaths.
    std::vector<std::string> paths = r.peer->get(Aspect::TreePaths).lines;
    addTreePaths(paths, lines);
    r.peer->act(Act::AddTreePaths, PeerValue::ofLines(std::move(paths)));
}

void PartModel::treeNode(TObjNode& r, Act act, std::string path) {
    // (the last "\" counts only where a character begins)
    size_t last = std::string::npos;
    // last tracks where the final character begins, so a trail byte equal to "\" is not taken for
    // a trailing separator.
    for (size_t i = 0; i < path.size(); i += isLead(path[i]) && i + 1 < path.size() ? 2 : 1)
        last = i;
    if (last != std::string::npos && path[last] == '\\') path.erase(last);
    // A path not in the tree changes nothing. An empty path skips the check when opening or
    // closing, so the peer receives it. An empty path to delete still goes through the check and
    // does nothing unless "" is itself a listed path.
    if (!path.empty() || act == Act::DeletePath) {
        std::vector<std::string> paths = r.peer->get(Aspect::TreePaths).lines;
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) return;
    }
    r.peer->act(act, PeerValue::ofText(std::move(path)));
}

void PartModel::moveOnto(TObjNode& r, const std::string& lines) {
    // Each line names one part to move, and blank lines are skipped.
    for (const std::string& l : splitLines(lines)) {
        std::string name(trimBlanksView(l));
        if (name.empty()) continue;
        TObjNode* part = list_.findByName(name);
        // Unknown names, the main window, the container itself and parts without a peer are all
        // refused.
        if (!part || part->number == 0 || part == &r || !part->peer)
            throw PlainError("\"" + name + "\"は、部品ではありません。");
        // (a part never goes onto one that stands on it)
        for (TObjNode* up = &r; up && up->number != 0;) {
            // The walk goes up from r through the parents to the main window. Meeting part on the
            // way means part carries r: for a panel P standing on form F, moving F onto P finds F
            // above P.
            if (up == part) throw PlainError("\"" + name + "\"は、部品ではありません。");
            up = list_.get(up->parent);
        }
        // The record's parent and the peer's parent change together, so itemsOnPart lists what the
        // screen shows.
        part->parent = r.number;
        part->peer->setParent(r.peer);
    }
}

// ---------------------------------------------------------------- the main value

std::string PartModel::value(const THashNode* part, std::string& mark) {
    // The value a part word stands for on its own, which needs a control.
    TObjNode* r = &createdRecord(*this, part, true);
    PartPeer& p = *r->peer;
    mark = "s";
    switch (r->kind) {
        case pkButton:
        case pkEdit:
        case pkCombo:
        case pkMemo:
        case pkLabel:
        case pkPanel:
        case pkRichEdit:
        case pkForm:
        case pkMenu:
        case pkSourceEditor:
        case pkGrid:
            // These kinds read their "テキスト", and read sets the mark.
            return read(*r, pText, mark);
        case pkImage:
            // An image's value is its recorded file name, trimmed.
            return std::string(trimBlanksView(r->recorded));
        case pkBar:
            mark = "e";
            return number(num(p, Aspect::Position));
        case pkList:
        case pkRadio:
            mark = "e";
            return number(num(p, Aspect::Selected));
        case pkCheck:
            mark = "e";
            return num(p, Aspect::Checked) ? "1" : "0";
        case pkTree: {
            PeerValue paths = p.get(Aspect::TreePaths);
            long long i = num(p, Aspect::TreeSelection);
            // A tree's value is the last component of the selected node's path, or empty when none
            // is selected.
            return i >= 0 && i < static_cast<long long>(paths.lines.size())
                       ? lastComponent(paths.lines[static_cast<size_t>(i)])
                       : std::string();
        }
        case pkSplitter: {
            long long l = num(p, Aspect::Layout);
            // A splitter reads its layout name for 1 to 5; 0 ("なし") reads as empty.
            return l >= 1 && l < 6 ? kLayouts[l] : "";
        }
        default:
            // Any other kind has no value of its own and raises.
            raise(format("部品\"%s\"から、直接値を得ることは出来ません。", {r->name}));
    }
}

// Writes a part's main value straight to the peer. Unlike write, it makes no kind checks and
// records nothing, except for an image's file name.
void PartModel::setValue(THashNode* part, const std::string& v) {
    TObjNode* r = &createdRecord(*this, part, true);
    PartPeer& p = *r->peer;
    switch (r->kind) {
        case pkButton:
        case pkEdit:
        case pkCombo:
        case pkMemo:
        case pkLabel:
        case pkPanel:
        case pkRichEdit:
        case pkForm:
        case pkMenu:
        case pkSourceEditor:
            // Line kinds go through textLines, so a final break becomes an empty last line.
            if (kindIn(r->kind, kLineKinds))
                return p.set(Aspect::Text, textLines(v));
            return p.set(Aspect::Text, PeerValue::ofText(v));
        case pkGrid:
            return p.set(Aspect::Cells, cellsFromCsv(v));
        case pkImage:
            r->recorded = v;
            // The name is recorded untrimmed but shown trimmed.
            return showPictureFile(r->number, p, std::string(trimBlanksView(v)), true,
                                   script_.host());
        case pkBar:
            // The bar position is stored as given, without the range clamp that writing 値 applies.
            return setNum(p, Aspect::Position, rounded(v));
        case pkList:
        case pkRadio: {
            long long n = rounded(v);
            // -1 is accepted here, so a written -1 clears the selection; any other index out of
            // range is ignored.
            if (n >= -1 && n < static_cast<long long>(p.get(Aspect::Items).lines.size()))
                setNum(p, Aspect::Selected, n);
            return;
        }
        case pkCheck:
            // Only a positive value checks the box.
            return setNum(p, Aspect::Checked, rounded(v) > 0);
        default:
            // Other kinds ignore a written value.
            return;
    }
}

void PartModel::readPropertyAsVerb(const std::string& owner, std::string_view name) {
    THashNode* word = nullptr;
    // living raises when the part is not created, and word receives its part word.
    TObjNode* r = living(owner, true, &word);
    // mark starts as "s", so properties read without a mark (名前, ポケット, 種類) give a text result.
    std::string mark = "s";
    int prop = propertyNumber(name);
    if (prop < 0)
        raise(format("部品\"%s\"(\"%s\")の設定項目\"%s\"は未定義です。",
                     {r->name, kindName(r->kind), name}));
    std::string v = read(*r, prop, mark);
    // The value goes into それ with its type mark.
    script_.setResult(std::move(v), mark);
}

}  // namespace pola
