#include "gui/wx/wx_tray.h"

#include <wx/bmpbndl.h>
#include <wx/taskbar.h>

namespace pola {

TrayIcon::TrayIcon(std::function<void()> leftClick, std::function<void()> rightClick)
    : left_(std::move(leftClick)), right_(std::move(rightClick)) {}

TrayIcon::~TrayIcon() {
    if (!icon_) return;
    icon_->RemoveIcon();
    delete icon_;
}

void TrayIcon::show(const wxBitmap& icon, const wxString& tip) {
    if (!icon_) {
        icon_ = new wxTaskBarIcon;
        // (the handlers may run the script, which may switch the icon off:
        // what they need is read before they run)
        icon_->Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
            auto left = left_;
            if (left) left();
        });
        icon_->Bind(wxEVT_TASKBAR_RIGHT_DOWN, [this](wxTaskBarIconEvent&) {
            auto right = right_;
            if (right) right();
        });
    }
    icon_->SetIcon(wxBitmapBundle(icon), tip);
    shown_ = true;
}

void TrayIcon::hide() {
    if (icon_ && shown_) icon_->RemoveIcon();
    shown_ = false;
}

}  // namespace pola
