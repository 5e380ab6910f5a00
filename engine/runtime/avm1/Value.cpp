#include "runtime/avm1/Value.h"
#include "base/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace rt::avm1 {

std::string numberToString(double n)
{
    if (std::isnan(n))
        return "NaN";
    if (std::isinf(n))
        return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0)
        return "0";
    if (std::fabs(n) < 1e15 && n == std::floor(n)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", n);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", n);
    // printf pads the exponent to two digits ("1e-07"); Flash does not.
    std::string s = buf;
    auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        char sign = s[e + 1];
        std::string digits = s.substr(e + 2);
        while (digits.size() > 1 && digits[0] == '0')
            digits.erase(0, 1);
        s = mant + "e" + sign + digits;
    }
    return s;
}

std::string numberToRadix(double n, int radix)
{
    if (radix == 10 || radix < 2 || radix > 36)
        return numberToString(n);
    // Flash converts through a 32-bit integer for the other bases; NaN and
    // the infinities become the smallest one. Its digits come from signed
    // remainders, so that value (whose negation overflows) prints with
    // characters below '0': NaN.toString(16) is "-(0000000".
    int32_t i = std::isfinite(n) ? toInt32(n) : INT32_MIN;
    bool neg = i < 0;
    int32_t v = neg && i != INT32_MIN ? -i : i;
    std::string s;
    do {
        int d = int(v % radix);
        s.insert(s.begin(), char(d < 0 ? '0' + d : d < 10 ? '0' + d : 'a' + d - 10));
        v /= radix;
    } while (v);
    return neg ? "-" + s : s;
}

double conversionNaN()
{
    return -std::numeric_limits<double>::quiet_NaN();
}

static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

double stringToNumber(std::string_view s, int swfVersion)
{
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a]))
        ++a;
    // Trailing white space is not stripped: "5 " is NaN.
    std::string t(s.substr(a, b - a));
    if (swfVersion < 5) {
        // SWF 4 reads the longest numeric prefix and 0 when there is none.
        std::string digits;
        size_t i = 0;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            digits += t[i++];
        bool any = false;
        while (i < t.size() && std::isdigit((unsigned char)t[i]))
            digits += t[i++], any = true;
        if (i < t.size() && t[i] == '.') {
            digits += t[i++];
            while (i < t.size() && std::isdigit((unsigned char)t[i]))
                digits += t[i++], any = true;
        }
        if (any && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            size_t j = i + 1;
            if (j < t.size() && (t[j] == '+' || t[j] == '-'))
                ++j;
            if (j < t.size() && std::isdigit((unsigned char)t[j])) {
                digits += t.substr(i, j - i);
                while (j < t.size() && std::isdigit((unsigned char)t[j]))
                    digits += t[j++];
            }
        }
        return any ? std::strtod(digits.c_str(), nullptr) : 0.0;
    }
    if (t.empty())
        return conversionNaN();
    // Hexadecimal and octal texts are numbers from SWF 6 on.
    if (swfVersion < 6) {
        if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            return conversionNaN();
        goto decimal;
    }
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // Hex texts keep the low 32 bits, read as a signed value; a sign may
        // follow the prefix ("0x-10" is -16).
        size_t i = 2;
        bool neg = false;
        if (t[i] == '-' || t[i] == '+')
            neg = t[i++] == '-';
        if (i == t.size())
            return conversionNaN();
        uint32_t v = 0;
        for (; i < t.size(); ++i) {
            char c = t[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return conversionNaN();
            v = v * 16 + uint32_t(d);
        }
        return neg ? -double(int32_t(v)) : double(int32_t(v));
    }
    // A leading zero followed only by octal digits reads as octal, 32 bits
    // signed like hex; white space before it makes it decimal.
    if (a == 0) {
        size_t k = (t[0] == '+' || t[0] == '-') ? 1 : 0;
        if (t.size() > k + 1 && t[k] == '0') {
            bool oct = true;
            uint32_t v = 0;
            for (size_t j = k; j < t.size(); ++j) {
                if (t[j] < '0' || t[j] > '7') {
                    oct = false;
                    break;
                }
                v = v * 8 + uint32_t(t[j] - '0');
            }
            if (oct)
                return t[0] == '-' ? -double(int32_t(v)) : double(int32_t(v));
        }
    }
decimal:
    // Only plain decimal syntax: strtod would also take "inf", "nan" and hex floats.
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    bool digits = false;
    while (i < t.size() && std::isdigit((unsigned char)t[i]))
        ++i, digits = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit((unsigned char)t[i]))
            ++i, digits = true;
    }
    if (!digits)
        return conversionNaN();
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        bool ed = false;
        while (j < t.size() && std::isdigit((unsigned char)t[j]))
            ++j, ed = true;
        if (!ed)
            return conversionNaN();
        i = j;
    }
    if (i != t.size())
        return conversionNaN();
    return std::strtod(t.c_str(), nullptr);
}

int32_t toInt32(double n)
{
    return int32_t(toUint32(n));
}

uint32_t toUint32(double n)
{
    if (std::isnan(n) || std::isinf(n))
        return 0;
    double t = std::trunc(n);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return uint32_t(m);
}

std::string latin1ToUtf8(const std::string& s)
{
    std::string o;
    o.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80)
            o += char(c);
        else {
            o += char(0xC0 | (c >> 6));
            o += char(0x80 | (c & 0x3F));
        }
    }
    return o;
}

std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string o;
    o.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        uint32_t cp;
        int n;
        if (c < 0x80) cp = c, n = 1;
        else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
        else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
        else if ((c >> 3) == 30) cp = c & 0x07, n = 4;
        else {
            o += u'\uFFFD';
            ++i;
            continue;
        }
        if (i + size_t(n) > s.size()) {
            o += u'\uFFFD';
            break;
        }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = (unsigned char)s[i + size_t(k)];
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            o += u'\uFFFD';
            ++i;
            continue;
        }
        i += size_t(n);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            o += char16_t(0xD800 + (cp >> 10));
            o += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            o += char16_t(cp);
        }
    }
    return o;
}

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string o;
    o.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD; // a lone surrogate
        }
        base::appendUtf8(o, cp);
    }
    return o;
}

int compareText(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0;
    std::u16string x = utf8ToUtf16(a), y = utf8ToUtf16(b);
    auto next = [](const std::u16string& s, size_t& i) -> uint32_t {
        uint32_t c = s[i++];
        if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
        return c;
    };
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        uint32_t c = next(x, i), d = next(y, j);
        if (c != d)
            return c < d ? -1 : 1;
    }
    if (i < x.size())
        return 1;
    return j < y.size() ? -1 : 0;
}

const char* typeName(Type t)
{
    switch (t) {
    case Type::Undefined: return "undefined";
    case Type::Null: return "null";
    case Type::Boolean: return "boolean";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Object: return "object";
    }
    return "undefined";
}

} // namespace rt::avm1
