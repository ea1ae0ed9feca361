// Dates and times: the clock, weekdays, adding to dates and times, the
// distance between two moments, and the Japanese era calendar.
#include "core/clock.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "library/text/datetime.h"

namespace pola {

namespace {

// The platform's failure for a value outside its range.
const char* const kRangeError = "範囲チェックエラー";

// A date that must read, else the reader's own failure.
int64_t dateOrFail(const std::string& text) {
    int64_t ms;
    if (!parseDateTimeMs(text, ms)) throw PlainError(format("'%s' は日付ではありません", {text}));
    return ms;
}

void cmdNow(CommandCall& c) {
    c.setText(formatTime(localNow()));
}

void cmdToday(CommandCall& c) {
    c.setText(formatDate(localNow()));
}

int weekdayArgument(CommandCall& c) {
    std::string text = c.text(0);
    int64_t ms;
    if (!parseDateTimeMs(text, ms))
        raise(format("\"%s\"命令の引数に誤りがあります。：年月日の取得に失敗", {text}));
    return weekdayOfMs(ms);
}

void cmdWeekday(CommandCall& c) {
    static const char* const names[] = {"日", "月", "火", "水", "木", "金", "土"};
    c.setText(names[weekdayArgument(c)]);
}

void cmdWeekdayNumber(CommandCall& c) {
    c.setInteger(weekdayArgument(c) + 1);
}

void cmdDateAdd(CommandCall& c) {
    std::string offset = trimBlanks(c.text(1));
    std::string date = trimBlanks(c.text(0));
    TDateParts p = partsOfMs(dateOrFail(date));
    int64_t ymd[3];
    if (!readDateOffset(offset, '/', ymd)) throw PlainError(kRangeError);
    if (!addMonths(p, ymd[0] * 12) || !addMonths(p, ymd[1])) throw PlainError(kRangeError);
    int64_t ms = msOfParts(p) + ymd[2] * kMsPerDay;
    if (!msInRange(ms)) throw PlainError(kRangeError);
    // marked as text: a date marked as a number would be read as a division
    c.setText(formatDate(partsOfMs(ms)));
}

void cmdTimeAdd(CommandCall& c) {
    std::string offset = trimBlanks(c.text(1));
    std::string time = trimBlanks(c.text(0));
    int64_t ms = dateOrFail(time);
    int64_t hms[3];
    if (!readDateOffset(offset, ':', hms)) throw PlainError(kRangeError);
    ms += hms[0] * 3600000 + hms[1] * 60000 + hms[2] * 1000;
    // Only the time of day is written, so a moment before the zero point is fine.
    c.setText(formatTime(partsOfMs(ms)));
}

void twoMoments(CommandCall& c, int64_t& a, int64_t& b) {
    std::string tb = c.text(1);
    std::string ta = c.text(0);
    if (!parseDateTimeMs(ta, a) || !parseDateTimeMs(tb, b)) raise("日時の指定が不正です。");
}

void cmdDaysBetween(CommandCall& c) {
    int64_t a, b;
    twoMoments(c, a, b);
    c.setInteger((a - b) / kMsPerDay);
}

void cmdSecondsBetween(CommandCall& c) {
    int64_t a, b;
    twoMoments(c, a, b);
    int64_t s = roundedSeconds(a - b);
    if (s < -2147483648LL || s > 2147483647LL) throw PlainError(kRangeError);
    c.setInteger(s);
}

void cmdSystemTime(CommandCall& c) {
    c.setInteger(static_cast<uint32_t>(nowMs()));
}

void cmdJapaneseEra(CommandCall& c) {
    std::string text = c.text(0);
    int64_t ms;
    if (!parseDateTimeMs(text, ms)) c.argumentError("日付に変換出来ません。");
    c.setText(japaneseEraDate(partsOfMs(ms)));
}

const CommandEntry kCommands[] = {
    {"今", cmdNow},
    {"今日", cmdToday},
    {"曜日", cmdWeekday, kReadsValues},
    {"曜日を数値で得る", cmdWeekdayNumber, kReadsValues},
    {"日付加算", cmdDateAdd, kReadsValues},
    {"時間加算", cmdTimeAdd, kReadsValues},
    {"日数差", cmdDaysBetween, kReadsValues},
    {"秒差", cmdSecondsBetween, kReadsValues},
    {"システム時間", cmdSystemTime},
    {"和暦に変換", cmdJapaneseEra, kReadsValues},
};

}  // namespace

extern const CommandFamily dateCommands{"dates", kCommands};

}  // namespace pola
