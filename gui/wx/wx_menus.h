// Menu items and pop-up menus as peers. A top-level item is a menu of the
// main window's menu bar; an item under another item makes that one a
// submenu; a pop-up menu holds items and shows them at the pointer. Choosing
// an item is its click.
#pragma once
#include <memory>

#include "gui/wx/wx_peer.h"

class wxMenu;

namespace pola {

// The peer of a menu item (kind 13) or a pop-up menu (kind 23); null for
// another kind.
std::unique_ptr<WxPeer> newMenuPeer(int kind, WxPeer::Raise raise);
// Shows a pop-up menu's items at the pointer over a window and raises the
// click of the item chosen; false when the peer is no pop-up menu or it has
// no items.
bool showPopupMenu(PartPeer* popup, wxWindow* over);

}  // namespace pola
