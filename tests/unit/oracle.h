// What the tests that compare with an independent tool share: running the tool
// and reading what it prints, and bytes written as hexadecimal (the form the
// oracle scripts exchange texts in, whatever their encoding).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace pola::oracle {

// Everything a shell command prints on standard output (empty when it cannot run).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string hex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace pola::oracle
