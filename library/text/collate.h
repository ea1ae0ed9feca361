// Japanese collation for sorting lines: the "ja" locale's order with case
// ignored. The collation library is loaded the first time a key is asked for,
// so a run that never sorts never loads it.
#pragma once
#include <string>
#include <string_view>

namespace pola::collate {

// A byte string whose byte order (as std::string compares) is the collation
// order of the Shift-JIS text: by letters first (case, width and kana ignored),
// then by width and kana; texts that differ only in case get equal keys.
// Where the collation library cannot be loaded the key is the text with ASCII
// letters made lower case (byte order, case ignored).
std::string sortKey(std::string_view cp932);

// Whether keys come from the collation library (false: the byte-order fallback).
bool collatorLoaded();

}  // namespace pola::collate
