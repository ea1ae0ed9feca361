// Texts at the toolkit's edge: the runtime's values are code page 932, the
// toolkit's strings are Unicode.
#pragma once
#include <wx/string.h>

#include <string>
#include <string_view>

#include "core/sjis.h"

namespace pola {

inline wxString toWx(std::string_view cp932) {
    std::string u = toUtf8(cp932);
    return wxString::FromUTF8(u.data(), u.size());
}

// A message's lines: CR LF and a lone CR become the toolkit's line feed.
inline wxString toWxLines(std::string_view cp932) {
    std::string s;
    s.reserve(cp932.size());
    for (size_t i = 0; i < cp932.size(); ++i) {
        char ch = cp932[i];
        if (ch == '\r') {
            if (i + 1 < cp932.size() && cp932[i + 1] == '\n') ++i;
            ch = '\n';
        }
        s += ch;
    }
    return toWx(s);
}

inline std::string fromWx(const wxString& s) {
    wxScopedCharBuffer u = s.utf8_str();
    return fromUtf8(std::string_view(u.data(), u.length()));
}

}  // namespace pola
