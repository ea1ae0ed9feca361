/*
 * Reads dates and times written by people or given as serial day numbers, converts between
 * serials, linear milliseconds and calendar parts, and writes them back as text or in the Japanese
 * era calendar; it also holds the program's random generator. Text goes through readDateTime: it
 * is made half-width and trimmed, tried as a written date and/or time by readDate and readTime
 * over one Scan cursor, and only then read as a plain number taken as a serial. Parts and
 * milliseconds meet through dayNumber and dateOfDay, and floorDiv keeps moments before the zero
 * point on the right day.
 */
#include "library/text/datetime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola {

namespace {

// 1899-12-30 lies 25569 days before 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;

// Rounds toward negative infinity, unlike C++ division: floorDiv(-1, 86400000) gives -1, not 0, so
// a moment just before the zero point lands on 1899-12-29.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The first millisecond of 0100-01-01; endMs is the first one after 9999-12-31, excluded, and
// msInRange checks against both.
int64_t firstMs() {
    return dayNumber(kMinYear, 1, 1) * kMsPerDay;
}
int64_t endMs() {
    return (dayNumber(kMaxYear, 12, 31) + 1) * kMsPerDay;
}

// ---------------------------------------------------------------- the reader

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Scan {
    std::string s;
    size_t i = 0;

    bool atEnd() const { return i >= s.size(); }
    void spaces() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    // Advances only when the whole word matches, so failed alternatives can be tried in turn from
    // the same place.
    bool lit(std::string_view w) {
        if (s.compare(i, w.size(), w) != 0) return false;
        i += w.size();
        return true;
    }
    // Decimal digits; the number of digits read, 0 when none, -1 when too many.
    int number(int& v) {
        size_t b = i;
        v = 0;
        while (i < s.size() && isDigit(s[i])) {
            // A tenth digit ends the read with -1, so v never exceeds 999999999 and cannot
            // overflow an int.
            if (i - b >= 9) return -1;
            v = v * 10 + (s[i] - '0');
            ++i;
        }
        return static_cast<int>(i - b);
    }
};

// 0 none, 1 morning, 2 afternoon.
int readAmPm(Scan& sc) {
    int r = 0;
    if (sc.lit("午前") || sc.lit("AM") || sc.lit("am") || sc.lit("A.M.") || sc.lit("a.m."))
        r = 1;
    else if (sc.lit("午後") || sc.lit("PM") || sc.lit("pm") || sc.lit("P.M.") || sc.lit("p.m."))
        r = 2;
    if (r) sc.spaces();
    return r;
}

// Writes only the time fields, so the date already in p stays. With a marker, 午前12:00 becomes hour
// 0, 午後3:00 hour 15, and an hour above 12 fails.
bool readTime(Scan& sc, TDateParts& p) {
    int ampm = readAmPm(sc);
    int h = 0, n = 0, s = 0, ms = 0;
    if (sc.number(h) <= 0) return false;
    if (sc.lit(":")) {
        if (sc.number(n) <= 0) return false;
        if (sc.lit(":")) {
            if (sc.number(s) <= 0) return false;
            if (sc.lit(".")) {
                int scale = 100, digits = 0;
                while (!sc.atEnd() && isDigit(sc.s[sc.i])) {
                    // Only the first three fraction digits count, as milliseconds; the rest are
                    // read and dropped: .5 gives 500, .1234 gives 123.
                    if (digits++ < 3) {
                        ms += (sc.s[sc.i] - '0') * scale;
                        scale /= 10;
                    }
                    ++sc.i;
                }
                if (digits == 0) return false;
            }
        }
    } else if (sc.lit("時")) {
        if (sc.number(n) > 0) {
            if (!sc.lit("分")) return false;
            if (sc.number(s) > 0 && !sc.lit("秒")) return false;
        }
    } else {
        return false;
    }
    sc.spaces();
    if (ampm == 0) ampm = readAmPm(sc);
    if (ampm) {
        if (h > 12) return false;
        if (ampm == 1 && h == 12) h = 0;
        if (ampm == 2 && h < 12) h += 12;
    }
    if (h > 23 || n > 59 || s > 59) return false;
    p.hour = h;
    p.minute = n;
    p.second = s;
    p.msec = ms;
    return true;
}

// Widening goes by digits written: 29 gives 2029, 30 gives 1930, while 0029 stays year 29 and then
// fails the year range check.
int fullYear(int y, int digits) {
    if (digits > 2) return y;
    return y < 30 ? 2000 + y : 1900 + y;
}

// A date at the scanner, or nothing (the scanner is then left where it was).
// Returns -1 when the text starts like a date but is not one.
int readDate(Scan& sc, TDateParts& p, int currentYear) {
    // the clock is read only when a date leaves out its year
    auto thisYear = [currentYear] { return currentYear ? currentYear : localNow().year; };
    size_t start = sc.i;
    int a, b, c;
    int da = sc.number(a);
    if (da < 0) return -1;
    if (da == 0) return 0;
    char sep = sc.atEnd() ? 0 : sc.s[sc.i];
    if (sep == '/' || sep == '-') {
        ++sc.i;
        if (sc.number(b) <= 0) return -1;
        if (!sc.atEnd() && sc.s[sc.i] == sep) {
            ++sc.i;
            if (sc.number(c) <= 0) return -1;
            p.year = fullYear(a, da), p.month = b, p.day = c;
        } else if (da >= 3) {
            p.year = a, p.month = b, p.day = 1;
        } else {
            p.year = thisYear(), p.month = a, p.day = b;
        }
    } else if (sc.lit("年")) {
        if (sc.number(b) <= 0 || !sc.lit("月")) return -1;
        int dc = sc.number(c);
        if (dc < 0 || (dc > 0 && !sc.lit("日"))) return -1;
        p.year = fullYear(a, da), p.month = b, p.day = dc > 0 ? c : 1;
    } else if (sc.lit("月")) {
        if (sc.number(b) <= 0 || !sc.lit("日")) return -1;
        p.year = thisYear(), p.month = a, p.day = b;
    } else {
        // No separator or unit follows the number, so it is given back: 15:30 can then be read as
        // a time, and a bare number as a serial.
        sc.i = start;
        return 0;
    }
    // Every field is checked against the calendar, so 2023/2/29 fails instead of rolling over into
    // March.
    if (p.year < kMinYear || p.year > kMaxYear || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > daysInMonth(p.year, p.month))
        return -1;
    return 1;
}

// A date may stand alone, keeping the time fields p already held, or be followed by a time;
// without a date a time is required; nothing may trail either way.
bool readWritten(const std::string& text, TDateParts& p, int currentYear) {
    Scan sc{text, 0};
    int d = readDate(sc, p, currentYear);
    if (d < 0) return false;
    sc.spaces();
    if (d == 0 || !sc.atEnd()) {
        if (!readTime(sc, p)) return false;
        sc.spaces();
    }
    return sc.atEnd();
}

// A decimal number and nothing else.
bool readPlainNumber(const std::string& s, long double& v) {
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && isDigit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = i;
        while (i < n && isDigit(s[i])) ++i;
        if (i == e) return false;
    }
    if (i != n) return false;
    v = std::strtold(s.c_str(), nullptr);
    return true;
}

std::string trimmedHalf(std::string_view text) {
    return trimBlanks(toHalfAscii(text));
}

}  // namespace

// ---------------------------------------------------------------- calendar

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return (m == 2 && isLeapYear(y)) ? 29 : days[m - 1];
}

// Counts in 400-year eras of 146097 days with years starting in March, so January and February
// belong to the year before. For 1899-12-30: era 4, yoe 299, doy 304 give 584388 + 109511 - 719468
// + 25569 = 0.
int64_t dayNumber(int year, int month, int day) {
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kUnixEpochDay;
}

// Inverts dayNumber on the same March-based eras; yoe removes the era's leap days before dividing
// by 365, and January or February adds the year back.
void dateOfDay(int64_t dayNo, int& year, int& month, int& day) {
    int64_t z = dayNo - kUnixEpochDay + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// ---------------------------------------------------------------- the scale

long double serialToLinear(long double serial) {
    // NaN and non-negative values are already linear. A negative serial keeps its whole days and
    // turns its forward fraction backward: -1.25 gives -1 + 0.25 = -0.75, and -0.5 gives 0.5.
    if (!(serial < 0)) return serial;
    long double whole = std::trunc(serial);
    return whole + (whole - serial);
}

long double linearToSerial(long double linear) {
    if (!(linear < 0)) return linear;
    // Floor, not trunc, so the fraction is measured forward: -0.75 gives -1 - 0.25 = -1.25, and
    // -0.25 gives -1.75.
    long double whole = std::floor(linear);
    long double frac = linear - whole;
    return whole - frac;
}

bool msInRange(int64_t ms) {
    return ms >= firstMs() && ms < endMs();
}

bool serialToMs(long double serial, int64_t& ms) {
    if (!std::isfinite(serial)) return false;
    long double linear = serialToLinear(serial);
    long double lo = static_cast<long double>(firstMs()) / kMsPerDay;
    long double hi = static_cast<long double>(endMs()) / kMsPerDay;
    // The coarse check in days keeps llround from being handed a value too large for an int64;
    // msInRange then checks the rounded result exactly.
    if (linear < lo - 1 || linear > hi + 1) return false;
    ms = std::llround(linear * kMsPerDay);
    return msInRange(ms);
}

long double msToSerial(int64_t ms) {
    int64_t dayNo = floorDiv(ms, kMsPerDay);
    long double frac = static_cast<long double>(ms - dayNo * kMsPerDay) / kMsPerDay;
    // Days before the zero point subtract the fraction: -64800000 ms gives day -1 and fraction
    // 0.25, so -1.25.
    return dayNo >= 0 ? dayNo + frac : dayNo - frac;
}

TDateParts partsOfMs(int64_t ms) {
    TDateParts p;
    int64_t dayNo = floorDiv(ms, kMsPerDay);
    // floorDiv keeps rest within 0 to kMsPerDay - 1 for negative ms too, so no time field is ever
    // negative.
    int64_t rest = ms - dayNo * kMsPerDay;
    dateOfDay(dayNo, p.year, p.month, p.day);
    p.hour = static_cast<int>(rest / 3600000);
    p.minute = static_cast<int>(rest / 60000 % 60);
    p.second = static_cast<int>(rest / 1000 % 60);
    p.msec = static_cast<int>(rest % 1000);
    return p;
}

int64_t msOfParts(const TDateParts& p) {
    return dayNumber(p.year, p.month, p.day) * kMsPerDay +
           ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.msec;
}

int weekdayOfMs(int64_t ms) {
    // dayNo % 7 is -6 to 6 here, and adding 13 keeps it positive: day 0 gives 6, day -1 gives 5,
    // day 1 gives 0.
    int64_t dayNo = floorDiv(ms, kMsPerDay);
    return static_cast<int>(((dayNo % 7) + 13) % 7);  // day 0 was a Saturday
}

bool addMonths(TDateParts& p, int64_t months) {
    // Counts months from year 0: 2024-01-31 plus 1 gives m = 24289, year 2024, month 2, and the
    // day is cut to 29. (m - 11) / 12 floors a negative m.
    int64_t m = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + months;
    int64_t y = m >= 0 ? m / 12 : (m - 11) / 12;
    if (y < kMinYear || y > kMaxYear) return false;
    p.year = static_cast<int>(y);
    p.month = static_cast<int>(m - y * 12 + 1);
    int last = daysInMonth(p.year, p.month);
    if (p.day > last) p.day = last;
    return true;
}

int64_t roundedSeconds(int64_t ms) {
    // Division truncates, so rest has the sign of ms: 1500 gives 2, 2500 stays 2, and -1500 gives
    // -2, since s & 1 is 1 for -1.
    int64_t s = ms / 1000, rest = ms % 1000;
    if (rest > 500 || (rest == 500 && (s & 1)))
        ++s;
    else if (rest < -500 || (rest == -500 && (s & 1)))
        --s;
    return s;
}

bool readDateOffset(std::string_view text, char sep, int64_t parts[3]) {
    // The sign is read once for all pieces: -1/2/3 with '/' gives -1, -2, -3. Only two separators
    // split, so anything after the second stays in the third piece.
    bool neg = !text.empty() && text[0] == '-';
    std::string_view rest = text;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) rest.remove_prefix(1);
    std::string_view pieces[3];
    size_t j = rest.find(sep);
    pieces[0] = rest.substr(0, j);
    if (j != std::string_view::npos) {
        rest.remove_prefix(j + 1);
        j = rest.find(sep);
        pieces[1] = rest.substr(0, j);
        if (j != std::string_view::npos) pieces[2] = rest.substr(j + 1);
    }
    for (int k = 0; k < 3; ++k) {
        int32_t v = jstr::plainInt(pieces[k], 0);
        // The range is checked before the sign is applied.
        if (v < 0 || v > 65535) return false;
        parts[k] = neg ? -v : v;
    }
    return true;
}

// ---------------------------------------------------------------- reading

namespace {

// Reads a text; a plain number gives its own value as the serial.
bool readDateTime(std::string_view text, int64_t& ms, long double& serial, int currentYear) {
    // Written forms come first, so 12:00 is a time, while a bare 45000 fits no written form and is
    // read as a serial.
    std::string s = trimmedHalf(text);
    if (s.empty()) return false;
    TDateParts p;
    if (readWritten(s, p, currentYear)) {
        ms = msOfParts(p);
        serial = msToSerial(ms);
        return true;
    }
    return readPlainNumber(s, serial) && serialToMs(serial, ms);
}

}  // namespace

bool parseDateTimeMs(std::string_view text, int64_t& ms, int currentYear) {
    long double serial;
    return readDateTime(text, ms, serial, currentYear);
}

bool parseDateTime(std::string_view text, long double& serial, int currentYear) {
    int64_t ms;
    return readDateTime(text, ms, serial, currentYear);
}

// ---------------------------------------------------------------- writing

std::string formatDate(const TDateParts& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
    return buf;
}

std::string formatTime(const TDateParts& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return buf;
}

std::string formatDateTime(const TDateParts& p) {
    return formatDate(p) + " " + formatTime(p);
}

// tm counts years from 1900 and months from 0; a leap second 60 is held at 59 so the parts stay
// valid for msOfParts. msec stays 0.
TDateParts localPartsOf(time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    TDateParts p;
    p.year = lt.tm_year + 1900;
    p.month = lt.tm_mon + 1;
    p.day = lt.tm_mday;
    p.hour = lt.tm_hour;
    p.minute = lt.tm_min;
    p.second = lt.tm_sec > 59 ? 59 : lt.tm_sec;
    return p;
}

TDateParts localNow() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    TDateParts p = localPartsOf(ts.tv_sec);
    p.msec = static_cast<int>(ts.tv_nsec / 1000000);
    return p;
}

// Each era from its first day: the last days of an era keep its name (1989-01-07
// is 昭和64年, 2019-04-30 平成31年). Dates before 明治 have no era here.
std::string japaneseEraDate(const TDateParts& p) {
    struct Era {
        int year, month, day;
        const char* name;
    };
    // Newest first, so the first era whose start the date reaches wins. Dates compare as yyyymmdd
    // numbers: 2019-04-30 is 20190430, below 20190501, so it falls to 平成, year 2019 - 1989 + 1 =
    // 31.
    static const Era eras[] = {
        {2019, 5, 1, "令和"},   {1989, 1, 8, "平成"},   {1926, 12, 25, "昭和"},
        {1912, 7, 30, "大正"}, {1868, 10, 23, "明治"},
    };
    const long date = p.year * 10000L + p.month * 100L + p.day;
    for (const Era& e : eras) {
        if (date < e.year * 10000L + e.month * 100L + e.day) continue;
        int n = p.year - e.year + 1;
        std::string out = e.name;
        out += n == 1 ? std::string("元年") : std::to_string(n) + "年";
        out += std::to_string(p.month) + "月" + std::to_string(p.day) + "日";
        return out;
    }
    return {};
}

// ---------------------------------------------------------------- random

void TRandom::randomize() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns =
        static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    seed_ = static_cast<uint32_t>(ns);
}

int32_t TRandom::below(int32_t n) {
    uint64_t s = step();
    // The 32-bit step times n, shifted down 32 bits, scales into 0 to n - 1 without a modulo: s =
    // 2^31 with n = 6 gives 3.
    if (n >= 0) return static_cast<int32_t>((s * static_cast<uint64_t>(n)) >> 32);
    // The magnitude is taken in 64 bits so n = INT32_MIN does not overflow before the result is
    // negated.
    uint64_t m = static_cast<uint64_t>(-static_cast<int64_t>(n));
    return -static_cast<int32_t>((s * m) >> 32);
}

long double TRandom::fraction() {
    return step() / 4294967296.0L;
}

TRandom& programRandom() {
    // Built on the first call, when the default constructor seeds it from the clock.
    static TRandom r;
    return r;
}

}  // namespace pola
