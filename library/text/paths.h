// Paths as the runtime holds them and as the file system takes them.
//
// Inside the runtime a path is a code page 932 text whose separators are "/" or
// a whole-character "\" (表, ソ and 能 end in the byte 0x5C, which never counts
// as a separator). At the system call it becomes UTF-8 with "/" only.
//
// A name on disk may hold what code page 932 cannot: a character outside it,
// bytes that are not UTF-8, or a plain "\" (which would read as a separator).
// Such a piece comes into the runtime as an escape, "%[1F600]" for a code point
// and "%[xE9]" for a raw byte, and the escape turns back into the same piece on
// the way out, so every listed name opens the file it came from. A "%" that
// stands before "[" on disk comes in as "%[25]" so the round trip holds for
// every name.
#pragma once
#include <string>
#include <string_view>

namespace pola::paths {

// A runtime path as the file system takes it (UTF-8, "/" separators, escapes
// undone). A path holding a NUL byte names no file: the result is empty.
std::string toSystem(std::string_view path);
// A name or path from the file system as the runtime holds it.
std::string fromSystem(std::string_view name);

// Whole-character "\" separators made "/" (the form the runtime produces).
std::string withSlashes(std::string_view path);
// Whether the path ends in a separator.
bool endsWithSeparator(std::string_view path);
// The path with a separator at its end (an empty path stays empty).
std::string asFolder(std::string_view path);
// Begins at the root ("/" or "\").
bool isAbsolute(std::string_view path);
// Where the last separator stands ("/", a whole-character "\", and ":" when
// colonToo); npos when there is none.
size_t lastSeparator(std::string_view path, bool colonToo);

// Cutting names (no disk access; ":" counts as a separator as after a drive).
// Up to and including the last separator ("" when none).
std::string folderPart(std::string_view path);
// After the last separator.
std::string namePart(std::string_view path);
// From the last "." of the name part, the dot included ("" when none).
std::string extensionPart(std::string_view path);
// The extension replaced by ext (appended when there is none).
std::string withExtension(std::string_view path, std::string_view ext);

// The pattern's folder (up to and including its last "/" or "\", with "/"
// separators) and its file-name mask; a pattern ending in a separator masks "*".
void splitPattern(std::string_view pattern, std::string& folder, std::string& mask);

// A relative path resolved against a base folder: "." and ".." at its start
// climb the base; a path from the root stays as it is. The result uses "/".
std::string absolute(std::string_view relative, std::string_view base);

}  // namespace pola::paths
