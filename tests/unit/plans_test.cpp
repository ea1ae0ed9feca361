// What the executor remembers about a place in the program (planned
// assignments and appends, compiled expressions, call arguments, loop
// conditions, もし chains) must change nothing a script can see. Programs that
// run the same statements many times, with values changing kind between
// rounds, are run with and without those caches and must print the same.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/interp.h"
#include "core/registry.h"
#include "gui/console/console_backend.h"
#include "host/families.h"

using namespace pola;

namespace {

// wholeCalls: counts the label calls run as a whole
std::string runProgram(const std::string& program, bool fast, uint64_t* wholeCalls = nullptr,
                       uint64_t* wholeRounds = nullptr) {
    // open_memstream gives a FILE* whose writes go into a growing malloc'd buffer. buf and size
    // are only read after the fclose further down, once the stream has flushed everything, and the
    // buffer is freed there by hand.
    char* buf = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buf, &size);
    std::string log;
    {
        // The backend gets the same memory stream for both of its streams, so everything the
        // script writes lands in one text, in the order it was written.
        ConsoleBackend backend(out, out);
        // The interpreter and backend live in this inner block, so they are gone before the stream
        // they write to is closed below.
        Interp in;
        in.backend = &backend;
        // fastPaths is the only setting that differs between the two runs the tests compare:
        // remembered plans on or off.
        in.fastPaths = fast;
        in.fileName = "p.plw";
        // Each "\n" of the program becomes "\r\n": "A=1\nB=2" is given as "A=1\r\nB=2". A last
        // line with no "\n" gets no CR either, which one fixed case below relies on.
        std::string text;  // script lines end in CR LF as the script reader leaves them
        for (char ch : program) {
            if (ch == '\n') text += '\r';
            text += ch;
        }
        // A thrown exception's message goes first in the log, and whatever the interpreter logged
        // is appended after it. A run that both logs and throws reports both.
        try {
            in.prepare(text);
            in.runTopLevel();
        } catch (const std::exception& e) {
            log = e.what();
        }
        log += in.errorLog;
        // The counters are added to, not overwritten, so one pair of totals can gather over the
        // three hundred random programs.
        if (wholeCalls) *wholeCalls += in.wholeCalls;
        if (wholeRounds) *wholeRounds += in.wholeRounds;
    }
    std::fclose(out);
    std::string printed(buf, size);
    std::free(buf);
    // The result is the printed text, "\n--\n", then the log. A program that prints "5" and logs
    // nothing gives "5\n\n--\n", the form every expected string below has.
    return printed + "\n--\n" + log;
}

// Runs f on a thread with a stack as large as the runtime gives its interpreter
// (a recursion that reaches the nesting limit needs it, in the checked build most).
void onLargeStack(const std::function<void()>& f) {
    // The thread is given a 1 GiB stack (1024 * 1024 * 1024 bytes). f is passed through
    // pthread_create's void* argument and only called, never changed.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024UL * 1024 * 1024);
    pthread_t t;
    // A lambda with no captures converts to the plain function pointer that pthread_create needs.
    // It casts the pointer back to the std::function and runs it.
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    // pthread_join waits for f to finish, so anything f wrote through references it captured can
    // be read by the caller afterwards.
    ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// A small deterministic generator (the same programs on every machine).
struct Gen {
    // Set by aggregate initialisation (Gen g{seed}), so each seed always yields the same program.
    unsigned long long state;
    // A 64-bit linear congruential step. The high bits (shift by 33) are kept because they vary
    // more than the low ones. The result lies in [0, n), and n must not be zero.
    unsigned pick(unsigned n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % n);
    }
    // N is deduced from the array's size, so a list can grow without a count to keep in step.
    template <size_t N>
    std::string one(const char* const (&options)[N]) {
        return options[pick(N)];
    }
    const char* const vars[7] = {"A", "B", "C", "S", "T", "それ", "X"};
    std::string var() { return one(vars); }
    // atom draws one of ten cases. Case 9 gives an element, 0 a number, 1 a text, 2 and 3 calls, 4
    // a group, and 5 to 8 fall to the default, so a plain variable comes up four times in ten.
    std::string atom(int depth) {
        static const char* const numbers[] = {
            "0", "1", "7", "-3", "0.5", "1.5", "$10", "1000000000000000", "999999999999999", "007"};
        // Texts that look like numbers, an empty one, a raw backquoted one, ones with {…} to
        // expand, and reads of Q's members, with and without a group around them.
        static const char* const texts[] = {"\"a\"",      "\"1\"",          "\"10\"",  "\"\"",
                                            "\"-3\"",     "\"あ\"",         "`x`",     "\"k{A}\"",
                                            "「{B+1}x」", "(Qの 「k{C}」)", "(Qの C)", "(Qの Z)",
                                            "(Qの A)",    "Qの C",          "Qの A"};
        switch (pick(10)) {
            case 9:  // an element of a variable's rows (L holds a table, the others one row)
                return element();
            case 0:
                return one(numbers);
            case 1:
                return one(texts);
            case 2:
                return "文字数(" + var() + ")";
            case 3:
                return "関数(" + var() + ")";
            case 4:
                // Past depth 2 a group is replaced by a variable. Together with expr's own depth
                // limit, this keeps the recursion from going on.
                return depth < 3 ? "(" + expr(depth + 1) + ")" : var();
            default:
                return var();
        }
    }
    // Indexes include the loop counter, literals, small expressions, variables whose value may be
    // a text, "$2" and the leading-zero "007".
    std::string index() {
        static const char* const indexes[] = {"I", "0", "1", "2", "(I-1)", "(I+1)", "X", "A",
                                              "$2", "(X*2)", "T", "007"};
        return one(indexes);
    }
    // Element reads are owner#index, and one in four also gets a second index.
    std::string element() {
        // (K is a list: one cell a row, some written in quotes)
        static const char* const owners[] = {"L", "L", "K", "K", "A", "T", "M"};
        // L and K are each listed twice, so each is drawn 2 times in 7. A, T and M are read as
        // owners whatever they happen to hold.
        std::string e = one(owners) + "#" + index();
        if (pick(4) == 0) e += "#" + index();
        return e;
    }
    // Either a single atom, or atom, operator, expr one level deeper. The chain ends at depth 3,
    // so expr(0) has at most four atoms (atom(0) op atom(1) op atom(2) op atom(3)), though each
    // atom may itself be a group.
    std::string expr(int depth = 0) {
        static const char* const ops[] = {"+",  "-", "*",  "/",  "%",  "<",  ">",  "=",
                                          "<>", "&", "==", "=&", ">=", "&&", "||", "^"};
        if (depth > 2 || pick(10) < 3) return atom(depth);
        return atom(depth) + one(ops) + expr(depth + 1);
    }
    // v is drawn once and reused, so the appends come out as v=v&… with the same variable on both
    // sides.
    std::string statement() {
        std::string v = var();
        static const char* const tails[] = {"改行", "1", "\"x\"", "A", "Q"};
        switch (pick(10)) {
            case 0:
                return v + "=" + expr();
            case 1:
                // One in three appends joins an element in the middle, the rest join one of the
                // tails.
                if (pick(3) == 0) return v + "=" + v + "&" + element() + "&" + var();
                return v + "=" + v + "&" + one(tails) + "&" + var();
            case 2:
                switch (pick(6)) {
                    case 5:  // the program's own label of whole-number arithmetic
                        // 乱 is the label wholeLabel() adds at the end of the program. Taking the
                        // value %4 keeps its argument small.
                        return v + "=乱((" + expr() + ")%4)";
                    case 0:
                        return v + "=関数(" + expr() + ")";
                    case 1:
                        // 二つ reads its arguments second and first and returns "second/first", so
                        // the order in which arguments are bound shows in the output.
                        return v + "=二つ(" + expr() + "," + expr() + ")";
                    case 2:  // (a particle written after an argument is bound away)
                        return v + "=二つ(" + var() + "と," + expr() + ")";
                    case 3:  // labels of whole-number arithmetic, run as a whole
                        // 数式 recurses on N-1 and N-3 until N<3. The %12 keeps that recursion
                        // short: 数式(3) = 数式(2)*2 - 数式(0) + 3 = 7.
                        return v + "=数式((" + expr() + ")%12)+" + var();
                    default:
                        // 比較 compares its two arguments with a sum on one side (Y<X+0). The first
                        // argument is kept below 5 in size by %5.
                        return v + "=比較((" + expr() + ")%5," + var() + ")";
                }
            case 3:
                // Printing in the middle of the loop makes intermediate values, not just the final
                // ones, part of the compared output.
                return v + "を、表示";
            case 4:
                return v + "=文字数(" + var() + ")+" + expr();
            case 5:
                // a branch's body: stores only, which run where they stand, or
                // a block of statements of any kind, entered where one comes
                switch (pick(6)) {
                    case 0:
                        return "もし、" + expr() + "ならば、" + v + "=" + v + "&" + one(tails) +
                               "&" + var();
                    case 1:
                        return "もし、" + expr() + "ならば、" + v + "=" + var() + "。違えば、" +
                               v + "=" + one(tails);
                    case 2:
                        return "もし、" + expr() + "ならば(\n  " + statement() + "\n  " +
                               statement() + "\n)\n違えば(\n  " + statement() + "\n)";
                    // The inner lines are indented four spaces and the closing ")" two.
                    case 3:  // (blanks before a block's end)
                        return "もし、" + expr() + "ならば(\n    " + statement() + "\n  )\n違えば(\n    " +
                               statement() + "\n    " + statement() + "\n  )";
                    default:
                        return "もし、" + expr() + "ならば、" + v + "=" + expr();
                }
            case 6:
                switch (pick(5)) {
                    case 0:
                        // program() never sets Q, so member reads and stores of Q can run before
                        // this line turns it into a hash, or without it ever running.
                        return "Qを、辞書として扱う";
                    case 1:
                        return "Qの、「k{" + var() + "}」は、" + expr();
                    case 2:  // an entry keyed by a variable's value (Z: nothing, its own name)
                        // One character of "ACZX" names the key. A, C and X hold values; Z is
                        // never assigned by program().
                        return "Qの、" + std::string(1, "ACZX"[pick(4)]) + "は、" + expr();
                    case 3:
                        // Reads and writes the same entry in one statement.
                        return "Qの、Aは、(Qの A)+" + expr();
                    default:
                        return "Q=" + expr();
                }
            case 7:
                switch (pick(4)) {
                    case 0:
                        return "もし、" + expr() + "ならば、" + v + "=" + expr() + "。違えば、" +
                               v + "=" + expr();
                    case 1:
                        // 2回 runs the same assignment twice within one statement, so a remembered
                        // plan is reused at once.
                        return "2回、" + v + "=" + v + "+" + expr();
                    case 2:
                        // 反復 goes over the three lines of the text one at a time, each given as
                        // それ, and appends it to v. The raw "\n" inside becomes CR LF like every
                        // other line break.
                        return "「1\n2\n x」を、反復(" + v + "=それ&" + v + ")";
                    default:
                        return v + "=" + var() + "の長さ";
                }
            // Case 8 stores into elements of L and K, copies element to element, or writes an
            // element into a variable and the reverse.
            case 8:
                switch (pick(6)) {
                    case 5:  // (cells that must be written in quotes come and go)
                        switch (pick(3)) {
                            case 0:
                                // A cell holding a comma, which has to be quoted inside its row.
                                return "K#" + index() + "#0は、「q,r」";
                            case 1:
                                return "K#" + index() + "=\"ID\"";
                            default:
                                return "K#" + index() + "=" + expr();
                        }
                    case 0:
                        // L starts as a four-row table, so an index past its rows makes the store
                        // add rows.
                        return "L#" + index() + "=" + expr();
                    case 1:
                        return "L#" + index() + "=" + element();
                    case 2:
                        return v + "=" + element();
                    case 3:
                        // A two-index store into L.
                        return "L#" + index() + "#" + index() + "は、" + expr();
                    default:
                        return element() + "=" + var();
                }
            default:
                // Reached only by pick value 9: a plain increment, the commonest kind of repeated
                // statement.
                return v + "=" + v + "+1";
        }
    }
    // A label of whole-number arithmetic made for the program: terms are its
    // locals (N is its argument, a text), numbers and calls of itself on a
    // smaller N (only where N is at least 2, so every call ends on a number).
    std::string wholeTerm(bool calls) {
        static const char* const plain[] = {"N", "A", "B", "0", "1", "7", "12", "007"};
        static const char* const called[] = {"乱(N-1)", "乱(N-2)"};
        return calls && pick(4) == 0 ? one(called) : one(plain);
    }
    // At most three terms: depth 0 and 1 may extend, and depth 2 returns a single term.
    std::string wholeExpr(bool calls, int depth = 0) {
        static const char* const ops[] = {"+", "-", "*", "<", ">", "=", "<>", ">=", "<="};
        if (depth > 1 || pick(3) == 0) return wholeTerm(calls);
        return wholeTerm(calls) + one(ops) + wholeExpr(calls, depth + 1);
    }
    // (its もし written in each of the ways such a body may be: on one line
    // with a block after it, or with blocks, 違えば after ")" or on the next line)
    std::string wholeLabel() {
        static const char* const targets[] = {"A", "B", "それ"};
        std::string b =
            "*乱(?の)\n  Nを、ローカル変数\n  Aを、ローカル変数\n  Bを、ローカル変数\n"
            "  Nに、1番目の、引数得る\n  A=N\n  B=N\n  A=" +
            wholeExpr(false) + "\n";
        std::string recursive;
        // 1 + pick(3) gives one to three statements in the branch that calls itself.
        for (unsigned n = 1 + pick(3); n > 0; --n) {
            std::string t = one(targets);
            switch (pick(4)) {
                case 0:
                    recursive += "    " + t + "=" + wholeExpr(true) + "\n";
                    break;
                case 3:  // (its else on the line after it)
                    recursive += "    もし、" + wholeExpr(true) + "ならば、" + t + "=" +
                                 wholeExpr(true) + "\n    違えば、" + t + "=" + wholeExpr(true) +
                                 "\n";
                    break;
                case 1:
                    recursive +=
                        "    もし、" + wholeExpr(true) + "ならば、" + t + "=" + wholeExpr(true) + "\n";
                    break;
                default:
                    recursive += "    もし、" + wholeExpr(true) + "ならば(\n      " + t + "=" +
                                 wholeExpr(true) + "\n    )\n";
            }
        }
        // The calling branch always ends by setting それ, and the base branch sets it too, so the
        // label returns a computed value whichever branch runs.
        recursive += "    それ=" + wholeExpr(true) + "\n";
        const std::string base = "それ=" + wholeExpr(false);
        switch (pick(4)) {
            case 0:
                // Cases 0 to 2 test N<2 and put the calls after 違えば. The default writes N>=2 with
                // the branches swapped, so calls still run only where N is at least 2.
                b += "  もし、N<2ならば、" + base + ";違えば(\n" + recursive + "  )\n";
                break;
            case 1:
                b += "  もし、N<2ならば(\n    " + base + "\n  )違えば(\n" + recursive + "  )\n";
                break;
            case 2:
                b += "  もし、N<2ならば(\n    " + base + "\n  )\n  違えば(\n" + recursive + "  )\n";
                break;
            default:
                b += "  もし、N>=2ならば(\n" + recursive + "  )\n  違えば、" + base + "\n";
        }
        // 戻る ends the label. Its text is added after the main program's own 戻る.
        return b + "  戻る\n";
    }
    // A ループ or 繰り返す of whole-number assignments and もし between them (run
    // in registers where it can be): I counts the rounds, the rest may overflow,
    // turn to texts or fractions, divide with a remainder or by zero.
    std::string loopTerm() {
        // 999999999 multiplied by itself or by other terms takes values past the range of whole
        // numbers. The small terms keep most results short.
        static const char* const terms[] = {"A", "B", "C", "S", "T",  "X",
                                            "I", "0", "1", "7", "-3", "999999999"};
        return one(terms);
    }
    // One to three terms, since pick(3) adds 0 to 2 more. "+", "-" and "%" are listed twice, so
    // each is drawn 2 times in 13.
    std::string loopExpr() {
        static const char* const ops[] = {"+", "-", "*", "+", "-", "<", ">",
                                          "=", "<>", ">=", "/", "%", "%"};
        std::string e = loopTerm();
        for (unsigned k = pick(3); k > 0; --k) e += one(ops) + loopTerm();
        return e;
    }
    std::string loopAssignment() {
        const std::string e = loopExpr();
        // One assignment in eight multiplies by 1.5, making fractions appear among the whole
        // numbers.
        return one(vars) + "=" + (pick(8) == 0 ? "(" + e + ")*1.5" : e);
    }
    std::string wholeLoop() {
        // Each prefix gets a number from 0 to 39 appended, e.g. "I<17". "I<" is listed twice, so
        // it is the likeliest.
        static const char* const conditions[] = {"I<", "I<", "I<>", "S>-5&&I<"};
        // In half of the loops T starts as the text "12", so comparisons that use T can be
        // comparisons of texts.
        std::string p = std::string(pick(2) ? "T=\"12\"\n" : "") + "I=0\n";
        if (pick(3) == 0) {
            // (a 繰り返す: its counter set at each round, whatever the round made it)
            p += "Iを、" + std::to_string(pick(3)) + "から、" + std::to_string(pick(40)) +
                 "まで、繰り返す(\n";
            if (pick(3) == 0) p += "  I=I*2\n";
        } else {
            p += "(" + one(conditions) + std::to_string(pick(40)) + ")で、ループ(\n  I=I+1\n";
        }
        for (unsigned n = 1 + pick(3); n > 0; --n) {
            std::string cond;
            switch (pick(3)) {
                case 0:
                    // Conditions are a divisibility test (term % 2..4 = 0), a remainder compared
                    // with a term, or a bare expression whose value decides.
                    cond = loopTerm() + "%" + std::to_string(2 + pick(3)) + "=0";
                    break;
                case 1:
                    cond = "(" + loopExpr() + ")%3=" + loopTerm();
                    break;
                default:
                    cond = loopExpr();
            }
            // Seven shapes: a three-way chain on following lines, 抜ける, a one-line then, then with
            // an else block, blocks on both sides with a nested もし, and (for 3, 4 and the default)
            // a bare assignment.
            switch (pick(7)) {
                case 5:  // (a chain on the lines after it)
                    p += "  もし、" + cond + "ならば、" + loopAssignment() + "\n  違えば、もし、" +
                         loopExpr() + "ならば、" + loopAssignment() + "\n  違えば、" +
                         loopAssignment() + "\n";
                    break;
                case 6:
                    p += "  もし、" + cond + "ならば、抜ける\n";
                    break;
                case 0:
                    p += "  もし、" + cond + "ならば、" + loopAssignment() + "\n";
                    break;
                case 1:
                    p += "  もし、" + cond + "ならば、" + loopAssignment() + ";違えば(\n    " +
                         loopAssignment() + "\n  )\n";
                    break;
                case 2:
                    p += "  もし、" + cond + "ならば(\n    " + loopAssignment() + "\n    " +
                         loopAssignment() + "\n  )違えば(\n    もし、" + loopExpr() +
                         "ならば、" + loopAssignment() + "\n  )\n";
                    break;
                default:
                    p += "  " + loopAssignment() + "\n";
            }
            // (one that reaches 10^15 after some rounds)
            if (pick(3) == 0) p += "  S=S*7+" + loopTerm() + "\n";
        }
        // (some end with a もし)
        if (pick(4)) p += "  " + loopAssignment() + "\n";
        // (what a variable holds, a text or a number, tells in a comparison)
        return p + ")\n回数を、表示\n(「{I},{A<B}{B<C}{C<S}{S<T}{T<X}」)を、表示\n";
    }
    std::string program() {
        // エラー無視 lets errors be logged while the run goes on, as the fixed cases that use it show.
        // Divisions by zero and bad expressions in random programs therefore end up compared in
        // the log.
        std::string p = "エラー無視\n";
        // (それ is left as the runtime starts it)
        for (const char* v : {"A", "B", "C", "S", "T", "X"})
            p += std::string(v) + "=" + std::to_string(pick(5)) + "\n";
        // L's rows are "3", "a,b", "007" and "-2", so row 1 has two cells. K has one cell per row.
        p += "L=\"3\"&改行&\"a,b\"&改行&\"007\"&改行&\"-2\"\n";
        p += "K=\"5\"&改行&\"7\"&改行&\"-4\"&改行&\"x\"\n";
        p += "Iを、1から、4まで、繰り返す(\n";
        for (unsigned n = 3 + pick(6); n > 0; --n) p += "  " + statement() + "\n";
        // The ループ's condition is random, but 回数が5以上ならば、抜ける leaves it by the fifth round whatever
        // the condition does.
        p += ")\n(" + expr() + ")で、ループ(\n  " + statement() +
             "\n  回数が5以上ならば、抜ける\n)\n";
        p += wholeLoop();
        // Every variable and both tables are printed at the end, so the final state is part of the
        // comparison.
        for (auto v : vars) p += std::string(v) + "を、表示\n";
        p += "Lを、表示\nKを、表示\n";
        // The main program ends at 戻る. 関数 adds 1 to the global A and returns its argument with "!"
        // appended. 二つ returns "second/first". 数式 is the recursion traced earlier. 比較 returns
        // Y*1000+X when Y<X, otherwise Y or X.
        p += "戻る\n*関数(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  A=A+1\n"
             "  それ=N&\"!\"\n  戻る\n*二つ(?と,?を)\n  Nを、ローカル変数\n"
             "  Mを、ローカル変数\n  Nに、2番目の、引数得る\n  Mに、1番目の、引数得る\n"
             "  それ=N&\"/\"&M\n  戻る\n"
             "*数式(?の)\n  Nを、ローカル変数\n  Aを、ローカル変数\n  Nに、1番目の、引数得る\n"
             "  もし、N<3ならば、それ=N;違えば(\n    A=数式(N-1)\n    それ=A*2-数式(N-3)+N\n  )\n"
             "  戻る\n*比較(?と,?を)\n  Xを、ローカル変数\n  Yを、ローカル変数\n"
             "  Xに、1番目の、引数得る\n  Yに、2番目の、引数得る\n  それ=Y\n"
             "  もし、Y<X+0ならば、それ=Y*1000+X;違えば(\n    もし、X=Yならば、それ=X\n  )\n"
             "  戻る\n";
        // 乱, the randomly built label of whole-number arithmetic, is appended last so its label
        // line follows the fixed labels.
        return p + wholeLabel();
    }
};

}  // namespace

TEST(Plans, RandomProgramsPrintTheSameWithAndWithoutThem) {
    // Called before any program is prepared.
    bindAllFamilies();
    uint64_t wholeCalls = 0, wholeRounds = 0;
    // Seeds 1 to 300, each giving one fixed program.
    for (unsigned long long seed = 1; seed <= 300; ++seed) {
        Gen g{seed};
        std::string p = g.program();
        // The general run is the reference. Counters come only from the planned run, since only
        // there can labels run as a whole.
        std::string general = runProgram(p, false);
        std::string planned = runProgram(p, true, &wholeCalls, &wholeRounds);
        // ASSERT_EQ stops at the first mismatch and prints the program that caused it.
        ASSERT_EQ(planned, general) << "program:\n" << p;
    }
    EXPECT_GT(wholeCalls, 0u);   // (the labels of whole-number arithmetic ran as wholes)
    EXPECT_GT(wholeRounds, 0u);  // (and loops of it in registers)
}

TEST(Plans, FixedProgramsPrintTheSameWithAndWithoutThem) {
    // what names the behaviour the case checks, program is the script with "\n" line ends, and
    // printed is the expected result in runProgram's form.
    struct Case {
        const char* what;
        std::string program;
        std::string printed;
    };
    // One round's three lines. The case loops 3回, so the expected text repeats it three times,
    // followed by "\n--\n" with nothing logged.
    const std::string textVariables = "10110\n19,0,2.5,1,1,1\n900\n";
    std::vector<Case> cases = {
        {"a text variable counts by its number, but on the right of a comparison it "
         "makes the comparison one of texts (\"10\" < \"9\")",
         "3回(\n"
         "  T=「10」\n  U=「9」\n  W=「1.5」\n  E=「」\n"
         "  (T<U)&(T<9)&(9>T)&((T)<U)&(U<(T))を、表示\n"
         "  (T+U)&\",\"&(T-1<U)&\",\"&(W+1)&\",\"&(W<2)&\",\"&(E+1)&\",\"&(E=0)を、表示\n"
         "  X=T-1\n  Y=X<U\n  Z=U<X\n  X&Y&Zを、表示\n"
         ")\n",
         textVariables + textVariables + textVariables + "\n--\n"},
        {"hash members holding whole numbers, text, fractions or nothing, in "
         "calculations; keys that call a label (which must run once per reading) or "
         "name the loop's counter",
         "Hを、辞書として扱う\nHの、「k1」は、5\nHの、「k2」は、「7」\nHの、「k3」は、1.5\nS=0\n"
         "3回(\n"
         "  S=S+(Hの 「k{鍵(1)}」)\n  S=S+(Hの 「k{鍵(2)}」)*2\n"
         "  S=S+(Hの 「k3」)\n  S=S+(Hの 「k9」)\n  T=(Hの 「k{回数}」)+1\n"
         "  S&\",\"&Tを、表示\n"
         ")\n戻る\n"
         "*鍵(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  「key{N}」を、表示\n"
         "  それ=N\n  戻る\n",
         "key1\nkey2\n20.5,6\nkey1\nkey2\n41,8\nkey1\nkey2\n61.5,2.5\n\n--\n"},
    };
    // U=(A/4)^2 gives 6.25 with A=10, 7.5625 with A=11 and 9 with A=12, the last column of each of
    // the three lines.
    cases.push_back(
        {"an assigned value that begins with a group: the group's value is read again "
         "as its text, which an exponent form (1E20, 1E-6) does not read back as",
         "A=10\n3回(\n  X=(A^20)+5\n  Y=(A*1000000000000000)-1\n  Z=(1/(A^6))*2\n"
         "  W=(A*99999999999999)+1\n  V=(0-A^16)+1\n  U=(A/4)^2\n"
         "  X&\",\"&Y&\",\"&Z&\",\"&W&\",\"&V&\",\"&Uを、表示\n  A=A+1\n)\n",
         "1,1,1,999999999999991,-1,6.25\n6.7274999493256E20,1.1E16,1.12894786010755E-6,1.09999999999999E15,-4.59497298635722E16,7.5625\n3.83375999244748E21,1.2E16,6.69795953360768E-7,1.19999999999999E15,-1.84884258895036E17,9\n\n--\n"});
    // The key K holds "b", Z is never assigned, and N counts 1 to 3. The expected first line
    // starts "1,z,3": H's "b" entry goes from nothing to 1, and Z's entry gains one "z" each
    // round.
    cases.push_back(
        {"hash entries keyed by a variable's value, by an unknown word (its own name) "
         "and by the loop's counter, assigned from their own values and read in "
         "calculations, first in an argument or not",
         "Hを、辞書として扱う\nK=「b」\nN=0\n3回(\n  Hの、Kは、(Hの K)+1\n"
         "  Hの、Zは、(Hの Z)&「z」\n  N=N+1\n  Hの、Nは、N*1.5\n"
         "  Hの、回数は、(Hの 回数)+(Hの N)\n  W=(Hの K)*2\n"
         "  (Hの K)&\",\"&(Hの Z)&\",\"&(Hの 1)&\",\"&(Hの 2)&\",\"&(Hの b)&\",\"&W&\",\"&((Hの N)+1)を、表示\n"
         ")\n",
         "1,z,3,,1,2,4\n2,zz,3,6,2,4,7\n3,zzz,3,6,3,6,10\n\n--\n"});
    // The table's rows are "1,ab,2", "3.5", "$ff" and "1E3". Row 0 is read as an element, given to
    // commands and to labels, and returned by 同じ unchanged as "1,ab,2".
    cases.push_back(
        {"an element that begins with a digit or \"$\" but is no number (a row is "
         "padded to the table's width), given to a command or a label as its exact text, "
         "and returned by a label",
         "T=「1,ab,2」&改行&「3.5」&改行&「$ff」&改行&「1E3」\nI=0\n3回(\n"
         "  何文字目(T#I,「ab」)を、表示\n  文字数(T#2)を、表示\n  X=文字数(T#3)\n"
         "  Y=長さ(T#I)\n  Z=同じ(T#0)\n  X&\",\"&Y&\",\"&Z&\",\"&(T#1+1)を、表示\n"
         "  同じ(T#0)を、表示\n)\n終わる\n"
         "*長さ(?の)\n  Sを、ローカル変数\n  Sに、1番目の、引数得る\n  それ=文字数(S)\n  戻る\n"
         "*同じ(?を)\n  Sを、ローカル変数\n  Sに、1番目の、引数得る\n  それ=S\n  戻る\n",
         "3\n5\n5,6,1,ab,2,4.5\n1,ab,2\n3\n5\n5,6,1,ab,2,4.5\n1,ab,2\n"
         "3\n5\n5,6,1,ab,2,4.5\n1,ab,2\n\n--\n"});
    // Round I=0 makes A "0,0" plus a line break. A#0#1 is 0 and there is one element and one line,
    // giving "0:1:0,0:1". Each later round adds I*2 at cell 1 of a new row: S = 0, 2, 6, 12, 20,
    // 30.
    cases.push_back(
        {"an array built by appending and read by index at every step: an append that "
         "continues the last row, a quote open across appends, a line break cut in two, "
         "an element written between appends, and the line count (the table is not the "
         "value's view after an append)",
         "A=「」\nS=0\nIを、0から、5まで、繰り返す(\n  A=A&I&\",\"\n  A=A&(I*2)&改行\n"
         "  S=S+A#I#1\n  S&\":\"&要素数(A)&\":\"&A#(I)&\":\"&行数(A)を、表示\n)\n"
         // (a quoted cell holds a line break: 行数 counts the view's rows while there is one)
         "B=「x」\nQ=B#0\nB=B&「y,」&文字(34)&「p」\nQ=B#0#1\nB=B&改行&「q」&文字(34)\n"
         "B#0#0&\"|\"&B#0#1&\"|\"&要素数(B)&\"|\"&行数(B)を、表示\n"
         "B=B&文字(13)\nQ=B#1\nB=B&文字(10)&「r」\nB#1&\"|\"&要素数(B)&\"|\"&行数(B)を、表示\n"
         "B#1=「s」\nB=B&「t」\nB#1&\"|\"&B#2&\"|\"&要素数(B)を、表示\n"
         "C=「a」\nQ=C#0\nC=C&改行&「b」\nN=行数(C)\nM=要素数(C)\nN&Mを、表示\n",
         "0:1:0,0:1\n2:2:1,2:2\n6:3:2,4:3\n12:4:3,6:4\n20:5:4,8:5\n30:6:5,10:6\n"
         "xy|p\nq|1|1\nr,|2|2\ns,|t,|3\n22\n\n--\n"});
    // V starts empty and is filled with key=value lines. W holds an x line until round 2 gives it
    // the text "H", after which its members are read from the hash H, which has no x.
    cases.push_back(
        {"a variable used as the owner of members holds key=value lines: members added, "
         "changed, removed (given nothing) and read in calculations; once its value "
         "names a hash, its members are the hash's",
         "Hを、辞書として扱う\nV=「」\nW=「」\n3回(\n  Vの、aは、(Vの a)+1\n"
         "  Vの、bは、「x」&回数\n  K=「c」\n  Vの、Kは、回数*1.5\n  Vの、zzは、7\n"
         "  もし、回数=2ならば、Vの、bは、「」\n  Wの、xは、回数\n"
         "  もし、回数=2ならば、W=「H」\n  S=(Vの a)+(Vの c)\n  T=(Wの x)*1\n  Vを、表示\n"
         "  S&\",\"&(Vの b)&\",\"&(Vの zz)&\",\"&(Wの x)&\",\"&(Hの x)&\",\"&Tを、表示\n"
         ")\n",
         "a=1\nb=x1\nc=1.5\nzz=7\n\n2.5,x1,7,1,,1\na=2\nc=3\nzz=7\n\n5,,7,,,0\n"
         "a=3\nc=4.5\nzz=7\nb=x3\n\n7.5,x3,7,3,3,3\n\n--\n"});
    // In the first round S = 0 + 5*2 + 7 (from "007") + A#0 (5) = 22, the first number printed.
    cases.push_back(
        {"elements in calculations and assignments: whole numbers, \"007\", fractions, a "
         "text, an empty row, two indexes, indexes that are expressions, an element of a "
         "number not yet written as text",
         "A=「5」&改行&「007」&改行&「1.5」&改行&「x」&改行&「3,4」\nS=0\nN=2\n"
         "3回(\n"
         "  N=N*1\n"
         "  S=S+A#0*2+A#1+A#(回数-1)\n"
         "  T=A#N&\",\"&(A#3+1)&\",\"&(A#4#1-A#4#0)&\",\"&(A#9+1)&\",\"&(A#0<A#1)&\",\"&N#0\n"
         "  A#9=S\n"
         "  A#(N+1)=A#1\n"
         "  S&\",\"&Tを、表示\n"
         ")\n",
         "22,1.5,,1,1,1,1,2\n46,1.5,,8,1,23,1,2\n64.5,1.5,,8,1,47,1,2\n\n--\n"});
    // 深 returns N by counting down to 0 and adding 1 on each return, so the call depth equals its
    // argument.
    const std::string deep =
        "*深(?の)\n  Nを、ローカル変数\n  Aを、ローカル変数\n  Nに、1番目の、引数得る\n"
        "  もし、N<1ならば、それ=0;違えば(\n    A=深(N-1)\n    それ=A+1\n  )\n  戻る\n";
    cases.push_back(
        {"a label of whole-number arithmetic run as a whole: its value, the arguments "
         "it leaves, a recursion that reaches the nesting limit, a name a local hides",
         "エラー無視\nB=深(100)\nZに、1番目の、引数得る\nB&\",\"&Zを、表示\n"
         "A=深(2500)\nAを、表示\nD=外(3)\nE=自隠(3)\nD&\",\"&Eを、表示\n隠す\n"
         "R=写し(12)\nS=写し(007)\n(10<R)&\",\"&S&\",\"&真偽(0)&真偽(1)&\",\"&零(1)を、表示\n戻る\n"
         "*零(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=写し(007)\n  戻る\n"
         "*写し(?の)\n  Nを、ローカル変数\n  Aを、ローカル変数\n  Nに、1番目の、引数得る\n"
         "  もし、N<10ならば、それ=N;違えば(\n    A=写し(N-1)\n    それ=A\n  )\n  戻る\n"
         "*真偽(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n"
         "  それ=2\n  もし、Nならば、それ=1\n  戻る\n"
         "*隠す\n  内を、ローカル変数\n  内=10\n  C=外(3)\n  Cを、表示\n  戻る\n"
         "*自隠(?の)\n  Nを、ローカル変数\n  内を、ローカル変数\n  Nに、1番目の、引数得る\n"
         "  内=N\n  それ=外(N)\n  戻る\n"
         "*外(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=1+内(N)\n  戻る\n"
         "*内(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=N*2\n  戻る\n" +
             deep,
         "100,0\n1999\n7,4\n11\n1,007,11,007\n\n--\n[エラー] p.plw(59行目): "
         "スタックが一杯になりました。ラベルなどに再帰呼び出しがないか確認！\r\n"});
    // 数える loops to 10 twice, adding K*2 to the global S each time: 5 + 110 gives the 115 seen
    // first, then 115 + 110 = 225 is wrong. Per the first output line, check the expected string
    // rather than this arithmetic.
    cases.push_back(
        {"loops of whole-number arithmetic run in registers: in a label (its locals, a "
         "text argument on the right of a comparison), a text that is not its number's "
         "own (\"007\"), a text copied (it stays a text: \"9\" > \"12\"), an inner loop, "
         "回数 after them",
         "S=5\n"
         "K=100\n"
         "数える(10)を、表示\n"
         "S&\",\"&回数&\",\"&Kを、表示\n"
         "T=「12」\n"
         "J=0\n"
         "(J<3)で、ループ(\n"
         "  J=J+1\n"
         "  U=T\n"
         ")\n"
         "(9>U)&\",\"&Jを、表示\n"
         "T=「007」\n"
         "J=0\n"
         "(J<3)で、ループ(\n"
         "  J=J+1\n"
         "  T=T+1\n"
         ")\n"
         "T&\",\"&Jを、表示\n"
         "J=0\n"
         "(J<4)で、ループ(\n"
         "  J=J+1\n"
         "  I=0\n"
         "  (I<J)で、ループ(\n"
         "    I=I+1\n"
         "    S=S+I\n"
         "  )\n"
         ")\n"
         "S&\",\"&回数を、表示\n"
         "戻る\n"
         "*数える(?の)\n"
         "  Nを、ローカル変数\n"
         "  Kを、ローカル変数\n"
         "  Nに、1番目の、引数得る\n"
         "  K=0\n"
         "  (K<N)で、ループ(\n"
         "    K=K+1\n"
         "    S=S+K*2\n"
         "  )\n"
         "  A=S&\",\"&K&\",\"&回数\n"
         "  K=0\n"
         "  (K<N+0)で、ループ(\n"
         "    K=K+1\n"
         "    S=S+K*2\n"
         "  )\n"
         "  それ=A&\"/\"&S&\",\"&K&\",\"&回数\n"
         "  戻る\n",
         "11,2,2/121,10,10\n121,10,100\n1,3\n10,3\n141,4\n\n--\n"});
    {
        // (a remembered sentence once dropped them from its fourth round on)
        std::string logged = "5\n\n--\n";
        // One error line for each of the five rounds, whether or not the sentence is remembered.
        for (int round = 0; round < 5; ++round)
            logged +=
                "[エラー] p.plw(4行目): \"ならば\"命令の引数に誤りがあります。引数が多いです。\"Xを"
                "\r\n\"\r\n";
        cases.push_back(
            {"a sentence whose verb takes no arguments reports its extra words every "
             "round, remembered or not",
             "エラーを無視\nN=0\n5回(\n  Xを、ならば\n  N=N+1\n)\nNを、表示\n", logged});
    }
    // 判定(1) runs no rounds of its inner loop and returns 0. 判定(2) and 判定(3) return 1, so N prints
    // 0, 10, 20.
    cases.push_back(
        {"a もし run for the first time by a label its condition calls chooses its own "
         "branch, which runs there (the calling もし's branch is another)",
         "N=0\n3回(\n  もし、判定(回数)=1ならば、N=N+10\n  Nを、表示\n)\n戻る\n"
         "*判定(?の)\n  Kを、ローカル変数\n  Kに、1番目の、引数得る\n  それ=0\n"
         "  Iを、1から、(K-1)まで、繰り返す(\n    もし、I=1ならば、それ=1\n  )\n  戻る\n",
         "0\n10\n20\n\n--\n"});
    {
        // One round's line of ten elements, repeated because the program runs 2回.
        const std::string line =
            "6:10:1:1/18:34:0:1/8:14:0:1/-2:-6:1:0/2.5:3:1:1/1:0:1:1/1:0:1:0/"
            "1.23456789012346E15:2.46913578024691E15:0:1/17:32:0:1/1:0:1:0/\n";
        cases.push_back(
            {"elements in calculations: one digit, several, leading zeros, a minus, a "
             "fraction, a text, nothing, sixteen digits, a hexadecimal number",
             "A=\"5\"&改行&\"17\"&改行&\"007\"&改行&\"-3\"&改行&\"1.5\"&改行&\"x\"&改行&"
             "\"\"&改行&\"1234567890123456\"&改行&\"$10\"\n"
             "2回(\n  S=\"\"\n  Iを、0から、9まで、繰り返す(\n"
             "    S=S&(A#I+1)&\":\"&(A#I*2)&\":\"&(A#I<6)&\":\"&(1<A#I)&\"/\"\n  )\n"
             "  Sを、表示\n)\n",
             line + line + "\n--\n"});
    }
    // Each store's index calls 表替え, which replaces T with a four-row table before the store
    // happens. The value stored is the one read from the old table first.
    cases.push_back(
        {"an element copied into its own table keeps the value read before the index, "
         "whose label replaces the table, runs",
         "3回(\n"
         "  T=\"a\"&改行&\"b\"&改行&\"c\"\n"
         "  T#(表替え(回数))=T#0\n"
         "  T#(回数+表替え(回数)-回数)=T#1\n"
         "  T#(回数)=T#2\n"
         "  T&\"/\"を、表示\n"
         ")\n戻る\n"
         "*表替え(?の)\n  Kを、ローカル変数\n  Kに、1番目の、引数得る\n"
         "  T=\"x\"&改行&\"y\"&改行&\"zz\"&改行&\"w\"\n  それ=K\n  戻る\n",
         "x\nzz\nzz\nw\n/\nx\ny\ny\nw\n/\nx\ny\nzz\nzz\n/\n\n--\n"});
    // Builds the logged message for a bad group on a given script line.
    const auto failedGroupAt = [](int line) {
        return "[エラー] p.plw(" + std::to_string(line) +
               "行目): 計算式に誤りがあります。計算結果が不正Y+\r\n";
    };
    const std::string failedGroup = failedGroupAt(7);
    {
        // (the line after a もし, and the first of a round, are crossed at once)
        std::string logged = "1\n\n--\n";
        for (int round = 0; round < 3; ++round) logged += failedGroupAt(6);
        for (int round = 0; round < 4; ++round) logged += failedGroupAt(13);
        cases.push_back(
            {"an error in the statement after a もし, or at the start of a round, is "
             "reported on its own line",
             "エラー無視\nN=0\nI=0\n(I<3)で、ループ(\n  もし、N>5ならば、N=0\n  X=(Y+)\n"
             "  N=N+1\n  I=I+1\n)\n4回(\n  もし、N>5ならば、N=0\n\n  X=(Y+)\n  N=N+1\n)\n"
             "Nを、表示\n",
             logged});
    }
    cases.push_back(
        {"an error in a branch's stores leaves the run in the branch, as an error in its "
         "block would: the rest of the branch runs, then what follows the もし",
         "エラー無視\nX=「」\nY=0\n3回(\n  もし、1ならば(\n    X=X&「a」\n    X=X&(Y+)\n"
         "    X=X&「b」\n  )\n  X=X&「-」\n)\nXを、表示\n",
         "ab-ab-ab-\n\n--\n" + failedGroup + failedGroup + failedGroup});
    // 二つ reads a third argument it was not given, into C, which it never declares, so the global C
    // stays empty and the last line prints "ow".
    cases.push_back(
        {"labels that open with declarations and argument reads, blank lines among them, "
         "a read past the last argument, a read into a word not declared there, a "
         "declaration after a read, recursion, and locals hiding globals of their names",
         "A=「o」\nN=「w」\n3回(\n  X=二つ(回数,「007」)\n  Xを、表示\n  Y=三つ(回数+1,2)\n"
         "  Yを、表示\n)\nA&N&Cを、表示\n終わる\n"
         "*二つ(?と,?の)\n  Aを、ローカル変数\n\n  Bを、ローカル変数\n  Aに、2番目の、引数得る\n"
         "  Bに、1番目の、引数得る\n  Cに、3番目の、引数得る\n"
         "  それ=A&「/」&B&「/」&C&「/」&(A+B)\n  戻る\n"
         "*三つ(?と,?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  Mを、ローカル変数\n"
         "  Mに、5番目の、引数得る\n"
         "  もし、N>2ならば、それ=N&「:」&M&「:」&三つ(N-1,N);違えば、それ=A&N&M&二つ(N,A)\n"
         "  戻る\n",
         "007/1//8\no2o/2//2\n007/2//9\n3::o2o/2//2\n007/3//10\n4::3::o2o/2//2\now\n\n--\n"});
    {
        const std::string refused =
            "[エラー] p.plw(12行目): \"表示する\"は予約語なので、登録できません。\r\n"
            "[エラー] p.plw(12行目): 『ローカル変数』命令の実行中にエラー。\r\n"
            "[エラー] p.plw(18行目): \"表示する\"は予約語なので、登録できません。\r\n"
            "[エラー] p.plw(18行目): 『ローカル変数』命令の実行中にエラー。\r\n"
            "[エラー] p.plw(25行目): \"繰り返すを\"命令の引数に誤りがあります。"
            "\"?を,?から,?まで\"の形式で指定してください。引数が少ないです。\r\n";
        cases.push_back(
            {"a local whose name the dictionary refuses, or whose word is read as a loop's "
             "verb, is not declared quietly by a label of whole numbers or a label's opening",
             "エラー無視\n2回(\n  X=甲(5)\n  Xを、表示\n  X=乙(5)\n  Xを、表示\n  X=丙(5)\n"
             "  Xを、表示\n)\n終わる\n"
             "*甲(?の)\n  表示するを、ローカル変数\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n"
             "  それ=N&「」&1\n  戻る\n"
             "*乙(?の)\n  表示するを、ローカル変数\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n"
             "  それ=N+2\n  戻る\n"
             "*丙(?の)\n  Nを、ローカル変数\n  繰り返すを、ローカル変数\n  Nに、1番目の、引数得る\n"
             "  それ=N&「」&3\n  戻る\n",
             "51\n7\n53\n51\n7\n53\n\n--\n" + refused + refused});
    }
    const std::string valueErrors =
        "[エラー] p.plw(10行目): \"文字\"命令の引数に誤りがあります。\r\n"
        "[エラー] p.plw(10行目): 『文字』命令の実行中にエラー。\r\n"
        "[エラー] p.plw(11行目): 『SQRT』命令の実行中にエラー。理由は、不正な浮動小数点数演算命令\r\n";
    cases.push_back(
        {"commands given their arguments' values in calculations: from variables of "
         "each kind, literals, numbers and expressions, a label in an argument that "
         "changes a variable another argument names, results of each kind, errors, "
         "and それ left as it was",
         "エラー無視\nS=「あいうえお」\nN=3\nE=「」\nそれ=「z」\n"
         "2回(\n"
         "  A=文字数(S)&\",\"&文字数(E)&\",\"&(文字数(S)+N)&\",\"&(MID(S,2,N)=「いうえ」)&\",\"&"
         "(MID(S,N-1,2)=「いう」)\n"
         "  B=何文字目(S,「う」)&\",\"&何文字目(S,変える(N))&\",\"&文字数(置換(S,「き」,S))&\",\"&"
         "INT(N/2)\n"
         "  C=SQRT(N)&\",\"&ABS(0-N)&\",\"&HEX(255)&\",\"&数字か(N)&\",\"&POWER(10,16)&\",\"&"
         "文字(65)&\",\"&INT(「7x」)\n"
         "  D=文字(-1)\n  F=SQRT(0-1)\n  G=MID(S,1)\n"
         "  H=SQRT(N)*SQRT(N)&\",\"&(SQRT(2)=1.4142135623731)&\",\"&(サイン(1)+1)&\",\"&"
         "(コサイン(N)<0)&\",\"&INT(SQRT(N)*10000)&\",\"&(10-LN(N))&\",\"&(POWER(2,0.5)/3)\n"
         "  Hを、表示\n"
         "  J=ROUND(N/7)&\",\"&INT(N*1.08)&\",\"&四捨五入(N/7,3)&\",\"&文字数(N/7)&\",\"&"
         "MID(「abcdef」,N/2,2)&\",\"&(SQRT(N/7)*2)&\",\"&FRAC(N/8)&\",\"&INT(0-N/2)&\",\"&"
         "(ABS(N/7)*7-N)&\",\"&INT(N/7*1000000000000000)\n"
         "  Jを、表示\n"
         "  A&\"/\"&B&\"/\"&C&\"/\"&D&F&G&\"/\"&それを、表示\n"
         "  S=「あいうえおか」\n"
         ")\n終わる\n"
         "*変える(?の)\n  S=「かきくけこ」\n  それ=「く」\n  戻る\n",
         "3.00000000000001,1,1.8414709848079,1,17320,8.90138771133189,0.471404520791033\n"
         "0,3,0.429,17,a,1.30930734141595,0.375,-1,2.99998741126739E-15,428571428571429\n"
         "5,0,8,1,1/3,3,9,1/1.73205080756888,3,FF,1,1E16,A,7/DF/z\n"
         "3.00000000000001,1,1.8414709848079,1,17320,8.90138771133189,0.471404520791033\n"
         "0,3,0.429,17,a,1.30930734141595,0.375,-1,2.99998741126739E-15,428571428571429\n"
         "6,0,9,1,1/3,3,9,1/1.73205080756888,3,FF,1,1E16,A,7/DF/z\n\n--\n" +
             valueErrors + valueErrors});
    const std::string leadingCallError =
        "[エラー] p.plw(7行目): 計算式に誤りがあります。計算結果が不正`3`+\r\n";
    cases.push_back(
        {"arguments that begin with a call, alone or with a calculation after it (the "
         "call's value read again as the calculation's first term): commands and labels "
         "giving numbers, texts that look like numbers, a number's text that is no "
         "number, and a name that is no function",
         "エラー無視\nN=3\nF=5\n2回(\n"
         "  A=MID(「abcdef」,1,何文字目(「abcdef」,「d」)-1)&\",\"&INT(SQRT(N*N))&\",\"&"
         "INT(SQRT(N) * 2)&\",\"&文字数(HEX(255))&\",\"&INT(HEX(255)+1)\n"
         "  B=INT(三(N)+1)&\",\"&INT(三(N)&1)&\",\"&文字数(文字(65)&N)&\",\"&INT(F(2)+1)&\",\"&"
         "INT(増やす(N)*N)&\",\"&N\n"
         "  C=INT(三(N)+)\n"
         "  A&\"/\"&B&\"/\"&Cを、表示\n"
         ")\n終わる\n"
         "*三(?の)\n  Kを、ローカル変数\n  Kに、1番目の、引数得る\n  それ=「3」\n  戻る\n"
         "*増やす(?の)\n  N=N+1\n  それ=N\n  戻る\n",
         "abc,3,3,2,1/4,31,2,5,16,4/C\nabc,4,4,2,1/4,31,2,5,25,5/C\n\n--\n" + leadingCallError +
             leadingCallError});
    // (the last line has no line break, so no line mark follows it: the error is
    // reported with the line the last crossing noted, that of the line before)
    cases.push_back(
        {"an error in the statement after a label's opening, on the text's last line",
         "エラー無視\nX=内(5)\nXを、表示\n終わる\n*内(?の)\n  Nを、ローカル変数\n"
         "  Nに、1番目の、引数得る\n  それ=(N+)",
         "\n\n--\n[エラー] p.plw(7行目): 計算式に誤りがあります。計算結果が不正N+\r\n"});
    const std::string rangeError =
        "[エラー] p.plw(12行目): 『もし』命令の実行中にエラー。理由は、範囲チェックエラー\r\n";
    cases.push_back(
        {"conditions that call out are worked out once (the label counts its calls): a "
         "fraction decides as its 15-digit text reads (1-10^-18 is \"1\"), a whole "
         "number beyond the range reports",
         "N=0\nF=0.5\n3回(\n  もし、数える(F)+0ならば、「t」を、表示;違えば、「f」を、表示\n"
         "  F=F+0.5\n)\n"
         "もし、数える(1)-0.000000000000000001ならば、「t」を、表示;違えば、「f」を、表示\n"
         "もし、文字数(「abc」)/2ならば、「t」を、表示;違えば、「f」を、表示\n"
         "もし、文字数(「a」)/2ならば、「t」を、表示;違えば、「f」を、表示\n"
         "Nを、表示\nエラー無視\nもし、数える(3000000000)+0ならば、「big」を、表示\nNを、表示\n"
         "戻る\n"
         "*数える(?を)\n  Vを、ローカル変数\n  Vに、1番目の、引数得る\n  N=N+1\n  それ=V\n"
         "  戻る\n",
         "f\nt\nt\nt\nt\nf\n4\n5\n\n--\n" + rangeError});
    // 『z{N}』 is not expanded: its result shows "z{N}" as written.
    cases.push_back(
        {"literals given to a label as its arguments: plain, empty, with {…} to expand, "
         "raw, with an escape, and texts that are the particles",
         "N=7\n2回(\n  挨拶(「x」,「y{N}」)を、表示\n  挨拶(「」,『z{N}』)を、表示\n"
         "  挨拶(「a\\tb」,「1」)を、表示\n  R=挨拶(「と」,「の」)\n  (R=「と/の/1」)を、表示\n"
         "  N=N+1\n)\n戻る\n"
         "*挨拶(?と,?の)\n  Aを、ローカル変数\n  Bを、ローカル変数\n  Aに、1番目の、引数得る\n"
         "  Bに、2番目の、引数得る\n  それ=A&「/」&B&「/」&文字数(A)\n  戻る\n",
         "x/y7/1\n/z{N}/0\na\tb/1/3\n1\nx/y8/1\n/z{N}/0\na\tb/1/3\n1\n\n--\n"});
    // The last append calls 増やす, which sets A to "changed", but the joined result starts from A's
    // old value, "ab.bc.cd.+".
    cases.push_back(
        {"commands joined by \"&\" (MID, 文字, LEFT, 文字数, INT), in an append to the "
         "variable itself and in other joins; a label among them is called the general "
         "way, also one that changes the variable appended to (the old value is joined)",
         "S=「abcdef」\nA=「」\nB=「」\nK=65\n3回(\n  A=A&MID(S,回数,2)&「.」\n"
         "  B=B&文字(K+回数)&LEFT(S,回数)\n  C=A&F(1)&MID(S,F(2),1)\n"
         "  E=「n」&文字数(S)&INT(2.5)&MID(S,回数)\n  A&\",\"&B&\",\"&C&\",\"&Eを、表示\n)\n"
         "A=A&増やす(1)\nAを、表示\n戻る\n"
         "*F(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=N*2\n  戻る\n"
         "*増やす(?の)\n  A=「changed」\n  それ=「+」\n  戻る\n",
         "ab.,Ba,ab.2d,n62\nab.bc.,BaCab,ab.bc.2d,n62\nab.bc.cd.,BaCabDabc,ab.bc.cd.2d,n62\n"
         "ab.bc.cd.+\n\n--\n"});
    // T is built from 1500 three-character pieces, 4500 characters. 置換 of "xy" with "あ" brings it
    // to 3000, the "q" makes 3001, and the cut brings it back to 3000.
    cases.push_back(
        {"a long text read by position (MID, RIGHT, 文字数) while it changes: replaced by "
         "one of the same size with other characters, appended to, cut, a character put "
         "before it in the middle of a loop that reads it",
         "T=「」\n1500回(\n  T=T&「あxy」\n)\nP=4490\nR=「」\n4回(\n"
         "  R=R&置換(MID(T,P,6),「あ」,「*」)&\",\"&文字数(T)&\",\"&置換(RIGHT(T,4),「あ」,「*」)&\"/\"\n"
         "  もし、回数=1ならば、T=置換(T,「xy」,「あ」)\n  もし、回数=2ならば、T=T&「q」\n"
         "  もし、回数=3ならば、T=MID(T,2,9999)\n)\nRを、表示\nJ=0\n"
         "Iを、1から、3001まで、繰り返す(\n  もし、MID(T,I,1)=「q」ならば、J=I\n"
         "  もし、I=2000ならば、T=「あ」&T\n)\nJを、表示\n",
         "xy*xy*,4500,y*xy/,3000,****/,3001,***q/,3000,***q/\n3001\n\n--\n"});
    cases.push_back(
        {"a cell read with two word indexes (T#I#J) in calculations, joins and "
         "assignments: row I's cell J, not an element of I; an index that calls a "
         "label (T#F(1), T#F(0)#2)",
         "T=「1,2,3」&改行&「4,5,6」&改行\nS=0\nR=「」\nIを、0から、1まで、繰り返す(\n"
         "  Jを、0から、2まで、繰り返す(\n    S=S+T#I#J\n    R=R&T#I#J\n  )\n)\n"
         "I=1\nJ=2\nA=T#I#J&「/」&(T#I#J+1)&「/」&T#J#I\nB=T#F(1)&「/」&T#F(0)#2\n"
         "S&\",\"&R&\",\"&A&\",\"&Bを、表示\n戻る\n"
         "*F(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=N\n  戻る\n",
         "21,123456,6/7/,4,5,6/3\n\n--\n"});
    bindAllFamilies();
    // 乱数初期化(7) fixes the random sequence, so both runs must draw the same numbers in the same
    // order.
    cases.push_back(
        {"commands that read only their arguments' values, called in appends and "
         "calculations: random numbers drawn in the same order, formats, dates and "
         "texts",
         "乱数初期化(7)\nR=「」\nN=2\nD=「2024/01/31」\n3回(\n"
         "  "
         "R=R&乱数(1000)&「,」&指定形式に変換(N/3,「%06.2f」)&「,」&通貨形式に変換(N*1000)&「,」\n"
         "  "
         "R=R&日付加算(D,「0/1/"
         "0」)&曜日を数値で得る(D)&「,」&リフレイン(「ab」,N)&文比較(N,「4」)&改行\n"
         "  X=乱数(10)+乱数(10)*100\n"
         "  R=R&X&「/」&全角か(「あ」)&日数差(日付加算(D,「0/0/{N}」),D)&改行\n  N=N*2\n)\n"
         "Rを、表示\n",
         "219,  0.67,2,000,2024/02/294,abab0\n208/12\n694,  1.33,4,000,2024/02/294,abababab1\n"
         "200/14\n220,  2.67,8,000,2024/02/294,abababababababab0\n706/18\n\n\n--\n"});
    // 回数 1 to 4 takes each case once: N becomes 10, then 12, then 15, then 分岐 doubles it to 30 and
    // N-1 gives 29.
    cases.push_back(
        {"cases of 条件分岐 whose blocks begin on the next line, in parentheses over "
         "several lines or as the rest of the line, read at every round, and the same "
         "blocks read as another block's part (a label's body run from a case)",
         "N=0\n4回(\n  K=回数\n  Kで、条件分岐\n    1の時、\n      (N=N+1\n      N=N*10)\n"
         "    2の時、N=N+2\n    3の時、\n      N=N+3\n    その他の時、\n"
         "      (分岐\n      N=N-1)\n  Nを、表示\n)\n戻る\n"
         "*分岐\n  Kで、条件分岐\n    4の時、\n      (N=N*2)\n    その他の時、N=0\n  戻る\n",
         "10\n12\n15\n29\n\n--\n"});
    // Each round reads Q's first row and, on even rounds, its second, then deletes row 0 with 行削除
    // and takes the result from それ. Six rows give C=6.
    cases.push_back(
        {"a list taken apart from its first line, its rows read once or twice per "
         "value (padded, trimmed, quoted or absent rows among them), and pieces "
         "appended through labels and commands",
         "Q=「x,y」&改行&「 3\n\nID\n4 」&改行&「7」&改行\nS=「」\nC=0\n"
         "(要素数(Q)>0)で、ループ(\n  X=Q#0\n  もし、C%2=0ならば、Y=Q#1;違えば、Y=「-」\n"
         "  S=S&「[」&X&「|」&Y&「]」&整形(C)\n  Qの、0行目を、行削除\n  Q=それ\n  C=C+1\n)\n"
         "S&\",\"&Cを、表示\n戻る\n"
         "*整形(?の)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=ゼロで埋める(N,2)\n  "
         "戻る\n",
         "[x,y|3,]00[3|-]01[|\"ID\"]02[\"ID\"|-]03[4|7]04[7|-]05,6\n\n--\n"});
    // 数え runs once per reading: N grows by two each round, through Y and Z, matching the last
    // column 2, 4, 6.
    cases.push_back(
        {"hash members read by a word beside elements in one calculation; a label "
         "read there as a word runs once, also when an element after it has an index "
         "that is no variable",
         "Qを、辞書として扱う\nMを、辞書として扱う\nK=「a」\nQの、aは、5\n"
         "L=「1,2」&改行&「3」\nN=0\n3回(\n  X=(Qの K)+L#0#1*2\n  Y=(Qの K)&L#1&数え\n"
         "  Z=(Qの K)+数え+L#M\n  X&\",\"&Y&\",\"&Z&\",\"&Nを、表示\n"
         "  Qの、Kは、(Qの K)+L#1\n)\n終わる\n*数え\n  N=N+1\n  それ=N\n  戻る\n",
         "9,53,1,7,2\n12,83,3,12,4\n15,113,5,17,6\n\n--\n"});
    // G#Y #X, with a space, indexes G by Y's element X: Y#1 is "2", so row 2 "9,10,11,12". G#Y#X
    // without the space reads row Y's cell X, which here gives nothing.
    cases.push_back(
        {"elements of two indexes that are words (\"G#I#J\" is row I's cell J), beside "
         "\"G#Y #X\", whose one index is Y's element X",
         "G=「1,2,3,4」&改行&「5,6,7,8」&改行&「9,10,11,12」\nY=「1」&改行&「2」\nX=1\nI=2\n"
         "J=3\n3回(\n  N=G#Y #X\n  M=G#Y#X\n  K=G#I#J+G#J #X+G#(I-1)#J*10\n"
         "  N&「|」&M&「|」&Kを、表示\n  I=I-1\n)\n",
         "9,10,11,12||92\n9,10,11,12||48\n9,10,11,12||4\n\n--\n"});
    // N falls from 2 to 1, 0 and -1 across the rounds, so some 繰り返す run no rounds and Kを、Nから、1まで
    // counts upward from below 1.
    cases.push_back(
        {"sentences that end at a loop's word (繰り返す, 反復), their blocks in parentheses "
         "or the rest of the line, run again at every round with counts that change, "
         "nested, and with no round at all",
         "S=「」\nN=2\nT=「a」&改行&「b」\n3回(\n  Iを、1から、Nまで、繰り返す(\n"
         "    Jを、0から、Iまで、繰り返す(\n      S=S&I&J\n    )\n    S=S&「;」\n  )\n"
         "  Tを、反復(S=S&それ)\n  N=N-1\n  Kを、Nから、1まで、繰り返す、S=S&「k」&K\n"
         "  T=T&「c」\n  Iを、1から、Nまで、繰り返す(S=S&「i」&I)\n  S=S&「|」&I\n)\n"
         "Sを、表示\n",
         "1011;202122;abk1i1|11011;abck0k1|1abcck-1k0k1|1\n\n--\n"});
    // In round 3, 単語コピー copies 倍 to the name A, so Aと、(回数) calls it: 3*2 = 6, giving "A-2-6".
    cases.push_back(
        {"a word before a group is pushed while it names no function, and called "
         "once it does (a label copied to its name between rounds)",
         "S=「」\n3回(\n  もし、回数=3ならば、倍から、Aとへ、単語コピー\n"
         "  Aと、(回数)を、結ぶ\n  S=S&それ&「;」\n)\nSを、表示\n終わる\n"
         "*結ぶ(?と,?を)\n  Pを、ローカル変数\n  Qを、ローカル変数\n  Pに、1番目の、引数得る\n"
         "  Qに、2番目の、引数得る\n  それ=P&「-」&Q\n  戻る\n"
         "*倍(?を)\n  Nを、ローカル変数\n  Nに、1番目の、引数得る\n  それ=N*2\n  戻る\n",
         "A-1;A-2;A-2-6;\n\n--\n"});
    // Members written without groups: Hの K+1 reads a+1 = 6 in round 1, and H's a then grows by 回数
    // to 6, 8 and 11.
    cases.push_back(
        {"members written as terms, not in groups (Hの K+1): whole numbers, \"007\", a "
         "fraction, a text, an absent entry, a text that begins with digits, first in "
         "an assigned value or not, beside a variable's key=value member",
         "Hを、辞書として扱う\nA=「12kg」&改行&「x」\nHの、aは、5\nHの、bは、007\n"
         "Hの、cは、1.5\nHの、dは、「7」\nHの、eは、A#0\nV=「a=3」&改行&「b=4」\nK=「a」\n"
         "3回(\n  X=Hの K+1\n  Y=Hの b*2&Hの c\n  Z=Hの e+1\n"
         "  W=Hの d+Hの zz+Vの K*10\n  U=文字数(Hの b)+Hの b\n  Hの、aは、Hの a+回数\n"
         "  Hの、dは、Hの d&回数\n"
         "  X&\",\"&Y&\",\"&Z&\",\"&W&\",\"&U&\",\"&(Hの a)&\",\"&(Hの d)を、表示\n)\n",
         "6,141.5,12,37,10,6,71\n7,141.5,12,101,10,8,712\n9,141.5,12,742,10,11,7123\n\n--\n"});
    // Each program runs twice on the large stack, and both results must equal the expected text,
    // not only each other.
    for (const Case& c : cases) {
        std::string general, planned;
        onLargeStack([&] {
            general = runProgram(c.program, false);
            planned = runProgram(c.program, true);
        });
        EXPECT_EQ(general, c.printed) << c.what;
        EXPECT_EQ(planned, c.printed) << c.what;
    }
}

// Labels of whole-number arithmetic whose もし has blocks: ")違えば(", 違えば on
// the line after ")", a then-block with no else or with "違えば、" and one
// assignment, a block inside a block, and a value that begins with a call.
// Every call from the loop runs as a whole and prints what the general run does.
TEST(Plans, WholeNumberLabelsWithBlocksRunAsWholes) {
    bindAllFamilies();
    const std::string program =
        "S=「」\n"
        "Nを、0から、8まで、繰り返す(\n"
        "  S=S&甲(N)&「,」&乙(N)&「,」&丙(N)&「,」&丁(N)&「;」\n"
        ")\n"
        "Sを、表示\n"
        "終わる\n"
        "*甲(?の)\n"
        "  Nを、ローカル変数\n"
        "  Nに、1番目の、引数得る\n"
        "  もし、N<2ならば(\n"
        "    それ=N\n"
        "  )違えば(\n"
        "    それ=甲(N-1)+甲(N-2)\n"
        "  )\n"
        "  戻る\n"
        "*乙(?の)\n"
        "  Nを、ローカル変数\n"
        "  Aを、ローカル変数\n"
        "  Nに、1番目の、引数得る\n"
        "  A=N*2\n"
        "  もし、N<3ならば(\n"
        "    A=A+1\n"
        "    それ=A\n"
        "  )\n"
        "  違えば(\n"
        "    A=乙(N-1)*2-乙(N-3)\n"
        "    もし、A>20ならば(\n"
        "      A=A-N\n"
        "    )\n"
        "    それ=A\n"
        "  )\n"
        "  戻る\n"
        "*丙(?の)\n"
        "  Nを、ローカル変数\n"
        "  Nに、1番目の、引数得る\n"
        "  もし、N>=1ならば(\n"
        "    それ=丙(N-1)+N*N\n"
        "  )\n"
        "  違えば、それ=100\n"
        "  戻る\n"
        "*丁(?の)\n"
        "  Nを、ローカル変数\n"
        "  Nに、1番目の、引数得る\n"
        "  それ=N\n"
        "  もし、N>1ならば(\n"
        "    それ=丁(N-1)+丁(N-2)+1\n"
        "  )\n"
        "  戻る\n";
    const std::string printed =
        "0,1,100,0;1,3,101,1;1,5,105,2;2,9,114,4;3,15,130,7;5,20,155,12;8,25,191,20;13,28,240,"
        "33;21,28,304,54;\n\n--\n";
    uint64_t wholeCalls = 0;
    EXPECT_EQ(runProgram(program, false), printed);
    EXPECT_EQ(runProgram(program, true, &wholeCalls), printed);
    // The results check the recursions: 甲(8)=21 as in Fibonacci, 丙(3)=100+1+4+9=114,
    // 乙(3)=乙(2)*2-乙(0)=10-1=9 and 丁(3)=丁(2)+丁(1)+1=4.
    EXPECT_EQ(wholeCalls, 36u);  // (four labels, nine calls each)
}

// Loops (ループ and 繰り返す) of whole-number arithmetic with もし between their
// assignments (chained on the lines after it, with bracketed conditions, or
// leaving the loop with 抜ける), % and exact divisions go round in registers; a
// division with a remainder or by zero, or a mod by zero, is worked out as it
// always is; a 繰り返す's counter is set at each round, whatever the round made it.
TEST(Plans, WholeNumberLoopsWithBranchesRunInRegisters) {
    bindAllFamilies();
    const std::string program =
        "N=27\nC=0\n"
        "(N<>1)で、ループ(\n"
        "  もし、N%2=0ならば(\n    N=N/2\n  )違えば(\n    N=N*3+1\n  )\n"
        "  C=C+1\n"
        ")\n"
        "「{C} {N}」を、表示\n"
        "X=98765\nD=0\n"
        "(X>0)で、ループ(\n  D=D+X%10\n  X=(X-X%10)/10\n)\n"
        "「{D} {X}」を、表示\n"
        "A=1071\nB=462\n"
        "(B<>0)で、ループ(\n  T=B\n  B=A%B\n  A=T\n)\n"
        "「{A} {B} {T}」を、表示\n"
        "I=0\nS=0\nZ=0\n"
        "(I<10)で、ループ(\n"
        "  I=I+1\n"
        "  もし、I>3ならば、S=S+I/4;違えば(\n    S=S+I%Z\n    Z=Z+0\n  )\n"
        "  もし、I=7ならば、Z=S/Z\n"
        "  S=S*1\n"
        ")\n"
        "「{I} {S} {Z}」を、表示\n"
        "C=0\n"
        "Iを、2から、200まで、繰り返す(\n"
        "  P=1\n"
        "  Jを、2から、(I-1)まで、繰り返す(\n    もし、I%J=0ならば、P=0\n    K=J\n  )\n"
        "  C=C+P\n"
        ")\n"
        "「{C} {I} {J} {K}」を、表示\n"
        "S=0\n"
        "Iを、1から、5まで、繰り返す(\n  I=I*10\n  S=S+I\n)\n"
        "「{S} {I}」を、表示\n"
        "N=0\n"
        "Iを、1から、30まで、繰り返す(\n"
        "  Jを、1から、30まで、繰り返す(\n"
        "    もし、(I+J)%3=0ならば、N=N+1\n"
        "    違えば、もし、J<Iならば、N=N+2\n"
        "    違えば、N=N-1\n"
        "  )\n"
        ")\n"
        "T=0\nK=0\n"
        "(1)で、ループ(\n  K=K+1\n  T=T+K\n  もし、T>1000ならば、抜ける\n)\n"
        "「{N} {K} {T} {回数}」を、表示\n"
        "Iを、1から、100まで、繰り返す(\n  もし、I*I>2000ならば(\n    抜ける\n  )\n  X=I\n)\n"
        "「{I} {X}」を、表示\n"
        "F=「」\nS=0\n"
        "Iを、1から、3000まで、繰り返す(\n  もし、I=5ならば、F=I\n  S=S+I\n)\n"
        "「{F} {S}」を、表示\n";
    const std::string printed = "111 1\n35 0\n21 0 21\n10 12.25 0\n46 200 199 199\n150 50\n"
                                "570 45 1035 45\n45 44\n5 4501500\n\n--\n";
    uint64_t wholeRounds = 0;
    EXPECT_EQ(runProgram(program, false), printed);
    EXPECT_EQ(runProgram(program, true, nullptr, &wholeRounds), printed);
    // (all but each loop's first round, and the rounds a division with a
    // remainder sends back: the inner 繰り返す of each number from 4 on, each of
    // the thirty inner loops of the chain, the rounds that end with 抜ける; the
    // last loop's from its seventh: F holds no number at the ends of its first
    // rounds, so it asks again after one round, then after two)
    EXPECT_EQ(wholeRounds, 20540u + 2994);
}

// An error inside parenthesised groups is reported once per group, each with the
// group's text as written, then for the whole expression, however the
// expression was calculated.
TEST(Plans, ErrorsInsideGroupsAreLoggedTheSameWithAndWithoutThem) {
    bindAllFamilies();
    const std::string programs[] = {
        "X=F(5)\n*F(?の)\n  P=1\n  P=P<(G(0)+1)\n  X=F(1)\n*G(?の)\n  戻る\n",
        "P=2\nQ=((P*(MID(1)+1))-3)\n",
    };
    // The expected number of log lines for each program.
    const size_t reports[] = {3, 4};
    for (size_t i = 0; i < std::size(programs); ++i) {
        std::string general, planned;
        onLargeStack([&] {
            general = runProgram(programs[i], false);
            planned = runProgram(programs[i], true);
        });
        EXPECT_EQ(planned, general) << programs[i];
        // Only the part after the "\n--\n" marker is searched, so printed output cannot add to the
        // count.
        std::string log = general.substr(general.find("\n--\n"));
        size_t n = 0;
        // Each logged report ends with "\r\n", so counting those counts reports.
        for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 1))
            ++n;
        EXPECT_EQ(n, reports[i]) << log;
    }
}

// What is forgotten is not found again at its place (the small tables in front
// of the maps are emptied with them).
TEST(Plans, AForgottenChainIsNotFoundAgain) {
    ConsoleBackend backend;
    Interp in;
    in.backend = &backend;
    in.fileName = "p.plw";
    in.prepare("X=1\r\n");
    // current is set to the first byte of the prepared source, the place the chain is remembered
    // at and looked up from.
    in.current = Pos{in.source, in.source->data()};
    in.plans().rememberIfChain(in.current.at, nullptr);
    EXPECT_NE(in.plans().ifChainHere(), nullptr);
    // clear() must forget the entry so that the lookup at the same place finds nothing.
    in.plans().clear();
    EXPECT_EQ(in.plans().ifChainHere(), nullptr);
}

// A text argument is handed to a label as it is instead of quoted, pushed and
// read back: that is the same only while a text's raw quoted form reads back
// as the text itself. Random texts of the bytes that matter (quotes, braces,
// backquotes, line breaks, lead bytes alone or at the end, 0x5C trail bytes).
TEST(Plans, AQuotedTextReadsBackAsItself) {
    bindAllFamilies();
    ConsoleBackend backend;
    Interp in;
    in.backend = &backend;
    in.fileName = "p.plw";
    in.prepare("");
    const char* pieces[] = {"a", "`", "``", "\"", "{", "}", "\\", "\r\n", "\n", "\x82",
                            "\x95\x5C", "\x81\x60", "｛", "｝", "￥", "「", "」", "0", "-1", " "};
    // A xorshift generator seeded with a fixed value, so the same texts are tried on every run.
    uint64_t state = 88172645463325252ULL;
    int checked = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string v;
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Each text has state % 8 pieces, from 0 to 7. The pieces are chosen by r % 20, with r
        // divided by 23 between picks.
        for (uint64_t k = state % 8, r = state; k > 0; --k, r /= 23) v += pieces[r % std::size(pieces)];
        // Texts that quotesRaw rejects are not handed over raw, so only accepted ones are checked.
        if (!Interp::quotesRaw(v)) continue;
        ++checked;
        // Evaluating the quoted form must give back the text exactly, with type "s".
        std::string back = in.evaluate(Interp::quote(v));
        ASSERT_EQ(back, v) << Interp::quote(v);
        ASSERT_EQ(in.lastType(), "s") << Interp::quote(v);
    }
    // At least 4000 of the 5000 texts must pass quotesRaw, so the check is not met with only a few
    // cases.
    EXPECT_GT(checked, 4000);
}

TEST(Plans, LiteralsExpandTheSameWithAndWithoutThem) {
    bindAllFamilies();
    Interp in;
    in.registerVocabulary();
    // A gives the {A} expansions in the texts something to read.
    in.newGlobalVariable("A", "5")->typeMark = "e";
    const std::string texts[] = {
        "`a``b`",
        "`a`",
        "``",
        "`a` & `b`",
        "`ソ`",
        std::string("`\x83`"),
        std::string("`a\x83``"),
        "\"k{A}\"",
        "\"{A}{A+1}\\n\"",
        "\"x\" & `y`",
        "\"{A\"",
        "@@|a{A}|",
        "`a`B",
        // plain "…": a second byte that is "\\" or "{", escapes, a lone lead byte
        "\"abc\"",
        "\"\"",
        "\"ソ表{A}\"",
        "\"ソ表\"",
        "\"a￥nb\"",
        "\"a｛A｝\"",
        std::string("\"\x83\""),
        std::string("\"a\x81\""),
        "\"a\"b\"",
    };
    // the text, or the error, of an expansion with or without what is remembered
    auto expand = [&](const std::string& t, bool fast) {
        in.fastPaths = fast;
        try {
            if (fast) in.expandLiteral(t);  // the second reading comes from what the first kept
            return in.expandLiteral(t);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    };
    // Both the expanded text and any error message must be the same with and without what is
    // remembered.
    for (const std::string& t : texts) EXPECT_EQ(expand(t, true), expand(t, false)) << t;
}
