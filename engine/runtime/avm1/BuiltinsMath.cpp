// Math and Date. Dates keep milliseconds since 1970 (UTC) in `primitive`;
// local time is UTC here. FIXME: no time-zone offset is applied.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace rt::avm1 {

namespace {

double num(CallInfo& c, size_t i) { return i < c.count() ? c.vm.toNumber(c.arg(i)) : NAN; }

// Every Math function converts its first two arguments, in order, whether it
// uses them or not (valueOf runs even for the second argument of Math.abs).
struct MathArgs {
    double x = NAN, y = NAN;
    explicit MathArgs(CallInfo& c)
    {
        x = num(c, 0);
        if (c.vm.throwing())
            return;
        y = num(c, 1);
    }
};

#define MATH1(name, expr)                    \
    Value name(CallInfo& c)                  \
    {                                        \
        double x = MathArgs(c).x;            \
        return Value(double(expr));          \
    }
MATH1(mAbs, std::fabs(x))
MATH1(mAcos, std::acos(x))
MATH1(mAsin, std::asin(x))
MATH1(mAtan, std::atan(x))
MATH1(mCeil, std::ceil(x))
MATH1(mCos, std::cos(x))
MATH1(mExp, std::exp(x))
MATH1(mFloor, std::floor(x))
MATH1(mLog, std::log(x))
MATH1(mSin, std::sin(x))
MATH1(mSqrt, std::sqrt(x))
MATH1(mTan, std::tan(x))
#undef MATH1

Value mRound(CallInfo& c) { return Value(std::floor(MathArgs(c).x + 0.5)); }
Value mAtan2(CallInfo& c)
{
    MathArgs a(c);
    return Value(std::atan2(a.x, a.y));
}
Value mPow(CallInfo& c)
{
    MathArgs a(c);
    return Value(std::pow(a.x, a.y));
}
Value mRandom(CallInfo& c)
{
    MathArgs a(c);
    return Value(double(std::rand()) / (double(RAND_MAX) + 1.0));
}
Value mMin(CallInfo& c)
{
    if (!c.count())
        return Value(INFINITY);
    MathArgs m(c);
    double a = m.x, b = c.count() > 1 ? m.y : NAN;
    if (std::isnan(a) || std::isnan(b))
        return Value(NAN);
    return Value(a < b ? a : b);
}
Value mMax(CallInfo& c)
{
    if (!c.count())
        return Value(-INFINITY);
    MathArgs m(c);
    double a = m.x, b = c.count() > 1 ? m.y : NAN;
    if (std::isnan(a) || std::isnan(b))
        return Value(NAN);
    return Value(a > b ? a : b);
}
// A Math table index with no function behind it.
Value mNone(CallInfo& c)
{
    MathArgs a(c);
    return Value(NAN);
}

// ---- Date ----

double nowMs()
{
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

double dayFromYear(double y) { return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400); }
double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date) || std::fabs(year) > 400000)
        return NAN;
    month = std::trunc(month);
    double y = year + std::floor(month / 12);
    double m = std::fmod(month, 12);
    if (m < 0)
        m += 12;
    static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0;
    double d = dayFromYear(y) + cum[int(m)] + (leap && m >= 2 ? 1 : 0);
    return d + date - 1;
}

struct Fields {
    double year, month, date, hours, minutes, seconds, ms, day;
};

// Times beyond +-8.64e15 ms (or NaN) are no date at all.
bool validTime(double t) { return std::isfinite(t) && std::fabs(t) <= 8.64e15; }

Fields split(double t)
{
    Fields f{};
    if (!validTime(t))
        return Fields{NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    double days = std::floor(t / 86400000.0);
    double msInDay = t - days * 86400000.0;
    f.day = std::fmod(days + 4, 7);
    if (f.day < 0)
        f.day += 7;
    double y = std::floor(days / 365.2425) + 1970;
    while (dayFromYear(y) > days)
        --y;
    while (dayFromYear(y + 1) <= days)
        ++y;
    f.year = y;
    double doy = days - dayFromYear(y);
    bool leap = (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0;
    int mdays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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
    return makeDay(f.year, f.month, f.date) * 86400000.0 + f.hours * 3600000.0 + f.minutes * 60000.0 + f.seconds * 1000.0 + f.ms;
}

Object* thisDate(CallInfo& c)
{
    Object* o = c.thisObject();
    return o && o->kind() == Kind::Date ? o : nullptr;
}

Value dateCtor(CallInfo& c)
{
    if (!c.construct) {
        Object* d = c.vm.alloc<Object>(c.vm.dateProto, c.vm.caseInsensitive(), Kind::Date);
        d->primitive = Value(nowMs());
        return Value(c.vm.toString(Value(d)));
    }
    Object* o = c.thisObject();
    o->setKind(Kind::Date);
    double t;
    if (!c.count() || (c.count() == 1 && c.arg(0).isUndefined()))
        t = nowMs();
    else if (c.count() == 1)
        t = c.vm.toNumber(c.arg(0));
    else {
        Fields f{};
        f.year = num(c, 0);
        if (f.year >= 0 && f.year <= 99)
            f.year += 1900;
        f.month = num(c, 1);
        f.date = c.count() > 2 ? num(c, 2) : 1;
        f.hours = c.count() > 3 ? num(c, 3) : 0;
        f.minutes = c.count() > 4 ? num(c, 4) : 0;
        f.seconds = c.count() > 5 ? num(c, 5) : 0;
        f.ms = c.count() > 6 ? num(c, 6) : 0;
        t = compose(f);
    }
    o->primitive = Value(validTime(t) ? t : NAN);
    return c.thisv;
}

Value dateGetTime(CallInfo& c)
{
    Object* d = thisDate(c);
    return d ? d->primitive : Value();
}

#define DATE_GET(name, field)                                                    \
    Value name(CallInfo& c)                                                      \
    {                                                                            \
        Object* d = thisDate(c);                                                 \
        if (!d)                                                                  \
            return Value();                                                      \
        double t = d->primitive.asNumber();                                      \
        if (!validTime(t))                                                       \
            return Value(NAN);                                                   \
        return Value(split(t).field);                                            \
    }
DATE_GET(dGetFullYear, year)
DATE_GET(dGetMonth, month)
DATE_GET(dGetDate, date)
DATE_GET(dGetDay, day)
DATE_GET(dGetHours, hours)
DATE_GET(dGetMinutes, minutes)
DATE_GET(dGetSeconds, seconds)
DATE_GET(dGetMilliseconds, ms)
#undef DATE_GET

Value dGetYear(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    return Value(split(d->primitive.asNumber()).year - 1900);
}

Value dSetTime(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    d->primitive = Value(num(c, 0));
    return d->primitive;
}

// Setters share one shape: replace some fields, recompose.
template <int First> Value dSetFields(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    Fields f = split(d->primitive.asNumber());
    double* slots[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    for (size_t i = 0; i < c.count() && First + i < 7; ++i)
        *slots[First + i] = num(c, i);
    d->primitive = Value(compose(f));
    return d->primitive;
}

Value dToString(CallInfo& c)
{
    Object* d = thisDate(c);
    if (!d)
        return Value();
    double t = d->primitive.asNumber();
    if (!validTime(t))
        return Value("Invalid Date");
    Fields f = split(t);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT+0000 %d", days[int(f.day)], months[int(f.month)], int(f.date), int(f.hours), int(f.minutes), int(f.seconds), int(f.year));
    return Value(buf);
}

Value dateUTC(CallInfo& c)
{
    Fields f{};
    f.year = num(c, 0);
    if (f.year >= 0 && f.year <= 99)
        f.year += 1900;
    f.month = num(c, 1);
    f.date = c.count() > 2 ? num(c, 2) : 1;
    f.hours = c.count() > 3 ? num(c, 3) : 0;
    f.minutes = c.count() > 4 ? num(c, 4) : 0;
    f.seconds = c.count() > 5 ? num(c, 5) : 0;
    f.ms = c.count() > 6 ? num(c, 6) : 0;
    return Value(compose(f));
}

} // namespace

void installMath(Vm& vm, Object* g)
{
    Object* m = vm.newObject();
    g->putFlags("Math", Value(m), kDontEnum);
    struct { const char* n; NativeFn f; } fns[] = {
        {"abs", mAbs}, {"acos", mAcos}, {"asin", mAsin}, {"atan", mAtan}, {"atan2", mAtan2}, {"ceil", mCeil},
        {"cos", mCos}, {"exp", mExp}, {"floor", mFloor}, {"log", mLog}, {"max", mMax}, {"min", mMin},
        {"pow", mPow}, {"random", mRandom}, {"round", mRound}, {"sin", mSin}, {"sqrt", mSqrt}, {"tan", mTan},
    };
    for (auto& f : fns)
        vm.method(m, f.n, f.f);
    // Math's table: ASnative(200, n).
    const char* order[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log", "sqrt", "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
    for (int i = 0; i < int(std::size(order)); ++i)
        vm.natives[{200, i}] = vm.get(m, order[i]).asObject();
    vm.natives[{200, -1}] = vm.newNative(mNone);
    uint16_t cf = kDontEnum | kDontDelete | kReadOnly;
    m->putFlags("E", Value(M_E), cf);
    m->putFlags("LN10", Value(M_LN10), cf);
    m->putFlags("LN2", Value(M_LN2), cf);
    m->putFlags("LOG10E", Value(M_LOG10E), cf);
    m->putFlags("LOG2E", Value(M_LOG2E), cf);
    m->putFlags("PI", Value(M_PI), cf);
    m->putFlags("SQRT1_2", Value(M_SQRT1_2), cf);
    m->putFlags("SQRT2", Value(M_SQRT2), cf);

    vm.dateProto = vm.newObject();
    FunctionObject* ctor = vm.makeClass("Date", dateCtor, vm.dateProto, g);
    ctor->constructsKind = Kind::Date;
    vm.method(ctor, "UTC", dateUTC);
    Object* p = vm.dateProto;
    struct { const char* n; NativeFn f; } dfns[] = {
        {"getTime", dateGetTime}, {"valueOf", dateGetTime}, {"setTime", dSetTime}, {"toString", dToString},
        {"getFullYear", dGetFullYear}, {"getUTCFullYear", dGetFullYear}, {"getYear", dGetYear},
        {"getMonth", dGetMonth}, {"getUTCMonth", dGetMonth}, {"getDate", dGetDate}, {"getUTCDate", dGetDate},
        {"getDay", dGetDay}, {"getUTCDay", dGetDay}, {"getHours", dGetHours}, {"getUTCHours", dGetHours},
        {"getMinutes", dGetMinutes}, {"getUTCMinutes", dGetMinutes}, {"getSeconds", dGetSeconds},
        {"getUTCSeconds", dGetSeconds}, {"getMilliseconds", dGetMilliseconds}, {"getUTCMilliseconds", dGetMilliseconds},
        {"setFullYear", dSetFields<0>}, {"setUTCFullYear", dSetFields<0>}, {"setMonth", dSetFields<1>},
        {"setUTCMonth", dSetFields<1>}, {"setDate", dSetFields<2>}, {"setUTCDate", dSetFields<2>},
        {"setHours", dSetFields<3>}, {"setUTCHours", dSetFields<3>}, {"setMinutes", dSetFields<4>},
        {"setUTCMinutes", dSetFields<4>}, {"setSeconds", dSetFields<5>}, {"setUTCSeconds", dSetFields<5>},
        {"setMilliseconds", dSetFields<6>}, {"setUTCMilliseconds", dSetFields<6>},
    };
    for (auto& f : dfns)
        vm.method(p, f.n, f.f);
    vm.method(p, "getTimezoneOffset", [](CallInfo&) { return Value(0.0); });
}

} // namespace rt::avm1
