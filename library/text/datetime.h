// Dates, times and the random generator.
//
// A date-time value is a number of days since 1899-12-30 00:00 whose fraction
// is the time of day. Before the zero point the scale is not linear: the whole
// part counts days backwards while the fraction still counts the time of day
// forwards, so -1.25 is 1899-12-29 06:00 and -0.5 is the same moment as 0.5.
// Such a value is called a serial here. All arithmetic and every comparison
// go through the linear form (milliseconds since the zero point), never
// through the serial itself.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pola {

// Years 100 to 9999 are representable.
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
constexpr int64_t kMsPerDay = 86400000;

struct TDateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Days from 1899-12-30 to a day of the proleptic Gregorian calendar.
int64_t dayNumber(int year, int month, int day);
void dateOfDay(int64_t dayNo, int& year, int& month, int& day);

long double serialToLinear(long double serial);
long double linearToSerial(long double linear);

// Linear milliseconds since the zero point. false when the serial lies
// outside years 100-9999 (or is not a number).
bool serialToMs(long double serial, int64_t& ms);
long double msToSerial(int64_t ms);
bool msInRange(int64_t ms);
TDateParts partsOfMs(int64_t ms);
// The parts must be valid (see parseDateTime); the time may be left at zero.
int64_t msOfParts(const TDateParts& p);
// 0 Sunday ... 6 Saturday.
int weekdayOfMs(int64_t ms);
// Adds months to a date; a day beyond the end of the month it lands in becomes
// that month's last day. false (the date unchanged) when the year would leave
// 100-9999.
bool addMonths(TDateParts& p, int64_t months);
// Milliseconds as whole seconds, a half rounded to the even second.
int64_t roundedSeconds(int64_t ms);

// An offset "a<sep>b<sep>c" to add to a date ("1/2/3") or a time ("1:30"):
// missing or unreadable parts are 0, and a "-" in front negates all three.
// false when a part lies outside 0-65535.
bool readDateOffset(std::string_view text, char sep, int64_t parts[3]);

// Reads a date and/or time written by a person: y/m/d, y-m-d, y年m月d日,
// y/m and y年m月 (day 1), m/d and m月d日 (currentYear, or this year when 0),
// each optionally followed by a time h:n[:s] or h時[n分[s秒]] with 午前/午後 or
// AM/PM before or after it; a time alone lies on 1899-12-30. A two-digit year
// is 2000-2029 for 00-29 and 1930-1999 for 30-99. Full-width digits and signs
// are read as their half-width forms. When none of these fits, a plain
// decimal number is taken as the serial itself. false when all fail.
bool parseDateTime(std::string_view text, long double& serial, int currentYear = 0);
// The same, giving linear milliseconds.
bool parseDateTimeMs(std::string_view text, int64_t& ms, int currentYear = 0);

std::string formatDate(const TDateParts& p);      // yyyy/mm/dd
std::string formatTime(const TDateParts& p);      // hh:nn:ss
std::string formatDateTime(const TDateParts& p);  // yyyy/mm/dd hh:nn:ss

// The local wall clock.
TDateParts localNow();
TDateParts localPartsOf(time_t t);

// The date in the Japanese era calendar (by Gregorian year); empty before 1868.
std::string japaneseEraDate(const TDateParts& p);

// The program's random generator: a 32-bit linear congruential sequence.
class TRandom {
  public:
    TRandom() { randomize(); }
    explicit TRandom(uint32_t seed) : seed_(seed) {}
    // Takes the seed from the high-resolution clock.
    void randomize();
    void setSeed(uint32_t seed) { seed_ = seed; }
    uint32_t seed() const { return seed_; }
    // An integer 0 <= x < n; for negative n, n < x <= 0; 0 for n = 0.
    int32_t below(int32_t n);
    // 0 <= x < 1.
    long double fraction();

  private:
    uint32_t seed_ = 0;
    uint32_t step() { return seed_ = seed_ * 134775813u + 1u; }
};

// The one generator of the running program, randomised when first used.
TRandom& programRandom();

}  // namespace pola
