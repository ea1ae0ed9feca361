/*
 * Builds an RTF document from styled runs. Each run's font and colour are first looked up in
 * tables, which are filled in order of first use, and the run is written into the body as its own
 * group. The font table and the colour table are then written ahead of that body. The escaped
 * helper turns CP932 text into RTF text.
 */
#include "gui/rtf_writer.h"

#include <algorithm>

#include "core/sjis.h"

namespace pola::rtf {

namespace {

// Writes one byte as \'hh with the high nibble first, so 0x82 gives \'82.
void hexByte(std::string& out, unsigned char b) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\'";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// Text as RTF: (inFontTable: a font name, where line breaks and tabs have no place)
void escaped(std::string& out, const std::string& text, bool inFontTable) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // Both bytes of a double-byte character are escaped, so a trail byte such as 0x5C is not
        // read as an RTF backslash. A lead byte with nothing after it is handled by the later
        // branches.
        if (isLead(text[i]) && i + 1 < text.size()) {
            hexByte(out, b);
            hexByte(out, static_cast<unsigned char>(text[++i]));
        } else if (b >= 0x80) {
            hexByte(out, b);
        } else if (b == '\\' || b == '{' || b == '}') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\r' || b == '\n') {
            // CR LF counts as one break, and a lone CR or LF counts as one break too.
            if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (!inFontTable) out += "\\par\n";
        } else if (b == '\t') {
            if (!inFontTable) out += "\\tab ";
        } else if (b < 0x20 || (inFontTable && b == ';')) {
            // (other control characters have no form in the document)
        } else {
            out += static_cast<char>(b);
        }
    }
}

// This is a linear search that appends the value when it is missing, so equal values share one
// index and indexes follow first use: the fonts A, B, A get 0, 1, 0.
template <typename T>
size_t indexOf(std::vector<T>& table, const T& value) {
    auto it = std::find(table.begin(), table.end(), value);
    if (it != table.end()) return static_cast<size_t>(it - table.begin());
    table.push_back(value);
    return table.size() - 1;
}

}  // namespace

std::string write(const std::vector<Run>& runs) {
    std::vector<std::string> fonts;
    std::vector<uint32_t> colours;
    std::string body;
    for (const Run& r : runs) {
        size_t f = indexOf(fonts, r.font);
        // The colour is masked to its low 24 bits, so colours that differ only in the top byte
        // share one entry.
        size_t c = indexOf(colours, r.colour & 0xFFFFFFu);
        // \fs counts half-points and the size is raised to at least 1 point, so 9 points gives
        // \fs18 and 0 gives \fs2. \cf is the index plus 1 because the colour table's entry 0 is
        // the empty (automatic) one written after \colortbl.
        body += "{\\f" + std::to_string(f) + "\\fs" + std::to_string(std::max(1, r.points) * 2) +
                "\\cf" + std::to_string(c + 1);
        if (r.style & 1) body += "\\b";
        if (r.style & 2) body += "\\i";
        if (r.style & 4) body += "\\ul";
        if (r.style & 8) body += "\\strike";
        body += ' ';
        escaped(body, r.text, false);
        body += '}';
    }
    // With no runs, one font with an empty name is still written, so \deff0 names a font that
    // exists.
    if (fonts.empty()) fonts.push_back({});
    std::string out = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset128 ";
        escaped(out, fonts[i], true);
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    // Red is the low byte: 0x0000FF gives \red255\green0\blue0.
    for (uint32_t c : colours)
        out += "\\red" + std::to_string(c & 255) + "\\green" + std::to_string((c >> 8) & 255) +
               "\\blue" + std::to_string((c >> 16) & 255) + ";";
    out += "}\n\\pard ";
    out += body;
    out += "}\n";
    return out;
}

}  // namespace pola::rtf
