// The date reader, the day-number scale (its negative side included), the era
// calendar and the random generator.
#include "library/text/datetime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pola;

namespace {

// The reading of a text as "yyyy/mm/dd hh:nn:ss", or "-" when it does not read.
std::string readAs(const char* text) {
    // The third argument is the year used when the text names none, so "1/28" reads as 2004/01/28.
    int64_t ms;
    if (!parseDateTimeMs(text, ms, 2004)) return "-";
    return formatDateTime(partsOfMs(ms));
}

}  // namespace

TEST(DateReader, AcceptsTheWrittenForms) {
    struct Case {
        const char* text;
        const char* want;
    };
    // Two-digit years split at 29/30: "29/1/1" is 2029 and "30/1/1" is 1930. A time alone lands on
    // day 0, 1899/12/30. A plain number is a day count whose fraction is the time of day: 38014.75
    // is 0.75 of a day after 2004/01/28 00:00, which is 18:00. -657434 is the lowest count that
    // reads.
    const Case cases[] = {
        {"2004/01/28", "2004/01/28 00:00:00"},
        {"  2004-1-28 13:05  ", "2004/01/28 13:05:00"},
        {"2004/1/28 12:34:56.789", "2004/01/28 12:34:56"},
        {"2004年1月28日", "2004/01/28 00:00:00"},
        {"2004年1月28日 午後3時5分", "2004/01/28 15:05:00"},
        {"2004年2月", "2004/02/01 00:00:00"},
        {"2004/2", "2004/02/01 00:00:00"},
        {"1/28", "2004/01/28 00:00:00"},  // the current year (2004 here)
        {"12月31日 23:59:59", "2004/12/31 23:59:59"},
        {"04/01/28", "2004/01/28 00:00:00"},
        {"29/1/1", "2029/01/01 00:00:00"},
        {"30/1/1", "1930/01/01 00:00:00"},
        {"２００４／０１／２８　１０：００", "2004/01/28 10:00:00"},
        {"12:34:56", "1899/12/30 12:34:56"},
        {"午前12:00", "1899/12/30 00:00:00"},
        {"午後12:30", "1899/12/30 12:30:00"},
        {"3:04 PM", "1899/12/30 15:04:00"},
        {"2000/02/29 AM 11:00", "2000/02/29 11:00:00"},
        // a plain number is the day count itself
        {"38014", "2004/01/28 00:00:00"},
        {"38014.75", "2004/01/28 18:00:00"},
        {"0", "1899/12/30 00:00:00"},
        {"-1.25", "1899/12/29 06:00:00"},
        {"-0.5", "1899/12/30 12:00:00"},
        {"-657434", "0100/01/01 00:00:00"},
    };
    // Streaming the text makes a failing case name its input.
    for (const Case& c : cases) EXPECT_EQ(readAs(c.text), c.want) << c.text;
}

TEST(DateReader, RejectsWhatIsNoDate) {
    // Among these, 2003/02/29 and 1900/02/29 fall in years that are not leap years. 1900 is
    // divisible by 100 but not by 400. -657435 and 2958466 are one step past the ends of the
    // scale, which runs from 0100/01/01 to 9999/12/31.
    const char* bad[] = {
        "",          "abc",       "2004/13/01",    "2003/02/29",    "1900/02/29",   "2004/01/32",
        "2004/0/10", "25:00",     "12:60",         "13:00 PM",      "2004/01/28 x", "2004/",
        "1/2/3/4",   "10000/1/1", "0099/1/1",      "2004/01/28 12", "1e10",         "-657435",
        "12:00:00.", "2958466",   "1234567890/1/1"};
    for (const char* t : bad) EXPECT_EQ(readAs(t), "-") << t;
    // A failed read must leave the output as it was, so it still holds 123 afterwards.
    long double serial = 123;
    EXPECT_FALSE(parseDateTime("nan", serial));
    EXPECT_EQ(serial, 123);
}

TEST(DateScale, TheNegativeSideCountsDaysBackAndTimeForward) {
    struct Case {
        long double serial;
        const char* want;
    };
    // On the negative side the whole part counts days back and the fraction counts time forward
    // within that day. So -1.75 is day -1 at 0.75 of a day, 18:00, and -0.25 is day 0 at 06:00,
    // the same moment as 0.25.
    const Case cases[] = {
        {0, "1899/12/30 00:00:00"},      {0.25L, "1899/12/30 06:00:00"},
        {-0.25L, "1899/12/30 06:00:00"}, {-1, "1899/12/29 00:00:00"},
        {-1.75L, "1899/12/29 18:00:00"}, {-2.5L, "1899/12/28 12:00:00"},
        {1.5L, "1899/12/31 12:00:00"},   {2958465.5L, "9999/12/31 12:00:00"},
    };
    for (const Case& c : cases) {
        int64_t ms;
        ASSERT_TRUE(serialToMs(c.serial, ms)) << static_cast<double>(c.serial);
        EXPECT_EQ(formatDateTime(partsOfMs(ms)), c.want) << static_cast<double>(c.serial);
    }
    // Every moment maps to one serial and back, on both sides of the zero point.
    for (int64_t ms = -3 * kMsPerDay; ms <= 3 * kMsPerDay; ms += kMsPerDay / 8 + 1000) {
        // The step is three hours plus one second, so the samples move through the time of day
        // instead of repeating the same few moments.
        int64_t back;
        ASSERT_TRUE(serialToMs(msToSerial(ms), back));
        EXPECT_EQ(back, ms);
        // The linear scale counts days evenly through zero, and converting it to a serial and back
        // must return the same number.
        long double days = ms / static_cast<long double>(kMsPerDay);
        EXPECT_NEAR(static_cast<double>(serialToLinear(linearToSerial(days))),
                    static_cast<double>(days), 1e-12);
    }
    // Six hours before the zero point is the evening of the day before.
    EXPECT_EQ(linearToSerial(-0.25L), -1.75L);
    int64_t ms;
    EXPECT_FALSE(serialToMs(-657435, ms));
    EXPECT_FALSE(serialToMs(2958466, ms));
}

TEST(DateScale, DayNumbersAndWeekdaysAgreeWithPython) {
    // Python's date arithmetic is the reference here, so the test is skipped where python3 cannot
    // run.
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
    char path[] = "/tmp/polante-dates-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<int> dates;  // y, m, d triples
    uint32_t r = 12345;
    // The generator has a fixed seed, so the same 400 dates come back on every run. The comma
    // expression stores the new state and then returns it shifted right by 8, dropping the low
    // bits.
    auto next = [&r] { return r = r * 1103515245u + 12345u, r >> 8; };
    std::string input;
    const int edgeYears[] = {100, 1899, 1900, 9999};
    for (int i = 0; i < 400; ++i) {
        // The first four dates use the edge years. The rest fall between 100 and 9999 (100 plus
        // 0..9899).
        int y = i < 4 ? edgeYears[i] : 100 + static_cast<int>(next() % 9900);
        int m = 1 + static_cast<int>(next() % 12);
        // Days stop at 28 so that every month holds them.
        int d = 1 + static_cast<int>(next() % 28);
        if (i % 5 == 0) d = daysInMonth(y, m);  // month ends catch leap-year faults
        dates.insert(dates.end(), {y, m, d});
        input += std::to_string(y) + " " + std::to_string(m) + " " + std::to_string(d) + "\n";
    }
    ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    // Python prints each date's day count from 1899/12/30 and isoweekday() % 7. The latter maps
    // Sunday (7) to 0 and Monday through Saturday to 1..6.
    std::string cmd = std::string(
                          "python3 -c 'import datetime,sys\n"
                          "z=datetime.date(1899,12,30)\n"
                          "for l in sys.stdin:\n"
                          " y,m,d=map(int,l.split()); t=datetime.date(y,m,d)\n"
                          " print((t-z).days, t.isoweekday()%7)' < ") +
                      path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    size_t i = 0;
    long long days;
    int wd;
    // Reading stops when Python's output ends or when no whole y, m, d triple is left.
    while (std::fscanf(p, "%lld %d", &days, &wd) == 2 && i + 2 < dates.size()) {
        int y = dates[i], m = dates[i + 1], d = dates[i + 2];
        std::string text = std::to_string(y) + "/" + std::to_string(m) + "/" + std::to_string(d);
        EXPECT_EQ(dayNumber(y, m, d), days) << text;
        int yy, mm, dd;
        dateOfDay(days, yy, mm, dd);
        EXPECT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << text;
        // One second into the day, so the weekday is not read from the exact day boundary.
        EXPECT_EQ(weekdayOfMs(days * kMsPerDay + 1000), wd) << text;
        long double serial;
        ASSERT_TRUE(parseDateTime(text, serial)) << text;
        EXPECT_EQ(serial, static_cast<long double>(days)) << text;
        i += 3;
    }
    pclose(p);
    unlink(path);
    // All 400 triples must have been checked, which makes i equal 1200.
    EXPECT_EQ(i, dates.size());
}

TEST(EraCalendar, ChangesOnEachErasFirstDay) {
    struct Case {
        int y, m, d;
        const char* want;
    };
    // Each era is checked on its last day and its first day, and a first year is written 元年. Dates
    // before 1868/10/23 give an empty text.
    const Case cases[] = {
        {1867, 12, 31, ""},
        {1868, 10, 22, ""},
        {1868, 10, 23, "明治元年10月23日"},
        {1911, 12, 31, "明治44年12月31日"},
        {1912, 7, 29, "明治45年7月29日"},
        {1912, 7, 30, "大正元年7月30日"},
        {1926, 12, 24, "大正15年12月24日"},
        {1926, 12, 25, "昭和元年12月25日"},
        {1989, 1, 7, "昭和64年1月7日"},
        {1989, 1, 8, "平成元年1月8日"},
        {2004, 1, 28, "平成16年1月28日"},
        {2019, 4, 30, "平成31年4月30日"},
        {2019, 5, 1, "令和元年5月1日"},
        {2024, 11, 3, "令和6年11月3日"},
    };
    for (const Case& c : cases) {
        TDateParts p;
        p.year = c.y, p.month = c.m, p.day = c.d;
        EXPECT_EQ(japaneseEraDate(p), c.want) << c.y;
    }
}

TEST(RandomGenerator, SeededSequencesRepeatAndStayInRange) {
    TRandom a(0);
    // With seed 0, the first step moves the state to 1, and 1 × 100 >> 32 is 0.
    EXPECT_EQ(a.below(100), 0);  // the first step makes the seed 1
    EXPECT_EQ(a.seed(), 1u);
    // The result is the limit times the new 32-bit state, keeping the upper 32 bits: 134775814 ×
    // 100 >> 32 is 3.
    EXPECT_EQ(a.below(100), static_cast<int32_t>((134775814ull * 100) >> 32));
    TRandom b(777), c(777);
    const int32_t limits[] = {1, 7, INT_MAX, -5, INT_MIN, 0};
    for (int i = 0; i < 1000; ++i) {
        int32_t n = limits[i % 6];
        int32_t x = b.below(n);
        EXPECT_EQ(x, c.below(n));
        // A negative limit n gives values from n+1 up to 0, and a limit of 0 gives 0.
        bool inRange = n > 0 ? (x >= 0 && x < n) : n < 0 ? (x <= 0 && x > n) : x == 0;
        EXPECT_TRUE(inRange) << n << " " << x;
        // The two generators are stepped in lockstep, so their fractions must match exactly and
        // lie in [0, 1).
        long double f = b.fraction();
        EXPECT_EQ(f, c.fraction());
        EXPECT_TRUE(f >= 0 && f < 1);
    }
}
