/*
 * Shows a modal folder chooser limited to one root. The tree's top item is the root's normalised
 * absolute path, and each FolderItem holds a path ending in a separator. A folder's children are
 * read only when its item first expands, and the read flag stops a second read. At start the tree
 * opens down to the current directory when that directory lies under the root. chooseFolderUnder
 * gives back the selected item's path, or false on cancel or when there is no selection.
 */
#include "gui/wx/wx_folder_tree.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <vector>

namespace pola {

namespace {

// The folder a tree item stands for, and whether its children were read.
struct FolderItem : wxTreeItemData {
    explicit FolderItem(wxString p) : path(std::move(p)) {}
    wxString path;
    bool read = false;
};

// The folders directly in a folder, sorted (hidden ones left out).
std::vector<wxString> subfolders(const wxString& folder) {
    std::vector<wxString> out;
    // A folder that cannot be opened yields an empty list, so its item shows no children.
    wxDir dir(folder);
    if (!dir.IsOpened()) return out;
    wxString name;
    // Passing wxDIR_DIRS without wxDIR_HIDDEN lists only folders that are not hidden.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more;
         more = dir.GetNext(&name))
        out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

class FolderTree : public wxDialog {
  public:
    FolderTree(wxWindow* parent, const wxString& title, const wxString& root)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(360, 420),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTR_DEFAULT_STYLE | wxTR_SINGLE);
        column->Add(tree_, 1, wxEXPAND | wxALL, 8);
        column->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizer(column);
        wxFileName r = wxFileName::DirName(root);
        // For example, root "/home/x/../y" becomes "/home/y/", labelled "y".
        r.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        const wxString rootPath = r.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
        // A filesystem root such as "/" has no directory parts, so the whole path serves as its
        // label.
        wxString label = r.GetDirCount() ? r.GetDirs().Last() : rootPath;
        const wxTreeItemId top = tree_->AddRoot(label, -1, -1, new FolderItem(rootPath));
        fill(top);
        tree_->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) { fill(e.GetItem()); });
        // Activating an item, by double-click or Enter, ends the dialog as OK with that item
        // selected.
        tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent&) { EndModal(wxID_OK); });
        tree_->Expand(top);
        tree_->SelectItem(top);
        openCurrent(top, rootPath);
        tree_->SetFocus();
        CentreOnParent();
    }

    wxString chosen() const {
        const wxTreeItemId at = tree_->GetSelection();
        auto* item = at.IsOk() ? static_cast<FolderItem*>(tree_->GetItemData(at)) : nullptr;
        return item ? item->path : wxString();
    }

  private:
    wxTreeCtrl* tree_;

    // Reads an item's folders once; each gets a button when it has folders of its own.
    void fill(const wxTreeItemId& at) {
        auto* item = static_cast<FolderItem*>(tree_->GetItemData(at));
        if (!item || item->read) return;
        item->read = true;
        tree_->DeleteChildren(at);
        for (const wxString& name : subfolders(item->path)) {
            // Paths keep a trailing separator, so a child path is a plain concatenation, such as
            // "/home/" + "a" + "/".
            const wxString path = item->path + name + wxFILE_SEP_PATH;
            const wxTreeItemId child = tree_->AppendItem(at, name, -1, -1, new FolderItem(path));
            // Each child's folder is listed once here only to decide whether it gets an expand
            // button; its real children are read later by fill.
            tree_->SetItemHasChildren(child, !subfolders(path).empty());
        }
    }

    // Opens the way down to the current folder when it stands under the root.
    void openCurrent(wxTreeItemId at, const wxString& rootPath) {
        wxFileName cwd = wxFileName::DirName(wxGetCwd());
        const wxString current = cwd.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
        // Both paths end in a separator, so root "/home/" does not match a current folder of
        // "/homer/".
        if (!current.StartsWith(rootPath)) return;
        wxString rest = current.Mid(rootPath.length());
        // For example, root "/home/" with current folder "/home/a/b/" leaves "a/b/", which splits
        // into "a", "b" and an empty part that is skipped.
        for (const wxString& name : wxSplit(rest, wxFILE_SEP_PATH, '\0')) {
            if (name.empty()) continue;
            fill(at);
            wxTreeItemIdValue cookie;
            wxTreeItemId found;
            for (wxTreeItemId c = tree_->GetFirstChild(at, cookie); c.IsOk();
                 c = tree_->GetNextChild(at, cookie))
                if (tree_->GetItemText(c) == name) found = c;
            // The walk stops at the first name not found in the tree, leaving the deepest match it
            // reached selected.
            if (!found.IsOk()) return;
            tree_->Expand(at);
            at = found;
            tree_->SelectItem(at);
        }
    }
};

}  // namespace

bool chooseFolderUnder(wxWindow* parent, const wxString& title, const wxString& root,
                       wxString& chosen) {
    // A missing root shows no dialog and returns false.
    if (!wxDirExists(root)) return false;
    FolderTree d(parent, title, root);
    if (d.ShowModal() != wxID_OK) return false;
    chosen = d.chosen();
    // An OK with no selection gives an empty path and returns false.
    return !chosen.empty();
}

}  // namespace pola
