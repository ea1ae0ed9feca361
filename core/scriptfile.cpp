/*
 * Turns script files into CP932 text whose lines each end with CR LF: readScript checks the path
 * and reads the bytes, decodeScript chooses between Shift-JIS as written and UTF-8 to convert, and
 * joinLines evens out the breaks. The path helpers accept runtime paths, turn whole-character
 * backslashes into '/' and convert to UTF-8 for the file system, and resolveScriptPath tries a
 * fixed order of folders for an included name.
 */
#include "core/scriptfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/sjis.h"

namespace pola {

// A last line without a break gains one; the 64 spare bytes leave room for breaks that get
// lengthened.
std::string joinLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    eachLine(text, [&](std::string_view line) {
        out.append(line);
        out += "\r\n";
    });
    return out;
}

namespace {

int lineOfOffset(std::string_view text, size_t offset) {
    int line = 1;
    for (size_t k = 0; k < offset && k < text.size(); ++k)
        if (text[k] == '\n') ++line;
    return line;
}

}  // namespace

ScriptFault decodeScript(std::string raw, std::string& out, int* badLine) {
    bool bom = raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0;
    bool nonAscii = false;
    for (unsigned char ch : raw)
        if (ch >= 0x80) {
            nonAscii = true;
            break;
        }
    // Only a byte-order mark makes invalid UTF-8 a fault; without one, such bytes are taken as
    // Shift-JIS as written.
    if (bom) {
        raw.erase(0, 3);
        size_t invalid = firstInvalidUtf8(raw);
        if (invalid != std::string::npos) {
            if (badLine) *badLine = lineOfOffset(raw, invalid);
            return ScriptFault::BadUtf8;
        }
    }
    // Pure ASCII passes unconverted; the line of a character CP932 lacks is counted in the text
    // after the mark was removed.
    if (bom || (nonAscii && isValidUtf8(raw))) {
        std::string conv;
        size_t bad = 0;
        if (!fromUtf8Strict(raw, conv, &bad)) {
            if (badLine) *badLine = lineOfOffset(raw, bad);
            return ScriptFault::NoShiftJis;
        }
        raw = std::move(conv);
    }
    // out is written only on success.
    out = joinLines(raw);
    return ScriptFault::None;
}

ScriptFault readScript(const std::string& path, std::string& out, int* badLine) {
    std::string sys = toSystemPath(path);
    struct stat st;
    // (a folder opens as a stream that reads nothing: it is no script)
    if (::stat(sys.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ScriptFault::Unreadable;
    std::ifstream f(sys, std::ios::binary);
    if (!f) return ScriptFault::Unreadable;
    std::ostringstream ss;
    ss << f.rdbuf();
    // Only a read error is a fault; an empty file goes on to decoding.
    if (f.bad()) return ScriptFault::Unreadable;
    return decodeScript(ss.str(), out, badLine);
}

bool readScriptLines(const std::string& path, std::string& out, int* badLine) {
    return readScript(path, out, badLine) == ScriptFault::None;
}

std::string toSystemPath(std::string_view path) {
    std::string s;
    s.reserve(path.size());
    const char* p = path.data();
    const char* e = p + path.size();
    // Steps by whole characters, so a backslash byte that is the second half of a two-byte
    // character is kept as it is.
    while (p < e) {
        size_t n = charLen(p, e);
        if (n == 1 && *p == '\\')
            s += '/';
        else
            s.append(p, n);
        p += n;
    }
    return toUtf8(s);
}

std::string folderOf(std::string_view path) {
    size_t cut = std::string_view::npos;
    const char* p = path.data();
    const char* e = p + path.size();
    // Finds the last separator character by character: "dir/sub\\x.txt" gives "dir/sub\\", and a
    // name with none gives "".
    for (const char* q = p; q < e; q += charLen(q, e))
        if (*q == '/' || *q == '\\') cut = static_cast<size_t>(q - p);
    if (cut == std::string_view::npos) return {};
    return std::string(path.substr(0, cut + 1));
}

bool isAbsolutePath(std::string_view path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

bool fileExists(const std::string& systemPath) {
    struct stat st;
    return ::stat(systemPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An absolute name is returned without any check. Otherwise the first candidate that is an
// existing regular file wins, and the name comes back unchanged when none is. The folders are
// joined with no separator added, so they must end with one.
std::string resolveScriptPath(const std::string& name, const std::string& scriptFolder,
                              const std::string& runtimeFolder, const std::string& runningFile) {
    if (isAbsolutePath(name)) return name;
    std::vector<std::string> candidates;
    char buf[4096];
    // When getcwd fails, including a current folder longer than the buffer, that candidate is left
    // out.
    if (::getcwd(buf, sizeof buf)) candidates.push_back(fromUtf8(buf) + "/" + name);
    candidates.push_back(scriptFolder + name);
    candidates.push_back(runtimeFolder + name);
    candidates.push_back(folderOf(runningFile) + name);
    for (auto& c : candidates)
        if (fileExists(toSystemPath(c))) return c;
    return name;
}

}  // namespace pola
