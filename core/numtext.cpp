// Numbers written as text: whole numbers as their digits, others with 15
// significant digits in fixed or exponent form, as every value shows them.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/words.h"

namespace pola {

namespace {

// 10^0 … 10^19, each exact in a long double's 64-bit mantissa.
const std::array<long double, 20> kPow10 = [] {
    std::array<long double, 20> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

}  // namespace

bool readBackNumber(long double v, long double& out) {
    if (!std::isfinite(v) || v == 0) return false;
    const long double a = std::fabs(v);
    // (outside this span the text has an exponent, which is read its own way)
    if (a < 1e-5L || a >= 1e15L) return false;
    // The decimal exponent from the binary one, with no logarithm: a = f·2^b
    // with 1/2 <= f < 1 puts log10(a) in [(b-1)·log10 2, b·log10 2), so the
    // estimate is the exponent or one below it (the loop then steps up).
    int b = 0;
    std::frexp(static_cast<double>(a), &b);
    const int scaled = (b - 1) * 30103;  // (log10 2 = 0.30103, close enough for |b| < 60)
    int e = scaled >= 0 ? scaled / 100000 : -((-scaled + 99999) / 100000);
    if (e < -5) e = -5;  // (a is at least 10^-5)
    for (int tries = 0; tries < 3; ++tries) {
        if (e < -5 || e > 14) return false;
        // the 15 significant digits the text is written with, as a whole number
        // m: a times 10^k is one rounding away from exact (both are exact), far
        // closer than the tie test below looks
        const int k = 14 - e;
        const long double q = a * kPow10[static_cast<size_t>(k)];
        if (q < 1e14L) {
            --e;
            continue;
        }
        if (q >= 1e15L) {
            ++e;
            continue;
        }
        // m: q's floor, or the whole number just above q. Extended precision is
        // not converted to an integer directly (that changes the rounding mode
        // and back, which stalls): q goes through a double, within 1/16 of it at
        // this size, so m is the floor, or the number above when q is within
        // 1/16 below it, which is then the nearest. f (exact) is in (-1/16, 1).
        long double m = static_cast<long double>(static_cast<long long>(static_cast<double>(q)));
        const long double f = q - m;
        if (f > 0.499L && f < 0.501L) return false;  // the text's own rounding decides
        if (f > 0.5L) m += 1;
        if (m >= 1e15L && e == 14) return false;  // written as 1E15
        // reading the text back is the nearest number to m / 10^k, which is
        // what one correctly rounded division of two exact numbers gives
        const long double r = m / kPow10[static_cast<size_t>(k)];
        out = v < 0 ? -r : r;
        return true;
    }
    return false;
}

std::string numToStr(long double v) {
    // Whole numbers are by far the most common result: write them directly.
    if (wholeNumber(v)) {
        std::string s;
        appendInteger(s, static_cast<long long>(static_cast<double>(v)));
        return s;
    }
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14Le", v);
    // buf: [-]d.dddddddddddddde[+-]XX
    std::string s(buf);
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    size_t epos = s.find('e');
    std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);
    int exp = std::atoi(s.c_str() + epos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    if (exp >= 15 || exp < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exp);
        return out;
    }
    if (exp < 0) {
        out += "0.";
        out += std::string(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    size_t intLen = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intLen) {
        out += digits;
        out += std::string(intLen - digits.size(), '0');
    } else {
        out += digits.substr(0, intLen);
        out += '.';
        out += digits.substr(intLen);
    }
    return out;
}

}  // namespace pola
