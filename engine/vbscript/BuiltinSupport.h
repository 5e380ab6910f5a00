#pragma once
// What the built-in function files share: argument access with the
// language's conversions, and the functions of the other files the table
// names. Each helper raises the runtime error itself and returns false.

#include "vbscript/Interpreter.h"

#include <string>
#include <vector>

namespace vbs::builtins {

using Args = std::vector<Variant>;
inline constexpr int32_t kMissing = int32_t(0x80020004);

inline bool missing(const Args& a, size_t i) { return i >= a.size() || (a[i].type() == VT::Error && a[i].intValue() == kMissing); }

inline bool fail(Interpreter& in, ErrNo e) { return in.raise(e); }
inline bool invalid(Interpreter& in) { return in.raise(int32_t(RuntimeError::InvalidCall)); }

inline bool str(Interpreter& in, const Variant& v, std::u16string& out)
{
    if (ErrNo e = toStr(v, out))
        return fail(in, e);
    return true;
}
inline bool lng(Interpreter& in, const Variant& v, int32_t& out)
{
    if (ErrNo e = toLong(v, out))
        return fail(in, e);
    return true;
}
inline bool dbl(Interpreter& in, const Variant& v, double& out)
{
    if (ErrNo e = toDouble(v, out))
        return fail(in, e);
    return true;
}
inline bool date(Interpreter& in, const Variant& v, double& out)
{
    if (ErrNo e = toDate(v, out))
        return fail(in, e);
    return true;
}
// The text of an argument: the string itself when it is one (no copy), else CStr's text in `tmp`.
inline const std::u16string* text(Interpreter& in, const Variant& v, std::u16string& tmp)
{
    if (v.isString())
        return &v.str();
    if (!str(in, v, tmp))
        return nullptr;
    return &tmp;
}

inline bool result(Interpreter& in, Variant& out, std::u16string s)
{
    if (!in.checkString(s.size()))
        return false;
    out = Variant::string(std::move(s));
    return true;
}

// Dates and formatting (BuiltinDates.cpp).
bool fnYear(Interpreter& in, Args& a, Variant& out);
bool fnMonth(Interpreter& in, Args& a, Variant& out);
bool fnDay(Interpreter& in, Args& a, Variant& out);
bool fnHour(Interpreter& in, Args& a, Variant& out);
bool fnMinute(Interpreter& in, Args& a, Variant& out);
bool fnSecond(Interpreter& in, Args& a, Variant& out);
bool fnWeekday(Interpreter& in, Args& a, Variant& out);
bool fnDateSerial(Interpreter& in, Args& a, Variant& out);
bool fnTimeSerial(Interpreter& in, Args& a, Variant& out);
bool fnDateValue(Interpreter& in, Args& a, Variant& out);
bool fnTimeValue(Interpreter& in, Args& a, Variant& out);
bool fnMonthName(Interpreter& in, Args& a, Variant& out);
bool fnWeekdayName(Interpreter& in, Args& a, Variant& out);
bool fnDateAdd(Interpreter& in, Args& a, Variant& out);
bool fnDateDiff(Interpreter& in, Args& a, Variant& out);
bool fnDatePart(Interpreter& in, Args& a, Variant& out);
bool fnFormatNumber(Interpreter& in, Args& a, Variant& out);
bool fnFormatCurrency(Interpreter& in, Args& a, Variant& out);
bool fnFormatPercent(Interpreter& in, Args& a, Variant& out);
bool fnFormatDateTime(Interpreter& in, Args& a, Variant& out);
bool fnNow(Interpreter& in, Args& a, Variant& out);
bool fnDate(Interpreter& in, Args& a, Variant& out);
bool fnTime(Interpreter& in, Args& a, Variant& out);
bool fnTimer(Interpreter& in, Args& a, Variant& out);

} // namespace vbs::builtins
