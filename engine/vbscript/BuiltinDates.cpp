// The built-in functions of dates and formatting.

#include "vbscript/BuiltinSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace vbs::builtins {

// ---- dates ----

static double nowAsDate()
{
    // Local wall-clock time as a date serial: whole days plus a fraction of a day. tm_year counts
    // from 1900 and tm_mon from 0, hence the two offsets. Adding the fraction directly works
    // because today's serial is positive; before day zero it would have to be subtracted.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    double d = 0;
    makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d);
    return d + makeTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}
bool fnNow(Interpreter&, Args&, Variant& out) { out = Variant::date(nowAsDate()); return true; }
bool fnDate(Interpreter&, Args&, Variant& out) { out = Variant::date(std::floor(nowAsDate())); return true; }
bool fnTime(Interpreter&, Args&, Variant& out)
{
    double d = nowAsDate();
    // What is left after removing the whole days is the time alone, a value from 0 up to but not
    // including 1.
    out = Variant::date(d - std::floor(d));
    return true;
}
bool fnTimer(Interpreter&, Args&, Variant& out)
{
    // Reads the clock with microseconds, since time() has whole seconds only, and counts from
    // local midnight. The value is cut, not rounded, to hundredths: 1.239 seconds gives 1.23.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::time_t t = tv.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + tv.tv_usec / 1e6;
    out = Variant::single(float(std::floor(secs * 100) / 100));
    return true;
}
// Shared body of Year to Second: `which` runs from 0 for the year to 5 for the second. Null in
// gives Null out, while a value that can't become a date raises an error.
static bool datePart(Interpreter& in, Args& a, Variant& out, int which)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    double d;
    if (!date(in, a[0], d)) return false;
    DateParts p = splitDate(d);
    int v = which == 0 ? p.year : which == 1 ? p.month : which == 2 ? p.day : which == 3 ? p.hour : which == 4 ? p.minute : p.second;
    out = Variant::integer(int16_t(v));
    return true;
}
bool fnYear(Interpreter& in, Args& a, Variant& out) { return datePart(in, a, out, 0); }
bool fnMonth(Interpreter& in, Args& a, Variant& out) { return datePart(in, a, out, 1); }
bool fnDay(Interpreter& in, Args& a, Variant& out) { return datePart(in, a, out, 2); }
bool fnHour(Interpreter& in, Args& a, Variant& out) { return datePart(in, a, out, 3); }
bool fnMinute(Interpreter& in, Args& a, Variant& out) { return datePart(in, a, out, 4); }
bool fnSecond(Interpreter& in, Args& a, Variant& out) { return datePart(in, a, out, 5); }
// Reads an optional first-day-of-week argument, where 1 is Sunday and 7 is Saturday. Omitted and 0
// (the system setting) both come out as Sunday; anything outside 0 to 7 raises an error.
static bool firstDay(Interpreter& in, const Args& a, size_t i, int& fd)
{
    fd = 1;
    if (missing(a, i)) return true;
    int32_t v;
    if (!lng(in, a[i], v)) return false;
    if (v < 0 || v > 7) return invalid(in);
    fd = v == 0 ? 1 : v;
    return true;
}
bool fnWeekday(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    double d;
    int fd;
    if (!date(in, a[0], d) || !firstDay(in, a, 1, fd)) return false;
    int w = splitDate(d).weekday;
    // Renumbers the weekday so that `fd` becomes 1. With Monday first (fd 2), Sunday is (1 - 2 +
    // 7) % 7 + 1 = 7; the added 7 keeps the left side of % from going negative.
    out = Variant::integer(int16_t((w - fd + 7) % 7 + 1));
    return true;
}
bool fnDateSerial(Interpreter& in, Args& a, Variant& out)
{
    int32_t y, m, d;
    if (!lng(in, a[0], y) || !lng(in, a[1], m) || !lng(in, a[2], d)) return false;
    double r;
    // The parts are handed over without range checks here, so makeDate alone decides which
    // combinations are refused.
    if (!makeDate(y, m, d, r)) return invalid(in);
    out = Variant::date(r);
    return true;
}
bool fnTimeSerial(Interpreter& in, Args& a, Variant& out)
{
    int32_t h, m, s;
    if (!lng(in, a[0], h) || !lng(in, a[1], m) || !lng(in, a[2], s)) return false;
    // The products are taken in double because a large hour count times 3600 would overflow 32
    // bits.
    double t = (double(h) * 3600 + double(m) * 60 + double(s)) / 86400.0;
    // A negative time counts back from midnight of the day before, as dates store it.
    if (t < 0) {
        // Six hours before midnight is -0.25: the floor is -1, the part above it 0.75, and the
        // stored value -1.75, meaning day -1 at 18:00.
        double day = std::floor(t);
        t = day - (t - day);
    }
    out = Variant::date(t);
    return true;
}
bool fnDateValue(Interpreter& in, Args& a, Variant& out)
{
    double d;
    if (!date(in, a[0], d)) return false;
    // Truncation, not floor, finds the day, because a negative date keeps its time as a magnitude:
    // -1.75 belongs to day -1.
    out = Variant::date(std::trunc(d));
    return true;
}
bool fnTimeValue(Interpreter& in, Args& a, Variant& out)
{
    double d;
    if (!date(in, a[0], d)) return false;
    // The absolute value recovers the time on both sides of day zero: -1.75 gives 0.75, which is
    // 18:00.
    out = Variant::date(std::fabs(d - std::trunc(d)));
    return true;
}
static const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
bool fnMonthName(Interpreter& in, Args& a, Variant& out)
{
    int32_t m;
    bool abbr = false;
    if (!lng(in, a[0], m)) return false;
    if (!missing(a, 1)) if (ErrNo e = toBool(a[1], abbr)) return fail(in, e);
    // Checked before the table is indexed, since month 1 is entry 0 and 13 would read past the
    // end.
    if (m < 1 || m > 12) return invalid(in);
    std::string s = kMonths[m - 1];
    out = Variant::string(std::string_view(abbr ? s.substr(0, 3) : s));
    return true;
}
bool fnWeekdayName(Interpreter& in, Args& a, Variant& out)
{
    int32_t w;
    bool abbr = false;
    int fd;
    if (!lng(in, a[0], w)) return false;
    if (!missing(a, 1)) if (ErrNo e = toBool(a[1], abbr)) return fail(in, e);
    if (!firstDay(in, a, 2, fd)) return false;
    if (w < 1 || w > 7) return invalid(in);
    // `w` counts from the chosen first day, so both are made zero-based and added. Day 1 of a week
    // starting on Monday (fd 2) is (0 + 1) % 7 = 1, "Monday".
    std::string s = kDays[(w - 1 + fd - 1) % 7];
    out = Variant::string(std::string_view(abbr ? s.substr(0, 3) : s));
    return true;
}
// Leaves the interval code in lower case in `iv`, or raises an error if it isn't one of the known
// ones. The callers rely on this: their last else branch takes whatever remains without checking
// it.
static bool intervalOf(Interpreter& in, const Variant& v, std::u16string& iv)
{
    if (!str(in, v, iv)) return false;
    iv = lower(iv);
    static const char16_t* const known[] = {u"yyyy", u"q", u"m", u"y", u"d", u"w", u"ww", u"h", u"n", u"s"};
    for (auto k : known)
        if (iv == k) return true;
    return invalid(in);
}
bool fnDateAdd(Interpreter& in, Args& a, Variant& out)
{
    std::u16string iv;
    double n, d;
    if (!intervalOf(in, a[0], iv) || !dbl(in, a[1], n) || !date(in, a[2], d)) return false;
    // A fractional count is cut towards zero, so adding 1.9 months adds one.
    n = std::trunc(n);
    double r;
    if (iv == u"yyyy" || iv == u"q" || iv == u"m") {
        double months = iv == u"yyyy" ? n * 12 : iv == u"q" ? n * 3 : n;
        // 120000 months is 10000 years; the limit also keeps the conversion to int below within
        // range.
        if (std::fabs(months) > 120000) return invalid(in);
        DateParts p = splitDate(d);
        // Months are counted from year 0 so that carrying into the year is plain division. January
        // 2023 plus one month is 24277, which splits into year 2023 and remainder 1, so month 2.
        int total = p.year * 12 + (p.month - 1) + int(months);
        int y = total / 12, m = total % 12 + 1;
        // The day is clipped to the new month's length.
        double first, next;
        // The month's length is the distance between two firsts. For December this asks for month
        // 13, so makeDate has to carry it into January of the next year.
        if (!makeDate(y, m, 1, first) || !makeDate(y, m + 1, 1, next)) return invalid(in);
        // 31 January plus one month in 2023 gives min(31, 28) = 28 February.
        int day = std::min(p.day, int(next - first));
        makeDate(y, m, day, r);
        double t = std::fabs(d - std::trunc(d));
        // Puts the time of day back. For a negative day the fraction is subtracted, because dates
        // store it as a magnitude.
        r = r >= 0 ? r + t : r - t;
    } else {
        // Units per day, so dividing by it gives days: two weeks is 2 / (1/7) = 14. The codes y, d
        // and w all mean single days here.
        double perDay = iv == u"h" ? 24 : iv == u"n" ? 1440 : iv == u"s" ? 86400 : iv == u"ww" ? 1.0 / 7 : 1;
        r = d + n / perDay;
    }
    // Half-open, so a time on the last permitted day still passes. Written as a negation so that a
    // NaN is refused too.
    if (!(r >= -657434.0 && r < 2958466.0)) return invalid(in);
    out = Variant::date(r);
    return true;
}
// Positive when the second date is the later one. Years, quarters, months, hours and minutes count
// boundaries crossed, not elapsed time: 31 December to 1 January is one year.
bool fnDateDiff(Interpreter& in, Args& a, Variant& out)
{
    std::u16string iv;
    double d1, d2;
    int fd;
    if (!intervalOf(in, a[0], iv) || !date(in, a[1], d1) || !date(in, a[2], d2) || !firstDay(in, a, 3, fd)) return false;
    DateParts p1 = splitDate(d1), p2 = splitDate(d2);
    double r;
    if (iv == u"yyyy") r = p2.year - p1.year;
    else if (iv == u"q") r = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
    else if (iv == u"m") r = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
    else if (iv == u"d" || iv == u"y") r = std::floor(d2) - std::floor(d1);
    else if (iv == u"w") r = std::trunc((std::floor(d2) - std::floor(d1)) / 7);
    else if (iv == u"ww") {
        // Calendar weeks: count of first-days-of-week crossed.
        auto weekStart = [&](double d) { double day = std::floor(d); int w = splitDate(day).weekday; return day - ((w - fd + 7) % 7); };
        r = (weekStart(d2) - weekStart(d1)) / 7;
    } else {
        // Seconds since day zero, with the time added as a magnitude. Rounding removes the error
        // of the binary fraction, which could otherwise put an exact hour just below its boundary.
        auto secs = [](double d) {
            double day = std::trunc(d);
            double frac = std::fabs(d - day);
            return std::llround(day * 86400.0 + frac * 86400.0);
        };
        double diff = double(secs(d2) - secs(d1));
        r = iv == u"h" ? std::floor(diff / 3600) : iv == u"n" ? std::floor(diff / 60) : diff;
        // Divides each side as an integer before subtracting, so 10:59 to 11:00 counts as one hour
        // although a minute has passed.
        if (iv == u"h") r = double((secs(d2) / 3600) - (secs(d1) / 3600));
        if (iv == u"n") r = double((secs(d2) / 60) - (secs(d1) / 60));
    }
    out = Variant::lng(int32_t(r));
    return true;
}
bool fnDatePart(Interpreter& in, Args& a, Variant& out)
{
    std::u16string iv;
    double d;
    int fd;
    if (!intervalOf(in, a[0], iv) || !date(in, a[1], d) || !firstDay(in, a, 2, fd)) return false;
    DateParts p = splitDate(d);
    int r;
    if (iv == u"yyyy") r = p.year;
    else if (iv == u"q") r = (p.month - 1) / 3 + 1;
    else if (iv == u"m") r = p.month;
    else if (iv == u"y") { double jan1; makeDate(p.year, 1, 1, jan1); r = int(std::floor(d) - jan1) + 1; }
    else if (iv == u"d") r = p.day;
    else if (iv == u"w") r = (p.weekday - fd + 7) % 7 + 1;
    else if (iv == u"ww") {
        double jan1;
        makeDate(p.year, 1, 1, jan1);
        // How many days 1 January lies after the start of its week. Week 1 is the week holding 1
        // January: if that is a Saturday in a Sunday-first week, the offset is 6, so 1 January
        // gives 6 / 7 + 1 = 1 and 2 January gives 7 / 7 + 1 = 2.
        int wj = (splitDate(jan1).weekday - fd + 7) % 7;
        r = (int(std::floor(d) - jan1) + wj) / 7 + 1;
    } else if (iv == u"h") r = p.hour;
    else if (iv == u"n") r = p.minute;
    else r = p.second;
    out = Variant::integer(int16_t(r));
    return true;
}

// ---- formatting ----

static std::u16string groupDigits(const std::string& digits)
{
    // A comma goes in wherever a multiple of three digits remains: 1234567 becomes 1,234,567.
    // Expects bare digits, without sign or decimal point.
    std::string r;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        r += digits[size_t(i)];
        if ((n - i - 1) % 3 == 0 && i != n - 1) r += ',';
    }
    return ascii16(r);
}
static bool formatNum(Interpreter& in, Args& a, Variant& out, const char* prefix, const char* suffix, double scale, bool parensDefault)
{
    if (a[0].isNull()) return in.raise(int32_t(RuntimeError::InvalidNull));
    double d;
    // -2 means "use the default" for the three flags. For `lead` and `group` the default acts like
    // true; for `parens` it is the caller's `parensDefault`.
    int32_t places = 2, lead = -2, parens = -2, group = -2;
    if (!dbl(in, a[0], d)) return false;
    if (!missing(a, 1) && !lng(in, a[1], places)) return false;
    if (!missing(a, 2) && !lng(in, a[2], lead)) return false;
    if (!missing(a, 3) && !lng(in, a[3], parens)) return false;
    if (!missing(a, 4) && !lng(in, a[4], group)) return false;
    if (places == -1) places = 2;
    if (places < 0 || places > 255) return invalid(in);
    d *= scale;
    bool neg = d < 0;
    d = std::fabs(d);
    // The largest double has 309 digits before the point, so 400 spare bytes cover them, the point
    // and the terminator.
    std::vector<char> buf(size_t(places) + 400);
    std::snprintf(buf.data(), buf.size(), "%.*f", int(places), d);
    std::string s = buf.data();
    std::string whole = s.substr(0, s.find('.'));
    std::string frac = s.find('.') == std::string::npos ? "" : s.substr(s.find('.'));
    // Judged on the rounded text, so -0.001 with two places prints 0.00 and not -0.00.
    if (std::stod(s) == 0) neg = false;
    std::u16string body = group == 0 ? ascii16(whole) : groupDigits(whole);
    // Without the leading zero 0.50 becomes .50. With no decimals the zero stays, as the result
    // would otherwise be empty.
    if (whole == "0" && lead == 0 && !frac.empty()) body.clear();
    body = ascii16(prefix) + body + ascii16(frac) + ascii16(suffix);
    bool useParens = parens == -2 ? parensDefault : parens != 0;
    // The sign goes outside the prefix: -1234.5 as currency is ($1,234.50), or -$1,234.50 when
    // parentheses are turned off.
    if (neg) body = useParens ? u"(" + body + u")" : u"-" + body;
    out = Variant::string(std::move(body));
    return true;
}
bool fnFormatNumber(Interpreter& in, Args& a, Variant& out) { return formatNum(in, a, out, "", "", 1, false); }
bool fnFormatCurrency(Interpreter& in, Args& a, Variant& out) { return formatNum(in, a, out, "$", "", 1, true); }
bool fnFormatPercent(Interpreter& in, Args& a, Variant& out) { return formatNum(in, a, out, "", "%", 100, false); }
bool fnFormatDateTime(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) return in.raise(int32_t(RuntimeError::InvalidNull));
    double d;
    int32_t f = 0;
    if (!date(in, a[0], d)) return false;
    if (!missing(a, 1) && !lng(in, a[1], f)) return false;
    DateParts p = splitDate(d);
    char buf[96];
    switch (f) {
    case 0: out = Variant::string(formatDate(d)); return true;
    case 1: std::snprintf(buf, sizeof buf, "%s, %s %d, %d", kDays[p.weekday - 1], kMonths[p.month - 1], p.day, p.year); break;
    case 2: std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year); break;
    // On a 12-hour clock hours 0 and 12 both show as 12, so five past midnight is 12:05:00 AM.
    case 3: std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", p.hour % 12 == 0 ? 12 : p.hour % 12, p.minute, p.second, p.hour < 12 ? "AM" : "PM"); break;
    case 4: std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute); break;
    default: return invalid(in);
    }
    out = Variant::string(std::string_view(buf));
    return true;
}


} // namespace vbs::builtins
