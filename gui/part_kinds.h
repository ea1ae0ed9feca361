// The part kinds as the model knows them: their names (the index is the kind
// number), the size a new part starts with, the slot "イベント" also binds,
// the event slots, and the captions and kinds derived from part names. Plain
// data and text rules: nothing here sees a part or the interpreter.
#pragma once
#include <string>
#include <string_view>

#include "core/part_peer.h"

namespace pola {

// The event slots of a part, in their fixed order (slot 0 is "イベント").
enum EventSlot : int {
    slotMain,
    slotClick,
    slotDoubleClick,
    slotMouseDown,
    slotMouseUp,
    slotKeyDown,
    slotKeyUp,
    slotChange,
    slotMouseMove,
    slotFilesDropped,
    slotClosed,
    slotOpened,
    kEventSlots
};

struct PartKindInfo {
    const char* name;
    int width, height;  // a new part's size (0: not placed)
    int mainSlot;       // the slot "イベント" also binds (-1: none)
};

const PartKindInfo& kindInfo(int kind);
std::string_view kindName(int kind);
// The kind of an exact kind name (-1: none).
int kindNamed(std::string_view name);
// The first kind, in table order, whose name ends the part name (-1: none).
int kindEnding(std::string_view partName);
// A caption from a part's name: the name without the kind name when it ends
// with it ("終了ボタン" shows "終了"); the kind name when nothing is left; the
// whole name otherwise.
std::string captionFor(std::string_view partName, std::string_view kindName);

// Kind sets as bits, for the rules that hold for several kinds.
constexpr unsigned kindBit(int kind) {
    return 1u << kind;
}
inline bool kindIn(int kind, unsigned set) {
    return kind >= 0 && kind < 32 && (set >> kind) & 1u;
}

}  // namespace pola
