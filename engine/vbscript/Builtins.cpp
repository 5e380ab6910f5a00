// The built-in functions and the vb* constants.

#include "vbscript/BuiltinSupport.h"
#include "vbscript/Objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace vbs {

using namespace builtins;

namespace {

// Windows-1251, the code page Asc and Chr use for characters past ASCII.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};
// Expects 0 to 255; callers check or mask first. The range from 0xC0 up is one unbroken run of
// Cyrillic letters and is computed, so 0xE0 gives U+0430; the table covers just 0x80 to 0xBF.
char16_t fromAnsi(int c)
{
    if (c < 0x80) return char16_t(c);
    if (c >= 0xC0) return char16_t(0x410 + (c - 0xC0));
    return kCp1251High[c - 0x80];
}
// The inverse of fromAnsi. The table is searched in order, and a character the code page lacks
// becomes a question mark rather than an error.
int toAnsi(char16_t c)
{
    if (c < 0x80) return c;
    if (c >= 0x410 && c <= 0x44F) return 0xC0 + (c - 0x410);
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[i] == c)
            return 0x80 + i;
    return '?';
}

// ---- conversions ----

bool fnCBool(Interpreter& in, Args& a, Variant& out)
{
    bool b;
    if (ErrNo e = toBool(a[0], b)) return fail(in, e);
    out = Variant::boolean(b);
    return true;
}
bool fnCByte(Interpreter& in, Args& a, Variant& out)
{
    // The numeric conversions in this group share one pattern: convert into a local, raise the
    // error the conversion reports, and touch `out` only on success.
    uint8_t b;
    if (ErrNo e = toByte(a[0], b)) return fail(in, e);
    out = Variant::byte(b);
    return true;
}
bool fnCCur(Interpreter& in, Args& a, Variant& out)
{
    Currency c;
    if (ErrNo e = toCurrency(a[0], c)) return fail(in, e);
    out = Variant::currency(c);
    return true;
}
bool fnCDate(Interpreter& in, Args& a, Variant& out)
{
    double d;
    if (!date(in, a[0], d)) return false;
    out = Variant::date(d);
    return true;
}
bool fnCDbl(Interpreter& in, Args& a, Variant& out)
{
    double d;
    if (!dbl(in, a[0], d)) return false;
    out = Variant::dbl(d);
    return true;
}
bool fnCInt(Interpreter& in, Args& a, Variant& out)
{
    int16_t i;
    if (ErrNo e = toInteger(a[0], i)) return fail(in, e);
    out = Variant::integer(i);
    return true;
}
bool fnCLng(Interpreter& in, Args& a, Variant& out)
{
    int32_t i;
    if (!lng(in, a[0], i)) return false;
    out = Variant::lng(i);
    return true;
}
bool fnCSng(Interpreter& in, Args& a, Variant& out)
{
    float f;
    if (ErrNo e = toSingle(a[0], f)) return fail(in, e);
    out = Variant::single(f);
    return true;
}
bool fnCStr(Interpreter& in, Args& a, Variant& out)
{
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    out = Variant::string(std::move(s));
    return true;
}

// Shared by Hex and Oct. The argument goes through a Long, and a negative one prints as its two's
// complement: -1 as a Long is FFFFFFFF, as an Integer FFFF.
bool fnHexOct(Interpreter& in, Args& a, Variant& out, bool hex)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    int32_t v;
    if (!lng(in, a[0], v)) return false;
    uint32_t u = uint32_t(v);
    // An Integer or Byte argument shows its 16 bits.
    if ((a[0].type() == VT::Integer || a[0].type() == VT::Byte || a[0].type() == VT::Boolean || a[0].isEmpty()) && v < 0)
        u &= 0xFFFF;
    // Octal is the longer form: 32 bits take at most 11 digits, which fits with the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, hex ? "%X" : "%o", u);
    out = Variant::string(std::string_view(buf));
    return true;
}
bool fnHex(Interpreter& in, Args& a, Variant& out) { return fnHexOct(in, a, out, true); }
bool fnOct(Interpreter& in, Args& a, Variant& out) { return fnHexOct(in, a, out, false); }

// ---- strings ----

bool fnLen(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string tmp;
    // Borrows the string when the argument already is one, so measuring a long string makes no
    // copy. `tmp` has to outlive `s`, since it may be what `s` points at.
    const std::u16string* s = text(in, a[0], tmp);
    if (!s) return false;
    out = Variant::lng(int32_t(s->size()));
    return true;
}
bool fnLenB(Interpreter& in, Args& a, Variant& out)
{
    if (!fnLen(in, a, out)) return false;
    // Two bytes for each UTF-16 unit. A Null from Len is passed on unchanged.
    if (!out.isNull()) out = Variant::lng(int32_t(out.intValue() * 2));
    return true;
}
bool fnLeft(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s;
    int32_t n;
    if (!str(in, a[0], s) || !lng(in, a[1], n)) return false;
    if (n < 0) return invalid(in);
    // substr stops at the end of the string, so a count beyond the length returns the whole text.
    out = Variant::string(s.substr(0, size_t(n)));
    return true;
}
bool fnRight(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s;
    int32_t n;
    if (!str(in, a[0], s) || !lng(in, a[1], n)) return false;
    if (n < 0) return invalid(in);
    // The clamp is needed because the start is found by subtraction; a count larger than the size
    // would wrap around to a huge offset.
    size_t k = std::min(size_t(n), s.size());
    out = Variant::string(s.substr(s.size() - k));
    return true;
}
bool fnMid(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string tmp;
    const std::u16string* s = text(in, a[0], tmp);
    // -1 stands for "no length given". The check below tells an omitted length from an explicit
    // -1, which is an error.
    int32_t st, n = -1;
    if (!s || !lng(in, a[1], st)) return false;
    if (!missing(a, 2) && !lng(in, a[2], n)) return false;
    if (st < 1 || (!missing(a, 2) && n < 0)) return invalid(in);
    // A start past the end gives an empty string rather than an error, and it also keeps substr
    // from throwing on an offset beyond the size.
    if (size_t(st) > s->size()) { out = Variant::string(u""); return true; }
    out = Variant::string(s->substr(size_t(st) - 1, n < 0 ? std::u16string::npos : size_t(n)));
    return true;
}
bool fnCase(Interpreter& in, Args& a, Variant& out, bool up)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    out = Variant::string(up ? upper(s) : lower(s));
    return true;
}
bool fnUCase(Interpreter& in, Args& a, Variant& out) { return fnCase(in, a, out, true); }
bool fnLCase(Interpreter& in, Args& a, Variant& out) { return fnCase(in, a, out, false); }
// Removes plain spaces only; tabs and line breaks stay. For a string made up of spaces, the first
// loop moves `b` up to `e`, so the second has nothing to do and the result is empty.
bool fnTrimKind(Interpreter& in, Args& a, Variant& out, bool left, bool right)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    size_t b = 0, e = s.size();
    if (left) while (b < e && s[b] == u' ') ++b;
    if (right) while (e > b && s[e - 1] == u' ') --e;
    out = Variant::string(s.substr(b, e - b));
    return true;
}
bool fnTrim(Interpreter& in, Args& a, Variant& out) { return fnTrimKind(in, a, out, true, true); }
bool fnLTrim(Interpreter& in, Args& a, Variant& out) { return fnTrimKind(in, a, out, true, false); }
bool fnRTrim(Interpreter& in, Args& a, Variant& out) { return fnTrimKind(in, a, out, false, true); }
bool fnSpace(Interpreter& in, Args& a, Variant& out)
{
    int32_t n;
    if (!lng(in, a[0], n)) return false;
    if (n < 0) return invalid(in);
    // Asked before the string is built, so that a huge count is refused without allocating the
    // memory.
    if (!in.checkString(size_t(n))) return false;
    out = Variant::string(std::u16string(size_t(n), u' '));
    return true;
}
bool fnString(Interpreter& in, Args& a, Variant& out)
{
    // Null as the character gives Null before the count is looked at, so a bad count goes
    // unreported in that case.
    if (a[1].isNull()) { out = Variant::null(); return true; }
    int32_t n;
    if (!lng(in, a[0], n)) return false;
    if (n < 0) return invalid(in);
    char16_t c;
    // A string supplies its first character, so "65" repeats the digit 6, while the number 65
    // repeats the letter A.
    if (a[1].isString()) {
        if (a[1].str().empty()) return invalid(in);
        c = a[1].str()[0];
    } else {
        int32_t code;
        if (!lng(in, a[1], code)) return false;
        // Codes wrap to one byte and don't fail: 321 & 0xFF is 65. The mask also meets fromAnsi's
        // precondition.
        c = fromAnsi(code & 0xFF);
    }
    if (!in.checkString(size_t(n))) return false;
    out = Variant::string(std::u16string(size_t(n), c));
    return true;
}
bool fnStrReverse(Interpreter& in, Args& a, Variant& out)
{
    // Null is an error here, whereas most of the string functions above return Null for it.
    if (a[0].isNull()) return invalid(in);
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    std::reverse(s.begin(), s.end());
    out = Variant::string(std::move(s));
    return true;
}
// Reads the optional comparison argument: omitted or 0 is binary, 1 ignores case. 2 is accepted
// and acts as binary; other values raise an error.
bool compareMode(Interpreter& in, const Args& a, size_t i, bool& textual)
{
    textual = false;
    if (missing(a, i)) return true;
    int32_t m;
    if (!lng(in, a[i], m)) return false;
    if (m < 0 || m > 2) return invalid(in);
    textual = m == 1;
    return true;
}
// Returns a zero-based position or npos. For a textual search both strings are lowered, and
// callers apply the position to the original text, so lower() must keep the length unchanged.
size_t findIn(const std::u16string& s, const std::u16string& f, size_t from, bool textual)
{
    if (!textual) return s.find(f, from);
    return lower(s).find(lower(f), from);
}
size_t rfindIn(const std::u16string& s, const std::u16string& f, size_t from, bool textual)
{
    if (!textual) return s.rfind(f, from);
    return lower(s).rfind(lower(f), from);
}
bool fnInStr(Interpreter& in, Args& a, Variant& out)
{
    size_t base = 0;
    int32_t start = 1;
    // The start position is an optional first argument, recognised by the count alone: with three
    // or more, the strings move one place along. A comparison mode therefore can't be given
    // without a start.
    if (a.size() >= 3) {
        if (a[0].isNull()) return in.raise(int32_t(RuntimeError::InvalidNull));
        if (!lng(in, a[0], start)) return false;
        base = 1;
    }
    if (start < 1) return invalid(in);
    if (a[base].isNull() || a[base + 1].isNull()) { out = Variant::null(); return true; }
    std::u16string s, f;
    bool textual;
    if (!str(in, a[base], s) || !str(in, a[base + 1], f) || !compareMode(in, a, base + 2, textual)) return false;
    // Tested before the empty search string, so searching an empty text gives 0 even for an empty
    // string. Otherwise an empty search string is found at `start`.
    if (size_t(start) > s.size()) { out = Variant::lng(0); return true; }
    if (f.empty()) { out = Variant::lng(start); return true; }
    // Positions are one-based outside and zero-based here. InStr(3, "abcabc", "b") searches from
    // offset 2, finds offset 4 and returns 5.
    size_t p = findIn(s, f, size_t(start) - 1, textual);
    out = Variant::lng(p == std::u16string::npos ? 0 : int32_t(p) + 1);
    return true;
}
bool fnInStrRev(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull() || a[1].isNull()) { out = Variant::null(); return true; }
    std::u16string s, f;
    int32_t start = -1;
    bool textual;
    if (!str(in, a[0], s) || !str(in, a[1], f)) return false;
    if (!missing(a, 2) && !lng(in, a[2], start)) return false;
    if (!compareMode(in, a, 3, textual)) return false;
    if (start == 0 || start < -1) return invalid(in);
    // -1, whether omitted or passed, means the end of the string.
    if (start == -1) start = int32_t(s.size());
    if (size_t(start) > s.size()) { out = Variant::lng(0); return true; }
    if (f.empty()) { out = Variant::lng(start); return true; }
    // Without this the subtraction below would wrap around, and the search would begin at the end
    // of the text.
    if (f.size() > size_t(start)) { out = Variant::lng(0); return true; }
    // `start` is the last character the match may cover, so the match must begin at least its own
    // length before that. InStrRev("abcabc", "bc", 5) looks at offset 3 or lower, finds 1 and
    // returns 2.
    size_t p = rfindIn(s, f, size_t(start) - f.size(), textual);
    out = Variant::lng(p == std::u16string::npos ? 0 : int32_t(p) + 1);
    return true;
}
bool fnReplace(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s, f, r;
    int32_t start = 1, count = -1;
    bool textual;
    if (!str(in, a[0], s) || !str(in, a[1], f) || !str(in, a[2], r)) return false;
    if (!missing(a, 3) && !lng(in, a[3], start)) return false;
    if (!missing(a, 4) && !lng(in, a[4], count)) return false;
    if (!compareMode(in, a, 5, textual)) return false;
    if (start < 1 || count < -1) return invalid(in);
    // The result begins at `start`, as the language's Replace returns it.
    std::u16string src = size_t(start) > s.size() ? u"" : s.substr(size_t(start) - 1);
    // With nothing to replace, the text before `start` is still dropped.
    if (f.empty() || count == 0) { out = Variant::string(src); return true; }
    std::u16string res;
    // Matches are looked for in lowered copies while the output is taken from `src`, so untouched
    // text keeps its case. Replacing "A" by "o" in "Banana" textually gives "Bonono". Offsets are
    // shared, so both copies must have equal length.
    std::u16string hay = textual ? lower(src) : src;
    std::u16string needle = textual ? lower(f) : f;
    size_t pos = 0;
    int done = 0;
    while (count < 0 || done < count) {
        size_t p = hay.find(needle, pos);
        if (p == std::u16string::npos) break;
        res.append(src, pos, p - pos);
        res += r;
        // The search goes on after the match in the source, so inserted text isn't searched again
        // and a replacement that contains the search string can't loop.
        pos = p + f.size();
        ++done;
        // Checked on each round so that a growing result is stopped early; the final check in
        // result() covers the tail.
        if (!in.checkString(res.size())) return false;
    }
    res.append(src, pos, std::u16string::npos);
    return result(in, out, std::move(res));
}
bool fnStrComp(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull() || a[1].isNull()) { out = Variant::null(); return true; }
    std::u16string x, y;
    bool textual;
    if (!str(in, a[0], x) || !str(in, a[1], y) || !compareMode(in, a, 2, textual)) return false;
    int c;
    // Both sides were turned into strings first, so numeric arguments are compared by their text.
    compareValues(Variant::string(x), Variant::string(y), c, textual);
    out = Variant::integer(int16_t(c));
    return true;
}
// `wide` returns the UTF-16 unit itself, otherwise the code page byte. An empty string has no
// first character and is an error.
bool fnAsc(Interpreter& in, Args& a, Variant& out, bool wide)
{
    if (a[0].isNull()) return in.raise(int32_t(RuntimeError::InvalidNull));
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    if (s.empty()) return invalid(in);
    // The result is a 16-bit Integer, so wide codes from 0x8000 up come out negative: U+FFFF gives
    // -1.
    out = Variant::integer(wide ? int16_t(s[0]) : int16_t(toAnsi(s[0])));
    return true;
}
bool fnAscA(Interpreter& in, Args& a, Variant& out) { return fnAsc(in, a, out, false); }
bool fnAscW(Interpreter& in, Args& a, Variant& out) { return fnAsc(in, a, out, true); }
bool fnAscB(Interpreter& in, Args& a, Variant& out)
{
    if (!fnAsc(in, a, out, true)) return false;
    // The low byte of the first character, which is its first byte in UTF-16LE order: U+0410 gives
    // 16.
    out = Variant::integer(int16_t(out.intValue() & 0xFF));
    return true;
}
bool fnChr(Interpreter& in, Args& a, Variant& out)
{
    int32_t c;
    if (!lng(in, a[0], c)) return false;
    if (c < 0 || c > 255) return invalid(in);
    out = Variant::string(std::u16string(1, fromAnsi(c)));
    return true;
}
bool fnChrW(Interpreter& in, Args& a, Variant& out)
{
    int32_t c;
    if (!lng(in, a[0], c)) return false;
    // Negative codes are accepted because AscW returns them. ChrW(-1) masks to 0xFFFF, so the two
    // functions undo each other.
    if (c < -32768 || c > 65535) return invalid(in);
    out = Variant::string(std::u16string(1, char16_t(c & 0xFFFF)));
    return true;
}
bool fnChrB(Interpreter& in, Args& a, Variant& out)
{
    int32_t c;
    if (!lng(in, a[0], c)) return false;
    if (c < 0 || c > 255) return invalid(in);
    // No code page here: ChrB(200) is U+00C8, whereas Chr(200) maps to U+0418.
    out = Variant::string(std::u16string(1, char16_t(c)));
    return true;
}
// The byte functions see a string as its UTF-16LE bytes; an odd byte left
// over becomes a character of its own.
std::string bytesOf(const std::u16string& s)
{
    std::string b;
    b.reserve(s.size() * 2);
    for (char16_t c : s) {
        // Low byte first; fromBytes reads the pairs back in the same order.
        b += char(c & 0xFF);
        b += char(c >> 8);
    }
    return b;
}
std::u16string fromBytes(const std::string& b)
{
    std::u16string s;
    // The casts to uint8_t matter where char is signed: a byte of 0xFF would otherwise widen to -1
    // and set the high byte as well.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s += char16_t(uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8));
    if (b.size() % 2)
        s += char16_t(uint8_t(b.back()));
    return s;
}
// Counts and positions are in bytes. MidB("AB", 2, 2) takes the bytes 00 42 out of 41 00 42 00 and
// returns the single character U+4200.
bool byteSlice(Interpreter& in, Args& a, Variant& out, int kind) // 0 LeftB, 1 RightB, 2 MidB
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    std::string b = bytesOf(s);
    int32_t n = -1, st = 1;
    if (kind == 2) {
        if (!lng(in, a[1], st)) return false;
        if (!missing(a, 2) && !lng(in, a[2], n)) return false;
        if (st < 1 || (!missing(a, 2) && n < 0)) return invalid(in);
        out = Variant::string(size_t(st) > b.size() ? u"" : fromBytes(b.substr(size_t(st) - 1, n < 0 ? std::string::npos : size_t(n))));
        return true;
    }
    if (!lng(in, a[1], n)) return false;
    if (n < 0) return invalid(in);
    // Clamped for the same reason as in Right: RightB subtracts it from the size.
    size_t k = std::min(size_t(n), b.size());
    out = Variant::string(fromBytes(kind == 0 ? b.substr(0, k) : b.substr(b.size() - k)));
    return true;
}
bool fnLeftB(Interpreter& in, Args& a, Variant& out) { return byteSlice(in, a, out, 0); }
bool fnRightB(Interpreter& in, Args& a, Variant& out) { return byteSlice(in, a, out, 1); }
bool fnMidB(Interpreter& in, Args& a, Variant& out) { return byteSlice(in, a, out, 2); }
bool fnInStrB(Interpreter& in, Args& a, Variant& out)
{
    size_t base = 0;
    int32_t start = 1;
    if (a.size() >= 3) {
        if (!lng(in, a[0], start)) return false;
        base = 1;
    }
    if (start < 1) return invalid(in);
    if (a[base].isNull() || a[base + 1].isNull()) { out = Variant::null(); return true; }
    std::u16string s, f;
    if (!str(in, a[base], s) || !str(in, a[base + 1], f)) return false;
    std::string bs = bytesOf(s), bf = bytesOf(f);
    if (size_t(start) > bs.size()) { out = Variant::lng(0); return true; }
    if (bf.empty()) { out = Variant::lng(start); return true; }
    // Searches bytes, so a match may begin in the middle of a character and the answer is a byte
    // position: "B" in "AB" is found at 3.
    size_t p = bs.find(bf, size_t(start) - 1);
    out = Variant::lng(p == std::string::npos ? 0 : int32_t(p) + 1);
    return true;
}

bool fnSplit(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) return in.raise(int32_t(RuntimeError::InvalidNull));
    std::u16string s, d = u" ";
    int32_t limit = -1;
    bool textual;
    if (!str(in, a[0], s)) return false;
    if (!missing(a, 1) && !str(in, a[1], d)) return false;
    if (!missing(a, 2) && !lng(in, a[2], limit)) return false;
    if (!compareMode(in, a, 3, textual)) return false;
    if (limit < -1) return invalid(in);
    std::vector<Variant> parts;
    // An empty text, or a limit of 0, gives an array without elements, not one holding an empty
    // string.
    if (!s.empty() && limit != 0) {
        // An empty separator can't divide anything, and searching for it would never advance, so
        // the whole text becomes the single element.
        if (d.empty()) {
            parts.push_back(Variant::string(s));
        } else {
            size_t pos = 0;
            for (;;) {
                // The last permitted part takes all that remains, separators included: "a,b,c"
                // with a limit of 2 gives "a" and "b,c".
                if (limit > 0 && int32_t(parts.size()) == limit - 1) {
                    parts.push_back(Variant::string(s.substr(pos)));
                    break;
                }
                size_t p = findIn(s, d, pos, textual);
                if (p == std::u16string::npos) {
                    // This also covers text that ends in a separator: `pos` then equals the size,
                    // and an empty last element is added.
                    parts.push_back(Variant::string(s.substr(pos)));
                    break;
                }
                parts.push_back(Variant::string(s.substr(pos, p - pos)));
                pos = p + d.size();
                if (!in.checkArray(parts.size())) return false;
            }
        }
    }
    out = Variant::array(std::move(parts));
    return true;
}
bool fnJoin(Interpreter& in, Args& a, Variant& out)
{
    // Just one-dimensional arrays are accepted; one without dimensions fails here too.
    if (!a[0].isArray() || a[0].arr().upper.size() != 1) return fail(in, int32_t(RuntimeError::TypeMismatch));
    std::u16string d = u" ", res;
    if (!missing(a, 1) && !str(in, a[1], d)) return false;
    bool first = true;
    // Each element is copied because valueOf replaces an object by its default value in place, and
    // the caller's array must stay as it was.
    for (auto v : a[0].arr().items) {
        if (v.isObject() && !in.valueOf(v)) return false;
        std::u16string s;
        // A Null element adds nothing, but its separator is still written.
        if (!v.isNull() && !str(in, v, s)) return false;
        if (!first) res += d;
        res += s;
        first = false;
        if (!in.checkString(res.size())) return false;
    }
    out = Variant::string(std::move(res));
    return true;
}
bool fnFilter(Interpreter& in, Args& a, Variant& out)
{
    if (!a[0].isArray() || a[0].arr().upper.size() != 1) return fail(in, int32_t(RuntimeError::TypeMismatch));
    std::u16string f;
    bool include = true, textual;
    if (!str(in, a[1], f)) return false;
    if (!missing(a, 2)) {
        if (ErrNo e = toBool(a[2], include)) return fail(in, e);
    }
    if (!compareMode(in, a, 3, textual)) return false;
    std::vector<Variant> res;
    for (auto v : a[0].arr().items) {
        std::u16string s;
        if (v.isObject() && !in.valueOf(v)) return false;
        if (!str(in, v, s)) return false;
        // An empty search string is found in any element, so it keeps the lot, or none when
        // `include` is false.
        bool has = findIn(s, f, 0, textual) != std::u16string::npos;
        if (has == include) res.push_back(Variant::string(s));
    }
    out = Variant::array(std::move(res));
    return true;
}

bool isUnreserved(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'@' || c == u'*' || c == u'_'
        || c == u'+' || c == u'-' || c == u'.' || c == u'/';
}
bool fnEscape(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s, r;
    if (!str(in, a[0], s)) return false;
    char buf[8];
    for (char16_t c : s) {
        if (isUnreserved(c)) { r += c; continue; }
        // Codes below 256 take two hex digits and others four after a "u": a space becomes %20 and
        // U+0410 becomes %u0410. The longer form is six characters, so it fits the buffer.
        if (c < 256) std::snprintf(buf, sizeof buf, "%%%02X", unsigned(c));
        else std::snprintf(buf, sizeof buf, "%%u%04X", unsigned(c));
        r += ascii16(buf);
    }
    // Goes through the length check because escaping can make the text up to six times longer.
    return result(in, out, std::move(r));
}
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    // -1 marks a character that is no hex digit; Unescape uses it to recognise malformed
    // sequences.
    return -1;
}
bool fnUnescape(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    std::u16string s, r;
    if (!str(in, a[0], s)) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'%') {
            // The last of the six characters is at i + 5, so that index has to exist before any
            // digit is read.
            if (i + 5 < s.size() + 0 && (s[i + 1] == u'u' || s[i + 1] == u'U')) {
                int v = 0;
                bool ok = true;
                for (size_t k = 2; k < 6; ++k) {
                    int d = hexDigit(s[i + k]);
                    if (d < 0) { ok = false; break; }
                    v = v * 16 + d;
                }
                // Advances by five, and the loop adds the sixth. If a digit was bad, control falls
                // through and the percent sign is copied as it stands, with the characters after
                // it scanned as ordinary text.
                if (ok) { r += char16_t(v); i += 5; continue; }
            } else if (i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
                r += char16_t(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
                i += 2;
                continue;
            }
        }
        r += s[i];
    }
    out = Variant::string(std::move(r));
    return true;
}

// ---- maths ----

bool mathFn(Interpreter& in, Args& a, Variant& out, double (*f)(double), bool positive, bool nonNegative)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    double d;
    if (!dbl(in, a[0], d)) return false;
    // The two flags set the domain: `positive` refuses zero as well, which Log needs, while
    // `nonNegative` admits zero for Sqr.
    if ((positive && d <= 0) || (nonNegative && d < 0)) return invalid(in);
    double r = f(d);
    // A result outside the range of a double becomes an Overflow error instead of an infinity in
    // the script: Exp(710) ends here.
    if (std::isinf(r) || std::isnan(r)) return fail(in, int32_t(RuntimeError::Overflow));
    out = Variant::dbl(r);
    return true;
}
// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// mathFn takes.
bool fnSin(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::sin(x); }, false, false); }
bool fnCos(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::cos(x); }, false, false); }
bool fnTan(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::tan(x); }, false, false); }
bool fnAtn(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::atan(x); }, false, false); }
bool fnExp(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::exp(x); }, false, false); }
bool fnLog(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::log(x); }, true, false); }
bool fnSqr(Interpreter& in, Args& a, Variant& out) { return mathFn(in, a, out, [](double x) { return std::sqrt(x); }, false, true); }

bool fnAbs(Interpreter& in, Args& a, Variant& out)
{
    // Keeps the argument's type where the result fits, and widens where it doesn't. Strings and
    // other types not listed are converted and come back as Double.
    const Variant& v = a[0];
    switch (v.type()) {
    case VT::Null: out = v; return true;
    case VT::Empty: out = Variant::integer(0); return true;
    // The negative range reaches one further than the positive, so -32768 has no Integer
    // counterpart and becomes the Long 32768. A Boolean comes back as an Integer.
    case VT::Integer: case VT::Boolean: out = v.intValue() == -32768 ? Variant::lng(32768) : Variant::integer(int16_t(std::abs(v.intValue()))); return true;
    // The same edge for Long: the smallest value has no positive Long and becomes a Double.
    case VT::Long: out = v.intValue() == INT32_MIN ? Variant::dbl(2147483648.0) : Variant::lng(int32_t(std::abs(v.intValue()))); return true;
    case VT::Byte: out = v; return true;
    case VT::Single: out = Variant::single(float(std::fabs(v.realValue()))); return true;
    case VT::Currency: out = Variant::currency(Currency{std::abs(v.intValue())}); return true;
    default: {
        double d;
        if (!dbl(in, v, d)) return false;
        out = Variant::dbl(std::fabs(d));
        return true;
    }
    }
}
bool fnSgn(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    double d;
    if (!dbl(in, a[0], d)) return false;
    out = Variant::integer(int16_t(d > 0 ? 1 : d < 0 ? -1 : 0));
    return true;
}
// Int and Fix differ on negative fractions: Int goes down, so -2.5 gives -3, and Fix cuts towards
// zero, giving -2. Whole-number types pass through, and the type is otherwise kept where it can
// hold the result.
bool intFix(Interpreter& in, Args& a, Variant& out, bool isInt)
{
    const Variant& v = a[0];
    switch (v.type()) {
    case VT::Null: case VT::Integer: case VT::Long: case VT::Byte: out = v; return true;
    case VT::Empty: out = Variant::integer(0); return true;
    case VT::Boolean: out = Variant::integer(int16_t(v.intValue())); return true;
    case VT::Single: out = Variant::single(float(isInt ? std::floor(v.realValue()) : std::trunc(v.realValue()))); return true;
    case VT::Date: out = Variant::date(isInt ? std::floor(v.realValue()) : std::trunc(v.realValue())); return true;
    case VT::Currency: {
        int64_t s = v.intValue();
        // Currency is stored in ten-thousandths and stays in integers to remain exact. -2.5 is
        // -25000, which division cuts to -20000; Int then takes off 10000 more to reach -3, but
        // leaves an exact -2 alone.
        int64_t w = s / 10000 * 10000;
        if (isInt && s < 0 && w != s) w -= 10000;
        out = Variant::currency(Currency{w});
        return true;
    }
    default: {
        double d;
        if (!dbl(in, v, d)) return false;
        out = Variant::dbl(isInt ? std::floor(d) : std::trunc(d));
        return true;
    }
    }
}
bool fnInt(Interpreter& in, Args& a, Variant& out) { return intFix(in, a, out, true); }
bool fnFix(Interpreter& in, Args& a, Variant& out) { return intFix(in, a, out, false); }
bool fnRound(Interpreter& in, Args& a, Variant& out)
{
    if (a[0].isNull()) { out = Variant::null(); return true; }
    int32_t places = 0;
    if (!missing(a, 1) && !lng(in, a[1], places)) return false;
    if (places < 0) return invalid(in);
    const Variant& v = a[0];
    // Whole numbers come back unchanged with their type. A Boolean goes on through the rounding
    // and ends up as an Integer.
    if (v.isIntegral() && v.type() != VT::Boolean) { out = v; return true; }
    double d;
    if (!dbl(in, v, d)) return false;
    double scale = std::pow(10.0, places);
    // Halves go to the even neighbour; the scaled value is nudged to undo binary error.
    double x = d * scale;
    // Under the default rounding mode nearbyint sends exact halves to the even side: 2.5 gives 2
    // and 3.5 gives 4.
    double r = std::nearbyint(x);
    // Catches values that are halves in decimal but not quite in binary. 1.015 * 100 comes out
    // just under 101.5 and would round to 101; being within the tolerance, it is set to 101.5 and
    // rounds to 102, so the result is 1.02. The tolerance grows with the value, as the error does.
    if (std::fabs(x - r) != 0.5 && std::fabs(std::fabs(x - std::trunc(x)) - 0.5) < 1e-9 * std::max(1.0, std::fabs(x)))
        r = std::nearbyint(std::trunc(x) + (x < 0 ? -0.5 : 0.5));
    double res = places ? r / scale : r;
    if (v.type() == VT::Single) out = Variant::single(float(res));
    else if (v.type() == VT::Currency) out = Variant::currency(Currency{int64_t(std::llround(res * 10000))});
    else if (v.type() == VT::Boolean) out = Variant::integer(int16_t(res));
    else out = Variant::dbl(res);
    return true;
}
bool fnRnd(Interpreter& in, Args& a, Variant& out)
{
    // No argument acts like a positive one and asks for the next number.
    double arg = 1;
    if (!missing(a, 0) && !dbl(in, a[0], arg)) return false;
    // Nothing is lost in narrowing to Single: the value is a 24-bit integer divided by 2 to the
    // 24th, and a float holds 24 significant bits.
    out = Variant::single(float(in.rnd(arg)));
    return true;
}
bool fnRGB(Interpreter& in, Args& a, Variant& out)
{
    int32_t c[3];
    for (int i = 0; i < 3; ++i) {
        if (!lng(in, a[size_t(i)], c[i])) return false;
        if (c[i] < 0) return invalid(in);
        // Values above 255 are clamped, so one colour can't spill into the next; negative ones
        // have already raised an error.
        c[i] = std::min(c[i], 255);
    }
    // Red is in the lowest byte: RGB(0, 255, 0) is 65280, the same value as vbGreen.
    out = Variant::lng(c[0] + c[1] * 256 + c[2] * 65536);
    return true;
}

// ---- inspection ----

bool fnIsArray(Interpreter&, Args& a, Variant& out) { out = Variant::boolean(a[0].isArray()); return true; }
bool fnIsEmpty(Interpreter&, Args& a, Variant& out) { out = Variant::boolean(a[0].isEmpty()); return true; }
bool fnIsNull(Interpreter&, Args& a, Variant& out) { out = Variant::boolean(a[0].isNull()); return true; }
bool fnIsObject(Interpreter&, Args& a, Variant& out) { out = Variant::boolean(a[0].isObject()); return true; }
bool fnIsNumeric(Interpreter& in, Args& a, Variant& out)
{
    // Works on a copy, since valueOf replaces an object by its value.
    Variant v = a[0];
    if (v.isObject() && v.obj()) {
        if (!in.valueOf(v)) {
            // An object without a usable value is merely not numeric, so the error just raised is
            // taken back and the script goes on.
            in.pending = false;
            out = Variant::boolean(false);
            return true;
        }
    }
    double d;
    // A string counts if it parses as a number, whatever the value. Dates are excluded although
    // they are stored as numbers.
    bool r = v.type() == VT::String ? parseNumber(v.str(), d) : (v.isNumeric() && v.type() != VT::Date);
    out = Variant::boolean(r);
    return true;
}
bool fnIsDate(Interpreter&, Args& a, Variant& out)
{
    double d;
    // Dates and strings that parse as dates qualify; a plain number doesn't. The parsed value is
    // thrown away.
    out = Variant::boolean(a[0].type() == VT::Date || (a[0].isString() && parseDate(a[0].str(), d)));
    return true;
}
bool fnTypeName(Interpreter&, Args& a, Variant& out)
{
    const Variant& v = a[0];
    // An object variable that holds no object is reported as "Nothing"; otherwise the object names
    // its own type.
    if (v.isObject())
        out = Variant::string(v.obj() ? std::string_view(v.obj()->typeName()) : std::string_view("Nothing"));
    else
        out = Variant::string(std::string_view(typeNameOf(v.type())));
    return true;
}
bool fnVarType(Interpreter& in, Args& a, Variant& out)
{
    Variant v = a[0];
    if (v.isObject() && v.obj()) {
        // An object with a default property reports that value's type.
        Interpreter::ErrState saved = in.err;
        if (!in.valueOf(v)) {
            in.pending = false;
            in.err = saved;
            v = a[0];
        }
    }
    // The type tags are returned as they are, so their numeric values are visible to scripts and
    // must agree with constants such as vbString.
    out = Variant::integer(int16_t(v.type()));
    return true;
}
bool bound(Interpreter& in, Args& a, Variant& out, bool up)
{
    if (!a[0].isArray()) return fail(in, int32_t(RuntimeError::TypeMismatch));
    int32_t dim = 1;
    if (!missing(a, 1)) {
        // The dimension may be an object with a default value; a copy is resolved so that the
        // argument stays untouched.
        Variant d = a[1];
        if (d.isObject() && !in.valueOf(d)) return false;
        if (!lng(in, d, dim)) return false;
    }
    const ArrayData& arr = a[0].arr();
    // Dimensions are counted from 1. An array that has none yet fails here even for the default
    // dimension.
    if (dim < 1 || size_t(dim) > arr.upper.size()) return fail(in, int32_t(RuntimeError::SubscriptOutOfRange));
    // Just the upper bounds are stored; the lower bound is 0 for every dimension.
    out = Variant::lng(up ? arr.upper[size_t(dim) - 1] : 0);
    return true;
}
bool fnLBound(Interpreter& in, Args& a, Variant& out) { return bound(in, a, out, false); }
bool fnUBound(Interpreter& in, Args& a, Variant& out) { return bound(in, a, out, true); }
bool fnArray(Interpreter& in, Args& a, Variant& out)
{
    std::vector<Variant> items;
    for (auto& v : a) {
        // An omitted argument, as in Array(1, , 2), arrives as the missing marker and is refused
        // rather than stored.
        if (v.type() == VT::Error && v.intValue() == kMissing) return fail(in, int32_t(RuntimeError::InvalidCall));
        // Stores the value behind a reference, so later changes to a variable passed in don't
        // alter the array.
        items.push_back(v.deref());
    }
    out = Variant::array(std::move(items));
    return true;
}

// ---- the engine itself ----

bool fnEval(Interpreter& in, Args& a, Variant& out)
{
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    // The error, if any, is raised by the interpreter; the result goes straight into `out`.
    return in.runEval(s, out);
}
// Differs from ExecuteGlobal in the flag alone, which tells the interpreter whether the text runs
// in the global scope. Neither sets a result.
bool fnExecute(Interpreter& in, Args& a, Variant&)
{
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    return in.runExecute(s, false);
}
bool fnExecuteGlobal(Interpreter& in, Args& a, Variant&)
{
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    return in.runExecute(s, true);
}
bool fnGetRef(Interpreter& in, Args& a, Variant& out)
{
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    // The name is looked up when GetRef runs, and an unknown one raises an error at that point.
    return in.procByName(s, out);
}
bool fnCreateObject(Interpreter& in, Args& a, Variant& out)
{
    std::u16string s;
    if (!str(in, a[0], s)) return false;
    return in.createObject(s, out);
}
// Raises an error whatever the arguments are, so a script can handle it like any failed object
// creation.
bool fnGetObject(Interpreter& in, Args&, Variant&) { return in.raise(int32_t(RuntimeError::CantCreateObject)); }
bool fnScriptEngine(Interpreter&, Args&, Variant& out) { out = Variant::string(std::string_view("VBScript")); return true; }
bool fnMajor(Interpreter&, Args&, Variant& out) { out = Variant::lng(5); return true; }
bool fnMinor(Interpreter&, Args&, Variant& out) { out = Variant::lng(8); return true; }
bool fnBuild(Interpreter&, Args&, Variant& out) { out = Variant::lng(16384); return true; }
// FIXME: one locale only (en-US, 1033); SetLocale accepts and ignores others.
bool fnGetLocale(Interpreter&, Args&, Variant& out) { out = Variant::lng(1033); return true; }
bool fnSetLocale(Interpreter&, Args&, Variant& out) { out = Variant::lng(1033); return true; }
bool fnMsgBox(Interpreter& in, Args& a, Variant& out)
{
    std::u16string prompt, title;
    int32_t buttons = 0;
    if (!str(in, a[0], prompt)) return false;
    if (!missing(a, 1) && !lng(in, a[1], buttons)) return false;
    if (!missing(a, 2) && !str(in, a[2], title)) return false;
    // Whether a message box exists is up to the host, which sets the callback. The arguments are
    // converted first, so a bad one is reported even without a host window.
    if (!in.messageBox)
        return in.raise(int32_t(RuntimeError::PermissionDenied), "MsgBox");
    out = Variant::integer(int16_t(in.messageBox(prompt, buttons, title)));
    return true;
}
bool fnInputBox(Interpreter& in, Args&, Variant&)
{
    // The engine has no window to ask in; a host that wants InputBox publishes its own.
    return in.raise(int32_t(RuntimeError::PermissionDenied), "InputBox");
}

#define B(name, lo, hi, raw, fn) {name, lo, hi, raw, fn}
// Must stay sorted by name in byte order, because findBuiltin does a binary search; a misplaced
// row makes lookups fail. The two numbers are the least and greatest argument counts, and
// functions read the required entries of `a` without checking the size, so the lower one must
// match the code. Functions marked raw, such as IsNumeric and VarType, resolve an object's default
// value themselves. Adding a row shifts the indexes after it.
const Builtin kBuiltins[] = {
    B("abs", 1, 1, false, fnAbs), B("array", 0, 127, true, fnArray), B("asc", 1, 1, false, fnAscA),
    B("ascb", 1, 1, false, fnAscB), B("ascw", 1, 1, false, fnAscW), B("atn", 1, 1, false, fnAtn),
    B("cbool", 1, 1, false, fnCBool), B("cbyte", 1, 1, false, fnCByte), B("ccur", 1, 1, false, fnCCur),
    B("cdate", 1, 1, false, fnCDate), B("cdbl", 1, 1, false, fnCDbl), B("chr", 1, 1, false, fnChr),
    B("chrb", 1, 1, false, fnChrB), B("chrw", 1, 1, false, fnChrW), B("cint", 1, 1, false, fnCInt),
    B("clng", 1, 1, false, fnCLng), B("cos", 1, 1, false, fnCos), B("createobject", 1, 2, false, fnCreateObject),
    B("csng", 1, 1, false, fnCSng), B("cstr", 1, 1, false, fnCStr), B("date", 0, 0, false, fnDate),
    B("dateadd", 3, 3, false, fnDateAdd), B("datediff", 3, 5, false, fnDateDiff), B("datepart", 2, 4, false, fnDatePart),
    B("dateserial", 3, 3, false, fnDateSerial), B("datevalue", 1, 1, false, fnDateValue), B("day", 1, 1, false, fnDay),
    B("escape", 1, 1, false, fnEscape), B("eval", 1, 1, false, fnEval), B("execute", 1, 1, false, fnExecute),
    B("executeglobal", 1, 1, false, fnExecuteGlobal), B("exp", 1, 1, false, fnExp), B("filter", 2, 4, false, fnFilter),
    B("fix", 1, 1, false, fnFix), B("formatcurrency", 1, 5, false, fnFormatCurrency),
    B("formatdatetime", 1, 2, false, fnFormatDateTime), B("formatnumber", 1, 5, false, fnFormatNumber),
    B("formatpercent", 1, 5, false, fnFormatPercent), B("getlocale", 0, 0, false, fnGetLocale),
    B("getobject", 0, 2, false, fnGetObject), B("getref", 1, 1, false, fnGetRef), B("hex", 1, 1, false, fnHex),
    B("hour", 1, 1, false, fnHour), B("inputbox", 1, 7, false, fnInputBox), B("instr", 2, 4, false, fnInStr),
    B("instrb", 2, 4, false, fnInStrB), B("instrrev", 2, 4, false, fnInStrRev), B("int", 1, 1, false, fnInt), B("isarray", 1, 1, true, fnIsArray),
    B("isdate", 1, 1, true, fnIsDate), B("isempty", 1, 1, true, fnIsEmpty), B("isnull", 1, 1, true, fnIsNull),
    B("isnumeric", 1, 1, true, fnIsNumeric), B("isobject", 1, 1, true, fnIsObject), B("join", 1, 2, false, fnJoin),
    B("lbound", 1, 2, true, fnLBound), B("lcase", 1, 1, false, fnLCase), B("left", 2, 2, false, fnLeft), B("leftb", 2, 2, false, fnLeftB),
    B("len", 1, 1, false, fnLen), B("lenb", 1, 1, false, fnLenB), B("log", 1, 1, false, fnLog),
    B("ltrim", 1, 1, false, fnLTrim), B("mid", 2, 3, false, fnMid), B("midb", 2, 3, false, fnMidB), B("minute", 1, 1, false, fnMinute),
    B("month", 1, 1, false, fnMonth), B("monthname", 1, 2, false, fnMonthName), B("msgbox", 1, 5, false, fnMsgBox),
    B("now", 0, 0, false, fnNow), B("oct", 1, 1, false, fnOct), B("replace", 3, 6, false, fnReplace),
    B("rgb", 3, 3, false, fnRGB), B("right", 2, 2, false, fnRight), B("rightb", 2, 2, false, fnRightB), B("rnd", 0, 1, false, fnRnd),
    B("round", 1, 2, false, fnRound), B("rtrim", 1, 1, false, fnRTrim), B("scriptengine", 0, 0, false, fnScriptEngine),
    B("scriptenginebuildversion", 0, 0, false, fnBuild), B("scriptenginemajorversion", 0, 0, false, fnMajor),
    B("scriptengineminorversion", 0, 0, false, fnMinor), B("second", 1, 1, false, fnSecond),
    B("setlocale", 0, 1, false, fnSetLocale), B("sgn", 1, 1, false, fnSgn), B("sin", 1, 1, false, fnSin),
    B("space", 1, 1, false, fnSpace), B("split", 1, 4, false, fnSplit), B("sqr", 1, 1, false, fnSqr),
    B("strcomp", 2, 3, false, fnStrComp), B("string", 2, 2, false, fnString), B("strreverse", 1, 1, false, fnStrReverse),
    B("tan", 1, 1, false, fnTan), B("time", 0, 0, false, fnTime), B("timer", 0, 0, false, fnTimer),
    B("timeserial", 3, 3, false, fnTimeSerial), B("timevalue", 1, 1, false, fnTimeValue), B("trim", 1, 1, false, fnTrim),
    B("typename", 1, 1, true, fnTypeName), B("ubound", 1, 2, true, fnUBound), B("ucase", 1, 1, false, fnUCase),
    B("unescape", 1, 1, false, fnUnescape), B("vartype", 1, 1, true, fnVarType), B("weekday", 1, 2, false, fnWeekday),
    B("weekdayname", 1, 3, false, fnWeekdayName), B("year", 1, 1, false, fnYear),
};
#undef B

struct Const {
    const char* key;
    int32_t value;
};
// Published as Integers, so each value has to fit in 16 signed bits; larger ones belong in the
// Long table below.
const Const kIntConstants[] = {
    {"vbtrue", -1}, {"vbfalse", 0}, {"vbusedefault", -2}, {"vbbinarycompare", 0}, {"vbtextcompare", 1},
    {"vbsunday", 1}, {"vbmonday", 2}, {"vbtuesday", 3}, {"vbwednesday", 4}, {"vbthursday", 5}, {"vbfriday", 6},
    {"vbsaturday", 7}, {"vbusesystemdayofweek", 0}, {"vbfirstjan1", 1}, {"vbfirstfourdays", 2}, {"vbfirstfullweek", 3},
    {"vbgeneraldate", 0}, {"vblongdate", 1}, {"vbshortdate", 2}, {"vblongtime", 3}, {"vbshorttime", 4},
    {"vbokonly", 0}, {"vbokcancel", 1}, {"vbabortretryignore", 2}, {"vbyesnocancel", 3}, {"vbyesno", 4},
    {"vbretrycancel", 5}, {"vbcritical", 16}, {"vbquestion", 32}, {"vbexclamation", 48}, {"vbinformation", 64},
    {"vbdefaultbutton1", 0}, {"vbdefaultbutton2", 256}, {"vbdefaultbutton3", 512}, {"vbdefaultbutton4", 768},
    {"vbapplicationmodal", 0}, {"vbsystemmodal", 4096}, {"vbok", 1}, {"vbcancel", 2}, {"vbabort", 3}, {"vbretry", 4},
    {"vbignore", 5}, {"vbyes", 6}, {"vbno", 7}, {"vbempty", 0}, {"vbnull", 1}, {"vbinteger", 2}, {"vblong", 3},
    {"vbsingle", 4}, {"vbdouble", 5}, {"vbcurrency", 6}, {"vbdate", 7}, {"vbstring", 8}, {"vbobject", 9},
    {"vberror", 10}, {"vbboolean", 11}, {"vbvariant", 12}, {"vbdataobject", 13}, {"vbdecimal", 14}, {"vbbyte", 17},
    {"vbarray", 8192},
};
// Published as Long. Most colours exceed an Integer, and the small ones are kept here so that the
// colours share one type. They use the byte order of RGB, red lowest.
const Const kLongConstants[] = {
    {"vbobjecterror", int32_t(0x80040000)}, {"vbblack", 0}, {"vbred", 255}, {"vbgreen", 65280}, {"vbyellow", 65535},
    {"vbblue", 16711680}, {"vbmagenta", 16711935}, {"vbcyan", 16776960}, {"vbwhite", 16777215},
};

} // namespace

// Expects a lower-case key, as the table's names are in lower case. Returns null for an unknown
// name and then leaves `index` untouched; `index` itself may be null.
const Builtin* findBuiltin(std::string_view key, int* index)
{
    // The table is sorted by name.
    auto it = std::lower_bound(std::begin(kBuiltins), std::end(kBuiltins), key,
                               [](const Builtin& b, std::string_view k) { return std::string_view(b.name) < k; });
    // lower_bound gives the first name not less than the key, which may be a different one: "absx"
    // would land on "array". Hence the test for equality.
    if (it == std::end(kBuiltins) || std::string_view(it->name) != key)
        return nullptr;
    if (index)
        *index = int(it - std::begin(kBuiltins));
    return it;
}

// Does no range check, so pass an index that findBuiltin gave for this same table.
const Builtin& builtinAt(int index) { return kBuiltins[index]; }

// `ctx` is handed to the callback untouched. The Variant is a temporary that ends when the
// callback returns, so the callback must copy what it wants to keep; the key is a literal and
// stays valid.
void forEachConstant(void (*fn)(void* ctx, const char* key, const Variant& v), void* ctx)
{
    for (const auto& c : kIntConstants)
        fn(ctx, c.key, Variant::integer(int16_t(c.value)));
    for (const auto& c : kLongConstants)
        fn(ctx, c.key, Variant::lng(c.value));
    const std::pair<const char*, const char16_t*> strings[] = {
        {"vbcr", u"\r"}, {"vblf", u"\n"}, {"vbcrlf", u"\r\n"}, {"vbnewline", u"\r\n"}, {"vbtab", u"\t"},
        {"vbformfeed", u"\f"}, {"vbverticaltab", u"\v"}, {"vbnullstring", u""},
    };
    for (const auto& [k, s] : strings)
        fn(ctx, k, Variant::string(std::u16string(s)));
    // Kept out of the list above because building a string from a pointer stops at the first zero,
    // which would make this one empty.
    fn(ctx, "vbnullchar", Variant::string(std::u16string(1, u'\0')));
}

// ---- the random numbers of Rnd and Randomize ----

double Interpreter::rnd(double arg)
{
    // The language's generator: a 24-bit linear congruential sequence.
    if (arg < 0) {
        // A negative argument reseeds from the bits of its float form, with the top byte folded
        // into the lower 24 bits. The old state plays no part, so the same negative number gives
        // the same result each time.
        float f = float(arg);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        m_rndState = (bits + (bits >> 24)) & 0xFFFFFF;
    }
    // Zero skips the step and so returns the number of the current state again. The constant is
    // 64-bit, which leaves room for a 24-bit state times a 31-bit factor before the mask.
    if (arg != 0)
        m_rndState = (m_rndState * 0x43FD43FDull + 0xC39EC3ull) & 0xFFFFFF;
    // The state is at most 2 to the 24th minus 1, so the result is at least 0 and stays below 1.
    m_lastRnd = double(m_rndState) / 16777216.0;
    return m_lastRnd;
}

void Interpreter::randomize(bool hasSeed, double seed)
{
    if (!hasSeed) {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        // Without a seed the time of day is used: the seconds within the UTC day, with
        // microseconds.
        seed = double(tv.tv_sec % 86400) + tv.tv_usec / 1e6;
    }
    double d = seed;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint32_t hi = uint32_t(bits >> 32);
    // Folds the upper half of the double, which holds sign, exponent and leading digits, into 16
    // bits. For seed 1 the half is 0x3FF00000, and the folded low part is 0x3FF0.
    hi ^= hi >> 16;
    // Replaces the upper 16 of the 24 bits and keeps the low byte, so the outcome depends on the
    // earlier state as well. Repeating a seed therefore restarts a sequence only if the low byte
    // is also the same, which calling Rnd with a fixed negative number first ensures.
    m_rndState = (m_rndState & 0xFF) | ((hi & 0xFFFF) << 8);
}

bool Interpreter::procByName(const std::u16string& name, Variant& out)
{
    // Script names ignore case, and the global index is keyed by the lower-case name in UTF-8.
    std::string key = toUtf8(lower(name));
    auto it = m_globalIndex.find(key);
    // The index holds variables as well as procedures, so a name that is found but has no
    // procedure is refused in the same way as an unknown one.
    if (it == m_globalIndex.end() || !m_globals[it->second].proc)
        return raise(int32_t(RuntimeError::InvalidCall));
    out = Variant::object(makeProcRef(*this, m_globals[it->second].proc));
    return true;
}

} // namespace vbs
