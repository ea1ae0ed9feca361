// The compiled form of a simple expression, shared by the files that read and
// run it: its operators, its steps in evaluation order, and the whole-number
// operator the register machines and whole functions work with.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interp.h"

namespace pola {

enum Op : uint8_t {
    Mul,
    Div,
    Mod,
    Pow,
    Add,
    Sub,
    And,
    Or,
    Eq,
    Ne,
    Lt,
    Gt,
    Ge,
    Le,
    TextEq,
    TextNe,
    NumEq,
    NumNe
};

struct FastExpr;

// An index of an element ("A#I", "A#(J+1)", "A#3"), read once: how its value
// is found each time. Reading it runs nothing.
struct ElementIndex {
    enum Kind : uint8_t {
        Whole,  // a number written in the text: its value
        Word,   // a plain word: the variable's value
        Expr,   // a simple expression (a group, or an assigned element's index text)
        Text,   // anything else: the index text, worked out the general way
    } kind = Whole;
    long long value = 0;
    TSymbol* sym = nullptr;
    std::shared_ptr<FastExpr> expr;
    bool argument = false;  // the expression is worked out as an argument is
    std::string text;
};

// "A#I=…", "A#(J+1)#2は…": an assigned element's owner and indexes, read once
// (the indexes as an element assignment works them out).
struct ElementTarget {
    std::string written;  // the target as written
    std::string name;
    TSymbol* owner = nullptr;
    ElementIndex index[2];
    bool two = false;
};

// "Hの、Kは、…": an assigned hash entry's owner and key word, read once.
struct MemberTarget {
    std::string owner;  // "Hの", as the step before pushed it
    TSymbol* ownerSym = nullptr;
    std::string keyWord;
    TSymbol* keySym = nullptr;
    std::string raw;                // the value as written
    const char* particleEnd = nullptr;  // after "は"
    bool digits = false;  // the value is written in digits only: it is that text, a number
};

struct Step {
    // Reread: a group's value becomes what calculating the group on its own
    // gives (a number is written as text and read back); Element: an element
    // of a variable's table view (the text is the term as written); Text: a
    // quoted text with nothing to expand (the text is its inside)
    enum Kind : uint8_t { Number, Variable, Negate, Binary, Group, Call, Reread, Element, Text } kind;
    // the number's text, the variable's name, the operator, a group's inside
    // (calculated on its own) or a called function's name
    std::string text;
    long double num = 0;  // a number's value; an unknown word's reading as a number
    Op op = Mul;
    TSymbol* sym = nullptr;                  // a variable's symbol
    long long inum = 0;                      // a whole number's value as an integer
    std::string group;                       // a call's "(arguments)"; a member's key literal
    std::string member;                      // a group that reads a member: the owner's name
    bool term = false;  // … written as a term ("Hの K"), not in a group: the text is the term
    mutable std::shared_ptr<CallArgs> args;  // … read when first called
    mutable KeptLiteral key;                 // a member's key literal, kept
    TSymbol* keySym = nullptr;               // … or a plain word whose value is the key
    std::string keyWord;                     // (that word as written)
    std::vector<ElementIndex> index;         // an element's indexes (one or two)
    // (Reread) the group begins an argument: the argument form re-reads its
    // value's text in place, which only a number written without an exponent
    // reads back as the step does; any other number leaves it to the general path
    bool plainCheck = false;
    Step(Kind k, std::string t = {}, long double n = 0, Op o = Mul)
        : kind(k), text(std::move(t)), num(n), op(o) {}
};

constexpr size_t kRegisters = 16;

struct FastExpr {
    std::vector<Step> rpn;  // in evaluation order
    // Groups and calls run the interpreter: variables read before them are copied.
    bool reenters = false;
    // Elements or members written as terms beside hash members read by a word
    // ("(Hの K)+A#2", "Hの K+1"): the members are read only where that runs
    // nothing (a hash's entry, a variable's line), so nothing ever runs.
    bool quietMembers = false;
    // only numbers, variables and numeric operators, shallow enough for registers
    bool numeric = false;
    // … and only whole numbers and operators that keep integers whole
    bool integer = false;
    std::string text;
    size_t firstEnd = 0;  // where the operators after the first term begin
    // integer, and two terms with one operator ("I+1", "(I<N)"): run without the loop
    bool pair = false;
};

[[gnu::always_inline]] inline bool comparison(Op op, int cmp) {
    switch (op) {
        case Eq:
            return cmp == 0;
        case Ne:
            return cmp != 0;
        case Lt:
            return cmp == -1;
        case Gt:
            return cmp == 1;
        case Ge:
            return cmp == 1 || cmp == 0;
        default:
            return cmp == -1 || cmp == 0;
    }
}

// An operator over integers, as numericBinary gives it; false when the result
// would leave 64 bits (the general path then works it out).
[[gnu::always_inline]] inline bool integerBinary(Op op, long long a, long long b, long long& r) {
    switch (op) {
        case Mul:
            return !__builtin_mul_overflow(a, b, &r);
        case Mod:
            r = (b == 0 || b == -1) ? 0 : a % b;
            return true;
        case Add:
            return !__builtin_add_overflow(a, b, &r);
        case Sub:
            return !__builtin_sub_overflow(a, b, &r);
        case And:
            r = a > 0 && b > 0;
            return true;
        case Or:
            r = a > 0 || b > 0;
            return true;
        case NumEq:
            r = a == b;
            return true;
        case NumNe:
            r = a != b;
            return true;
        case Eq:
        case Ne:
        case Lt:
        case Gt:
        case Ge:
        case Le:
            r = comparison(op, a < b ? -1 : (a > b ? 1 : 0)) ? 1 : 0;
            return true;
        default:
            return false;
    }
}

}  // namespace pola
