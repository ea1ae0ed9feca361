// A part's handlers: binding one to a slot from the text a script wrote (a
// label, or code kept as the handler's own text), and delivering what a peer
// reports: the event system variables first, then the slot's handler through
// the interpreter's event call.
#include <cmath>

#include "core/errors.h"
#include "core/preprocess.h"
#include "core/sjis.h"
#include "gui/part_pictures.h"
#include "gui/part_write.h"
#include "gui/parts.h"

namespace pola {

namespace {

// The lines of what is held down, in their fixed order, joined by CR LF.
std::string heldKeys(unsigned state) {
    static const struct {
        unsigned bit;
        const char* name;
    } kHeld[] = {{PartEvent::Shift, "Shift"},  {PartEvent::Alt, "Alt"},
                 {PartEvent::Ctrl, "Ctrl"},    {PartEvent::Left, "Left"},
                 {PartEvent::Right, "Right"},  {PartEvent::Middle, "Middle"},
                 {PartEvent::Double, "Double"}};
    std::string out;
    for (auto& h : kHeld) {
        if (!(state & h.bit)) continue;
        if (!out.empty()) out += "\r\n";
        out += h.name;
    }
    return out;
}

// A handler given as code: the text runs like a label's body.
Pos codeEntry(const std::string& code) {
    auto text = std::make_shared<const std::string>(preprocess(code + "\r\n"));
    return Pos{text, text->data()};
}

}  // namespace

void PartModel::bindEvent(TObjNode& r, int slot, const std::string& written) {
    auto setEntry = [&](int s, const Pos& entry, const std::string& code) {
        r.entries[s] = entry;
        r.codeTexts[s] = code;
    };
    auto bind = [&](const Pos& entry, const std::string& code) {
        setEntry(slot, entry, code);
        int main = kindInfo(r.kind).mainSlot;
        if (slot == slotMain && main > 0) setEntry(main, entry, code);
    };
    std::string text(trimBlanksView(written));
    if (text == "\"\"" || text == "``" || text.empty() ||
        (slot == slotMain && text == "\\NULL-VALUE"))
        return setEntry(slot, Pos{}, {});
    if (text.size() >= 2 && text.front() == '`' && text.back() == '`')
        text = text.substr(1, text.size() - 2);
    std::string_view label = text;
    if (label.substr(0, 1) == "*") label.remove_prefix(1);
    THashNode* w = script_.findWord(text);
    if (!w && label.size() != text.size()) w = script_.findWord(label);
    if (w) {
        if (w->kind == kLabel) return bind(w->labelPos(), {});
        if (w->kind == kVariable) throw WriteRefused{};
        return bind(codeEntry(text), text);
    }
    if (text.empty()) return setEntry(slot, Pos{}, {});
    if (text[0] == '(') {
        Cur c{text.data(), text.data() + text.size()};
        std::string group = readGroup(c);
        return bind(codeEntry(group), group);
    }
    bind(codeEntry(text), text);
}

Pos PartModel::handlerOf(int number, int slot) const {
    const TObjNode* r = list_.get(number);
    if (!r || slot < 0 || slot >= kEventSlots) return Pos{};
    return r->entries[slot];
}

void PartModel::runSlot(int number, int slot, bool now) {
    TObjNode* r = list_.get(number);
    if (!r || slot < 0 || slot >= kEventSlots || r->entries[slot].none()) return;
    // (the entry is copied: the handler may rebind the slot or destroy the part)
    Pos entry = r->entries[slot];
    THashNode* word = script_.findWord(r->name);
    if (word && word->kind == kPart && word->number == number) {
        script_.pointAt("イベントオブジェクト", word);
        script_.pointAt("そ", word);
    }
    if (now)
        script_.runHandlerNow(entry);
    else
        script_.runEvent(entry);
}

std::function<void(PartEvent&)> PartModel::raiserFor(int number) {
    std::weak_ptr<bool> alive = alive_;
    return [this, alive, number](PartEvent& e) {
        if (alive.expired()) return;
        // (called from the window system's loop: nothing may escape into it;
        // the handler's own errors were reported where it ran)
        try {
            deliver(number, e);
        } catch (...) {
        }
    };
}

void PartModel::deliver(int number, PartEvent& e) {
    // (while an event is delivered, the parts retired meanwhile keep their peers)
    struct Delivering {
        PartModel& m;
        explicit Delivering(PartModel& model) : m(model) { ++m.delivering_; }
        ~Delivering() {
            if (--m.delivering_ == 0) m.scheduleCollect();
        }
    };
    TObjNode* r = list_.get(number);
    if (r && r->peer && e.slot == kContextMenuAsked) {
        // the pop-up menu the part names now (looked up each time: it may
        // have been destroyed or named anew since)
        TObjNode* menu = r->popup.empty() ? nullptr : list_.findByName(r->popup);
        r->peer->attachPopup(menu && menu->kind == pkPopup ? menu->peer : nullptr);
        return;
    }
    if (!r || !r->peer || e.slot < 0 || e.slot >= kEventSlots) return;
    if (e.slot == slotClosed && r->kind == pkForm) {
        // (a modal form's close ends its wait instead)
        Delivering delivering(*this);
        return formClosed(number);
    }
    Delivering delivering(*this);
    PartPeer& peer = *r->peer;
    bool handled = !r->entries[e.slot].none();
    switch (e.slot) {
        case slotMouseDown:
        case slotMouseUp:
        case slotMouseMove:
            script_.setVariable("マウスX", std::to_string(e.x));
            script_.setVariable("マウスY", std::to_string(e.y));
            script_.setVariable("押された特殊キー", heldKeys(e.state));
            break;
        case slotKeyDown:
        case slotKeyUp:
            script_.setVariable("押されたキー", std::to_string(e.key));
            script_.setVariable("押された特殊キー", heldKeys(e.state));
            break;
        case slotFilesDropped: {
            std::string files;
            for (auto& f : e.files) files += std::string(trimBlanksView(f)) + "\r\n";
            std::string trimmed(trimBlanksView(files));
            script_.setVariable("イベントの値", trimmed);
            if (handled) break;
            // without a handler an edit takes the names, a list or a memo adds them
            if (r->kind == pkEdit) {
                peer.set(Aspect::Text, PeerValue::ofText(trimmed));
            } else if (r->kind == pkList) {
                PeerValue items = peer.get(Aspect::Items);
                for (auto& f : e.files) items.lines.emplace_back(trimBlanksView(f));
                peer.set(Aspect::Items, items);
            } else if (r->kind == pkMemo) {
                PeerValue text = peer.get(Aspect::Text);
                // (a text that ends in a line break gets the names on the line it opened)
                if (!text.lines.empty() && text.lines.back().empty()) text.lines.pop_back();
                for (auto& f : e.files) text.lines.emplace_back(trimBlanksView(f));
                peer.set(Aspect::Text, text);
            }
            return;
        }
        case slotClick:
        case slotChange:
            if (r->kind == pkTree) {
                PeerValue paths = peer.get(Aspect::TreePaths);
                long long s = peer.get(Aspect::TreeSelection).number;
                script_.setVariable("イベントの値",
                                    s >= 0 && s < static_cast<long long>(paths.lines.size())
                                        ? paths.lines[static_cast<size_t>(s)]
                                        : std::string());
            }
            if (r->kind == pkBrowser && e.slot == slotClick) {
                // before the browser goes to a page: the handler may forbid it
                if (handled) {
                    script_.setVariable("ブラウザ移動先URL", e.url);
                    runSlot(number, slotClick);
                }
                std::string allowed = script_.variable("ブラウザURL移動許可");
                if (std::llround(toNumber(allowed)) == 0) e.cancel = true;
                return;
            }
            break;
        case slotOpened: {
            // a new browser window: the handler first, then where it goes
            if (handled) runSlot(number, slotOpened);
            std::string target(trimBlanksView(script_.variable("ブラウザ新規ブラウザ")));
            if (target == "禁止") {
                e.cancel = true;
            } else if (TObjNode* into = target.empty() ? nullptr : byName(target)) {
                if (into->kind != pkBrowser)
                    raise("ブラウザの新規ウインドウにブラウザ部品が指定されていません。");
                e.into = into->peer;
            }
            return;
        }
        default:
            break;
    }
    if (e.slot == slotChange && r->kind == pkTrack) {
        // a track box is kept at least 10 x 10
        if (peer.get(Aspect::Width).number < 10) peer.set(Aspect::Width, PeerValue::of(10));
        if (peer.get(Aspect::Height).number < 10) peer.set(Aspect::Height, PeerValue::of(10));
    }
    if (e.slot == slotChange && r->kind == pkForm) {
        // resized: the inner image follows the client area, its picture kept
        try {
            resizePicture(number, peer, static_cast<int>(peer.get(Aspect::ClientWidth).number),
                          static_cast<int>(peer.get(Aspect::ClientHeight).number),
                          peer.get(Aspect::Background).number, false);
        } catch (...) {
        }
    }
    if (handled) runSlot(number, e.slot);
}

}  // namespace pola
