/*
 * Decides whether a running script may write to a file. `setUp` records the level and resolves the
 * script's folder to a real base path. `check` reads the level from a security.ini the first time
 * it is needed, then either answers at once or asks the user. At the middle level,
 * `canonicalTarget` turns the target into a real path, and `insideFolder` lets writes under the
 * base folder through without asking.
 */
#include "host/security.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/backend.h"
#include "core/scriptfile.h"
#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola {

namespace {

std::string upper(std::string_view s) {
    return jstr::toUpper(s);
}

// The file-name part of a runtime path ("/" and whole-character "\" both separate).
std::string fileNamePart(std::string_view path) {
    // `folderOf` gives the leading folder part, so what follows its length is the name.
    return std::string(path.substr(folderOf(path).size()));
}

std::optional<std::string> realPath(const std::string& p) {
    char buf[PATH_MAX];
    // Fails for a path that does not exist, so callers get nullopt.
    if (!::realpath(p.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

std::string currentFolder() {
    char buf[PATH_MAX];
    // Falls back to the root when the current folder cannot be read.
    if (!::getcwd(buf, sizeof buf)) return "/";
    return buf;
}

}  // namespace

// Lines are split on CRLF only, and a final line without one still counts. Section and key names
// are trimmed and compared case-blind, lines starting with ';' are skipped, and the first matching
// key wins. An unreadable file gives nullopt.
std::optional<std::string> readIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
    std::string text;
    int bad = 0;
    if (readScript(path, text, &bad) != ScriptFault::None) return std::nullopt;
    std::string wantSection = upper(trimBlanksView(section));
    std::string wantKey = upper(trimBlanksView(key));
    bool in = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string_view line = trimBlanksView(std::string_view(text).substr(at, end - at));
        at = end + 2;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string_view::npos) continue;
            in = upper(trimBlanksView(line.substr(1, close - 1))) == wantSection;
            continue;
        }
        size_t eq = line.find('=');
        if (!in || eq == std::string_view::npos) continue;
        if (upper(trimBlanksView(line.substr(0, eq))) == wantKey)
            return std::string(trimBlanksView(line.substr(eq + 1)));
    }
    return std::nullopt;
}

// 'H' gives 2 (every write refused), 'L' gives 0 (every write allowed); anything else, empty
// included, gives 1 (ask outside the script's folder).
int levelOfSetting(std::string_view value) {
    std::string v = upper(trimBlanksView(value));
    if (!v.empty() && v[0] == 'H') return 2;
    if (!v.empty() && v[0] == 'L') return 0;
    return 1;
}

// Parts that do not exist yet are moved into rest until realpath succeeds, and then rest is
// appended. If only /home/u exists, /home/u/new/a.txt gives the real path of /home/u plus
// "/new/a.txt". A missing "." or ".." part gives nullopt, and the 64 hops bound link loops.
std::optional<std::string> canonicalTarget(const std::string& absolutePath) {
    std::string path = absolutePath;
    std::string rest;  // what does not exist yet, below the part that does
    for (int hops = 0; hops < 64; ++hops) {
        // At the root, rest alone avoids a doubled slash.
        if (auto real = realPath(path)) return *real == "/" && !rest.empty() ? rest : *real + rest;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // a link to nowhere: a write through it lands where it points
            char buf[PATH_MAX];
            ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
            if (n <= 0) return std::nullopt;
            std::string to(buf, static_cast<size_t>(n));
            if (to[0] != '/') to = path.substr(0, path.find_last_of('/') + 1) + to;
            path = to;
            continue;
        }
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return std::nullopt;
        std::string leaf = path.substr(slash + 1);
        if (leaf == "." || leaf == "..") return std::nullopt;
        if (!leaf.empty()) rest = "/" + leaf + rest;
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return std::nullopt;
}

bool insideFolder(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
    // The match must end at a separator, so /home/ab is not inside /home/a.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

void WritePermission::setUp(int level, const std::string& scriptFolder,
                            const std::string& startName, const std::string& runtimeFolder) {
    level_ = level;
    startName_ = startName;
    runtimeFolder_ = runtimeFolder;
    // No folder named: the script's folder is where it was started from, never
    // "everywhere".
    std::string sys = scriptFolder.empty() ? currentFolder() : toSystemPath(scriptFolder);
    // A relative folder is made absolute from the current folder. If it cannot be resolved, base_
    // stays empty and `check` skips the folder test.
    if (!sys.empty() && sys[0] != '/') sys = currentFolder() + "/" + sys;
    base_ = realPath(sys).value_or(std::string());
    scriptFolder_ = scriptFolder.empty() ? fromUtf8(base_ + "/") : scriptFolder;
}

int WritePermission::levelFromSettings() const {
    std::string local = scriptFolder_ + "security.ini";
    // The script folder's file is looked up by the start name's file part, while the runtime's
    // file is looked up by the whole start name.
    if (fileExists(toSystemPath(local)))
        return levelOfSetting(
            readIniValue(local, fileNamePart(startName_), "security").value_or(std::string()));
    return levelOfSetting(readIniValue(runtimeFolder_ + "security.ini", startName_, "security")
                              .value_or(std::string()));
}

bool WritePermission::check(std::string_view target, std::string_view question, Dialogs& dialogs) {
    if (level_ < 0) level_ = levelFromSettings();
    if (level_ == 2) return false;
    // This comes before the level-0 answer, so security.ini cannot be written even when every
    // other write is allowed.
    if (upper(fileNamePart(target)) == "SECURITY.INI") {
        dialogs.messageBox("このプログラムは、\"security.ini\"を、操作出来ません！",
                           "セキュリティの警告");
        return false;
    }
    if (level_ == 0) return true;
    // A target with '*' never passes the folder test, so it is always asked about.
    if (target.find('*') == std::string_view::npos && !base_.empty()) {
        std::string sys = toSystemPath(target);
        if (sys.empty() || sys[0] != '/') sys = currentFolder() + "/" + sys;
        auto canon = canonicalTarget(sys);
        if (canon && insideFolder(*canon, base_)) return true;
    }
    static const std::string_view kButtons[] = {"はい", "いいえ", "全てはい", "全ていいえ"};
    switch (dialogs.chooseButton(question, kButtons)) {
        case 0:
            return true;
        // "All yes" and "all no" set the level for the rest of the run.
        case 2:
            level_ = 0;
            return true;
        case 3:
            level_ = 2;
            return false;
        default:  // "いいえ", or the window closed
            return false;
    }
}

}  // namespace pola
