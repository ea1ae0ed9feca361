// The commands that declare functions of shared libraries as words.
#include "core/command.h"
#include "core/foreign.h"
#include "core/preprocess.h"
#include "core/sjis.h"

namespace pola {

namespace {

// Reads argument 2 as the word's name and argument 1 as the function, with any "(…)" after it
// taken as the argument pattern; argument 0, the library, is passed as written. For example,
// "F(AとBを)" gives the function "F" and the pattern "AとBを".
void declareWith(CommandCall& c, const char* style) {
    std::string name = trimBlanks(preprocess(c.text(2)));
    std::string fn = trimBlanks(preprocess(c.text(1)));
    std::string lib = c.text(0);
    std::string pattern;
    size_t paren = fn.find('(');
    if (paren != std::string::npos) {
        pattern = fn.substr(paren + 1);
        // Only a closing parenthesis at the very end is dropped, so an unclosed "(" still yields
        // the pattern text.
        if (!pattern.empty() && pattern.back() == ')') pattern.pop_back();
        fn = trimBlanks(fn.substr(0, paren));
    }
    declareFunction(c.interp(), lib, fn, name, pattern, style);
}

void cmdDllDeclare(CommandCall& c) {
    declareWith(c, "");
}
void cmdDllDeclareText(CommandCall& c) {
    declareWith(c, "P");
}

// Argument 1 is a C declaration such as "int f(int, char*)": the type before the first space gives
// the result letter ("v" when there is no space), and each comma-separated argument type gives one
// letter.
void cmdDllUse(CommandCall& c) {
    std::string name = trimBlanks(preprocess(c.text(3)));
    std::string pattern = trimBlanks(preprocess(c.text(2)));
    std::string decl = trimBlanks(preprocess(c.text(1)));
    std::string lib = c.text(0);
    std::string args, head = decl;
    size_t paren = decl.find('(');
    if (paren != std::string::npos) {
        args = decl.substr(paren + 1);
        if (!args.empty() && args.back() == ')') args.pop_back();
        head = trimBlanks(decl.substr(0, paren));
    }
    std::string letters;
    size_t nonVoid = 0;
    if (!trimBlanks(args).empty()) {
        size_t i = 0;
        while (true) {
            size_t j = args.find(',', i);
            std::string item = args.substr(i, j == std::string::npos ? std::string::npos : j - i);
            std::string compact;
            for (char c : item)
                if (c != ' ' && c != '\t') compact += c;
            std::string l = typeLetter(compact);
            // a type with no letter would make a silently shorter call
            if (l.empty()) c.argumentError();
            // A void argument adds its letter but needs no "?" in the pattern.
            if (l != "v") ++nonVoid;
            letters += l;
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    std::string result = "v", fn = head;
    size_t sp = head.find(' ');
    if (sp != std::string::npos) {
        result = typeLetter(trimBlanks(head.substr(0, sp)));
        if (result.empty()) c.argumentError();
        fn = trimBlanks(head.substr(sp + 1));
    }
    // The pattern must hold one "?" for each non-void argument; with "(int, int)", two are
    // required.
    if (nonVoid != countQuestionMarks(pattern)) c.argumentError();
    declareFunction(c.interp(), lib, fn, name, pattern, "=" + result + letters);
}

const CommandEntry kCommands[] = {
    {"DLL宣言", cmdDllDeclare},
    {"文字型DLL宣言", cmdDllDeclareText},
    {"DLLを利用", cmdDllUse},
};

}  // namespace

extern const CommandFamily foreignCommands{"foreign", kCommands};

}  // namespace pola
