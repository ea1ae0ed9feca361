// The wildcard command and the regular-expression commands. The matching
// itself is the wildcard language's (library/text/wildcard.h) and the regular
// expression layer's (library/text/perlre.h); these handlers move arguments and
// results, and report failures in the runtime's words.
#include <string>
#include <vector>

#include "core/command.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/text/perlre.h"
#include "library/text/wildcard.h"

namespace pola {

namespace {

// Every failure of a regular-expression command is reported behind this
// prefix, which scripts look for.
[[noreturn]] void regexFailed(CommandCall& c, std::string_view why) {
    raise(format("\"%s\"で、Bregexp.dllのエラー。", {c.name()}) + std::string(why));
}

void setMatchCount(CommandCall& c, size_t n) {
    if (THashNode* w = c.find("マッチ数")) c.assign(w, std::to_string(n), ValueType::Number);
}

// Array text: every element followed by CR LF.
std::string arrayText(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) {
        out += s;
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------- wildcards

void cmdWildcardMatch(CommandCall& c) {
    std::string pattern = c.text(1);
    if (pattern.empty()) return c.setText({});
    // the text may name a variable, which then keeps what the match left over
    THashNode* var = c.variable(0);
    std::string text = var ? var->getValue() : c.text(0);
    if (!var && text.empty()) c.argumentError();
    wildcard::PrefixMatch m;
    try {
        m = wildcard::prefixMatch(text, pattern);
    } catch (const std::runtime_error& e) {
        raise(std::string("マッチでエラー。") + e.what());
    }
    std::string out = m.matchedPart + "\r\n" + arrayText(m.captures);
    c.setText(trimBlanks(out));
    c.writeBack(0, std::move(m.rest));
}

// ---------------------------------------------------------------- regular expressions

void cmdRegexMatch(CommandCall& c) {
    std::string pattern = c.text(1);
    std::string text = c.text(0);
    c.setText({});
    perlre::MatchResult m;
    try {
        m = perlre::match(text, pattern);
    } catch (const perlre::RegexError& e) {
        regexFailed(c, e.what());
    }
    if (!m.matched) return setMatchCount(c, 0);
    c.setText(arrayText(m.groups));
    setMatchCount(c, m.groupCount + 1);
}

void cmdRegexSplit(CommandCall& c) {
    std::string pattern = c.text(1);
    std::string text = c.text(0);
    c.setText({});
    std::vector<std::string> pieces;
    try {
        pieces = perlre::split(text, pattern, 1000);
    } catch (const perlre::RegexError& e) {
        regexFailed(c, e.what());
    }
    c.setText(arrayText(pieces));
    setMatchCount(c, pieces.size());
}

void cmdRegexSubstitute(CommandCall& c) {
    std::string command = c.text(1);
    std::string text = c.text(0);
    c.setText({});
    perlre::SubstResult r;
    try {
        r = perlre::substitute(text, command);
    } catch (const perlre::RegexError& e) {
        regexFailed(c, e.what());
    }
    if (r.substitutions == 0) {
        c.setText(std::move(text));
        return setMatchCount(c, 0);
    }
    c.setText(std::move(r.output));
    setMatchCount(c, r.groupCount + 1);
}

void cmdRegexTranslate(CommandCall& c) {
    std::string command = c.text(1);
    std::string text = c.text(0);
    perlre::TransResult r;
    try {
        r = perlre::translate(text, command);
    } catch (const perlre::RegexError& e) {
        regexFailed(c, e.what());
    }
    c.setText(std::move(r.output));
    setMatchCount(c, 0);
}

const CommandEntry kCommands[] = {
    {"正規表現マッチ", cmdRegexMatch},   {"RE", cmdRegexMatch},
    {"正規表現区切る", cmdRegexSplit},   {"正規表現置換", cmdRegexSubstitute},
    {"正規表現入換", cmdRegexTranslate}, {"マッチ", cmdWildcardMatch},
};

}  // namespace

extern const CommandFamily regexCommands{"regex", kCommands};

}  // namespace pola
