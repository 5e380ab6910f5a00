// Date. A date keeps milliseconds since 1970 UTC in `primitive`; the local
// fields use the time zone of the machine the player runs on (the C
// library's, so TZ applies), the UTC ones none.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace rt::avm1 {

namespace {

constexpr double kMsPerDay = 86400000.0;

double num(CallInfo& c, size_t i) { return i < c.count() ? c.vm.toNumber(c.arg(i)) : NAN; }

double nowMs()
{
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

double dayFromYear(double y);

// Flash keeps dates far beyond ECMAScript's +-8.64e15 ms; past about three
// billion years (and for NaN and the infinities) there is no date.
bool validTime(double t) { return std::isfinite(t) && std::fabs(t) < 1e20; }

// The year a day number (since 1970) falls in.
double yearOfDay(double days)
{
    double y = std::floor(days / 365.2425) + 1970;
    // The estimate is off by at most one or two years.
    for (int i = 0; i < 8 && dayFromYear(y) > days; ++i)
        --y;
    for (int i = 0; i < 8 && dayFromYear(y + 1) <= days; ++i)
        ++y;
    return y;
}

bool isLeap(double y);

// The local zone's offset from UTC at the UTC time `t`, in milliseconds.
// Flash applies today's rules of the zone to every date (no historical
// offsets): the moment is moved into the current year before asking the C
// library, so summer time still follows the season.
double zoneOffsetMs(double t)
{
    if (!validTime(t))
        return 0;
    std::time_t now = std::time(nullptr);
    std::tm nowTm{};
    gmtime_r(&now, &nowTm);
    double year = 1900.0 + nowTm.tm_year;
    // Where t falls in its own year, placed at the same point of this one.
    double days = std::floor(t / kMsPerDay);
    double y = yearOfDay(days);
    double inYear = t - dayFromYear(y) * kMsPerDay;
    if (isLeap(y) != isLeap(year) && inYear >= 59 * kMsPerDay)
        inYear += isLeap(y) ? -kMsPerDay : kMsPerDay;
    std::time_t tt = std::time_t(std::floor((dayFromYear(year) * kMsPerDay + inYear) / 1000.0));
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return 0;
    return double(tm.tm_gmtoff) * 1000.0;
}

double toLocal(double t) { return t + zoneOffsetMs(t); }
// The UTC time of local time `l`: the offset is looked up where it applies.
double fromLocal(double l) { return l - zoneOffsetMs(l - zoneOffsetMs(l)); }

double dayFromYear(double y) { return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400); }
bool isLeap(double y) { return (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0; }

double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date) || std::fabs(year) > 400000)
        return NAN;
    year = std::trunc(year);
    month = std::trunc(month);
    double y = year + std::floor(month / 12);
    double m = std::fmod(month, 12);
    if (m < 0)
        m += 12;
    static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return dayFromYear(y) + cum[int(m)] + (isLeap(y) && m >= 2 ? 1 : 0) + std::trunc(date) - 1;
}

struct Fields {
    double year, month, date, hours, minutes, seconds, ms, day;
};

// The calendar fields of a time (already moved to local time when wanted);
// fractions of a millisecond are dropped.
Fields split(double t)
{
    if (!validTime(t))
        return Fields{NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    t = std::floor(t);
    Fields f{};
    double days = std::floor(t / kMsPerDay);
    double msInDay = t - days * kMsPerDay;
    f.day = std::fmod(days + 4, 7);
    if (f.day < 0)
        f.day += 7;
    double y = yearOfDay(days);
    f.year = y;
    double doy = days - dayFromYear(y);
    int mdays[] = {31, isLeap(y) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    while (m < 11 && doy >= mdays[m])
        doy -= mdays[m++];
    f.month = m;
    f.date = doy + 1;
    f.hours = std::floor(msInDay / 3600000.0);
    f.minutes = std::fmod(std::floor(msInDay / 60000.0), 60);
    f.seconds = std::fmod(std::floor(msInDay / 1000.0), 60);
    f.ms = std::fmod(msInDay, 1000);
    return f;
}

double compose(const Fields& f)
{
    for (double v : {f.hours, f.minutes, f.seconds, f.ms})
        if (!std::isfinite(v))
            return NAN;
    return makeDay(f.year, f.month, f.date) * kMsPerDay + std::trunc(f.hours) * 3600000.0 + std::trunc(f.minutes) * 60000.0 +
        std::trunc(f.seconds) * 1000.0 + std::trunc(f.ms);
}

// Fields from constructor-style arguments (year, month[, date, h, m, s, ms]);
// years below 100 count from 1900.
Fields argFields(CallInfo& c)
{
    Fields f{};
    f.year = num(c, 0);
    if (f.year < 100)
        f.year = std::trunc(f.year) + 1900;
    f.month = c.count() > 1 ? num(c, 1) : 0;
    f.date = c.count() > 2 ? num(c, 2) : 1;
    f.hours = c.count() > 3 ? num(c, 3) : 0;
    f.minutes = c.count() > 4 ? num(c, 4) : 0;
    f.seconds = c.count() > 5 ? num(c, 5) : 0;
    f.ms = c.count() > 6 ? num(c, 6) : 0;
    return f;
}

Object* thisDate(CallInfo& c)
{
    Object* o = c.thisObject();
    return o && o->kind() == Kind::Date ? o : nullptr;
}

double timeOf(Object* d) { return d->primitive.isNumber() ? d->primitive.asNumber() : NAN; }

std::string dateText(double t)
{
    if (!validTime(t))
        return "Invalid Date";
    double off = zoneOffsetMs(t);
    Fields f = split(t + off);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int offMin = int(off / 60000.0);
    char sign = offMin < 0 ? '-' : '+';
    offMin = std::abs(offMin);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", days[int(f.day)], months[int(f.month)], int(f.date),
        int(f.hours), int(f.minutes), int(f.seconds), sign, offMin / 60, offMin % 60, f.year);
    return buf;
}

Value dateCtor(CallInfo& c)
{
    if (!c.construct)
        return Value(dateText(nowMs()));
    Object* o = c.thisObject();
    o->setKind(Kind::Date);
    double t;
    if (!c.count() || (c.count() == 1 && c.arg(0).isUndefined()))
        t = nowMs();
    else if (c.count() == 1) {
        // Another date gives its time; anything else converts as a number.
        Object* other = c.arg(0).asObject();
        t = other && other->kind() == Kind::Date ? timeOf(other) : c.vm.toNumber(c.arg(0));
    }
    else
        t = fromLocal(compose(argFields(c)));
    o->primitive = Value(validTime(t) ? t : NAN);
    return c.thisv;
}

Value dateUTC(CallInfo& c) { return Value(compose(argFields(c))); }

Value dateGetTime(CallInfo& c)
{
    Object* d = thisDate(c);
    return d ? d->primitive : Value();
}

Value dSetTime(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    double t = num(c, 0);
    d->primitive = Value(validTime(t) ? t : NAN);
    return d->primitive;
}

// Getters: one field of the local (Utc = false) or UTC calendar.
template <bool Utc, double Fields::*Field> Value dGet(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    double t = timeOf(d);
    if (!validTime(t))
        return Value(NAN);
    return Value(split(Utc ? t : toLocal(t)).*Field);
}

template <bool Utc> Value dGetYear(CallInfo& c)
{
    Value v = dGet<Utc, &Fields::year>(c);
    return v.isNumber() ? Value(v.asNumber() - 1900) : v;
}

Value dGetTimezoneOffset(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    double t = timeOf(d);
    if (!validTime(t))
        return Value(NAN);
    return Value(-zoneOffsetMs(t) / 60000.0);
}

// Setters replace fields from `First` on (year, month, date, hours,
// minutes, seconds, ms) with the arguments and recompose the time.
template <bool Utc, int First> Value dSet(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    double t = timeOf(d);
    // A date with no time takes a year as from 1970-01-01.
    if (!validTime(t)) {
        if (First != 0)
            return Value(NAN);
        t = 0;
    }
    Fields f = split(Utc ? t : toLocal(t));
    double* slots[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    for (size_t i = 0; i < c.count() && First + i < 7; ++i)
        *slots[First + i] = num(c, i);
    double l = compose(f);
    double r = Utc ? l : fromLocal(l);
    d->primitive = Value(validTime(r) ? r : NAN);
    return d->primitive;
}

// setYear: two-digit years are of the 1900s.
template <bool Utc> Value dSetYear(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    double y = num(c, 0);
    if (y >= 0 && y <= 99)
        y += 1900;
    Value arg(y);
    CallInfo one{c.vm, c.thisv, std::span<const Value>(&arg, 1), c.callee, false};
    return dSet<Utc, 0>(one);
}

Value dToString(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    return Value(dateText(timeOf(d)));
}

} // namespace

void installDate(Vm& vm, Object* g)
{
    vm.dateProto = vm.newObject();
    FunctionObject* ctor = vm.makeClass("Date", dateCtor, vm.dateProto, g);
    ctor->constructsKind = Kind::Date;
    vm.method(ctor, "UTC", dateUTC);
    struct { const char* n; NativeFn f; } fns[] = {
        {"getTime", dateGetTime}, {"valueOf", dateGetTime}, {"setTime", dSetTime}, {"toString", dToString},
        {"getTimezoneOffset", dGetTimezoneOffset},
        {"getFullYear", dGet<false, &Fields::year>}, {"getUTCFullYear", dGet<true, &Fields::year>},
        {"getYear", dGetYear<false>}, {"getUTCYear", dGetYear<true>},
        {"getMonth", dGet<false, &Fields::month>}, {"getUTCMonth", dGet<true, &Fields::month>},
        {"getDate", dGet<false, &Fields::date>}, {"getUTCDate", dGet<true, &Fields::date>},
        {"getDay", dGet<false, &Fields::day>}, {"getUTCDay", dGet<true, &Fields::day>},
        {"getHours", dGet<false, &Fields::hours>}, {"getUTCHours", dGet<true, &Fields::hours>},
        {"getMinutes", dGet<false, &Fields::minutes>}, {"getUTCMinutes", dGet<true, &Fields::minutes>},
        {"getSeconds", dGet<false, &Fields::seconds>}, {"getUTCSeconds", dGet<true, &Fields::seconds>},
        {"getMilliseconds", dGet<false, &Fields::ms>}, {"getUTCMilliseconds", dGet<true, &Fields::ms>},
        {"setFullYear", dSet<false, 0>}, {"setUTCFullYear", dSet<true, 0>},
        {"setYear", dSetYear<false>}, {"setUTCYear", dSetYear<true>},
        {"setMonth", dSet<false, 1>}, {"setUTCMonth", dSet<true, 1>},
        {"setDate", dSet<false, 2>}, {"setUTCDate", dSet<true, 2>},
        {"setHours", dSet<false, 3>}, {"setUTCHours", dSet<true, 3>},
        {"setMinutes", dSet<false, 4>}, {"setUTCMinutes", dSet<true, 4>},
        {"setSeconds", dSet<false, 5>}, {"setUTCSeconds", dSet<true, 5>},
        {"setMilliseconds", dSet<false, 6>}, {"setUTCMilliseconds", dSet<true, 6>},
    };
    for (auto& f : fns)
        vm.method(vm.dateProto, f.n, f.f);
}

} // namespace rt::avm1
