// Source text: the whole-program rewrite before a run, line numbers, and the
// scanning primitives the executor reads words, numbers, literals and groups with.
#pragma once
#include <string>
#include <string_view>

namespace pola {

// Byte classes of the preprocessed text.
bool isDelimiter(unsigned char c);  // where reading a word stops
inline bool isSpacing(unsigned char c) {
    return c == '\t' || c == ' ' || c == ',' || c == 0xA4;
}
bool isOperatorChar(unsigned char c);  // ! % & * + - / < = > ^ |

// The half-width form of one character (empty when the table has none).
std::string_view foldChar(const char* p, const char* end, size_t* len);
// Folds a whole text character by character.
std::string foldHalf(std::string_view text);

// Rewrites a script: comments removed, text outside strings folded to half-width,
// quotation brackets made ASCII quotes, and a line marker "\r\n" n ":" after line n.
// Raises the bracket errors with the line where the bracket opened.
std::string preprocess(std::string_view text);

// A reading cursor over a text.
struct Cur {
    const char* at;    // the place it reads
    const char* stop;  // where the text (or block) ends
    bool end() const { return at >= stop; }
    // The byte at the place, or k bytes ahead (0 at the end).
    unsigned char peek() const { return at < stop ? static_cast<unsigned char>(*at) : 0; }
    unsigned char ahead(size_t k) const {
        return at + k < stop ? static_cast<unsigned char>(at[k]) : 0;
    }
};

void skipSpacing(Cur& c);
void skipBlanks(Cur& c);  // TABs and spaces only
std::string readWord(Cur& c);
std::string readNumber(Cur& c);
// A whole literal with its delimiters, or empty when none starts here.
// limit bounds the scan (bytes from the start of the cursor), 0 for none.
std::string readLiteral(Cur& c, size_t limit = 0);
bool atLiteral(const Cur& c);
std::string readGroup(Cur& c);
void skipLine(Cur& c);
// Steps over a line break and the marker after it; returns the marker number or -1.
int crossLineBreak(Cur& c);

// Line number of a position from the marker that follows it; -1 when none follows.
int lineAfter(const char* p, const char* end);

// The first n bytes after p (a character straddling the limit is cut).
std::string excerpt(const char* p, const char* end, size_t n = 20);

}  // namespace pola
