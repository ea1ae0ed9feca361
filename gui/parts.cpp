/*
 * Keeps every part of a script as a record in a list indexed by part number, each tied to a peer
 * from the backend and to a part word in the script's dictionary. start() empties the list and
 * puts the main window at number 0. create() and createUnplaced() build a record, give its peer
 * its first settings, and hand it to finishCreation(), which registers the word before the record
 * is appended. Destruction retires a record: the parts standing on it go first, its peer is
 * emptied and hidden, and its slot is left empty. The retired records and the peers they own stay
 * alive in retired_ until a posted collect() frees them, and it does not run while delivering_ is
 * above zero.
 */
#include "gui/parts.h"

#include <cmath>

#include "core/errors.h"
#include "core/sjis.h"
#include "gui/part_pictures.h"
#include "library/media/notation.h"

namespace pola {

namespace {

// The width a byte of a button's caption asks for at creation: the width of
// "W" in the main window's font (8 when the window cannot measure it).
int captionByteWidth(PartPeer& mainWindow) {
    // Any answer outside 1 to 99, including 0 from a window that cannot measure, falls back to 8.
    long long w = mainWindow.act(Act::MeasureText, PeerValue::ofText("W")).number;
    return w > 0 && w < 100 ? static_cast<int>(w) : 8;
}

// A name starting with a double quote or a back quote is evaluated as an expression. Any other
// name is taken as written.
bool quoted(std::string_view s) {
    return !s.empty() && (s[0] == '"' || s[0] == '`');
}

// Coordinates as a message shows them (a literal without its back quotes).
std::string shownCoordinates(std::string_view written) {
    std::string_view t = trimBlanksView(written);
    // For example, "`10,20`" is shown as 10,20.
    if (t.size() >= 2 && t.front() == '`' && t.back() == '`') t = t.substr(1, t.size() - 2);
    return std::string(t);
}

}  // namespace

// ---------------------------------------------------------------- the list

int TObjList::add(std::unique_ptr<TObjNode> node) {
    // The returned index is the old size. create() takes list_.size() as the new number before
    // adding, so index and number agree.
    items_.push_back(std::move(node));
    return static_cast<int>(items_.size()) - 1;
}

TObjNode* TObjList::findByName(std::string_view name) const {
    // Gives the first record with that name. Empty slots never match.
    int i = indexOf(name);
    return i < 0 ? nullptr : items_[i].get();
}

int TObjList::indexOf(std::string_view name) const {
    // Empty slots left by take() are skipped.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] && items_[i]->name == name) return static_cast<int>(i);
    return -1;
}

TObjNode* TObjList::get(int index) const {
    // An index out of range gives null. So does a slot that take() has emptied.
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    return items_[index].get();
}

std::unique_ptr<TObjNode> TObjList::take(int index) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    // Moves the record out and leaves a null slot, so the numbers of the other records do not
    // shift.
    return std::move(items_[index]);
}

void TObjList::put(int index, std::unique_ptr<TObjNode> node) {
    // An index out of range is ignored; the list never grows here.
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
    items_[index] = std::move(node);
}

// ---------------------------------------------------------------- the model

PartModel::PartModel(Backend& backend, PartScript& script)
    : backend_(backend), script_(script), alive_(std::make_shared<bool>(true)) {}

PartModel::~PartModel() = default;

// The order matters. The main window's record must be at index 0, because its event raiser and
// part word both use number 0. Its peer belongs to the backend, so ownedPeer stays empty.
void PartModel::start() {
    list_.clear();
    retired_.clear();
    lastTopMenu_ = -1;
    pathSeparators_.clear();
    auto node = std::make_unique<TObjNode>();
    node->name = "母艦";
    node->kind = pkForm;
    node->number = 0;
    node->parent = -1;
    node->peer = &backend_.parts().mainWindow();
    list_.add(std::move(node));
    backend_.parts().setMainWindowEvents(raiserFor(0));
    script_.addPartWord("母艦", 0);
}

int PartModel::gap() {
    std::string g = script_.variable("部品配置間隔");
    std::string_view t = trimBlanksView(g);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Falls back to 8 when the variable is blank, or does not start with a digit or with '-' or
    // '$' followed by more. For example, "abc" and "-" both give 8, while "12.6" rounds to 13.
    if (t.empty() || !(digit(t[0]) || ((t[0] == '-' || t[0] == '$') && t.size() > 1))) return 8;
    return static_cast<int>(std::llround(toNumber(t)));
}

void PartModel::readCoordinates(std::string_view written, int& x, int& y) {
    std::string text(trimBlanksView(written));
    // A variable's name stands for its value: the coordinates are read from what it holds.
    if (THashNode* w = script_.findWord(text); w && w->kind == kVariable) text = w->getValue();
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> v = media::coordinateTexts(text);
        // Only the first round may see a single piece, so an expression is evaluated at most once
        // before being split. A single piece on the second round falls through to the error.
        if (v.size() == 1 && round == 0) {
            // a single expression: its value is read again
            text = script_.evaluate(v[0]);
            continue;
        }
        if (v.size() != 2) throw PlainError("座標の指定エラー");
        // Each half is evaluated on its own and rounded. For example, "10,20" gives x=10 and y=20,
        // and "1.5,2" gives x=2 and y=2.
        x = static_cast<int>(std::llround(toNumber(script_.evaluate(v[0]))));
        y = static_cast<int>(std::llround(toNumber(script_.evaluate(v[1]))));
        return;
    }
}

THashNode* PartModel::create(const std::string& written, std::string_view coordinates, bool omitted,
                             const std::string& kindText, std::string_view suffix) {
    auto fail = [&](const std::string& m) { raise(m + std::string(suffix)); };
    // A quoted name is evaluated. An empty result, or a name already in the dictionary, is refused
    // with the caller's suffix appended.
    std::string name = quoted(written) ? script_.evaluate(written) : written;
    if (name.empty() || script_.findWord(name))
        fail(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
    DrawingPlace& place = script_.place();
    // The drawing place gives the default position when the coordinates are omitted.
    int x = place.x, y = place.y;
    if (!omitted) {
        try {
            readCoordinates(coordinates, x, y);
        } catch (const std::exception&) {
            // Any failure while reading the coordinates becomes this one message, which quotes the
            // coordinates as written.
            fail(format("部品\"%s\"は、未定義なので、作成できません。座標指定に誤りがあります。\"",
                        {name}) +
                 shownCoordinates(coordinates) + "\"");
        }
    }
    int kind = kindNamed(kindText);
    // A menu cannot be made here; createUnplaced() routes menus to makeMenuItem().
    if (kind < 0 || kind == pkMenu)
        fail(format("部品\"%s\"は、未定義なので、作成できません。", {kindText}));
    // The next free index. The list only grows, so numbers of retired records are not handed out
    // again by this path.
    int number = static_cast<int>(list_.size());
    auto node = std::make_unique<TObjNode>();
    node->kind = kind;
    node->number = number;
    // Forms and popups stand alone with parent -1. Every other part stands on the main window,
    // number 0.
    node->parent = kind == pkForm || kind == pkPopup ? -1 : 0;
    // The record owns this peer through ownedPeer, and peer points at it.
    node->ownedPeer = backend_.parts().create(kind, name, nullptr, raiserFor(number));
    node->peer = node->ownedPeer.get();
    PartPeer& p = *node->peer;
    const PartKindInfo& info = kindInfo(kind);
    int width = info.width;
    std::string caption = captionFor(name, info.name);
    switch (kind) {
        case pkButton:
            // A button is widened to fit its caption. For example, a 10-byte caption with a byte
            // width of 8 asks for 80, and the wider of that and the kind's default wins.
            width = std::max<int>(width, static_cast<int>(caption.size()) *
                                             captionByteWidth(backend_.parts().mainWindow()));
            // A button then takes its caption like a label, a check box or a form.
            [[fallthrough]];
        case pkLabel:
        case pkCheck:
        case pkForm:
            p.set(Aspect::Text, PeerValue::ofText(caption));
            break;
        case pkBar:
        case pkTrack:
            p.set(Aspect::Minimum, PeerValue::of(0));
            p.set(Aspect::Maximum, PeerValue::of(100));
            p.set(Aspect::Position, PeerValue::of(0));
            break;
        case pkCombo:
        case pkList:
        case pkRadio:
            // These list kinds start with Selected at -1.
            p.set(Aspect::Selected, PeerValue::of(-1));
            break;
        case pkTree:
            p.set(Aspect::TreeSelection, PeerValue::of(-1));
            break;
        case pkMemo:
        case pkRichEdit:
        case pkSourceEditor:
            p.set(Aspect::ScrollBars, PeerValue::of(3));
            break;
        default:
            break;
    }
    // the text font: the drawing's font settings at the time
    constexpr unsigned kTextFont =
        kindBit(pkButton) | kindBit(pkEdit) | kindBit(pkCombo) | kindBit(pkList) | kindBit(pkMemo) |
        kindBit(pkForm) | kindBit(pkGrid) | kindBit(pkLabel) | kindBit(pkCheck) | kindBit(pkTrack) |
        kindBit(pkSourceEditor) | kindBit(pkRadio) | kindBit(pkRichEdit);
    if (kindIn(kind, kTextFont)) {
        std::string size = script_.variable("文字サイズ");
        // A size that is zero, negative or not a number falls back to 12 before the font is
        // parsed.
        if (toNumber(size) <= 0) size = "12";
        media::FontSetting font = media::parseFontSetting(script_.variable("文字書体"), size);
        p.set(Aspect::FontName, PeerValue::ofText(font.name));
        p.set(Aspect::FontSize, PeerValue::of(font.points));
        // A track bar gets the font name and size but no style. Only labels and forms also take
        // the drawing colour.
        if (kind != pkTrack)
            p.set(Aspect::FontStyle, PeerValue::of((font.bold ? 1 : 0) | (font.italic ? 2 : 0) |
                                                   (font.underline ? 4 : 0)));
        if (kind == pkLabel || kind == pkForm)
            p.set(Aspect::FontColour,
                  PeerValue::of(media::colourFromText(script_.variable("文字色"))));
    }
    if (kind == pkLabel) p.set(Aspect::Transparent, PeerValue::of(1));
    // A form is sized by its client area. Its left and top are not set, and only the drawing
    // place's y is carried over.
    if (kind == pkForm) {
        p.set(Aspect::ClientWidth, PeerValue::of(info.width));
        p.set(Aspect::ClientHeight, PeerValue::of(info.height));
        p.set(Aspect::Background, PeerValue::of(0xFFFFFF));
        p.set(Aspect::BorderStyle, PeerValue::of(2));
        p.set(Aspect::Visible, PeerValue::of(1));
        place.y = y;
    } else if (kind == pkPopup) {
        place.y = y;
    } else {
        p.set(Aspect::Width, PeerValue::of(width));
        p.set(Aspect::Height, PeerValue::of(info.height));
        int left = x;
        // When centring is on, the given x is replaced. For example, a client width of 640 and a
        // part width of 100 give a left of 270, using integer division.
        if (place.centring) {
            long long client = backend_.parts().mainWindow().get(Aspect::ClientWidth).number;
            left = static_cast<int>((client - p.get(Aspect::Width).number) / 2);
        }
        p.set(Aspect::Left, PeerValue::of(left));
        p.set(Aspect::Top, PeerValue::of(y));
        p.set(Aspect::Visible, PeerValue::of(1));
        p.set(Aspect::Enabled, PeerValue::of(1));
        // The next part goes below this one. For example, y=10, height 24 and gap 8 set place.y to
        // 42.
        place.y = y + static_cast<int>(p.get(Aspect::Height).number) + gap();
    }
    return finishCreation(std::move(node), name);
}

THashNode* PartModel::createUnplaced(const std::string& name, int kind, std::string_view suffix) {
    // ("作る" of a name ending in "メニュー": a top-level item of the main menu)
    if (kind == pkMenu) return makeMenuItem(nullptr, name, suffix);
    // Same rules as create(), but the part gets no size or position. It stands alone with parent
    // -1, and its caption comes from the kind's name.
    if (name.empty() || script_.findWord(name))
        raise(format("部品\"%s\"は、既に存在するので、作成できません。", {name}) +
              std::string(suffix));
    int number = static_cast<int>(list_.size());
    auto node = std::make_unique<TObjNode>();
    node->kind = kind;
    node->number = number;
    node->parent = -1;
    node->ownedPeer = backend_.parts().create(kind, name, nullptr, raiserFor(number));
    node->peer = node->ownedPeer.get();
    node->peer->set(Aspect::Text, PeerValue::ofText(captionFor(name, kindName(kind))));
    node->peer->set(Aspect::Visible, PeerValue::of(1));
    node->peer->set(Aspect::Enabled, PeerValue::of(1));
    return finishCreation(std::move(node), name);
}

THashNode* PartModel::finishCreation(std::unique_ptr<TObjNode> node, const std::string& name) {
    int number = node->number;
    // (the word first: a name the dictionary refuses leaves no record behind)
    THashNode* word = script_.addPartWord(name, number);
    node->name = name;
    list_.add(std::move(node));
    // The new part's word becomes what "そ" points at.
    script_.pointAt("そ", word);
    return word;
}

// ---------------------------------------------------------------- placement

void PartModel::centre(TObjNode& r) {
    // Only parts placed inside something are centred; forms, menus and popups are skipped.
    if (!script_.place().centring || r.kind == pkForm || r.kind == pkMenu || r.kind == pkPopup)
        return;
    long long width;
    TObjNode* parent = list_.get(r.parent);
    // A panel, scroll box or tab page parent other than the main window gives its outer Width. Any
    // other living parent gives its ClientWidth, and a missing parent falls back to the main
    // window.
    if (parent && parent->number != 0 && parent->peer &&
        (parent->kind == pkPanel || parent->kind == pkScrollBox || parent->kind == pkTabPage))
        width = parent->peer->get(Aspect::Width).number;
    else if (parent && parent->peer)
        width = parent->peer->get(Aspect::ClientWidth).number;
    else
        width = backend_.parts().mainWindow().get(Aspect::ClientWidth).number;
    long long w = r.peer->get(Aspect::Width).number;
    // Halves are rounded. For example, (300-101)*0.5 = 99.5 gives a left of 100.
    r.peer->set(Aspect::Left, PeerValue::of(std::llround((width - w) * 0.5)));
}

void PartModel::moveDrawingPlace(TObjNode& r) {
    DrawingPlace& place = script_.place();
    // Puts the drawing place at the part's left, below its bottom edge plus the gap.
    place.y =
        static_cast<int>(r.peer->get(Aspect::Top).number + r.peer->get(Aspect::Height).number) +
        gap();
    place.x = static_cast<int>(r.peer->get(Aspect::Left).number);
}

// ---------------------------------------------------------------- lookup

TObjNode* PartModel::recordOf(const THashNode* part) const {
    // A null word, a word that is not a part, or a part whose slot is empty all give null.
    return part && part->kind == kPart ? list_.get(part->number) : nullptr;
}

TObjNode* PartModel::living(std::string_view written, bool reading, THashNode** wordOut) {
    std::string name = quoted(written) ? script_.evaluate(written) : std::string(written);
    THashNode* w = script_.findWord(name);
    // The word checks apply only when reading. When writing, an unknown name leaves w null, and
    // the part is reported as not created.
    if (reading && !w) raise(format("単語\"%s\"は、定義されていません。", {name}));
    if (reading && w->kind != kPart) raise(format("\"%s\"は、部品ではありません。", {name}));
    TObjNode* r = recordOf(w);
    if (!r) raise(format("部品\"%s\"は、作成されていません。", {name}));
    // wordOut is written only when a record is found.
    if (wordOut) *wordOut = w;
    return r;
}

TObjNode* PartModel::byName(std::string_view written) {
    // Looks in the list's own names, not the dictionary: first as written, then as evaluated.
    if (TObjNode* r = list_.findByName(written)) return r;
    return list_.findByName(script_.evaluate(written));
}

void PartModel::focus(std::string_view written) {
    TObjNode* r = byName(written);
    if (!r) raise(format("部品\"%s\"は、作成されていません。", {written}));
    if (!r->peer) return;
    // A form is shown before it takes focus. A form that still cannot take focus is not an error,
    // but any other part is.
    if (r->kind == pkForm) r->peer->set(Aspect::Visible, PeerValue::of(1));
    if (!r->peer->focus() && r->kind != pkForm)
        raise(format("\"%s\"には、注目できません。", {r->name}));
}

// ---------------------------------------------------------------- destruction

void PartModel::retire(int number) {
    TObjNode* r = list_.get(number);
    // The main window, number 0, and empty slots are never retired.
    if (!r || number == 0) return;
    // the parts standing on it go with it: none is left without its parent
    for (size_t i = 1; i < list_.size(); ++i) {
        TObjNode* child = list_.get(static_cast<int>(i));
        // Goes depth first, so grandchildren go before their parents. The i != number test keeps a
        // record listed as its own parent from recursing into itself.
        if (child && child->parent == number && static_cast<int>(i) != number) {
            std::string childName = child->name;
            retire(static_cast<int>(i));
            script_.removeWord(childName);
        }
    }
    if (PartPeer* p = r->peer) {
        switch (r->kind) {
            case pkEdit:
            case pkMemo:
            case pkLabel:
            case pkCheck:
            case pkSourceEditor:
            case pkRichEdit:
                p->set(Aspect::Text, PeerValue::ofText({}));
                break;
            case pkCombo:
            case pkList:
                p->set(Aspect::Items, PeerValue{});
                break;
            case pkGrid:
                p->set(Aspect::Cells, PeerValue{});
                break;
            case pkAnime:
                p->set(Aspect::Frames, PeerValue{});
                break;
            default:
                break;
        }
        p->set(Aspect::Visible, PeerValue::of(0));
        // The peer is emptied by kind and hidden before it is told to retire.
        p->retire();
    }
    forgetPictures(number);
    // Leaves the slot null, so commands that look a part up again by number find nothing. The
    // record and its owned peer are kept in retired_ until collect() runs.
    std::unique_ptr<TObjNode> node = list_.take(number);
    node->name.clear();
    retired_.push_back(std::move(node));
}

void PartModel::destroy(std::string_view written) {
    THashNode* w = script_.findWord(written);
    // Tries the name as written, then its evaluated value.
    if (!w || w->kind != kPart) w = script_.findWord(script_.evaluate(written));
    if (!w || w->kind != kPart) raise(format("部品\"%s\"が特定できません。", {written}));
    int number = w->number;
    TObjNode* r = list_.get(number);
    // The word is a part word, but its record is already gone.
    if (!r) {
        // a part word left behind (not "そ" or another variable that refers to a part)
        if (w->name != "そ" && w->name != "イベントオブジェクト") script_.removeWord(w->name);
        return;
    }
    if (number == 0) return;  // the main window stays
    if (!r->peer)
        raise(format("オブジェクト（部品）の破壊で、部品\"%s\"が特定できません。", {r->name}));
    std::string name = r->name;
    retire(number);
    script_.removeWord(name);
    scheduleCollect();
}

void PartModel::destroyAll() {
    // Starts at 1 so the main window stays. A record with no peer loses its word but stays in the
    // list.
    for (size_t i = 1; i < list_.size(); ++i) {
        TObjNode* r = list_.get(static_cast<int>(i));
        if (!r) continue;
        std::string name = r->name;
        if (r->peer) retire(static_cast<int>(i));
        script_.removeWord(name);
    }
    scheduleCollect();
}

void PartModel::removePage(TObjNode& tabs, long long index) {
    PartPeer& p = *tabs.peer;
    PeerValue pages = p.get(Aspect::Pages);
    // An index outside the page list does nothing. The page list is read before any child is
    // retired.
    if (index < 0 || index >= static_cast<long long>(pages.lines.size())) return;
    // the parts on the page first: none is left standing on a page that is gone
    for (size_t i = 1; i < list_.size(); ++i) {
        TObjNode* child = list_.get(static_cast<int>(i));
        if (!child || child->parent != tabs.number || child->number == tabs.number || !child->peer)
            continue;
        // Only children on the removed page go. Children on other pages keep their OnPage value as
        // it is.
        if (child->peer->get(Aspect::OnPage).number != index) continue;
        std::string name = child->name;
        retire(static_cast<int>(i));
        script_.removeWord(name);
    }
    // (a peer that cannot remove a page has its pages rewritten)
    if (p.act(Act::RemovePage, PeerValue::of(index)).number != 1) {
        pages.lines.erase(pages.lines.begin() + static_cast<long>(index));
        p.set(Aspect::Pages, pages);
    }
    scheduleCollect();
}

void PartModel::scheduleCollect() {
    // Nothing is posted when no record has been retired, while delivering_ is above zero, or when
    // a collect is already pending.
    if (retired_.empty() || delivering_ > 0 || collectPosted_) return;
    collectPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    backend_.events().post([this, alive] {
        // The weak pointer expires when the model is destroyed, so a late event does not touch a
        // model that is gone.
        if (alive.expired()) return;
        collectPosted_ = false;
        collect();
    });
}

void PartModel::collect() {
    // While delivering_ is above zero the retired records are kept. Otherwise this frees them and
    // the peers they own.
    if (delivering_ > 0) return;
    retired_.clear();
}

}  // namespace pola
