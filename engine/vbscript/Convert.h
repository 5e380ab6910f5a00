#pragma once
// Conversions between subtypes as the C* functions and the operators perform
// them, number and date formatting, and the operators themselves. Every
// function works on plain values: an object operand has already been replaced
// by its default member's value by the interpreter. A function that can fail
// returns a runtime error number, 0 on success.

#include "vbscript/Variant.h"

#include <string>

namespace vbs {

using ErrNo = int32_t;

// Banker's rounding (halves to the even neighbour), as CInt, CLng and \ round.
double roundHalfEven(double d);

// Parses the text of a number as the language accepts it in a string:
// blanks around, a sign, decimal digits with a point and an exponent, &H and &O.
bool parseNumber(std::u16string_view s, double& out);

ErrNo toDouble(const Variant& v, double& out);
ErrNo toLong(const Variant& v, int32_t& out);
ErrNo toInteger(const Variant& v, int16_t& out);
ErrNo toByte(const Variant& v, uint8_t& out);
ErrNo toBool(const Variant& v, bool& out);
ErrNo toCurrency(const Variant& v, Currency& out);
ErrNo toDate(const Variant& v, double& out);
ErrNo toSingle(const Variant& v, float& out);
ErrNo toStr(const Variant& v, std::u16string& out); // CStr: Null fails with 94

// The text CStr gives for a number: 15 significant digits for Double, 7 for Single.
std::u16string formatDouble(double d, int digits = 15);
std::u16string formatCurrency(Currency c);
std::u16string formatDate(double d); // general date form of the en-US locale

// OLE dates: days since 30 December 1899, the fraction being the time of day.
struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    int weekday = 7; // 1 = Sunday
};
DateParts splitDate(double d);
bool makeDate(int year, int month, int day, double& out); // month and day may overflow
double makeTime(int hour, int minute, int second);
bool parseDate(std::u16string_view s, double& out);

// Operators. `a` and `b` are plain values (no objects, no refs).
enum class BinOp : uint8_t {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
    Eq, Ne, Lt, Le, Gt, Ge,
    And, Or, Xor, Eqv, Imp,
};
ErrNo binaryOp(BinOp op, const Variant& a, const Variant& b, Variant& out);
ErrNo negate(const Variant& a, Variant& out);
ErrNo logicalNot(const Variant& a, Variant& out);

// Comparison result of two plain values: -1, 0, 1, or 2 when one is Null.
// `textual` compares strings without regard to case (StrComp with vbTextCompare).
ErrNo compareValues(const Variant& a, const Variant& b, int& out, bool textual = false);

// Case mapping of the letters scripts meet: ASCII, Latin-1 and Cyrillic.
char16_t toLowerChar(char16_t c);
char16_t toUpperChar(char16_t c);
std::u16string lower(std::u16string_view s);
std::u16string upper(std::u16string_view s);

// The name VarType's subtype has in TypeName.
const char* typeNameOf(VT t);

} // namespace vbs
