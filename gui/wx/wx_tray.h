// The icon in the desktop's notification area: shown with a picture and a
// tip, its clicks handed on. A desktop without such an area shows nothing and
// reports nothing.
#pragma once
#include <wx/bitmap.h>
#include <wx/string.h>

#include <functional>

class wxTaskBarIcon;

namespace pola {

class TrayIcon {
  public:
    TrayIcon(std::function<void()> leftClick, std::function<void()> rightClick);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    void show(const wxBitmap& icon, const wxString& tip);
    void hide();
    bool shown() const { return shown_; }

  private:
    std::function<void()> left_, right_;
    wxTaskBarIcon* icon_ = nullptr;
    bool shown_ = false;
};

}  // namespace pola
