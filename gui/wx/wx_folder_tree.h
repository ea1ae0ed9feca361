// A folder chooser kept under one root folder: the root and the folders below
// it, read as they are opened, and nothing above it.
#pragma once
#include <wx/string.h>
#include <wx/window.h>

namespace pola {

// Shows the chooser modally; true with the chosen folder's full path, false
// when cancelled. The current folder is opened and chosen at start when it
// stands under the root.
bool chooseFolderUnder(wxWindow* parent, const wxString& title, const wxString& root,
                       wxString& chosen);

}  // namespace pola
