// The permission check a command asks before it writes, deletes, renames or
// moves a file outside the script: low allows everything, high refuses
// everything, mid allows what lies inside the script's folder and asks about
// the rest; the answers "全てはい" and "全ていいえ" settle the level for the
// rest of the run. The level comes from the command line or from the file
// security.ini, the first time it is needed.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pola {

class Dialogs;

// One key of one section of an INI file (Shift-JIS or UTF-8; sections and keys
// are compared without regard to case, the value has its blanks trimmed);
// nothing when the file, the section or the key is missing. path is a runtime
// path (code page 932).
std::optional<std::string> readIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

// The level a settings value gives: "H…" high (2), "L…" low (0), anything else
// mid (1).
int levelOfSetting(std::string_view value);

// The canonical absolute form of a file-system path that may not exist yet:
// symbolic links (a dangling one too) and ".." resolved where the path exists,
// the rest appended. Nothing when the part that does not exist holds "." or
// "..", or the links go round.
std::optional<std::string> canonicalTarget(const std::string& absolutePath);
// Whether a canonical path lies in (or is) a canonical folder.
bool insideFolder(std::string_view path, std::string_view folder);

class WritePermission {
  public:
    // level: -1 (read security.ini at the first check), 0 low, 1 mid, 2 high.
    // scriptFolder: the folder writes may go to without asking (runtime path;
    // empty: the current folder at start). startName: the script's start
    // parameter (section names in security.ini); runtimeFolder: the runtime's own.
    void setUp(int level, const std::string& scriptFolder, const std::string& startName,
               const std::string& runtimeFolder);
    int level() const { return level_; }
    // target: a path (relative to the current folder, where the write lands)
    // or "*" for an operation without a file.
    bool check(std::string_view target, std::string_view question, Dialogs& dialogs);

  private:
    int level_ = -1;
    std::string scriptFolder_;  // runtime path, ends with a separator
    std::string base_;          // canonical file-system path of the script's folder
    std::string startName_;
    std::string runtimeFolder_;
    int levelFromSettings() const;
};

}  // namespace pola
