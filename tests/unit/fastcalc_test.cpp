// The cached path for simple expressions must give exactly what the general
// calculator gives: the same text and the same type, for every kind of operand.
#include <gtest/gtest.h>

#include "core/registry.h"
#include "core/interp.h"
#include "host/families.h"

using namespace pola;

namespace {

struct Outcome {
    std::string value;
    std::string type;
    bool failed;
    std::string message;
};

Outcome run(Interp& in, const std::string& expr, bool argument) {
    in.args.clear();  // a failed statement leaves its arguments for the runtime to drop
    try {
        std::string v = argument ? in.evaluate(expr) : in.calculate(expr);
        return {v, in.lastType(), false, {}};
    } catch (const std::exception& e) {
        return {"", "", true, e.what()};
    }
}

}  // namespace

TEST(FastCalc, AgreesWithTheGeneralCalculator) {
    bindAllFamilies();
    Interp in;
    in.registerVocabulary();
    auto set = [&](const char* name, const char* value, const char* type) {
        THashNode* w = in.newGlobalVariable(name, value);
        w->typeMark = type;
    };
    set("I", "41", "e");
    set("F", "2.5", "e");
    set("N", "-3", "e");
    set("T", "10", "s");  // a numeral held as text
    set("S", "abc", "s");
    set("E", "", "e");       // an empty number
    set("X", "12abc", "e");  // a malformed number
    set("Z", "0", "e");
    set("O", "007", "e");              // a number as it was written
    set("H", "999999999999999", "e");  // the largest integer text writes plainly
    set("P", " 7", "e");               // a number with a blank before it
    const char* exprs[] = {
        "I+1",
        "I-1",
        "I*F",
        "I/Z",
        "I%5",
        "N%2",
        "I^2",
        "2^3^2",
        "1+2*3",
        "(1+2)*3",
        "I<42",
        "I>=41",
        "I=41",
        "T=10",
        "10=T",
        "S<\"abd\"",
        "S=S",
        "T=&10",
        "T!=10",
        "T==10",
        "I<>41",
        "I><40",
        "F*-2",
        "-I+1",
        "2*-N",
        "1&&-1",
        "I||Z",
        "E+1",
        "E=0",
        "X+1",
        "X=12",
        "I+Y",
        "Y+1",
        "S+1",
        "(I)",
        "((I+1))*2",
        "I+",
        "*2",
        "+5+I",
        "I+ +5",
        "$ff+1",
        "1.5E3+1",
        "I , + 1",
        "N-N",
        "I/3",
        "0.1+0.2",
        "1E5+1",
        "I mod",
        // groups that are calculated on their own, and function calls
        "I+(S&1)",
        "(S&1)+I",
        "T+(\"x\")",
        "I*(1+)",
        "I+文字数(S)",
        "文字数(S)+I",
        "S=文字列(3)",
        "I+無い関数(1)",
        "I+MID(S)",
        "-文字数(S)+1",
        "I+(1+文字数(S))",
        "I<MID(S,1,1)",
        "I<(S&1)",
        // a group's value is its text read back: long fractions and large numbers change
        "(1/3)*3",
        "(10^20)+1",
        "(O)=&\"7\"",
        "(O)+1",
        "((1/3))*3",
        "(F*3)/3",
        "-(1/3)*3",
        "I+(1/3)*3",
        "I+(I/3)*3",
        // integers: beyond 10^15 and beyond 64 bits the general rules take over
        "H+1",
        "H+H",
        "(H+H)+1",
        "H*H*H",
        "H*H",
        "N%0",
        "N%-1",
        "I%N",
        "P+1",
        "O*2",
        "-H-H",
        "I*1000000000000000",
    };
    for (const char* e : exprs) {
        for (bool argument : {false, true}) {
            in.fastPaths = true;
            Outcome a = run(in, e, argument);
            Outcome b = run(in, e, argument);  // the second time from the cache
            in.fastPaths = false;
            Outcome c = run(in, e, argument);
            EXPECT_EQ(a.failed, c.failed) << e << (argument ? " (argument)" : "");
            EXPECT_EQ(b.value, c.value) << e << (argument ? " (argument)" : "");
            EXPECT_EQ(b.type, c.type) << e << (argument ? " (argument)" : "");
            EXPECT_EQ(a.value, c.value) << e;
            EXPECT_EQ(a.message, c.message) << e << (argument ? " (argument)" : "");
        }
    }
}
