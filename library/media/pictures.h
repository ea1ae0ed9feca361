// The pictures parts show and drawings land on: the main window's (the
// surface that fills it: 640 x 400 white at start, off screen on the console)
// and those of image and form parts. Each is kept by the part's control (its
// peer) and, once the part model names it, by its part number (0: the main
// window). After pixels change, the peer is told with the same view of them
// (Aspect::Picture), so a window repaints from the pixels themselves: a
// thousand drawings cost no copy, only one repaint.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/part_peer.h"
#include "library/media/pixels.h"

namespace pola::media {

// A picture with the colour depth it nominally has (1, 4, 8, 16, 24 or 32
// bits per pixel: what a file gave or a command set; the pixels are always
// 24-bit) and, for the small depths, its colour table.
struct PartPicture {
    Picture pixels;
    int depth = 24;
    std::vector<uint32_t> palette;
};

// The size of the main window's picture at start.
constexpr int kMainWidth = 640, kMainHeight = 400;

// Drawing owed to the main window's picture (printed lines waiting on the
// console): it is done before any picture is handed out. One at a time: a new
// one replaces what was owed.
void oweDrawing(std::function<void()> draw);
void settleDrawing();

// The picture of the part whose control is peer, if it has one.
PartPicture* pictureOf(const PartPeer& peer);
// The picture of the part, made when it has none: blank (black) at the
// part's size for a part, the window's size in white for the main window.
PartPicture& pictureFor(PartPeer& peer, bool mainWindow);
// Replaces the part's picture and shows it.
void setPicture(PartPeer& peer, PartPicture picture, int part = -1);
// Tells the peer the pixels changed (it repaints when it next can).
void shown(PartPeer& peer);
// The part number the picture also goes by (the part model's).
void nameByPart(PartPeer& peer, int part);
// The part is gone: its picture too.
void forgetPart(int part);

// The size a part has (a form's inside), from its control.
struct PartSize {
    int width = 0, height = 0;
};
PartSize partSize(const PartPeer& peer, bool inside);

// The main window's background colour (what a clear without a colour uses).
uint32_t mainBackground();
void setMainBackground(uint32_t colour);

}  // namespace pola::media
