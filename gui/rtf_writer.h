// A rich text document from runs of styled text: the font table (every font
// with the Japanese character set), the colour table, then each run as a
// group of its own font, size, colour and style. Text is CP932: bytes above
// 0x7F are written as \'hh escapes under \ansicpg932, so a double-byte
// character whose second byte is "\", "{" or "}" stays whole; "\", "{" and
// "}" themselves are escaped, a tab is \tab and a line break (CR LF, CR or
// LF) is \par. Nothing here sees a part or the interpreter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pola::rtf {

struct Run {
    std::string text;  // CP932
    std::string font;  // CP932
    int points = 9;
    uint32_t colour = 0;  // 0x00BBGGRR
    unsigned style = 0;   // 1 bold, 2 italic, 4 underline, 8 strike-out
};

std::string write(const std::vector<Run>& runs);

}  // namespace pola::rtf
