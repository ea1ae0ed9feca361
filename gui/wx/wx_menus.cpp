#include "gui/wx/wx_menus.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <map>
#include <vector>

#include "gui/wx/wx_text.h"

namespace pola {

namespace {

class MenuItemPeer;

// Where menu items stand, in their order: the menu bar, an item's own menu,
// a pop-up menu.
struct MenuPlace {
    std::vector<MenuItemPeer*> items;
    void drop(MenuItemPeer* item) { std::erase(items, item); }
};

// The main menu's top-level items.
MenuPlace& menuBarItems() {
    static MenuPlace place;
    return place;
}

// The items by their command number (what a chosen menu reports).
std::map<int, MenuItemPeer*>& itemsById() {
    static std::map<int, MenuItemPeer*> items;
    return items;
}

wxFrame* mainFrame() {
    wxWindow* area = WxPeer::mainClientArea();
    return area ? dynamic_cast<wxFrame*>(wxGetTopLevelParent(area)) : nullptr;
}

// The main window's menu bar (made when asked for: the window keeps its
// client area's size when the bar comes or goes).
wxMenuBar* menuBar(bool make) {
    wxFrame* frame = mainFrame();
    if (!frame) return nullptr;
    if (!frame->GetMenuBar() && make) {
        wxSize client = frame->GetClientSize();
        frame->SetMenuBar(new wxMenuBar);
        frame->SetClientSize(client);
    }
    return frame->GetMenuBar();
}

class PopupPeer;

// A menu item: its caption, check, state and key kept here, and an entry in
// the menu it stands in while it is placed (shown). Changes the toolkit
// cannot make to an entry in place (getting items, a check) make the entry
// again.
class MenuItemPeer : public WxPeer {
  public:
    MenuItemPeer(int kind, Raise raise)
        : WxPeer(kind, std::move(raise)), id_(wxWindow::NewControlId()) {
        itemsById()[id_] = this;
    }
    ~MenuItemPeer() override {
        unplace();
        for (MenuItemPeer* child : children_.items) child->parentGone();
        if (MenuPlace* in = where()) in->drop(this);
        itemsById().erase(id_);
        wxWindow::UnreserveControlId(id_);
    }
    void setParent(PartPeer* parent) override;
    void parentGone() {
        unplace();
        parentItem_ = nullptr;
        popup_ = nullptr;
        top_ = false;
    }
    // The user chose the item (or opened its menu).
    void chosen() {
        if (entry_ && entry_->IsCheckable()) entry_->Check(checked_);  // (the script checks)
        raiseSlot(1);
    }
    bool placed() const { return placed_; }
    // The menu this item's items stand in (null: it is not placed).
    wxMenu* itemsMenu() const { return sub_; }
    void place();
    void unplace();
    // Makes the entry again where it stands.
    void replace() {
        if (!placed_) return;
        unplace();
        place();
    }

  protected:
    int id_;
    bool top_ = false;                     // stands in the menu bar
    MenuItemPeer* parentItem_ = nullptr;  // stands under that item
    PopupPeer* popup_ = nullptr;          // stands in that pop-up menu
    MenuPlace children_;
    bool placed_ = false;
    wxMenu* sub_ = nullptr;          // its own items' menu (the bar's menu for a top-level item)
    wxMenuItem* entry_ = nullptr;    // its entry in the menu it stands in
    wxString caption_;
    wxString shortcut_;
    bool checked_ = false, checkable_ = false, enabled_ = true, visible_ = true;

    // where it stands (null: nowhere yet)
    MenuPlace* where() const;
    wxMenu* ownerMenu() const;
    bool separator() const { return caption_ == "-"; }
    wxString label() const {
        return shortcut_.empty() ? caption_ : caption_ + "\t" + shortcut_;
    }
    // Where its entry goes: after the placed items before it.
    size_t position() const {
        size_t at = 0;
        if (MenuPlace* in = where())
            for (MenuItemPeer* m : in->items) {
                if (m == this) break;
                if (m->placed_) ++at;
            }
        return at;
    }
    bool canShow() const;

    wxWindow* make(wxWindow*) override {
        if (wxFrame* frame = mainFrame()) {
            on(frame, wxEVT_MENU, [this](wxCommandEvent& e) {
                if (e.GetId() == id_)
                    chosen();
                else
                    e.Skip();
            });
            // a top-level item is clicked when its menu opens
            on(frame, wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
                e.Skip();
                if (top_ && sub_ && e.GetMenu() == sub_) raiseSlot(1);
            });
        }
        return nullptr;
    }
    bool setOwn(Aspect a, const PeerValue& v) override {
        switch (a) {
            case Aspect::Text:
                caption_ = toWx(v.text);
                refresh();
                return true;
            case Aspect::Shortcut:
                shortcut_ = toWx(v.text);
                refresh();
                return true;
            case Aspect::Checked:
                checked_ = v.number != 0;
                if (checked_ && !checkable_) {
                    checkable_ = true;
                    replace();
                } else if (entry_ && entry_->IsCheckable()) {
                    entry_->Check(checked_);
                }
                return true;
            case Aspect::Enabled:
                enabled_ = v.number != 0;
                if (top_ && placed_) {
                    if (wxMenuBar* bar = menuBar(false)) bar->EnableTop(position(), enabled_);
                } else if (entry_) {
                    entry_->Enable(enabled_);
                }
                return true;
            case Aspect::Visible:
                visible_ = v.number != 0;
                if (!visible_)
                    unplace();
                else if (!placed_)
                    place();
                return true;
            default:
                return false;
        }
    }
    bool getOwn(Aspect a, PeerValue& v) const override {
        switch (a) {
            case Aspect::Text:
                v = PeerValue::ofText(fromWx(caption_));
                return true;
            case Aspect::Shortcut:
                v = PeerValue::ofText(fromWx(shortcut_));
                return true;
            case Aspect::Checked:
                v = PeerValue::of(checked_);
                return true;
            case Aspect::Enabled:
                v = PeerValue::of(enabled_);
                return true;
            case Aspect::Visible:
                v = PeerValue::of(visible_);
                return true;
            case Aspect::Handle:
                v = PeerValue::of(id_);
                return true;
            default:
                return false;
        }
    }
    // The caption or key changed: the entry shows it.
    void refresh() {
        if (!placed_) return;
        if (top_) {
            if (wxMenuBar* bar = menuBar(false)) bar->SetMenuLabel(position(), caption_);
        } else if (entry_ && !entry_->IsSeparator() && !separator()) {
            entry_->SetItemLabel(label());
        } else {
            replace();
        }
    }
    void clear() override {
        visible_ = false;
        unplace();
    }
};

// A pop-up menu: its items, shown at the pointer when a part asks for it.
class PopupPeer : public WxPeer {
  public:
    using WxPeer::WxPeer;
    ~PopupPeer() override {
        for (MenuItemPeer* item : items_.items) item->parentGone();
    }
    wxMenu* menu() { return &menu_; }
    MenuPlace& items() { return items_; }

  protected:
    wxMenu menu_;
    MenuPlace items_;
    wxWindow* make(wxWindow*) override { return nullptr; }
    void clear() override {
        for (MenuItemPeer* item : items_.items) item->unplace();
    }
};

MenuPlace* MenuItemPeer::where() const {
    if (top_) return &menuBarItems();
    if (parentItem_) return &parentItem_->children_;
    if (popup_) return &popup_->items();
    return nullptr;
}

wxMenu* MenuItemPeer::ownerMenu() const {
    if (parentItem_) return parentItem_->sub_;
    if (popup_) return popup_->menu();
    return nullptr;
}

bool MenuItemPeer::canShow() const {
    if (!visible_) return false;
    if (top_) return !separator();  // (the menu bar has no separators)
    if (parentItem_) return parentItem_->placed_;
    return popup_ != nullptr;
}

void MenuItemPeer::setParent(PartPeer* parent) {
    unplace();
    if (MenuPlace* in = where()) in->drop(this);
    top_ = false;
    parentItem_ = nullptr;
    popup_ = nullptr;
    if (auto* item = dynamic_cast<MenuItemPeer*>(parent))
        parentItem_ = item;
    else if (auto* popup = dynamic_cast<PopupPeer*>(parent))
        popup_ = popup;
    else
        top_ = true;  // the main window: its menu bar
    where()->items.push_back(this);
    place();
    // an item that gets its first item becomes a submenu
    if (parentItem_ && !parentItem_->top_ && parentItem_->children_.items.size() == 1)
        parentItem_->replace();
}

void MenuItemPeer::place() {
    if (placed_ || !canShow()) return;
    size_t at = position();
    if (top_) {
        wxMenuBar* bar = menuBar(true);
        if (!bar) return;
        sub_ = new wxMenu;
        bar->Insert(std::min(at, bar->GetMenuCount()), sub_, caption_);
        placed_ = true;
        if (!enabled_) bar->EnableTop(at, false);
    } else {
        wxMenu* owner = ownerMenu();
        if (!owner) return;
        at = std::min(at, owner->GetMenuItemCount());
        if (separator()) {
            entry_ = owner->InsertSeparator(at);
        } else {
            bool withItems = !children_.items.empty();
            if (withItems) sub_ = new wxMenu;
            entry_ = wxMenuItem::New(owner, id_, label(), wxEmptyString,
                                     !withItems && checkable_ ? wxITEM_CHECK : wxITEM_NORMAL,
                                     sub_);
            owner->Insert(at, entry_);
            if (entry_->IsCheckable()) entry_->Check(checked_);
            entry_->Enable(enabled_);
        }
        placed_ = true;
    }
    for (MenuItemPeer* child : children_.items) child->place();
}

void MenuItemPeer::unplace() {
    if (!placed_) return;
    for (MenuItemPeer* child : children_.items) child->unplace();
    size_t at = position();
    placed_ = false;
    if (top_) {
        wxMenuBar* bar = menuBar(false);
        if (bar && at < bar->GetMenuCount()) delete bar->Remove(at);
        sub_ = nullptr;
        // (a bar left without menus goes: the window keeps its client area)
        if (bar && bar->GetMenuCount() == 0)
            if (wxFrame* frame = mainFrame()) {
                wxSize client = frame->GetClientSize();
                frame->SetMenuBar(nullptr);
                delete bar;
                frame->SetClientSize(client);
            }
    } else {
        if (wxMenu* owner = ownerMenu(); owner && entry_) owner->Destroy(entry_);
        entry_ = nullptr;
        sub_ = nullptr;  // (destroyed with its entry)
    }
}

}  // namespace

std::unique_ptr<WxPeer> newMenuPeer(int kind, WxPeer::Raise raise) {
    if (kind == pkMenu) return std::make_unique<MenuItemPeer>(kind, std::move(raise));
    if (kind == pkPopup) return std::make_unique<PopupPeer>(kind, std::move(raise));
    return nullptr;
}

bool showPopupMenu(PartPeer* popup, wxWindow* over) {
    auto* p = dynamic_cast<PopupPeer*>(popup);
    if (!p || !over || p->menu()->GetMenuItemCount() == 0) return false;
    int id = over->GetPopupMenuSelectionFromUser(*p->menu());
    auto it = itemsById().find(id);
    if (it != itemsById().end()) it->second->chosen();
    return true;
}

}  // namespace pola
