// Numbers, math, date and time: arithmetic on variables, bit operations,
// random numbers, rounding, mathematical functions and the date commands.
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/interp.h"
#include "core/registry.h"
#include "core/sjis.h"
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

int32_t popInt(Interp& in) {
    return toInt32(in.popNumber());
}

// A whole number as a 64-bit integer (2^63 and beyond cannot be one).
int64_t toInt64(long double v) {
    if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
        throw PlainError(kFloatInvalid);
    return static_cast<int64_t>(v);
}

// The whole text as a plain 32-bit integer (the shared reader of the text layer).
bool plainInt(std::string_view s, int32_t& out) {
    auto v = jstr::readPlainInt(s);
    if (!v) return false;
    out = *v;
    return true;
}

// A floating-point result, or the failure the platform reports for it.
long double checked(long double r) {
    if (std::isnan(r)) throw PlainError(kFloatInvalid);
    if (std::isinf(r)) throw PlainError(kFloatOverflow);
    return r == 0 ? 0 : r;
}

void setNumber(Interp& in, long double v) {
    in.setResult(numToStr(checked(v)), "e");
}
void setInt(Interp& in, int64_t v) {
    in.setResult(std::to_string(v), "e");
}

// ---------------------------------------------------------------- variables

void cmdAssign(Interp& in) {
    THashNode* dst = in.popWord(true);
    THashNode* src = in.popWord(true);
    if (src == dst) return;
    std::string value = src->getValue();
    std::string mark = src->typeMark;
    if (src->kind == kHashWord && src->hash) {
        value = src->hash->entriesText();
        mark = "hs";
    } else if (src->kind == kPart && in.partValueReader) {
        value = in.partValueReader(in, src);
    }
    if (dst->kind == kPart && in.partValueWriter) {
        in.partValueWriter(in, dst, value);
        return;
    }
    in.assignVariable(dst, std::move(value), mark);
}

// The target of an arithmetic command: a variable's value, or the raw text evaluated.
std::string popTarget(Interp& in, THashNode*& var) {
    std::string raw = in.popRaw();
    var = in.find(raw);
    if (var && var->kind == kVariable) return var->getValue();
    var = nullptr;
    return in.evaluate(raw);
}

void storeArithmetic(Interp& in, THashNode* var, std::string value, const std::string& mark) {
    in.setResult(value, mark);
    if (var) in.assignVariable(var, std::move(value), mark);
}

void cmdAdd(Interp& in) {
    std::string value = in.popValue();
    std::string mark = in.lastType();
    THashNode* var;
    std::string target = popTarget(in, var);
    std::string r;
    if (mark == "e")
        r = numToStr(checked(toNumber(target) + toNumber(value)));
    else
        r = target + value;
    storeArithmetic(in, var, std::move(r), mark);
}

template <typename Op>
void arithmetic(Interp& in, Op op) {
    long double value = in.popNumber();
    THashNode* var;
    long double target = toNumber(popTarget(in, var));
    storeArithmetic(in, var, numToStr(checked(op(target, value))), "e");
}

void cmdSubtract(Interp& in) {
    arithmetic(in, [](long double a, long double b) { return a - b; });
}

void cmdMultiply(Interp& in) {
    arithmetic(in, [](long double a, long double b) { return a * b; });
}

void cmdDivide(Interp& in) {
    arithmetic(in, [](long double a, long double b) {
        if (b == 0) throw PlainError(a == 0 ? kFloatInvalid : kFloatZeroDivide);
        return a / b;
    });
}

// ---------------------------------------------------------------- integers and bits

// Every argument is taken off the stack before any of them is checked, so a
// failure leaves no argument behind for the next sentence.
template <typename Op>
void binaryInt(Interp& in, Op op) {
    long double b = in.popNumber();
    long double a = in.popNumber();
    setInt(in, op(toInt32(a), toInt32(b)));
}

void cmdMod(Interp& in) {
    binaryInt(in, [](int32_t a, int32_t b) -> int32_t {
        if (b == 0) throw PlainError(kIntZeroDivide);
        if (b == -1) return 0;  // the quotient of INT_MIN by -1 has no 32-bit form
        return a % b;
    });
}

void cmdAnd(Interp& in) {
    binaryInt(in, [](int32_t a, int32_t b) { return a & b; });
}

void cmdOr(Interp& in) {
    binaryInt(in, [](int32_t a, int32_t b) { return a | b; });
}

void cmdXor(Interp& in) {
    binaryInt(in, [](int32_t a, int32_t b) { return a ^ b; });
}

void cmdNot(Interp& in) {
    setInt(in, popInt(in) == 0 ? 1 : 0);
}

// Shift counts are taken modulo 32, a negative count included.
void cmdShr(Interp& in) {
    binaryInt(in, [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) >> (static_cast<uint32_t>(b) & 31));
    });
}

void cmdShl(Interp& in) {
    binaryInt(in, [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31));
    });
}

void cmdHex(Interp& in) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<uint32_t>(popInt(in)));
    in.setResult(buf, "e");
}

// ---------------------------------------------------------------- random numbers

void cmdRandom(Interp& in) {
    int32_t n;
    if (!plainInt(in.popValue(), n)) n = 100;
    setInt(in, programRandom().below(n));
}

void cmdRnd(Interp& in) {
    setNumber(in, programRandom().fraction());
}

void cmdRandomSeed(Interp& in) {
    int32_t seed = popInt(in);
    if (seed == -1)
        programRandom().randomize();
    else
        programRandom().setSeed(static_cast<uint32_t>(seed));
}

// ---------------------------------------------------------------- rounding

void cmdTrunc(Interp& in) {
    setInt(in, toInt64(std::trunc(in.popNumber())));
}

void cmdRound(Interp& in) {
    setInt(in, toInt64(std::nearbyint(in.popNumber())));
}

void cmdCeil(Interp& in) {
    setInt(in, toInt32(std::ceil(in.popNumber())));
}

void cmdFloor(Interp& in) {
    setInt(in, toInt32(std::floor(in.popNumber())));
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

void cmdTruncAt(Interp& in) {
    long double places = in.popNumber();
    long double x = in.popNumber();
    setNumber(in, atPlaces(x, toInt32(places), [](long double v) { return std::trunc(v); }));
}

void cmdRoundAt(Interp& in) {
    long double places = in.popNumber();
    long double x = in.popNumber();
    setNumber(in, atPlaces(x, toInt32(places), [](long double v) { return std::nearbyint(v); }));
}

// The digits from the first "." on, with a "0" in front.
void cmdFrac(Interp& in) {
    std::string s = toHalfAscii(in.popValue());
    size_t dot = s.find('.');
    std::string r;
    if (dot != std::string::npos) r.append(1, '0').append(s, dot, std::string::npos);
    in.setResult(std::move(r), "e");
}

// ---------------------------------------------------------------- functions

void cmdAbs(Interp& in) {
    setNumber(in, std::fabs(in.popNumber()));
}

void cmdExp(Interp& in) {
    setNumber(in, std::exp(in.popNumber()));
}

// The logarithm of 0 is a division by zero, of a negative number undefined.
long double checkedLog2(long double x) {
    if (x == 0) throw PlainError(kFloatZeroDivide);
    if (x < 0) throw PlainError(kFloatInvalid);
    return std::log2(x);
}

void cmdLn(Interp& in) {
    long double x = in.popNumber();
    checkedLog2(x);
    setNumber(in, std::log(x));
}

void cmdLog2(Interp& in) {
    setNumber(in, checkedLog2(in.popNumber()));
}

void cmdLog10(Interp& in) {
    long double x = in.popNumber();
    checkedLog2(x);
    setNumber(in, std::log10(x));
}

void cmdLog(Interp& in) {
    long double x = in.popNumber();
    long double base = in.popNumber();
    long double num = checkedLog2(x);
    long double den = checkedLog2(base);
    if (den == 0) throw PlainError(num == 0 ? kFloatInvalid : kFloatZeroDivide);
    setNumber(in, num / den);
}

void cmdPower(Interp& in) {
    long double y = in.popNumber();
    long double x = in.popNumber();
    if (x == 0 && y < 0) throw PlainError(kFloatZeroDivide);
    setNumber(in, std::pow(x, y));
}

void cmdSqrt(Interp& in) {
    setNumber(in, std::sqrt(in.popNumber()));
}

// The trigonometric functions and angle conversions mark their results as
// numbers too: a number marked as text would be joined, not added, by 足す.
template <typename Fn>
void unaryFunction(Interp& in, Fn fn) {
    setNumber(in, fn(in.popNumber()));
}

void cmdSin(Interp& in) {
    unaryFunction(in, [](long double x) { return std::sin(x); });
}
void cmdCos(Interp& in) {
    unaryFunction(in, [](long double x) { return std::cos(x); });
}
void cmdTan(Interp& in) {
    unaryFunction(in, [](long double x) { return std::tan(x); });
}
void cmdArcSin(Interp& in) {
    unaryFunction(in, [](long double x) { return std::asin(x); });
}
void cmdArcCos(Interp& in) {
    unaryFunction(in, [](long double x) { return std::acos(x); });
}
void cmdArcTan(Interp& in) {
    unaryFunction(in, [](long double x) { return std::atan(x); });
}
void cmdHypot(Interp& in) {
    long double b = in.popNumber();
    long double a = in.popNumber();
    setNumber(in, std::hypot(a, b));
}
void cmdCycleToRad(Interp& in) {
    unaryFunction(in, [](long double x) { return x * 2 * kPi; });
}
void cmdDegToRad(Interp& in) {
    unaryFunction(in, [](long double x) { return x * kPi / 180; });
}
void cmdGradToRad(Interp& in) {
    unaryFunction(in, [](long double x) { return x * kPi / 200; });
}
void cmdRadToCycle(Interp& in) {
    unaryFunction(in, [](long double x) { return x / (2 * kPi); });
}
void cmdRadToDeg(Interp& in) {
    unaryFunction(in, [](long double x) { return x * 180 / kPi; });
}
void cmdRadToGrad(Interp& in) {
    unaryFunction(in, [](long double x) { return x * 200 / kPi; });
}

// ---------------------------------------------------------------- dates and times

// A date that must read, else the reader's own failure.
int64_t dateOrFail(const std::string& text) {
    int64_t ms;
    if (!parseDateTimeMs(text, ms)) throw PlainError(format("'%s' は日付ではありません", {text}));
    return ms;
}

void cmdNow(Interp& in) {
    in.setResult(formatTime(localNow()), "s");
}

void cmdToday(Interp& in) {
    in.setResult(formatDate(localNow()), "s");
}

int popWeekday(Interp& in) {
    std::string text = in.popValue();
    int64_t ms;
    if (!parseDateTimeMs(text, ms))
        raise(format("\"%s\"命令の引数に誤りがあります。：年月日の取得に失敗", {text}));
    return weekdayOfMs(ms);
}

void cmdWeekday(Interp& in) {
    static const char* const names[] = {"日", "月", "火", "水", "木", "金", "土"};
    in.setResult(names[popWeekday(in)], "s");
}

void cmdWeekdayNumber(Interp& in) {
    setInt(in, popWeekday(in) + 1);
}

// A signed offset "a<sep>b<sep>c": each part 0-65535, all negated after a "-".
void readOffset(const std::string& text, char sep, int64_t parts[3]) {
    bool neg = !text.empty() && text[0] == '-';
    std::string rest = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0);
    std::string pieces[3];
    size_t j = rest.find(sep);
    pieces[0] = rest.substr(0, j);
    if (j != std::string::npos) {
        rest.erase(0, j + 1);
        j = rest.find(sep);
        pieces[1] = rest.substr(0, j);
        if (j != std::string::npos) pieces[2] = rest.substr(j + 1);
    }
    for (int k = 0; k < 3; ++k) {
        int32_t v;
        if (!plainInt(pieces[k], v)) v = 0;
        if (v < 0 || v > 65535) throw PlainError(kRangeError);
        parts[k] = neg ? -v : v;
    }
}

// Adds months; a day beyond the end of the resulting month becomes its last day.
void addMonths(TDateParts& p, int64_t months) {
    int64_t m = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + months;
    int64_t y = m >= 0 ? m / 12 : (m - 11) / 12;
    if (y < kMinYear || y > kMaxYear) throw PlainError(kRangeError);
    p.year = static_cast<int>(y);
    p.month = static_cast<int>(m - y * 12 + 1);
    int last = daysInMonth(p.year, p.month);
    if (p.day > last) p.day = last;
}

void cmdDateAdd(Interp& in) {
    std::string offset = trimBlanks(in.popValue());
    std::string date = trimBlanks(in.popValue());
    TDateParts p = partsOfMs(dateOrFail(date));
    int64_t ymd[3];
    readOffset(offset, '/', ymd);
    addMonths(p, ymd[0] * 12);
    addMonths(p, ymd[1]);
    int64_t ms = msOfParts(p) + ymd[2] * kMsPerDay;
    if (!msInRange(ms)) throw PlainError(kRangeError);
    // marked as text: a date marked as a number would be read as a division
    in.setResult(formatDate(partsOfMs(ms)), "s");
}

void cmdTimeAdd(Interp& in) {
    std::string offset = trimBlanks(in.popValue());
    std::string time = trimBlanks(in.popValue());
    int64_t ms = dateOrFail(time);
    int64_t hms[3];
    readOffset(offset, ':', hms);
    ms += hms[0] * 3600000 + hms[1] * 60000 + hms[2] * 1000;
    // Only the time of day is written, so a moment before the zero point is fine.
    in.setResult(formatTime(partsOfMs(ms)), "s");
}

void popTwoMoments(Interp& in, int64_t& a, int64_t& b) {
    std::string tb = in.popValue();
    std::string ta = in.popValue();
    if (!parseDateTimeMs(ta, a) || !parseDateTimeMs(tb, b)) raise("日時の指定が不正です。");
}

void cmdDaysBetween(Interp& in) {
    int64_t a, b;
    popTwoMoments(in, a, b);
    setInt(in, (a - b) / kMsPerDay);
}

void cmdSecondsBetween(Interp& in) {
    int64_t a, b;
    popTwoMoments(in, a, b);
    int64_t d = a - b;
    int64_t s = d / 1000, rest = d % 1000;
    if (rest > 500 || (rest == 500 && (s & 1)))
        ++s;
    else if (rest < -500 || (rest == -500 && (s & 1)))
        --s;
    if (s < -2147483648LL || s > 2147483647LL) throw PlainError(kRangeError);
    setInt(in, s);
}

void cmdSystemTime(Interp& in) {
    setInt(in, static_cast<uint32_t>(nowMs()));
}

void cmdJapaneseEra(Interp& in) {
    std::string text = in.popValue();
    int64_t ms;
    if (!parseDateTimeMs(text, ms)) in.argumentError("日付に変換出来ません。");
    in.setResult(japaneseEraDate(partsOfMs(ms)), "s");
}

}  // namespace

void registerNumbersCommands() {
    bindCommands({
        {"入れる", cmdAssign},
        {"足す", cmdAdd},
        {"引く", cmdSubtract},
        {"掛ける", cmdMultiply},
        {"割る", cmdDivide},
        {"MOD", cmdMod},
        {"AND", cmdAnd},
        {"OR", cmdOr},
        {"XOR", cmdXor},
        {"NOT", cmdNot},
        {"SHR", cmdShr},
        {"SHL", cmdShl},
        {"HEX", cmdHex},
        {"乱数", cmdRandom},
        {"RND", cmdRnd},
        {"乱数初期化", cmdRandomSeed},
        {"整数", cmdTrunc},
        {"INT", cmdTrunc},
        {"TRUNC", cmdTrunc},
        {"ROUND", cmdRound},
        {"CEIL", cmdCeil},
        {"FLOOR", cmdFloor},
        {"切り捨て", cmdTruncAt},
        {"四捨五入", cmdRoundAt},
        {"FRAC", cmdFrac},
        {"ABS", cmdAbs},
        {"EXP", cmdExp},
        {"LN", cmdLn},
        {"LOG", cmdLog},
        {"LOG2", cmdLog2},
        {"LOG10", cmdLog10},
        {"POWER", cmdPower},
        {"SQRT", cmdSqrt},
        {"サイン", cmdSin},
        {"コサイン", cmdCos},
        {"タンジェント", cmdTan},
        {"ARCSIN", cmdArcSin},
        {"ARCCOS", cmdArcCos},
        {"ARCTAN", cmdArcTan},
        {"HYPOT", cmdHypot},
        {"サイクルからラジアン", cmdCycleToRad},
        {"度からラジアン", cmdDegToRad},
        {"グラードからラジアン", cmdGradToRad},
        {"ラジアンからサイクル", cmdRadToCycle},
        {"ラジアンから度", cmdRadToDeg},
        {"ラジアンからグラード", cmdRadToGrad},
        {"今", cmdNow},
        {"今日", cmdToday},
        {"曜日", cmdWeekday},
        {"曜日を数値で得る", cmdWeekdayNumber},
        {"日付加算", cmdDateAdd},
        {"時間加算", cmdTimeAdd},
        {"日数差", cmdDaysBetween},
        {"秒差", cmdSecondsBetween},
        {"システム時間", cmdSystemTime},
        {"和暦に変換", cmdJapaneseEra},
    });
}

}  // namespace pola
