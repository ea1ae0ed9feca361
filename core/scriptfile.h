// Reading script files: Shift-JIS as written, or UTF-8 (with a byte-order mark,
// or valid UTF-8 holding non-ASCII bytes), converted to code page 932.
#pragma once
#include <string>
#include <string_view>

namespace pola {

// What can keep a script from being read.
enum class ScriptFault {
    None,
    Unreadable,  // missing, a folder, or failing to read
    NoShiftJis,  // UTF-8 holding a character code page 932 lacks (at *badLine)
    BadUtf8,     // marked as UTF-8 by its byte-order mark but not valid UTF-8 (at *badLine)
};
// A script's bytes as lines in code page 932, each ended by "\r\n": Shift-JIS as
// written, or UTF-8 (with a byte-order mark, or valid UTF-8 holding non-ASCII
// bytes) converted.
ScriptFault decodeScript(std::string raw, std::string& out, int* badLine);
ScriptFault readScript(const std::string& path, std::string& out, int* badLine);
// Reads a file as lines, each ended by "\r\n". Returns false when the file
// cannot be read. A UTF-8 character with no CP932 form sets *badLine (1-based)
// and fails.
bool readScriptLines(const std::string& path, std::string& out, int* badLine);
// Splits text into lines at CR LF, LF or CR and joins them, each ended by "\r\n".
std::string joinLines(std::string_view text);

// Converts a runtime path (CP932, "/" or whole-character "\" separators) to a
// file-system path in UTF-8.
std::string toSystemPath(std::string_view path);
// Folder part of a path including its trailing separator ("" when none).
std::string folderOf(std::string_view path);
bool isAbsolutePath(std::string_view path);
bool fileExists(const std::string& systemPath);

// Resolves a script name for inclusion: current folder, the main script's
// folder, the runtime's folder, then the folder of the running script.
std::string resolveScriptPath(const std::string& name, const std::string& scriptFolder,
                              const std::string& runtimeFolder, const std::string& runningFile);

}  // namespace pola
