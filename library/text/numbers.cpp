// Numbers and math: arithmetic on variables, bit operations, random numbers,
// rounding and the mathematical functions.
#include <cmath>
#include <cstdio>

#include "core/command.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/text/datetime.h"
#include "library/text/jstring.h"

namespace pola {

namespace {

// The texts of the platform's run-time failures.
const char* const kRangeError = "範囲チェックエラー";
const char* const kIntZeroDivide = "ゼロによる除算";
const char* const kFloatZeroDivide = "0 による浮動小数点数除算";
const char* const kFloatOverflow = "浮動小数点数のオーバーフロー";
const char* const kFloatInvalid = "不正な浮動小数点数演算命令";

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// ---------------------------------------------------------------- reading numbers

// A number truncated toward zero that must fit a signed 32-bit integer.
int32_t toInt32(long double v) {
    long double t = std::trunc(v);
    if (!(t >= -2147483648.0L && t <= 2147483647.0L)) throw PlainError(kRangeError);
    return static_cast<int32_t>(t);
}

int32_t intArgument(CommandCall& c, size_t i) {
    return toInt32(c.number(i));
}

// A whole number as a 64-bit integer (2^63 and beyond cannot be one).
int64_t toInt64(long double v) {
    if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
        throw PlainError(kFloatInvalid);
    return static_cast<int64_t>(v);
}

// A floating-point result, or the failure the platform reports for it.
long double checked(long double r) {
    if (std::isnan(r)) throw PlainError(kFloatInvalid);
    if (std::isinf(r)) throw PlainError(kFloatOverflow);
    return r == 0 ? 0 : r;
}

void setChecked(CommandCall& c, long double v) {
    c.setNumber(checked(v));
}

// ---------------------------------------------------------------- variables

void cmdAssign(CommandCall& c) {
    THashNode* dst = c.word(1, true);
    THashNode* src = c.word(0, true);
    if (src == dst) return;
    ValueType type;
    std::string value = c.valueOf(src, &type);
    c.assign(dst, std::move(value), type);
}

// The target of an arithmetic command: a variable's value, or the argument evaluated.
std::string targetOf(CommandCall& c, THashNode*& var) {
    var = c.variable(0);
    if (var) return var->getValue();
    return c.text(0);
}

void storeArithmetic(CommandCall& c, THashNode* var, std::string value, ValueType type) {
    c.setResult(value, type);
    if (var) c.assign(var, std::move(value), type);
}

void cmdAdd(CommandCall& c) {
    ValueType type;
    std::string value = c.text(1, type);
    // text added to a variable grows it where it is, and それ with it (a loop
    // of 足す stays linear in what it builds)
    if (type == ValueType::Text)
        if (THashNode* var = c.variable(0); var && c.appendTextAsResult(var, value)) return;
    THashNode* var;
    std::string target = targetOf(c, var);
    std::string r;
    if (type == ValueType::Number)
        r = numToStr(checked(toNumber(target) + toNumber(value)));
    else
        r = target + value;
    storeArithmetic(c, var, std::move(r), type);
}

template <typename Op>
void arithmetic(CommandCall& c, Op op) {
    long double value = c.number(1);
    THashNode* var;
    long double target = toNumber(targetOf(c, var));
    storeArithmetic(c, var, numToStr(checked(op(target, value))), ValueType::Number);
}

void cmdSubtract(CommandCall& c) {
    arithmetic(c, [](long double a, long double b) { return a - b; });
}

void cmdMultiply(CommandCall& c) {
    arithmetic(c, [](long double a, long double b) { return a * b; });
}

void cmdDivide(CommandCall& c) {
    arithmetic(c, [](long double a, long double b) {
        if (b == 0) throw PlainError(a == 0 ? kFloatInvalid : kFloatZeroDivide);
        return a / b;
    });
}

// ---------------------------------------------------------------- integers and bits

// Both arguments are worked out before either of them is checked.
template <typename Op>
void binaryInt(CommandCall& c, Op op) {
    long double b = c.number(1);
    long double a = c.number(0);
    c.setInteger(op(toInt32(a), toInt32(b)));
}

void cmdMod(CommandCall& c) {
    binaryInt(c, [](int32_t a, int32_t b) -> int32_t {
        if (b == 0) throw PlainError(kIntZeroDivide);
        if (b == -1) return 0;  // the quotient of INT_MIN by -1 has no 32-bit form
        return a % b;
    });
}

void cmdAnd(CommandCall& c) {
    binaryInt(c, [](int32_t a, int32_t b) { return a & b; });
}

void cmdOr(CommandCall& c) {
    binaryInt(c, [](int32_t a, int32_t b) { return a | b; });
}

void cmdXor(CommandCall& c) {
    binaryInt(c, [](int32_t a, int32_t b) { return a ^ b; });
}

void cmdNot(CommandCall& c) {
    c.setInteger(intArgument(c, 0) == 0 ? 1 : 0);
}

// Shift counts are taken modulo 32, a negative count included.
void cmdShr(CommandCall& c) {
    binaryInt(c, [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) >> (static_cast<uint32_t>(b) & 31));
    });
}

void cmdShl(CommandCall& c) {
    binaryInt(c, [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31));
    });
}

void cmdHex(CommandCall& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<uint32_t>(intArgument(c, 0)));
    c.setResult(buf, ValueType::Number);
}

// ---------------------------------------------------------------- random numbers

void cmdRandom(CommandCall& c) {
    c.setInteger(programRandom().below(jstr::plainInt(c.text(0), 100)));
}

void cmdRnd(CommandCall& c) {
    setChecked(c, programRandom().fraction());
}

void cmdRandomSeed(CommandCall& c) {
    int32_t seed = intArgument(c, 0);
    if (seed == -1)
        programRandom().randomize();
    else
        programRandom().setSeed(static_cast<uint32_t>(seed));
}

// ---------------------------------------------------------------- rounding

void cmdTrunc(CommandCall& c) {
    c.setInteger(toInt64(std::trunc(c.number(0))));
}

void cmdRound(CommandCall& c) {
    c.setInteger(toInt64(std::nearbyint(c.number(0))));
}

void cmdCeil(CommandCall& c) {
    c.setInteger(toInt32(std::ceil(c.number(0))));
}

void cmdFloor(CommandCall& c) {
    c.setInteger(toInt32(std::floor(c.number(0))));
}

// x rounded to d decimal places by the given rounding of x × 10^d. A product
// that lies a rounding error away from a whole or half number is taken as
// that number, so that 1.1 cut at one place stays 1.1.
template <typename Round>
long double atPlaces(long double x, int32_t d, Round round) {
    if (!std::isfinite(x)) return x;
    long double scale = std::pow(10.0L, std::fabs(static_cast<long double>(d)));
    if (!std::isfinite(scale)) return d < 0 ? 0 : x;
    long double p = d < 0 ? x / scale : x * scale;
    if (std::fabs(p) >= 9.2e18L) return x;  // no decimals left to cut
    long double twice = std::nearbyint(p * 2);
    if (std::fabs(p * 2 - twice) <= std::fabs(p) * 1e-17L) p = twice / 2;
    long double r = round(p);
    return d < 0 ? r * scale : r / scale;
}

void cmdTruncAt(CommandCall& c) {
    long double places = c.number(1);
    long double x = c.number(0);
    setChecked(c, atPlaces(x, toInt32(places), [](long double v) { return std::trunc(v); }));
}

void cmdRoundAt(CommandCall& c) {
    long double places = c.number(1);
    long double x = c.number(0);
    setChecked(c, atPlaces(x, toInt32(places), [](long double v) { return std::nearbyint(v); }));
}

// The digits from the first "." on, with a "0" in front.
void cmdFrac(CommandCall& c) {
    std::string s = toHalfAscii(c.text(0));
    size_t dot = s.find('.');
    std::string r;
    if (dot != std::string::npos) r.append(1, '0').append(s, dot, std::string::npos);
    c.setResult(std::move(r), ValueType::Number);
}

// ---------------------------------------------------------------- functions

void cmdAbs(CommandCall& c) {
    setChecked(c, std::fabs(c.number(0)));
}

void cmdExp(CommandCall& c) {
    setChecked(c, std::exp(c.number(0)));
}

// The logarithm of 0 is a division by zero, of a negative number undefined.
long double checkedLog2(long double x) {
    if (x == 0) throw PlainError(kFloatZeroDivide);
    if (x < 0) throw PlainError(kFloatInvalid);
    return std::log2(x);
}

void cmdLn(CommandCall& c) {
    long double x = c.number(0);
    checkedLog2(x);
    setChecked(c, std::log(x));
}

void cmdLog2(CommandCall& c) {
    setChecked(c, checkedLog2(c.number(0)));
}

void cmdLog10(CommandCall& c) {
    long double x = c.number(0);
    checkedLog2(x);
    setChecked(c, std::log10(x));
}

// LOG takes the base first, then the number.
void cmdLog(CommandCall& c) {
    long double x = c.number(1);
    long double base = c.number(0);
    long double num = checkedLog2(x);
    long double den = checkedLog2(base);
    if (den == 0) throw PlainError(num == 0 ? kFloatInvalid : kFloatZeroDivide);
    setChecked(c, num / den);
}

void cmdPower(CommandCall& c) {
    long double y = c.number(1);
    long double x = c.number(0);
    if (x == 0 && y < 0) throw PlainError(kFloatZeroDivide);
    setChecked(c, std::pow(x, y));
}

void cmdSqrt(CommandCall& c) {
    setChecked(c, std::sqrt(c.number(0)));
}

// The trigonometric functions and angle conversions mark their results as
// numbers too: a number marked as text would be joined, not added, by 足す.
template <typename Fn>
void unaryFunction(CommandCall& c, Fn fn) {
    setChecked(c, fn(c.number(0)));
}

void cmdSin(CommandCall& c) {
    unaryFunction(c, [](long double x) { return std::sin(x); });
}
void cmdCos(CommandCall& c) {
    unaryFunction(c, [](long double x) { return std::cos(x); });
}
void cmdTan(CommandCall& c) {
    unaryFunction(c, [](long double x) { return std::tan(x); });
}
void cmdArcSin(CommandCall& c) {
    unaryFunction(c, [](long double x) { return std::asin(x); });
}
void cmdArcCos(CommandCall& c) {
    unaryFunction(c, [](long double x) { return std::acos(x); });
}
void cmdArcTan(CommandCall& c) {
    unaryFunction(c, [](long double x) { return std::atan(x); });
}
void cmdHypot(CommandCall& c) {
    long double b = c.number(1);
    long double a = c.number(0);
    setChecked(c, std::hypot(a, b));
}
void cmdCycleToRad(CommandCall& c) {
    unaryFunction(c, [](long double x) { return x * 2 * kPi; });
}
void cmdDegToRad(CommandCall& c) {
    unaryFunction(c, [](long double x) { return x * kPi / 180; });
}
void cmdGradToRad(CommandCall& c) {
    unaryFunction(c, [](long double x) { return x * kPi / 200; });
}
void cmdRadToCycle(CommandCall& c) {
    unaryFunction(c, [](long double x) { return x / (2 * kPi); });
}
void cmdRadToDeg(CommandCall& c) {
    unaryFunction(c, [](long double x) { return x * 180 / kPi; });
}
void cmdRadToGrad(CommandCall& c) {
    unaryFunction(c, [](long double x) { return x * 200 / kPi; });
}

const CommandEntry kCommands[] = {
    {"入れる", cmdAssign},
    {"足す", cmdAdd},
    {"引く", cmdSubtract},
    {"掛ける", cmdMultiply},
    {"割る", cmdDivide},
    {"MOD", cmdMod, kReadsValues},
    {"AND", cmdAnd, kReadsValues},
    {"OR", cmdOr, kReadsValues},
    {"XOR", cmdXor, kReadsValues},
    {"NOT", cmdNot, kReadsValues},
    {"SHR", cmdShr, kReadsValues},
    {"SHL", cmdShl, kReadsValues},
    {"HEX", cmdHex, kReadsValues},
    {"乱数", cmdRandom, kReadsValues},
    {"RND", cmdRnd},
    {"乱数初期化", cmdRandomSeed},
    {"整数", cmdTrunc, kReadsValues},
    {"INT", cmdTrunc, kReadsValues},
    {"TRUNC", cmdTrunc, kReadsValues},
    {"ROUND", cmdRound, kReadsValues},
    {"CEIL", cmdCeil, kReadsValues},
    {"FLOOR", cmdFloor, kReadsValues},
    {"切り捨て", cmdTruncAt, kReadsValues},
    {"四捨五入", cmdRoundAt, kReadsValues},
    {"FRAC", cmdFrac, kReadsValues},
    {"ABS", cmdAbs, kReadsValues},
    {"EXP", cmdExp, kReadsValues},
    {"LN", cmdLn, kReadsValues},
    {"LOG", cmdLog, kReadsValues},
    {"LOG2", cmdLog2, kReadsValues},
    {"LOG10", cmdLog10, kReadsValues},
    {"POWER", cmdPower, kReadsValues},
    {"SQRT", cmdSqrt, kReadsValues},
    {"サイン", cmdSin, kReadsValues},
    {"コサイン", cmdCos, kReadsValues},
    {"タンジェント", cmdTan, kReadsValues},
    {"ARCSIN", cmdArcSin, kReadsValues},
    {"ARCCOS", cmdArcCos, kReadsValues},
    {"ARCTAN", cmdArcTan, kReadsValues},
    {"HYPOT", cmdHypot, kReadsValues},
    {"サイクルからラジアン", cmdCycleToRad, kReadsValues},
    {"度からラジアン", cmdDegToRad, kReadsValues},
    {"グラードからラジアン", cmdGradToRad, kReadsValues},
    {"ラジアンからサイクル", cmdRadToCycle, kReadsValues},
    {"ラジアンから度", cmdRadToDeg, kReadsValues},
    {"ラジアンからグラード", cmdRadToGrad, kReadsValues},
};

}  // namespace

extern const CommandFamily numberCommands{"numbers", kCommands};

}  // namespace pola
