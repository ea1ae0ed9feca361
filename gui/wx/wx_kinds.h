// The peers of the part kinds, by family of control; each returns null for a
// kind it does not make.
#pragma once
#include <memory>

#include "gui/wx/wx_peer.h"

namespace pola {

class MainFrame;

// button, edit, memo, rich edit, source editor, label, check box
std::unique_ptr<WxPeer> newTextPeer(int kind, WxPeer::Raise raise);
// combo, list, radio group, scroll bar, track, grid, tree
std::unique_ptr<WxPeer> newChoicePeer(int kind, WxPeer::Raise raise);
// form, image, animation, panel, scroll box, tab page, splitter, browser,
// menu item, pop-up menu
std::unique_ptr<WxPeer> newWindowPeer(int kind, WxPeer::Raise raise);
// The main window as a part.
std::unique_ptr<WxPeer> newMainWindowPeer(MainFrame* frame);

}  // namespace pola
