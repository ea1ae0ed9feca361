// Folders on Linux: the well-known folders (the XDG user folders, the
// temporary folder, folders of our own under $XDG_DATA_HOME/polante), listings
// of a folder by a file-name mask, walks through a tree, and the whole-tree
// operations (copy, move, delete, the Trash).
//
// Paths given here are system paths (UTF-8, "/"), names handed back are runtime
// names (code page 932, see paths.h). No walk follows a symbolic link out of
// its tree: a link is listed as what it points to but never entered, copied as
// a link and deleted as a link, so a link loop cannot make a walk go round.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pola::folders {

// ---- well-known folders (runtime paths ending in "/"; empty when unknown)

// A special folder by the number scripts know it by (16 the desktop, 5 the
// documents, 20 the fonts, …).
std::string special(int number);
// The folder a folder system variable holds, by its management number.
std::string ofVariable(int number);
// $TMPDIR, else /tmp.
std::string temporary();

// ---- listings

struct Entry {
    std::string name;  // runtime name, bare
    bool folder = false;
    bool link = false;  // a symbolic link (never entered by a walk)
};

// Whether a name matches a file-name mask: "*" any run, "?" any one character,
// everything else itself ("*.*" is every name).
class Mask {
  public:
    explicit Mask(std::string_view mask);
    ~Mask();
    Mask(Mask&&) noexcept;
    bool matches(std::string_view name) const;

  private:
    struct Compiled;
    Compiled* compiled_;
    bool everything_ = false;
};

// The entries of a folder (system path) that the mask matches, sorted by
// name; "." and ".." are never listed. False when the folder cannot be read.
bool list(const std::string& folder, const Mask& mask, std::vector<Entry>& out);

// Every file (or every folder) matching the mask in folder and all its
// subfolders, as folder + relative path, depth first, each folder's own
// matches before its subfolders'. Folders whose names begin with "." are not
// entered (as a listing skips them). folder is a runtime path ending in "/".
bool walk(const std::string& folder, std::string_view mask, bool folders,
          std::vector<std::string>& out);

// ---- whole-tree operations (system paths; false on failure, errno set)

// Creates a folder and every missing parent.
bool makeFolders(const std::string& path);
// Deletes a file, a link, or a folder with everything in it (links inside are
// removed, never followed).
bool removeTree(const std::string& path);
// Copies a file (its bytes and permission bits) or a whole folder (links as
// links); a destination inside the source is refused.
bool copyTree(const std::string& from, const std::string& to);
// Renames, or copies and deletes across file systems.
bool moveTree(const std::string& from, const std::string& to);
// Moves a file or folder into the user's Trash (files/ and info/*.trashinfo
// under $XDG_DATA_HOME/Trash, or the file system's own .Trash-UID).
bool moveToTrash(const std::string& path);

// The shell's copy, move and delete, on runtime paths. The source's name may be
// a mask ("data/*.txt") naming every entry it matches; the destination is a
// folder to go into when the source names several, when it ends in a
// separator, or when it is an existing folder (missing folders are made).
// False when nothing matched or some entry failed.
enum class Transfer { Copy, Move };
bool transfer(Transfer kind, std::string_view from, std::string_view to);
bool trash(std::string_view path);
// Whether a runtime path's name part holds a mask character ("*" or "?").
bool hasMask(std::string_view path);

// The current folder as a runtime path ending in "/".
std::string current();

}  // namespace pola::folders
