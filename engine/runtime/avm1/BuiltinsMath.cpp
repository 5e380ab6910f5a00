// Math: the functions, the constants and the ASnative(200, n) table.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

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

    installDate(vm, g);
}

} // namespace rt::avm1
