#pragma once
// Values of the ActionScript 1/2 machine: undefined, null, boolean, number,
// string and object references. Objects are owned by the Vm's heap; a Value
// only points at one. The conversions that need no object (number to text,
// text to number) live here; the ones that may call script (valueOf,
// toString) are Vm methods.

#include <cstdint>
#include <string>
#include <string_view>

namespace rt::avm1 {

class Object;

enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

class Value {
public:
    Value() = default;
    Value(bool b) : m_type(Type::Boolean), m_num(b ? 1 : 0) {}
    Value(double n) : m_type(Type::Number), m_num(n) {}
    Value(int n) : m_type(Type::Number), m_num(n) {}
    Value(uint32_t n) : m_type(Type::Number), m_num(n) {}
    Value(std::string s) : m_type(Type::String), m_str(std::move(s)) {}
    Value(const char* s) : m_type(Type::String), m_str(s) {}
    Value(std::string_view s) : m_type(Type::String), m_str(s) {}
    Value(Object* o) : m_type(o ? Type::Object : Type::Null), m_obj(o) {}
    static Value null() { Value v; v.m_type = Type::Null; return v; }
    static Value undefined() { return Value(); }

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNullish() const { return m_type == Type::Undefined || m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Boolean; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isObject() const { return m_type == Type::Object; }

    bool asBool() const { return m_num != 0; }
    double asNumber() const { return m_num; }
    const std::string& asString() const { return m_str; }
    Object* asObject() const { return m_type == Type::Object ? m_obj : nullptr; }

private:
    Type m_type = Type::Undefined;
    double m_num = 0;
    Object* m_obj = nullptr;
    std::string m_str;
};

// Text of a number as Flash Player prints it: integers plainly, otherwise 15
// significant digits, exponent form below 1e-5 and from 1e15 ("1e+15", "1e-7").
std::string numberToString(double n);
// Number.prototype.toString(radix) for radix 2..36 (integers only; fractions
// are printed in base 10 as Flash does).
std::string numberToRadix(double n, int radix);
// The NaN a failed text-to-number conversion gives. Its bits differ from the
// global NaN's, and Equals2 tells them apart: two numbers with the same bits
// are equal, so NaN == NaN holds for the constant but not for Number("x").
double conversionNaN();
// Text to number: decimal with optional exponent, "0x" hex, surrounding white
// space; anything else is NaN. Before SWF 5 the empty text is 0, after NaN.
double stringToNumber(std::string_view s, int swfVersion);
// ECMA ToInt32 / ToUint32 on a number.
int32_t toInt32(double n);
uint32_t toUint32(double n);
// Latin-1 bytes (the texts of SWF 5 movies) as UTF-8.
std::string latin1ToUtf8(const std::string& s);
// UTF-8 to UTF-16 and back; bad bytes become U+FFFD, a lone surrogate half
// keeps its three-byte form. Strings index by UTF-16 units.
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
// A text as it is printed: surrogate halves stored one by one pair into their
// character, a half left alone is U+FFFD.
std::string printableText(std::string_view s);
// Orders two texts by their characters' code points (negative, 0, positive),
// as the relational actions do. Surrogate halves stored one by one (as some
// compilers write them) count as the character they pair into.
int compareText(std::string_view a, std::string_view b);
// Whether two texts hold the same characters: a character written whole
// equals its two surrogate halves stored one by one.
inline bool sameText(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Halves are stored with the lead byte 0xED; without one the bytes decide.
    if (a.find('\xED') == std::string_view::npos && b.find('\xED') == std::string_view::npos)
        return false;
    return compareText(a, b) == 0;
}
// The player's case mapping of UTF-16 units and of whole texts (CaseMap.cpp).
char16_t unitToUpper(char16_t c);
char16_t unitToLower(char16_t c);
std::string textToUpper(std::string_view s);
std::string textToLower(std::string_view s);
// The name of a type as typeof gives it (objects are refined by the caller).
const char* typeName(Type t);

} // namespace rt::avm1
