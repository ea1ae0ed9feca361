/*
 * Keeps each part's picture in one process-wide map keyed by the address of its control, together
 * with the part number and whether it is the main window. Every accessor first runs the one
 * pending drawing, so owed console output lands before a picture is handed out or replaced. After
 * a picture is made or replaced, shown passes the control a view of the kept pixels, so the
 * control draws from the same memory. An entry found under a reused control address is detected by
 * comparing that view's pointer, and is discarded.
 */
#include "library/media/pictures.h"

#include <unordered_map>

#include "library/media/canvas.h"

namespace pola::media {

namespace {

struct Kept {
    PartPicture picture;
    // The part number is -1 until setPicture or nameByPart gives one; forgetPart finds entries by
    // it.
    int part = -1;
    // Once set, the flag is never cleared for this control.
    bool mainWindow = false;
};

std::unordered_map<const PartPeer*, Kept>& kept() {
    static std::unordered_map<const PartPeer*, Kept> pictures;
    return pictures;
}

uint32_t background = 0xFFFFFF;

// Only one drawing can be owed at a time; oweDrawing overwrites any drawing not yet run.
std::function<void()> owed;

// A control freed and another made at the same address would find the old
// picture: a part's control shows the pixels it was last given, so one that
// shows others (or none) has never been given these.
bool stillShown(const PartPeer& peer, const Kept& k) {
    if (k.mainWindow || k.picture.pixels.empty()) return true;
    return peer.get(Aspect::Picture).picture.pixels == k.picture.pixels.data();
}

}  // namespace

void oweDrawing(std::function<void()> draw) {
    owed = std::move(draw);
}

void settleDrawing() {
    if (!owed) return;
    // The slot is emptied before the call, so a drawing that asks for a picture, and therefore
    // settles again, finds nothing owed and does not run itself twice.
    std::function<void()> draw = std::move(owed);
    owed = nullptr;
    draw();
}

PartPicture* pictureOf(const PartPeer& peer) {
    settleDrawing();
    auto it = kept().find(&peer);
    if (it == kept().end()) return nullptr;
    if (!stillShown(peer, it->second)) {
        kept().erase(it);
        return nullptr;
    }
    return &it->second.picture;
}

PartSize partSize(const PartPeer& peer, bool inside) {
    PartSize s;
    if (inside) {
        s.width = static_cast<int>(peer.get(Aspect::ClientWidth).number);
        s.height = static_cast<int>(peer.get(Aspect::ClientHeight).number);
    }
    if (s.width <= 0 || s.height <= 0) {
        s.width = static_cast<int>(peer.get(Aspect::Width).number);
        s.height = static_cast<int>(peer.get(Aspect::Height).number);
    }
    return s;
}

PartPicture& pictureFor(PartPeer& peer, bool mainWindow) {
    settleDrawing();
    // An entry that exists but has no pixels is rebuilt in place, so its part number survives.
    if (PartPicture* p = pictureOf(peer); p && !p->pixels.empty()) return *p;
    Kept& k = kept()[&peer];
    k.mainWindow = k.mainWindow || mainWindow;
    if (k.mainWindow) {
        PartSize s = partSize(peer, true);
        // The main window's inside size is used, then its outer size through partSize, and only
        // then 640 x 400.
        if (s.width <= 0 || s.height <= 0) s = {kMainWidth, kMainHeight};
        k.picture.pixels = Picture(s.width, s.height);
        fillRectangle(k.picture.pixels, 0, 0, s.width, s.height, background);
        k.part = 0;
    } else {
        PartSize s = partSize(peer, false);
        k.picture.pixels = Picture(s.width, s.height);
    }
    shown(peer);
    return k.picture;
}

void setPicture(PartPeer& peer, PartPicture picture, int part) {
    settleDrawing();
    Kept& k = kept()[&peer];
    k.picture = std::move(picture);
    // A part of -1 keeps the number the entry already has.
    if (part >= 0) k.part = part;
    if (part == 0) k.mainWindow = true;
    shown(peer);
}

void shown(PartPeer& peer) {
    auto it = kept().find(&peer);
    PeerValue v;
    if (it != kept().end()) {
        Picture& p = it->second.picture.pixels;
        // The control receives a view of the kept pixels, not a copy, so later drawing into them
        // needs only another shown call.
        v.picture = PixelView{p.width(), p.height(), p.stride(), p.data()};
    }
    peer.set(Aspect::Picture, v);
}

void nameByPart(PartPeer& peer, int part) {
    // An entry is created when the control has none, so a part can be named before it has any
    // pixels.
    Kept& k = kept()[&peer];
    k.part = part;
    if (part == 0) k.mainWindow = true;
}

void forgetPart(int part) {
    for (auto it = kept().begin(); it != kept().end(); ++it)
        if (it->second.part == part) {
            // Erasing invalidates the iterator, so the loop must return at once; only the first
            // entry with this number is removed.
            kept().erase(it);
            return;
        }
}

uint32_t mainBackground() {
    return background;
}

void setMainBackground(uint32_t colour) {
    background = colour;
}

}  // namespace pola::media
