// Folders on Linux: well-known folders, listings, walks and whole-tree operations.
#include "library/text/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

#include "core/sjis.h"
#include "library/text/paths.h"

namespace pola::folders {

namespace {

// ---------------------------------------------------------------- well-known folders

std::string env(const char* name) {
    // An unset variable and one set to the empty string both come back as "", so callers treat the
    // two alike.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Falls back to the password entry of the real user id when HOME is empty, then to "/". Trailing
// slashes are trimmed but a lone "/" is kept, so callers can append fragments that begin with "/".
// For example, "/home/u//" becomes "/home/u".
std::string home() {
    std::string h = env("HOME");
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    if (h.empty()) h = "/";
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string baseFolder(const char* variable, const char* fallback) {
    std::string v = env(variable);
    // A relative value is ignored. For example, XDG_DATA_HOME=data gives home() + "/.local/share".
    if (!v.empty() && v[0] == '/') return v;
    return home() + fallback;
}

std::string dataHome() {
    return baseFolder("XDG_DATA_HOME", "/.local/share");
}
std::string configHome() {
    return baseFolder("XDG_CONFIG_HOME", "/.config");
}
// With no XDG_DATA_HOME and HOME=/home/u, ourData("Recent") is
// "/home/u/.local/share/polante/Recent". Nothing here creates the folder.
std::string ourData(const char* name) {
    return dataHome() + "/polante/" + name;
}

// A user folder ("DESKTOP", "DOCUMENTS", …): $XDG_<key>_DIR, else the line
// XDG_<key>_DIR="…" of user-dirs.dirs ($HOME may begin it), else the fallback
// under the home folder.
std::string userFolder(const std::string& key, const char* fallback) {
    // For the key "DESKTOP" this builds "XDG_DESKTOP_DIR", which is looked up first in the
    // environment and then in user-dirs.dirs.
    std::string variable = "XDG_" + key + "_DIR";
    std::string v = env(variable.c_str());
    if (!v.empty() && v[0] == '/') return v;
    // A missing or unreadable file leaves the loop with no lines to read, so the fallback under
    // home is used.
    std::ifstream f(configHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(f, line)) {
        size_t b = line.find_first_not_of(" \t");
        // Lines are matched after their leading blanks by the variable name as a prefix. Comment
        // lines begin with "#", so they never match.
        if (b == std::string::npos || line.compare(b, variable.size(), variable) != 0) continue;
        size_t eq = line.find('=', b);
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string out;
        // A backslash copies the next character literally. "$HOME" anywhere is replaced by home(),
        // and i += 4 plus the loop's ++i skips all five characters. For example, "$HOME/My Files"
        // becomes "/home/u/My Files".
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                out += value[++i];
            } else if (value.compare(i, 5, "$HOME") == 0) {
                out += home();
                i += 4;
            } else {
                out += value[i];
            }
        }
        // A value that does not come out absolute is skipped, and later lines are still tried.
        if (!out.empty() && out[0] == '/') return out;
    }
    // With HOME=/home/u and no usable entry, "Desktop" gives "/home/u/Desktop".
    return home() + "/" + fallback;
}

// An empty path stays empty, which is how unknown folders report "". Any other path is turned into
// a runtime path and then given its trailing "/" by paths::asFolder.
std::string runtimeFolder(const std::string& systemPath) {
    if (systemPath.empty()) return {};
    return paths::asFolder(paths::fromSystem(systemPath));
}

}  // namespace

// Each known number selects a system path. Pairs such as 0 and 16, or 2 and 11, give the same
// folder. Any other number leaves p empty, so the result is "".
std::string special(int number) {
    std::string p;
    switch (number) {
        case 0:   // the desktop
        case 16:  // the desktop folder
            p = userFolder("DESKTOP", "Desktop");
            break;
        case 5:  // documents
            p = userFolder("DOCUMENTS", "Documents");
            break;
        case 13:
            p = userFolder("MUSIC", "Music");
            break;
        case 14:
            p = userFolder("VIDEOS", "Videos");
            break;
        case 39:
            p = userFolder("PICTURES", "Pictures");
            break;
        case 21:
            p = userFolder("TEMPLATES", "Templates");
            break;
        case 2:   // programs
        case 11:  // the start menu
            p = dataHome() + "/applications";
            break;
        case 7:  // programs started at log-in
            p = configHome() + "/autostart";
            break;
        case 20:  // fonts the user installs
            p = dataHome() + "/fonts";
            break;
        case 26:  // settings of applications
            p = configHome();
            break;
        case 28:  // local data of applications
            p = dataHome();
            break;
        case 32:  // caches
            p = baseFolder("XDG_CACHE_HOME", "/.cache");
            break;
        case 40:  // the user's own folder
            p = home();
            break;
        // folders Linux has no equivalent for: ours, under the data folder
        case 6:
            p = ourData("Favorites");
            break;
        case 8:
            p = ourData("Recent");
            break;
        case 9:
            p = ourData("SendTo");
            break;
        case 33:
            p = ourData("Cookies");
            break;
        case 34:
            p = ourData("History");
            break;
        case 36:
            p = ourData("Windows");
            break;
        case 37:
            p = ourData("System");
            break;
        default:
            break;
    }
    return runtimeFolder(p);
}

// A relative TMPDIR is rejected like the XDG variables, so the result is always an absolute
// folder.
std::string temporary() {
    std::string t = env("TMPDIR");
    if (t.empty() || t[0] != '/') t = "/tmp";
    return runtimeFolder(t);
}

// Each number from 116 to 130 delegates to special() or temporary(), with 116/117 and 118/119
// sharing a result. Any other number gives "".
std::string ofVariable(int number) {
    switch (number) {
        case 116:
        case 117:
            return special(16);
        case 118:
        case 119:
            return special(5);
        case 120:
            return special(11);
        case 121:
            return special(7);
        case 122:
            return special(9);
        case 123:
            return special(36);
        case 124:
            return special(37);
        case 125:
            return temporary();
        case 126:
            return special(6);
        case 127:
            return special(8);
        case 128:
            return special(20);
        case 129:
            return special(13);
        case 130:
            return special(39);
        default:
            return {};
    }
}

std::string current() {
    // Starts with 4096 bytes and doubles on ERANGE. The last attempt uses 2 MiB: a failure at 1
    // MiB still resizes, and the next failure at 2 MiB exceeds the limit. Any other error gives
    // "".
    std::string buf(4096, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) break;
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    // getcwd wrote a NUL-terminated path into the larger buffer. Cutting at the first NUL drops
    // the padding.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return runtimeFolder(buf);
}

// ---------------------------------------------------------------- masks

struct Mask::Compiled {
    // Storing whole characters lets "?" stand for a multibyte character and not just one byte of
    // it.
    std::vector<std::string> chars;  // one character each ("*" and "?" are the wildcards)
};

namespace {
// Splits s into the byte runs that charLen counts from each position. Matching then compares
// characters and never splits a multibyte character.
std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
        size_t n = charLen(p, e);
        out.emplace_back(p, n);
        p += n;
    }
    return out;
}
}  // namespace

Mask::Mask(std::string_view mask) : compiled_(new Compiled{characters(mask)}) {
    // "*" and "*.*" short-circuit matches(), so "*.*" also accepts names that have no dot.
    everything_ = mask == "*" || mask == "*.*";
}
// After a move compiled_ is null, and deleting null does nothing.
Mask::~Mask() {
    delete compiled_;
}
// The source gives up its pointer, so only one Mask deletes it. Declaring this move constructor
// leaves the copy constructor deleted.
Mask::Mask(Mask&& o) noexcept : compiled_(o.compiled_), everything_(o.everything_) {
    o.compiled_ = nullptr;
}

// Matching is greedy with backtracking to the last "*", and characters compare exactly, so case
// matters. Tracing "a*c" against "abcc": a matches, * is recorded, c fails on b, so the star takes
// b. c matches the first c but the mask then ends, so the star takes one more character. c matches
// the last c and j reaches the end: true.
bool Mask::matches(std::string_view name) const {
    if (everything_) return true;
    const std::vector<std::string>& m = compiled_->chars;
    std::vector<std::string> s = characters(name);
    // the usual walk: remember the last "*" and, on a mismatch, let it take one more character
    size_t i = 0, j = 0, starAt = std::string::npos, resumeAt = 0;
    while (i < s.size()) {
        if (j < m.size() && m[j] == "*") {
            starAt = j++;
            resumeAt = i;
        } else if (j < m.size() && (m[j] == "?" || m[j] == s[i])) {
            ++i, ++j;
        } else if (starAt != std::string::npos) {
            j = starAt + 1;
            i = ++resumeAt;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == "*") ++j;
    return j == m.size();
}

// ---------------------------------------------------------------- listings

bool list(const std::string& folder, const Mask& mask, std::vector<Entry>& out) {
    // out is emptied even when the folder cannot be opened.
    out.clear();
    // An empty folder argument means the current folder.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return false;
    // fstatat against the open folder's descriptor resolves each name without rebuilding a full
    // path.
    int fd = ::dirfd(d);
    while (dirent* de = ::readdir(d)) {
        std::string_view raw = de->d_name;
        if (raw == "." || raw == "..") continue;
        Entry e;
        // The mask is tested against the converted runtime name, not the raw system name.
        e.name = paths::fromSystem(raw);
        if (!mask.matches(e.name)) continue;
        unsigned char type = de->d_type;
        // Some file systems leave d_type unknown, so the entry itself (not a link's target) is
        // examined. An entry that vanishes in between is dropped, and anything that is neither a
        // folder nor a link counts as a file.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        // For a link the target is followed. folder is true only when the target exists and is a
        // folder, so a dangling link is listed as a non-folder link.
        if (type == DT_LNK) {
            e.link = true;
            struct stat st;
            e.folder = ::fstatat(fd, de->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        } else {
            e.folder = type == DT_DIR;
        }
        out.push_back(std::move(e));
    }
    ::closedir(d);
    // Sorting by the runtime names' bytes makes the order independent of readdir's order.
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// Uses an explicit stack of runtime folder paths. Each folder is listed unfiltered, its matches
// are collected, and its real subfolders are pushed. Only a failure on the starting folder fails
// the call.
bool walk(const std::string& folder, std::string_view mask, bool folders,
          std::vector<std::string>& out) {
    Mask m(mask);
    Mask all("*");
    std::vector<std::string> pending{folder};
    bool first = true;
    std::vector<Entry> entries;
    while (!pending.empty()) {
        std::string at = std::move(pending.back());
        pending.pop_back();
        // The runtime path is converted for listing, while out receives runtime paths built as at
        // + name.
        if (!list(paths::toSystem(at), all, entries)) {
            if (first) return false;
            continue;  // an unreadable subfolder is passed over, the rest still listed
        }
        first = false;
        for (const Entry& e : entries) {
            // With folders true only folders are collected, otherwise only files. A link to a
            // folder counts as a folder here, because e.folder follows the target.
            if (e.folder != folders || !m.matches(e.name)) continue;
            // Only folders whose names begin with "." are left out; such files are still reported.
            if (e.folder && e.name[0] == '.') continue;
            out.push_back(at + e.name);
        }
        // Pushing in reverse makes the subfolders pop in name order. For "x/" with subfolders a
        // and b, the stack is [x/b/, x/a/], so x/a/ is walked next. Links to folders are never
        // pushed, so a link loop cannot recur.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->folder && !it->link && it->name[0] != '.')
                pending.push_back(at + it->name + "/");
    }
    return true;
}

// ---------------------------------------------------------------- whole-tree operations

bool makeFolders(const std::string& path) {
    // An empty path fails with ENOENT before any mkdir is attempted.
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string at;
    size_t i = 0;
    // Creates every prefix that ends just before a slash, then the whole path, because i <= size
    // lets the last part through. For "/a/b/c" the prefixes are "" (skipped), "/a", "/a/b" and
    // "/a/b/c". A prefix ending in "/" (from "a//b" or a trailing slash) is skipped.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        at = path.substr(0, slash);
        i = slash + 1;
        if (at.empty() || at.back() == '/') continue;
        // EEXIST is accepted for any prefix, even a file. The stat below checks that the end
        // really is a folder.
        if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

namespace {

// nftw's callback carries no user data, so failures go through this flag. thread_local keeps
// removeTree calls on different threads apart, and removeTree resets the flag before each walk.
thread_local bool removeFailed;

// With FTW_DEPTH a folder arrives as FTW_DP after its contents, so rmdir can succeed. With
// FTW_PHYS links arrive as themselves and are unlinked. Returning 0 keeps nftw going after a
// failure.
int removeOne(const char* path, const struct stat*, int type, FTW*) {
    int r = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    if (r != 0) removeFailed = true;
    return 0;  // go on: remove what can be removed
}

// For example, "a//" becomes "a", while "/" stays "/".
std::string withoutTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The path with its links and ".." resolved; for a path that does not exist
// yet, its nearest existing parent resolved and the rest appended.
std::string canonical(const std::string& path) {
    // Peels components off the end until realpath succeeds, then re-appends them. For
    // "/home/u/new/sub" where new does not exist, "sub" and then "new/sub" are peeled. "/home/u"
    // resolves, giving "/home/u/new/sub". A relative path that is peeled to nothing resolves
    // against ".".
    std::string p = withoutTrailingSlashes(path);
    std::string rest;
    for (;;) {
        if (char* r = ::realpath(p.empty() ? "." : p.c_str(), nullptr)) {
            std::string out = r;
            std::free(r);
            return rest.empty() ? out : (out == "/" ? out : out + "/") + rest;
        }
        // When not even "/" or "." resolves, the input comes back unchanged.
        if (p.empty() || p == "/") return path;  // nothing of it can be resolved
        size_t slash = p.find_last_of('/');
        std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        rest = rest.empty() ? name : name + "/" + rest;
        if (slash == std::string::npos)
            p.clear();
        else
            p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

bool copyFile(const std::string& from, const std::string& to, const struct stat& st) {
    struct stat dst;
    // Comparing device and inode also catches a hard link, or a different spelling of the same
    // file.
    if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
        errno = EINVAL;  // onto itself: truncating the target would lose the source
        return false;
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // The source's permission bits are requested, subject to the umask. An existing target is
    // truncated and keeps its own mode.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        // errno is saved across close(in), so the caller sees the error from open.
        int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    bool ok = true;
    bool plain = false;  // copy_file_range is not available between these two
    for (;;) {
        // Copies up to 1 GiB per call. With null offsets the kernel advances both descriptors'
        // file offsets, and a return of 0 marks the end of the source.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // These errors mean this pair of files cannot use copy_file_range. The read/write loop
            // below then carries on from the current offsets.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                plain = true;
                break;
            }
            ok = false;
            break;
        }
    }
    if (ok && plain) {
        std::unique_ptr<char[]> buf(new char[1 << 20]);
        for (;;) {
            ssize_t n = ::read(in, buf.get(), 1 << 20);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            // A short write is continued from done, and EINTR retries the same write.
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(out, buf.get() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    ok = false;
                    break;
                }
                done += w;
            }
            if (!ok) break;
        }
    }
    int e = errno;
    ::close(in);
    // A failing close on the target also fails the copy, since a write error can surface only
    // there.
    if (::close(out) != 0) ok = false;
    if (!ok) errno = e;
    return ok;
}

bool copyLink(const std::string& from, const std::string& to) {
    // readlink does not add a NUL terminator. n is the length, and the string is resized to it.
    std::string target(4096, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return false;
    target.resize(static_cast<size_t>(n));
    ::unlink(to.c_str());
    return ::symlink(target.c_str(), to.c_str()) == 0;
}

}  // namespace

// lstat makes a link, even one to a folder, get unlinked and not walked. nftw is allowed up to 32
// open descriptors. Because removeOne always returns 0, a nonzero nftw result means the walk
// itself failed.
bool removeTree(const std::string& path) {
    std::string p = withoutTrailingSlashes(path);
    struct stat st;
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(p.c_str()) == 0;
    removeFailed = false;
    if (::nftw(p.c_str(), removeOne, 32, FTW_DEPTH | FTW_PHYS) != 0) return false;
    return !removeFailed;
}

// The root is dispatched by its lstat type. Folders are copied through a stack of (source,
// destination) pairs. The canonical check refuses, for example, "/a/b" into "/a/b/c", but not into
// "/a/bc", since the compared prefix includes the slash.
bool copyTree(const std::string& from, const std::string& to) {
    std::string src = withoutTrailingSlashes(from);
    std::string dst = withoutTrailingSlashes(to);
    struct stat st;
    if (src.empty() || dst.empty() || ::lstat(src.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return copyLink(src, dst);
    if (!S_ISDIR(st.st_mode)) return copyFile(src, dst, st);
    std::string cs = canonical(src), cd = canonical(dst);
    if (cd == cs || cd.compare(0, cs.size() + 1, cs == "/" ? cs : cs + "/") == 0) {
        errno = EINVAL;  // a copy into itself would never end
        return false;
    }
    bool ok = true;
    std::vector<std::pair<std::string, std::string>> pending{{src, dst}};
    Mask all("*");
    std::vector<Entry> entries;
    while (!pending.empty()) {
        auto [a, b] = std::move(pending.back());
        pending.pop_back();
        struct stat ds;
        // An existing folder at the destination is merged into. An existing non-folder makes that
        // subtree fail, and the rest of the tree is still copied. New folders get 0777 less the
        // umask, not the source's mode.
        if (::mkdir(b.c_str(), 0777) != 0 &&
            !(errno == EEXIST && ::stat(b.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode))) {
            ok = false;
            continue;
        }
        DIR* d = ::opendir(a.c_str());
        if (!d) {
            ok = false;
            continue;
        }
        while (dirent* de = ::readdir(d)) {
            std::string_view n = de->d_name;
            if (n == "." || n == "..") continue;
            std::string sa = a + "/" + de->d_name, sb = b + "/" + de->d_name;
            struct stat es;
            if (::lstat(sa.c_str(), &es) != 0) {
                ok = false;
            } else if (S_ISDIR(es.st_mode)) {
                pending.emplace_back(sa, sb);
            } else if (S_ISLNK(es.st_mode)) {
                // Writing ok = call && ok makes every entry get tried even after an earlier
                // failure.
                ok = copyLink(sa, sb) && ok;
            } else {
                ok = copyFile(sa, sb, es) && ok;
            }
        }
        ::closedir(d);
    }
    return ok;
}

bool moveTree(const std::string& from, const std::string& to) {
    std::string src = withoutTrailingSlashes(from);
    std::string dst = withoutTrailingSlashes(to);
    // A rename is tried first. Only EXDEV (different file systems) falls back to copying, and the
    // source is removed only when the whole copy succeeded.
    if (::rename(src.c_str(), dst.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    return copyTree(src, dst) && removeTree(src);
}

namespace {

// Letters, digits, "/", "-", "_", "." and "~" pass through. Every other byte becomes "%" and two
// uppercase hex digits: a space becomes "%20", and the byte 0xE3 becomes "%E3".
std::string percentEncoded(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The folder of the mount that holds path (walking up while the device stays the same).
std::string mountTop(const std::string& path, dev_t dev) {
    std::string at = path;
    for (;;) {
        size_t slash = at.find_last_of('/');
        if (slash == std::string::npos || at == "/") return at;
        std::string up = slash == 0 ? "/" : at.substr(0, slash);
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) return at;
        at = up;
    }
}

}  // namespace

bool moveToTrash(const std::string& path) {
    std::string p = withoutTrailingSlashes(path);
    struct stat st;
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) return false;
    // the absolute path of the entry itself (a link stays a link)
    std::string parent = p.find('/') == std::string::npos ? "." : p.substr(0, p.find_last_of('/'));
    if (parent.empty()) parent = "/";
    std::string name =
        p.substr(p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/') + 1);
    // These names cannot be renamed into the Trash, so they are refused with EINVAL.
    if (name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    std::string absolute = canonical(parent);
    absolute = (absolute == "/" ? "" : absolute) + "/" + name;

    // the user's Trash when it lies on the same file system, else the file system's own
    std::string trash = dataHome() + "/Trash";
    std::string infoPath = absolute;
    struct stat before;
    // made records whether the home Trash was missing, so only a newly created one is set to 0700.
    // An existing Trash keeps its mode.
    bool made = ::stat(trash.c_str(), &before) != 0;
    if (!makeFolders(trash + "/files") || !makeFolders(trash + "/info")) return false;
    if (made) ::chmod(trash.c_str(), 0700);  // the user's alone
    struct stat ts;
    if (::stat((trash + "/files").c_str(), &ts) != 0) return false;
    // rename cannot cross file systems, so an entry on another device goes to <top>/.Trash-<uid>,
    // for example "/mnt/usb/.Trash-1000". There the Path is relative to the top: "/mnt/usb/d/f" is
    // recorded as "d/f".
    if (ts.st_dev != st.st_dev) {
        std::string top = mountTop(absolute, st.st_dev);
        trash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(::getuid());
        if (!makeFolders(trash + "/files") || !makeFolders(trash + "/info")) return false;
        ::chmod(trash.c_str(), 0700);
        if (absolute.compare(0, top.size() + 1, top + "/") == 0)
            infoPath = absolute.substr(top == "/" ? 1 : top.size() + 1);
    }
    char when[32];
    time_t now = ::time(nullptr);
    struct tm tmv;
    ::localtime_r(&now, &tmv);
    // The deletion date is in local time, to the second, with no zone.
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tmv);
    std::string info =
        "[Trash Info]\nPath=" + percentEncoded(infoPath) + "\nDeletionDate=" + when + "\n";

    // Tries "name", then "name.2", "name.3" and so on, up to 99999. O_EXCL claims each info name
    // atomically, so two trashings cannot share one, and EEXIST moves on to the next number.
    for (int n = 1; n < 100000; ++n) {
        std::string stored = n == 1 ? name : name + "." + std::to_string(n);
        std::string infoFile = trash + "/info/" + stored + ".trashinfo";
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat there;
        std::string target = trash + "/files/" + stored;
        // A free info name is not enough: files/ must also have no entry of that name.
        bool ok = ::lstat(target.c_str(), &there) != 0;  // never over something already there
        if (ok) ok = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        ok = ::close(fd) == 0 && ok;
        // On success the entry has moved. On any failure the claimed info file is unlinked, so no
        // info is left without its file.
        if (ok && ::rename(p.c_str(), target.c_str()) == 0) return true;
        int e = errno;
        ::unlink(infoFile.c_str());
        // A name clash in files/ moves on to the next number. Any other failure returns, with
        // errno as saved before the unlink.
        if (!ok && ::lstat(target.c_str(), &there) == 0) continue;
        errno = e;
        return false;
    }
    // Every candidate name up to 99999 was taken.
    errno = EEXIST;
    return false;
}

// ---------------------------------------------------------------- the shell's operations

bool hasMask(std::string_view path) {
    std::string name = paths::namePart(paths::withSlashes(path));
    return name.find_first_of("*?") != std::string::npos;
}

namespace {

// The system paths a runtime path names: the entries its mask matches, or itself.
bool expand(std::string_view path, std::vector<std::string>& out) {
    out.clear();
    if (path.find('\0') != std::string_view::npos) {
        errno = ENOENT;  // names nothing (an empty folder part would be the current folder)
        return false;
    }
    if (!hasMask(path)) {
        // Without a mask the path must exist. lstat lets a dangling link count.
        std::string sys = withoutTrailingSlashes(paths::toSystem(path));
        struct stat st;
        if (sys.empty() || ::lstat(sys.c_str(), &st) != 0) return false;
        out.push_back(sys);
        return true;
    }
    std::string folder, mask;
    // The folder and mask parts are listed with list(), and every match is kept. Folders and files
    // alike match, and "*" also matches names beginning with ".".
    paths::splitPattern(path, folder, mask);
    std::vector<Entry> entries;
    std::string sysFolder = paths::toSystem(folder);
    if (!list(sysFolder, Mask(mask), entries)) return false;
    for (const Entry& e : entries) out.push_back(sysFolder + paths::toSystem(e.name));
    // No match gives ENOENT. A failed listing keeps the errno that list() left.
    if (out.empty()) errno = ENOENT;
    return !out.empty();
}

std::string baseName(const std::string& sys) {
    size_t slash = sys.find_last_of('/');
    return slash == std::string::npos ? sys : sys.substr(slash + 1);
}

}  // namespace

bool transfer(Transfer kind, std::string_view from, std::string_view to) {
    std::vector<std::string> sources;
    if (!expand(from, sources)) return false;
    std::string dst = withoutTrailingSlashes(paths::toSystem(to));
    if (dst.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    bool intoFolder = sources.size() > 1 || hasMask(from) || paths::endsWithSeparator(to) ||
                      (::stat(dst.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    bool ok = true;
    if (intoFolder) {
        if (!makeFolders(dst)) return false;
    } else if (size_t slash = dst.find_last_of('/'); slash != std::string::npos && slash > 0) {
        // The parent is made on a best-effort basis. A failure here shows up in the copy or move
        // that follows.
        makeFolders(dst.substr(0, slash));
    }
    for (const std::string& src : sources) {
        std::string target = intoFolder ? dst + "/" + baseName(src) : dst;
        bool done = kind == Transfer::Copy ? copyTree(src, target) : moveTree(src, target);
        // Every source is tried, and any failure makes the whole call false.
        ok = done && ok;
    }
    return ok;
}

// Each expanded entry goes to the Trash separately. A failure leaves the rest still tried, and the
// result is false.
bool trash(std::string_view path) {
    std::vector<std::string> sources;
    if (!expand(path, sources)) return false;
    bool ok = true;
    for (const std::string& src : sources) ok = moveToTrash(src) && ok;
    return ok;
}

}  // namespace pola::folders
