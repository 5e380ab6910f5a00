// Subtype conversions, number and date texts, and the operators.

#include "vbscript/Convert.h"
#include "vbscript/Errors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vbs {

namespace {

// Zero must stay the success value, because callers throughout use the form "if (ErrNo e = f(...))
// return e;", where any nonzero code counts as failure and is passed on unchanged.
constexpr ErrNo kOk = 0;
constexpr ErrNo kMismatch = int32_t(RuntimeError::TypeMismatch);
constexpr ErrNo kNull = int32_t(RuntimeError::InvalidNull);
constexpr ErrNo kOverflow = int32_t(RuntimeError::Overflow);

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Rank of a numeric subtype in the promotion order of + - *.
enum Rank { RByte, RInteger, RLong, RSingle, RDouble, RCurrency, RDate };

} // namespace

// Sends halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The conversions to Long and
// Currency both round through here, and so do those to Integer and Byte by way of toLong.
double roundHalfEven(double d)
{
    double r = std::nearbyint(d); // the default rounding mode rounds halves to even
    return r;
}

// Reads the whole text as one number: optional blanks, a sign, then either a &H or &O integer or a
// decimal with an optional exponent. Text that is empty, blank or has anything left over is
// refused, and out is written only when the result is true.
bool parseNumber(std::u16string_view s, double& out)
{
    size_t i = 0, n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    while (n > i && isBlank(s[n - 1]))
        --n;
    if (i >= n)
        return false;
    bool neg = false;
    if (s[i] == u'+' || s[i] == u'-') {
        neg = s[i] == u'-';
        ++i;
        while (i < n && isBlank(s[i]))
            ++i;
    }
    if (i >= n)
        return false;
    if (s[i] == u'&' && i + 1 < n) {
        char16_t k = s[i + 1];
        int base = (k == u'H' || k == u'h') ? 16 : (k == u'O' || k == u'o') ? 8 : 0;
        if (!base)
            return false;
        i += 2;
        if (i >= n)
            return false;
        // v is at most 0xFFFFFFFF before each multiplication, so the 64-bit product cannot wrap
        // before the limit is tested.
        uint64_t v = 0;
        for (; i < n; ++i) {
            int dgt;
            char16_t c = s[i];
            if (c >= u'0' && c <= u'9') dgt = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f') dgt = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F') dgt = c - u'A' + 10;
            else return false;
            if (dgt >= base)
                return false;
            v = v * base + dgt;
            if (v > 0xFFFFFFFFull)
                return false;
        }
        // Like the literal, a hex text of eight digits is a signed 32-bit value.
        double d = v <= 0x7FFFFFFF ? double(v) : double(int32_t(uint32_t(v)));
        // The text's own sign applies after the 32-bit reading: &HFFFFFFFF gives -1, so
        // -&HFFFFFFFF gives 1.
        out = neg ? -d : d;
        return true;
    }
    // The accepted characters are copied into a narrow buffer, so strtod sees only the grammar
    // checked here and not the other forms it knows, such as "inf" or "nan".
    std::string buf;
    bool digits = false;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') { buf += char(s[i++]); digits = true; }
    if (i < n && s[i] == u'.') {
        buf += '.';
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') { buf += char(s[i++]); digits = true; }
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, while a lone "." does
    // not.
    if (!digits)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        // An exponent marked with d is rewritten as e, the form strtod reads, so "1d3" becomes
        // "1e3" and gives 1000.
        buf += 'e';
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            buf += char(s[i++]);
        bool ed = false;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') { buf += char(s[i++]); ed = true; }
        if (!ed)
            return false;
    }
    // Trailing characters make the whole text invalid, so "12abc" is refused and not read as 12.
    if (i != n)
        return false;
    double d = std::strtod(buf.c_str(), nullptr);
    out = neg ? -d : d;
    return true;
}

// The common route to a real value, on which the other numeric conversions and the /, ^ and mixed
// comparison operators build. Empty counts as 0, Null has its own error, and subtypes without a
// numeric reading are a type mismatch. Currency is stored as an integer scaled by 10000, so it is
// divided back here.
ErrNo toDouble(const Variant& v, double& out)
{
    switch (v.type()) {
    case VT::Empty: out = 0; return kOk;
    case VT::Null: return kNull;
    case VT::Boolean: case VT::Byte: case VT::Integer: case VT::Long: out = double(v.intValue()); return kOk;
    case VT::Single: case VT::Double: case VT::Date: out = v.realValue(); return kOk;
    case VT::Currency: out = double(v.intValue()) / 10000.0; return kOk;
    case VT::String: return parseNumber(v.str(), out) ? kOk : kMismatch;
    default: return kMismatch;
    }
}

ErrNo toLong(const Variant& v, int32_t& out)
{
    if (v.type() == VT::Long || v.type() == VT::Integer || v.type() == VT::Byte || v.type() == VT::Boolean) {
        out = int32_t(v.intValue());
        return kOk;
    }
    double d;
    if (ErrNo e = toDouble(v, d))
        return e;
    d = roundHalfEven(d);
    // The range is tested after rounding, so 2147483647.4 still fits. The condition is written as
    // a negated "inside the range" so that NaN, which fails every comparison, also ends as an
    // overflow and does not reach the cast.
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        return kOverflow;
    out = int32_t(d);
    return kOk;
}

// Narrows the result of toLong, so rounding comes before the range test: 32767.5 rounds to 32768
// and overflows, while 32767.4 gives 32767.
ErrNo toInteger(const Variant& v, int16_t& out)
{
    int32_t l;
    if (ErrNo e = toLong(v, l))
        return e;
    if (l < -32768 || l > 32767)
        return kOverflow;
    out = int16_t(l);
    return kOk;
}

ErrNo toByte(const Variant& v, uint8_t& out)
{
    int32_t l;
    if (ErrNo e = toLong(v, l))
        return e;
    if (l < 0 || l > 255)
        return kOverflow;
    out = uint8_t(l);
    return kOk;
}

ErrNo toSingle(const Variant& v, float& out)
{
    double d;
    if (ErrNo e = toDouble(v, d))
        return e;
    // Checked before the cast, since converting a double beyond the float range is undefined.
    // Precision may be lost silently; only magnitude is an error.
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        return kOverflow;
    out = float(d);
    return kOk;
}

// Any nonzero number is true. A string may be the word true or false in any case, or else a text
// that parseNumber accepts; other strings are a type mismatch.
ErrNo toBool(const Variant& v, bool& out)
{
    switch (v.type()) {
    case VT::Empty: out = false; return kOk;
    case VT::Null: return kNull;
    case VT::Boolean: case VT::Byte: case VT::Integer: case VT::Long: case VT::Currency: out = v.intValue() != 0; return kOk;
    case VT::Single: case VT::Double: case VT::Date: out = v.realValue() != 0; return kOk;
    case VT::String: {
        std::u16string l = lower(v.str());
        if (l == u"true") { out = true; return kOk; }
        if (l == u"false") { out = false; return kOk; }
        double d;
        if (!parseNumber(v.str(), d))
            return kMismatch;
        out = d != 0;
        return kOk;
    }
    default: return kMismatch;
    }
}

// A Currency source copies its scaled integer and so avoids a trip through double, which could not
// hold every 64-bit value exactly.
ErrNo toCurrency(const Variant& v, Currency& out)
{
    if (v.type() == VT::Currency) {
        out.scaled = v.intValue();
        return kOk;
    }
    double d;
    if (ErrNo e = toDouble(v, d))
        return e;
    double s = roundHalfEven(d * 10000.0);
    // The bound is 2 to the power 63 and is itself excluded, so the cast to int64_t below stays
    // defined. NaN fails the test as well.
    if (!(std::fabs(s) < 9.2233720368547758e18))
        return kOverflow;
    out.scaled = int64_t(s);
    return kOk;
}

// Strings are read as date texts and not as numbers, so "5" is a type mismatch here although the
// number 5 is a valid date.
ErrNo toDate(const Variant& v, double& out)
{
    if (v.type() == VT::String) {
        if (parseDate(v.str(), out))
            return kOk;
        return kMismatch;
    }
    double d;
    if (ErrNo e = toDouble(v, d))
        return e;
    // The limits are 1 January 100 and the end of 31 December 9999. The upper one is exclusive, so
    // that a time on the last day, such as 2958465.75, is still accepted.
    if (!(d >= -657434.0 && d < 2958466.0))
        return kOverflow;
    out = d;
    return kOk;
}

// Writes at most the given number of significant digits, without trailing zeros; toStr passes 7
// for Single and 15 for Double. With 15 digits the sum 0.1 + 0.2 prints as 0.3, and 1e15 switches
// to the exponent form 1E+15.
std::u16string formatDouble(double d, int digits)
{
    // Catches negative zero too, which printf would write as "-0".
    if (d == 0)
        return u"0";
    if (std::isnan(d))
        return u"NaN";
    if (std::isinf(d))
        return d > 0 ? u"Infinity" : u"-Infinity";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    return ascii16(buf);
}

std::u16string formatCurrency(Currency c)
{
    int64_t v = c.scaled;
    bool neg = v < 0;
    // The magnitude is taken in unsigned arithmetic because the most negative int64_t has no
    // positive counterpart.
    uint64_t a = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    std::string s = std::to_string(a / 10000);
    uint64_t frac = a % 10000;
    if (frac) {
        char f[8];
        // The fraction is padded to four digits before its trailing zeros are cut, which keeps its
        // place value: scaled 10050 has fraction 50, becomes "0050", then "005", and prints as
        // 1.005.
        std::snprintf(f, sizeof f, "%04u", unsigned(frac));
        std::string fs = f;
        while (!fs.empty() && fs.back() == '0')
            fs.pop_back();
        s += "." + fs;
    }
    return ascii16(neg ? "-" + s : s);
}

// Days from 1 March of year 0 arithmetic (the civil-from-days method).
static int64_t daysFromCivil(int64_t y, int m, int d)
{
    // January and February count as the end of the preceding year. The leap day then falls last in
    // the year and does not shift the other months.
    y -= m <= 2;
    // The subtraction makes the division round down for negative years, so yoe stays within 0 to
    // 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves day 0 to 1 January 1970. For that date
    // y becomes 1969, era 4 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. It finds the 400-year era, the year within it and the day within a
// year that starts in March, then turns the month index back into January to December.
static void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t yy = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// Date values count days from 30 December 1899, which is -25569 on the 1970 scale. Adding this
// constant turns a date value into the day number the civil functions use; subtracting it goes
// back.
static const int64_t kOleEpoch = daysFromCivil(1899, 12, 30);

// Breaks a date value into calendar fields, with the time rounded to whole seconds. An infinity or
// NaN gives a default DateParts.
DateParts splitDate(double d)
{
    DateParts p;
    if (!std::isfinite(d))
        return p;
    double whole = std::trunc(d);
    // The integer part alone carries the sign; the fraction counts forward from midnight even for
    // negative dates. So -1.25 is 29 December 1899 at 6:00, and not a quarter day before it.
    double frac = std::fabs(d - whole);
    int64_t secs = int64_t(std::llround(frac * 86400.0));
    int64_t days = int64_t(whole);
    if (secs >= 86400) {
        secs -= 86400;
        days += d < 0 ? -1 : 1;
    }
    civilFromDays(days + kOleEpoch, p.year, p.month, p.day);
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    // Days are numbered from 1 for Sunday. For 1 January 1970 the day number is 0, w is 4 and the
    // result is 5, Thursday. The remainder can be negative for days before that date, hence the
    // correction below.
    int64_t w = (days + kOleEpoch + 4) % 7; // 1970-01-01 was a Thursday
    if (w < 0)
        w += 7;
    p.weekday = int(w) + 1;
    return p;
}

// Builds the date value of a day at midnight. Month and day may lie outside their usual ranges and
// carry over: month 14 of 1998 is February 1999, month 0 is the December before, and day 0 is the
// last day of the previous month. Callers that want strict dates must check the parts themselves.
bool makeDate(int year, int month, int day, double& out)
{
    // Two-digit years are mapped to 1930 through 2029: 29 becomes 2029 and 30 becomes 1930.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    int64_t m0 = int64_t(month) - 1;
    // The negative case rounds down, where plain division would round toward zero. For month 0, m0
    // is -1 and (-1 - 11) / 12 is -1, one year back, while the next line gives index 11, December.
    int64_t y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    if (y < 100 || y > 9999)
        return false;
    int64_t days = daysFromCivil(y, int(m0 + 1), 1) + (int64_t(day) - 1) - kOleEpoch;
    if (days < -657434 || days > 2958465)
        return false;
    out = double(days);
    return true;
}

// Returns a fraction of a day, so 18:00:00 gives 0.75. Parts are not range checked; parseDate
// checks them before calling.
double makeTime(int hour, int minute, int second)
{
    return (double(hour) * 3600.0 + double(minute) * 60.0 + double(second)) / 86400.0;
}

std::u16string formatDate(double d)
{
    DateParts p = splitDate(d);
    char buf[64];
    std::string s;
    // Day 0 with a time prints as the time alone, so 0.5 gives "12:00:00 PM". Midnight on another
    // day prints the date alone, and exactly 0 still prints its date so that the text is not
    // empty.
    bool hasDate = std::trunc(d) != 0;
    bool hasTime = d != std::trunc(d);
    if (hasDate || !hasTime) {
        std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
        s = buf;
    }
    if (hasTime) {
        int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return ascii16(s);
}

// Only the first three letters decide, so "sep", "sept" and "september" all give 9; 0 means no
// month. The word must already be lower case and plain ASCII, as parseDate ensures.
static int monthFromName(const std::u16string& w)
{
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (w.size() < 3)
        return 0;
    std::string a(w.begin(), w.end());
    for (int i = 0; i < 12; ++i)
        if (a.compare(0, 3, names[i]) == 0)
            return i + 1;
    return 0;
}

// Works in two passes: the loop sorts the tokens into date numbers, a month name, time parts and
// an am/pm mark, and the code after it decides which combinations form a date. Either half may be
// absent, but not both. out is set only on success.
bool parseDate(std::u16string_view text, double& out)
{
    // Tokens: numbers, words, and the separators that tell a time from a date.
    std::u16string s = lower(text);
    std::vector<int> dateNums;
    int month = 0;
    int timeParts[3] = {0, 0, 0};
    int timeCount = 0;
    int ampm = 0; // 1 am, 2 pm
    size_t i = 0, n = s.size();
    bool any = false;
    while (i < n) {
        char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            int64_t v = 0;
            size_t st = i;
            // Nine digits at most are taken, so the value fits an int; a longer run is refused
            // just below.
            while (i < n && s[i] >= u'0' && s[i] <= u'9' && i - st < 9)
                v = v * 10 + (s[i++] - u'0');
            if (i < n && s[i] >= u'0' && s[i] <= u'9')
                return false;
            any = true;
            if (i < n && s[i] == u':') {
                if (timeCount >= 3)
                    return false;
                timeParts[timeCount++] = int(v);
                ++i;
                continue;
            }
            // The last time part has no colon after it, so it is recognised by the colon before
            // it. In "10:30:15" the numbers 10 and 30 are taken by the branch above and 15 by this
            // one.
            if (timeCount > 0 && timeCount < 3 && st > 0 && s[st - 1] == u':') {
                timeParts[timeCount++] = int(v);
                continue;
            }
            if (dateNums.size() >= 3)
                return false;
            dateNums.push_back(int(v));
        } else if (c >= u'a' && c <= u'z') {
            std::u16string w;
            while (i < n && s[i] >= u'a' && s[i] <= u'z')
                w += s[i++];
            if (w == u"am" || w == u"a") ampm = 1;
            else if (w == u"pm" || w == u"p") ampm = 2;
            else if (int m = monthFromName(w)) { if (month) return false; month = m; }
            else return false;
            any = true;
        } else if (c == u'/' || c == u'-' || c == u',' || c == u'.' || isBlank(c)) {
            ++i;
        } else {
            return false;
        }
    }
    if (!any)
        return false;
    double date = 0;
    if (month) {
        if (dateNums.size() == 2) {
            int a = dateNums[0], b = dateNums[1];
            int day = a, year = b;
            // A number above 31 cannot be a day, so it must be the year, as in "1999 May 5".
            if (a > 31) { year = a; day = b; }
            if (!makeDate(year, month, day, date) || day < 1 || day > 31)
                return false;
        } else if (dateNums.size() == 1) {
            // "May 5": the current year is not known here; take the number as the day of year 1899.
            return false;
        } else {
            return false;
        }
    } else if (dateNums.size() == 3) {
        int a = dateNums[0], b = dateNums[1], c = dateNums[2];
        int y, m, d;
        // Year first if the leading number is above 31, as in 2020-03-25; otherwise month, day,
        // year.
        if (a > 31) { y = a; m = b; d = c; }
        else { m = a; d = b; y = c; }
        // If the month slot cannot be a month but the day slot can, the two are exchanged:
        // 25/3/2020 is read as 25 March.
        if (m > 12 && d <= 12)
            std::swap(m, d);
        if (m < 1 || m > 12 || d < 1 || d > 31 || !makeDate(y, m, d, date))
            return false;
        // A day past the month's end is not a date (31 April).
        DateParts back = splitDate(date);
        if (back.day != d)
            return false;
    } else if (dateNums.size() == 2 && timeCount == 0) {
        return false;
    } else if (!dateNums.empty() && timeCount == 0) {
        return false;
    } else if (dateNums.size() == 1 && timeCount > 0) {
        // "10 pm" style: a lone hour with am/pm
        return false;
    }
    if (timeCount == 0 && ampm && dateNums.size() == 1) {
        return false;
    }
    // date is still 0 when the text held only a time, so "6:00 PM" gives 0.75.
    double time = 0;
    if (timeCount > 0) {
        int h = timeParts[0], m = timeCount > 1 ? timeParts[1] : 0, sec = timeCount > 2 ? timeParts[2] : 0;
        if (ampm) {
            if (h < 1 || h > 12)
                return false;
            // On the 12-hour clock 12 AM is hour 0 and 12 PM stays 12; the other PM hours gain 12.
            if (ampm == 1 && h == 12) h = 0;
            if (ampm == 2 && h != 12) h += 12;
        }
        if (h > 23 || m > 59 || sec > 59)
            return false;
        time = makeTime(h, m, sec);
    } else if (ampm) {
        return false;
    }
    // Before day 0 the time has to be subtracted, matching the way splitDate reads negative
    // values: 29 December 1899 at 6:00 is -1 - 0.25 = -1.25.
    out = date >= 0 ? date + time : date - time;
    return true;
}

// Null is an error here, so callers that accept it, such as the Concat operator, must test for it
// first.
ErrNo toStr(const Variant& v, std::u16string& out)
{
    switch (v.type()) {
    case VT::Empty: out.clear(); return kOk;
    case VT::Null: return kNull;
    case VT::Boolean: out = v.boolValue() ? u"True" : u"False"; return kOk;
    case VT::Byte: case VT::Integer: case VT::Long: out = ascii16(std::to_string(v.intValue())); return kOk;
    case VT::Single: out = formatDouble(v.realValue(), 7); return kOk;
    case VT::Double: out = formatDouble(v.realValue(), 15); return kOk;
    case VT::Currency: out = formatCurrency(Currency{v.intValue()}); return kOk;
    case VT::Date: out = formatDate(v.realValue()); return kOk;
    case VT::String: out = v.str(); return kOk;
    case VT::Error: out = u"Error " + ascii16(std::to_string(v.intValue())); return kOk;
    default: return kMismatch;
    }
}

// Covers ASCII, the Latin-1 letters and the Cyrillic block without consulting the locale; other
// characters come back unchanged. Each character maps to exactly one, so lower and upper keep the
// length of a string and positions in both versions correspond.
char16_t toLowerChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c < 0xC0) return c;
    // 0xD7 is the multiplication sign, which sits among the capital letters but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    return c;
}

char16_t toUpperChar(char16_t c)
{
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c < 0xE0) return c;
    // 0xF7 is the division sign, skipped for the same reason as 0xD7 above.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    return c;
}

std::u16string lower(std::u16string_view s)
{
    std::u16string r(s);
    for (auto& c : r)
        c = toLowerChar(c);
    return r;
}

std::u16string upper(std::u16string_view s)
{
    std::u16string r(s);
    for (auto& c : r)
        c = toUpperChar(c);
    return r;
}

const char* typeNameOf(VT t)
{
    switch (t) {
    case VT::Empty: return "Empty";
    case VT::Null: return "Null";
    case VT::Integer: return "Integer";
    case VT::Long: return "Long";
    case VT::Single: return "Single";
    case VT::Double: return "Double";
    case VT::Currency: return "Currency";
    case VT::Date: return "Date";
    case VT::String: return "String";
    case VT::Object: return "Object";
    case VT::Error: return "Error";
    case VT::Boolean: return "Boolean";
    case VT::Byte: return "Byte";
    case VT::Array: return "Variant()";
    default: return "Unknown";
    }
}

// ---- operators ----

namespace {

// A numeric operand after the coercions of arithmetic: its rank and value.
struct Num {
    // The rank also tells which field below holds the value, so i and d must not be read without
    // looking at it; asDouble does that.
    Rank rank;
    int64_t i = 0; // integral ranks and Currency (scaled)
    double d = 0;  // Single, Double, Date
};

ErrNo toNum(const Variant& v, Num& n)
{
    switch (v.type()) {
    case VT::Empty: n = {RInteger, 0, 0}; return kOk;
    case VT::Boolean: n = {RInteger, v.intValue(), 0}; return kOk;
    case VT::Byte: n = {RByte, v.intValue(), 0}; return kOk;
    case VT::Integer: n = {RInteger, v.intValue(), 0}; return kOk;
    case VT::Long: n = {RLong, v.intValue(), 0}; return kOk;
    case VT::Single: n = {RSingle, 0, v.realValue()}; return kOk;
    case VT::Double: n = {RDouble, 0, v.realValue()}; return kOk;
    case VT::Currency: n = {RCurrency, v.intValue(), 0}; return kOk;
    case VT::Date: n = {RDate, 0, v.realValue()}; return kOk;
    case VT::String: {
        double d;
        if (!parseNumber(v.str(), d))
            return kMismatch;
        n = {RDouble, 0, d};
        return kOk;
    }
    case VT::Null: return kNull;
    default: return kMismatch;
    }
}

double asDouble(const Num& n)
{
    if (n.rank <= RLong) return double(n.i);
    if (n.rank == RCurrency) return double(n.i) / 10000.0;
    return n.d;
}

// An integral result of rank `r`, promoted when it does not fit.
Variant integralResult(int64_t v, Rank r)
{
    // Each test widens the subtype by one step, starting from the operands' rank. Bytes 200 + 100
    // give Integer 300, bytes 5 - 10 give Integer -5, and Integers 30000 + 10000 give Long 40000.
    // Beyond 32 bits the result is a Double.
    if (r == RByte && v >= 0 && v <= 255) return Variant::byte(uint8_t(v));
    if (r <= RInteger && v >= -32768 && v <= 32767) return Variant::integer(int16_t(v));
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant::lng(int32_t(v));
    return Variant::dbl(double(v));
}

ErrNo realResult(double d, Rank r, Variant& out)
{
    if (std::isinf(d) || std::isnan(d))
        return kOverflow;
    if (r == RSingle) {
        // A Single result that is too large for float is promoted to Double and is no error; only
        // infinity or NaN is.
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            out = Variant::dbl(d);
        else
            out = Variant::single(float(d));
    } else if (r == RDate) {
        if (!(d >= -657434.0 && d < 2958466.0))
            return kOverflow;
        out = Variant::date(d);
    } else {
        out = Variant::dbl(d);
    }
    return kOk;
}

ErrNo arith(BinOp op, const Num& a, const Num& b, Variant& out)
{
    // The higher rank decides the result subtype, which relies on the order of the Rank
    // enumerators. RByte, RInteger and RLong must stay first, since "<= RLong" is the test for
    // integral operands.
    Rank r = std::max(a.rank, b.rank);
    if (r <= RLong) {
        // Both operands come from 32-bit or smaller subtypes, so even their product fits in 64
        // bits.
        int64_t v = op == BinOp::Add ? a.i + b.i : op == BinOp::Sub ? a.i - b.i : a.i * b.i;
        out = integralResult(v, r);
        return kOk;
    }
    if (r == RCurrency && a.rank != RSingle && a.rank != RDouble && b.rank != RSingle && b.rank != RDouble) {
        // Currency keeps four decimals exactly; multiplication rescales.
        long double x = a.rank == RCurrency ? (long double)a.i : (long double)a.i * 10000;
        long double y = b.rank == RCurrency ? (long double)b.i : (long double)b.i * 10000;
        // Both factors carry the scale of 10000, so their product carries it twice and is divided
        // once: 1.5 * 2.25 is 15000 * 22500 / 10000 = 33750, or 3.375.
        long double v = op == BinOp::Add ? x + y : op == BinOp::Sub ? x - y : std::nearbyintl(x * y / 10000);
        if (std::fabs((double)v) >= 9.2233720368547758e18)
            return kOverflow;
        out = Variant::currency(Currency{int64_t(v)});
        return kOk;
    }
    double x = asDouble(a), y = asDouble(b);
    double v = op == BinOp::Add ? x + y : op == BinOp::Sub ? x - y : x * y;
    // A date plus or minus a number stays a date. The difference of two dates is a number of days,
    // and a product with a date has no meaning as a date, so both become Double.
    if (r == RDate) {
        if (op == BinOp::Mul)
            r = RDouble;
        else if (op == BinOp::Sub && a.rank == RDate && b.rank == RDate)
            r = RDouble;
    } else if (r == RCurrency) {
        r = RDouble;
    } else if (r == RSingle && (a.rank == RLong || b.rank == RLong)) {
        r = RDouble;
    }
    return realResult(v, r, out);
}

// Prepares operands for the integer and bitwise operators. Subtypes beyond Integer and Byte go
// through toLong, so reals and numeric strings are rounded half to even, and values outside 32
// bits are an overflow.
ErrNo toLogicalLong(const Variant& v, int64_t& out, Rank& rank)
{
    switch (v.type()) {
    case VT::Empty: out = 0; rank = RInteger; return kOk;
    case VT::Boolean: case VT::Integer: out = v.intValue(); rank = RInteger; return kOk;
    case VT::Byte: out = v.intValue(); rank = RByte; return kOk;
    default: {
        int32_t l;
        if (ErrNo e = toLong(v, l))
            return e;
        out = l;
        rank = RLong;
        return kOk;
    }
    }
}

} // namespace

// Sets out to -1, 0 or 1, or to 2 if either side is Null. The value 2 is a marker and not an
// order, so callers must test for it before they look at the sign.
ErrNo compareValues(const Variant& a, const Variant& b, int& out, bool textual)
{
    if (a.isNull() || b.isNull()) {
        out = 2;
        return kOk;
    }
    bool as = a.isString(), bs = b.isString();
    if (as && bs) {
        if (textual) {
            std::u16string x = lower(a.str()), y = lower(b.str());
            int c = x.compare(y);
            out = c < 0 ? -1 : c > 0 ? 1 : 0;
        } else {
            int c = a.str().compare(b.str());
            out = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        return kOk;
    }
    if (as || bs) {
        const Variant& other = as ? b : a;
        if (other.isEmpty()) {
            // Empty compares as the empty string.
            const std::u16string& s = as ? a.str() : b.str();
            // The string is either equal to Empty or greater than it; the sign is turned when the
            // string is the right operand.
            int c = s.empty() ? 0 : 1;
            out = as ? c : -c;
            return kOk;
        }
        if (!other.isNumeric())
            return kMismatch;
        // A number is less than any string.
        out = as ? 1 : -1;
        return kOk;
    }
    if (!a.isNumeric() || !b.isNumeric())
        return kMismatch;
    if (a.isIntegral() && b.isIntegral()) {
        int64_t x = a.intValue(), y = b.intValue();
        out = x < y ? -1 : x > y ? 1 : 0;
        return kOk;
    }
    double x, y;
    toDouble(a, x);
    toDouble(b, y);
    out = x < y ? -1 : x > y ? 1 : 0;
    return kOk;
}

ErrNo binaryOp(BinOp op, const Variant& a, const Variant& b, Variant& out)
{
    switch (op) {
    case BinOp::Concat: {
        // Null joined with anything else acts as an empty text; only two Nulls give Null.
        if (a.isNull() && b.isNull()) {
            out = Variant::null();
            return kOk;
        }
        std::u16string x, y;
        if (!a.isNull())
            if (ErrNo e = toStr(a, x)) return e;
        if (!b.isNull())
            if (ErrNo e = toStr(b, y)) return e;
        out = Variant::string(x + y);
        return kOk;
    }
    case BinOp::Add:
        // Two strings are joined even if both look like numbers: "1" + "2" is "12". A string with
        // a number falls through to arithmetic, so "1" + 2 is 3.
        if (a.isString() && (b.isString() || b.isEmpty())) {
            out = Variant::string(a.str() + (b.isString() ? b.str() : u""));
            return kOk;
        }
        if (b.isString() && a.isEmpty()) {
            out = b;
            return kOk;
        }
        [[fallthrough]];
    case BinOp::Sub:
    case BinOp::Mul: {
        // Null must be handled before toNum, which would report it as an error.
        if (a.isNull() || b.isNull()) {
            if ((a.isNull() || a.isNumeric() || a.isString()) && (b.isNull() || b.isNumeric() || b.isString())) {
                out = Variant::null();
                return kOk;
            }
            return kMismatch;
        }
        Num x, y;
        if (ErrNo e = toNum(a, x)) return e;
        if (ErrNo e = toNum(b, y)) return e;
        return arith(op, x, y, out);
    }
    case BinOp::Div: {
        if (a.isNull() || b.isNull()) { out = Variant::null(); return kOk; }
        double x, y;
        if (ErrNo e = toDouble(a, x)) return e;
        if (ErrNo e = toDouble(b, y)) return e;
        // Zero divided by zero is reported as an overflow, and any other value divided by zero as
        // a division by zero.
        if (y == 0)
            return x == 0 ? kOverflow : int32_t(RuntimeError::DivisionByZero);
        double r = x / y;
        if (std::isinf(r))
            return kOverflow;
        // The quotient is a Single only if a Single takes part and no Double, Long or string does:
        // Integer / Single gives Single, Long / Single gives Double.
        bool single = (a.type() == VT::Single || b.type() == VT::Single) && a.type() != VT::Double && b.type() != VT::Double
            && a.type() != VT::Long && b.type() != VT::Long && !a.isString() && !b.isString();
        out = single ? Variant::single(float(r)) : Variant::dbl(r);
        return kOk;
    }
    case BinOp::IntDiv:
    case BinOp::Mod: {
        if (a.isNull() || b.isNull()) { out = Variant::null(); return kOk; }
        int64_t x, y;
        Rank rx, ry;
        if (ErrNo e = toLogicalLong(a, x, rx)) return e;
        if (ErrNo e = toLogicalLong(b, y, ry)) return e;
        // Tested after rounding, so a divisor of 0.4 counts as zero.
        if (y == 0)
            return int32_t(RuntimeError::DivisionByZero);
        int64_t r = op == BinOp::IntDiv ? x / y : x % y;
        out = integralResult(r, std::max(rx, ry));
        return kOk;
    }
    case BinOp::Pow: {
        if (a.isNull() || b.isNull()) { out = Variant::null(); return kOk; }
        double x, y;
        if (ErrNo e = toDouble(a, x)) return e;
        if (ErrNo e = toDouble(b, y)) return e;
        double r = std::pow(x, y);
        // pow gives NaN for a negative base with a fractional exponent, such as (-8) ^ 0.5. An
        // infinite result means zero raised to a negative power if the base is 0, and an overflow
        // otherwise.
        if (std::isnan(r))
            return int32_t(RuntimeError::InvalidCall);
        if (std::isinf(r))
            return x == 0 ? int32_t(RuntimeError::DivisionByZero) : kOverflow;
        out = Variant::dbl(r);
        return kOk;
    }
    case BinOp::Eq: case BinOp::Ne: case BinOp::Lt: case BinOp::Le: case BinOp::Gt: case BinOp::Ge: {
        int c;
        if (ErrNo e = compareValues(a, b, c)) return e;
        // Without this test the marker 2 would pass for "greater" in the comparison below.
        if (c == 2) { out = Variant::null(); return kOk; }
        bool r = op == BinOp::Eq ? c == 0 : op == BinOp::Ne ? c != 0 : op == BinOp::Lt ? c < 0
            : op == BinOp::Le ? c <= 0 : op == BinOp::Gt ? c > 0 : c >= 0;
        out = Variant::boolean(r);
        return kOk;
    }
    case BinOp::And: case BinOp::Or: case BinOp::Xor: case BinOp::Eqv: case BinOp::Imp: {
        if (a.isNull() || b.isNull()) {
            // Null propagates unless the other side decides the result alone.
            const Variant& other = a.isNull() ? b : a;
            if (other.isNull()) { out = Variant::null(); return kOk; }
            int64_t o; Rank r;
            if (ErrNo e = toLogicalLong(other, o, r)) return e;
            if (op == BinOp::And && o == 0) { out = other.type() == VT::Boolean ? Variant::boolean(false) : integralResult(0, r); return kOk; }
            if (op == BinOp::Or && o == -1) { out = other; return kOk; }
            // Imp is true whatever Null stands for if the left side is 0 or the right side is -1,
            // so Null is not propagated in those two cases.
            if (op == BinOp::Imp && ((b.isNull() && o == 0) || (a.isNull() && o == -1))) { out = other.type() == VT::Boolean ? Variant::boolean(true) : integralResult(-1, r); return kOk; }
            out = Variant::null();
            return kOk;
        }
        int64_t x, y;
        Rank rx, ry;
        if (ErrNo e = toLogicalLong(a, x, rx)) return e;
        if (ErrNo e = toLogicalLong(b, y, ry)) return e;
        int64_t r = op == BinOp::And ? (x & y) : op == BinOp::Or ? (x | y) : op == BinOp::Xor ? (x ^ y)
            : op == BinOp::Eqv ? ~(x ^ y) : (~x | y);
        // Two Booleans give a Boolean; a Boolean mixed with a number is worked bit by bit and
        // gives a number.
        if (a.type() == VT::Boolean && b.type() == VT::Boolean) {
            out = Variant::boolean(r != 0);
            return kOk;
        }
        Rank rank = std::max(rx, ry);
        // Complements set the high bits of the 64-bit value, so the cast keeps only those of the
        // subtype. For bytes 5 Eqv 3, 5 ^ 3 is 6, its complement is -7, and the low byte is 249.
        if (rank == RByte) out = Variant::byte(uint8_t(r));
        else if (rank == RInteger) out = Variant::integer(int16_t(r));
        else out = Variant::lng(int32_t(r));
        return kOk;
    }
    }
    return kMismatch;
}

ErrNo negate(const Variant& a, Variant& out)
{
    switch (a.type()) {
    case VT::Null: out = a; return kOk;
    case VT::Empty: out = Variant::integer(0); return kOk;
    // A Byte is ranked as Integer because it has no negative values. Negating Integer -32768 gives
    // 32768, which integralResult promotes to Long; the smallest Long becomes a Double in the same
    // way.
    case VT::Boolean: case VT::Byte: case VT::Integer: out = integralResult(-a.intValue(), RInteger); return kOk;
    case VT::Long: out = integralResult(-a.intValue(), RLong); return kOk;
    case VT::Single: out = Variant::single(float(-a.realValue())); return kOk;
    case VT::Double: out = Variant::dbl(-a.realValue()); return kOk;
    case VT::Date: out = Variant::date(-a.realValue()); return kOk;
    case VT::Currency: out = Variant::currency(Currency{-a.intValue()}); return kOk;
    case VT::String: {
        double d;
        if (!parseNumber(a.str(), d)) return kMismatch;
        out = Variant::dbl(-d);
        return kOk;
    }
    default: return kMismatch;
    }
}

// Null stays Null and a Boolean is flipped as a truth value. Numbers have their bits inverted
// within their own width: Byte 5 gives 250, Integer 5 gives -6, and Empty, taken as Integer 0,
// gives -1.
ErrNo logicalNot(const Variant& a, Variant& out)
{
    if (a.isNull()) { out = a; return kOk; }
    if (a.type() == VT::Boolean) { out = Variant::boolean(!a.boolValue()); return kOk; }
    int64_t x; Rank r;
    if (ErrNo e = toLogicalLong(a, x, r)) return e;
    if (r == RByte) out = Variant::byte(uint8_t(~x));
    else if (r == RInteger) out = Variant::integer(int16_t(~x));
    else out = Variant::lng(int32_t(~x));
    return kOk;
}

} // namespace vbs
