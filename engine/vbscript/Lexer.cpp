// Tokens of the script text.

#include "vbscript/Lexer.h"
#include "vbscript/Convert.h"
#include "vbscript/Errors.h"

#include <cmath>
#include <cstdlib>

namespace vbs {

namespace {

// Plain ASCII tests on single bytes, independent of the locale. A byte of a multi-byte UTF-8
// character therefore never belongs to an unbracketed name. It passes inside strings, comments and
// brackets, but elsewhere ends in InvalidCharacter.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// An underscore may continue a name but not start one, so "a_" at a line end is the name "a_", and
// a line continuation needs a blank between a name and its '_'.
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Counted in bytes of the spelled name, without the brackets of a [name].
constexpr size_t kMaxNameLength = 255;

} // namespace

// Records the error and hands back an End token, so a caller that reads until End stops without a
// separate check. Only the first error is kept, since later ones would hide the place where
// reading really broke down.
Token Lexer::fail(int32_t number)
{
    if (!m_error.number) {
        m_error.number = number;
        m_error.line = m_line;
        m_error.column = column();
    }
    Token t;
    t.kind = Tok::End;
    t.line = m_line;
    t.column = column();
    return t;
}

// Stops in front of the line end, not behind it, so that the next pass still yields the NewLine
// token that closes the statement and counts the line.
void Lexer::skipToLineEnd()
{
    while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
        ++m_pos;
}

// Reads one token: it first skips blanks, comments and continued lines, then picks a branch by the
// first character. The order of the branches matters: numbers come before the operators so that
// ".5" is not a Dot, and "&H1F" is tried before a plain Amp.
Token Lexer::next()
{
    // An error is final: every later call gives End again and reads no further text.
    if (m_error.number)
        return fail(m_error.number);
    bool space = false;
    for (;;) {
        if (m_pos >= m_text.size())
            break;
        char c = m_text[m_pos];
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') {
            ++m_pos;
            space = true;
            continue;
        }
        if (c == '\'') {
            skipToLineEnd();
            continue;
        }
        if (c == '_') {
            // A line continuation: '_' then blanks up to the line end.
            size_t p = m_pos + 1;
            while (p < m_text.size() && (m_text[p] == ' ' || m_text[p] == '\t'))
                ++p;
            // A '_' followed by anything other than blanks and a line end leaves the loop and
            // fails below as an invalid character. The end of the text also counts as a line end
            // here.
            if (p >= m_text.size() || m_text[p] == '\n' || m_text[p] == '\r') {
                if (p < m_text.size() && m_text[p] == '\r' && p + 1 < m_text.size() && m_text[p + 1] == '\n')
                    ++p;
                if (p < m_text.size())
                    ++p;
                m_pos = p;
                // No NewLine token comes out of a continuation, so the line count and line start
                // must be moved here or later positions would be off.
                ++m_line;
                m_lineStart = p;
                space = true;
                continue;
            }
        }
        break;
    }
    Token t;
    t.line = m_line;
    t.column = column();
    t.spaceBefore = space;
    if (m_pos >= m_text.size()) {
        t.kind = Tok::End;
        return t;
    }
    char c = m_text[m_pos];
    if (c == '\n' || c == '\r') {
        // CR LF gives one NewLine and counts one line; a lone CR or LF does the same.
        if (c == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
        m_lineStart = m_pos;
        t.kind = Tok::NewLine;
        return t;
    }
    // Between brackets any character except ']' and a line end is taken as it stands, blanks
    // included.
    if (isNameStart(c) || c == '[') {
        std::string spelled;
        if (c == '[') {
            size_t p = m_pos + 1;
            while (p < m_text.size() && m_text[p] != ']' && m_text[p] != '\n' && m_text[p] != '\r')
                ++p;
            if (p >= m_text.size() || m_text[p] != ']')
                return fail(int32_t(CompileError::ExpectedIdentifier));
            spelled = std::string(m_text.substr(m_pos + 1, p - m_pos - 1));
            m_pos = p + 1;
        } else {
            size_t st = m_pos;
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
                ++m_pos;
            spelled = std::string(m_text.substr(st, m_pos - st));
        }
        if (spelled.size() > kMaxNameLength)
            return fail(int32_t(CompileError::IdentifierTooLong));
        std::string key = spelled;
        for (auto& ch : key)
            ch = lowerAscii(ch);
        // Tested only once the whole word is read, so "remark" stays a name, and so does "[rem]".
        // The recursion goes one level deep, because the next call finds a line end or the end of
        // the text.
        if (key == "rem" && c != '[') {
            skipToLineEnd();
            return next();
        }
        t.kind = Tok::Name;
        t.key = std::move(key);
        t.spelled = std::move(spelled);
        return t;
    }
    if (isDigit(c) || (c == '.' && m_pos + 1 < m_text.size() && isDigit(m_text[m_pos + 1]))) {
        size_t st = m_pos;
        bool real = false;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            real = true;
            ++m_pos;
            while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            size_t p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-'))
                ++p;
            // An exponent needs at least one digit: "1e5" and "1e+5" pass, "1e" and "1e+" fail.
            if (p < m_text.size() && isDigit(m_text[p])) {
                real = true;
                while (p < m_text.size() && isDigit(m_text[p]))
                    ++p;
                m_pos = p;
            } else {
                return fail(int32_t(CompileError::InvalidNumber));
            }
        }
        if (m_pos < m_text.size() && isNameStart(m_text[m_pos]))
            return fail(int32_t(CompileError::ExpectedEndOfStatement));
        std::string num(m_text.substr(st, m_pos - st));
        double d = std::strtod(num.c_str(), nullptr);
        t.kind = Tok::Number;
        // The smallest type that fits is chosen: 32767 is an Integer, 32768 a Long and 2147483648
        // a Double. A point or an exponent forces a Double even for whole values such as "1.0" or
        // "1e2".
        if (!real && d <= 32767)
            t.value = Variant::integer(int16_t(d));
        else if (!real && d <= 2147483647.0)
            t.value = Variant::lng(int32_t(d));
        else if (std::isinf(d))
            return fail(int32_t(CompileError::InvalidNumber));
        else
            t.value = Variant::dbl(d);
        return t;
    }
    if (c == '&' && m_pos + 1 < m_text.size()) {
        char k = lowerAscii(m_text[m_pos + 1]);
        // "&17" without a letter is octal too, giving 15. With base 0 the '&' falls through to the
        // switch and becomes Amp.
        int base = k == 'h' ? 16 : (k == 'o' || isDigit(k)) ? 8 : 0;
        if (base) {
            size_t p = m_pos + (k == 'h' || k == 'o' ? 2 : 1);
            uint64_t v = 0;
            size_t st = p;
            while (p < m_text.size()) {
                char ch = lowerAscii(m_text[p]);
                int dgt = isDigit(ch) ? ch - '0' : (base == 16 && ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : -1;
                if (dgt < 0 || dgt >= base)
                    break;
                v = v * uint64_t(base) + uint64_t(dgt);
                // Checking after each digit keeps v within 32 bits, so the next multiplication
                // cannot overflow the 64-bit value.
                if (v > 0xFFFFFFFFull)
                    return fail(int32_t(CompileError::InvalidNumber));
                ++p;
            }
            if (p == st)
                return fail(int32_t(CompileError::Syntax));
            if (p < m_text.size() && m_text[p] == '&')
                ++p; // a Long type character
            m_pos = p;
            t.kind = Tok::Number;
            // Hex and octal literals of up to 16 bits are Integers, wider ones Longs; both wrap to signed.
            if (v <= 0xFFFF)
                t.value = Variant::integer(int16_t(uint16_t(v)));
            else
                t.value = Variant::lng(int32_t(uint32_t(v)));
            return t;
        }
    }
    if (c == '"') {
        std::string raw;
        size_t p = m_pos + 1;
        for (;;) {
            if (p >= m_text.size() || m_text[p] == '\n' || m_text[p] == '\r') {
                m_pos = p;
                return fail(int32_t(CompileError::UnterminatedString));
            }
            if (m_text[p] == '"') {
                // A doubled quote stands for one quote and does not end the string: "a""b" yields
                // a"b.
                if (p + 1 < m_text.size() && m_text[p + 1] == '"') {
                    raw += '"';
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            raw += m_text[p++];
        }
        m_pos = p;
        t.kind = Tok::String;
        // The bytes are gathered first and converted in one go, so multi-byte characters are never
        // split.
        t.value = Variant::string(fromUtf8(raw));
        return t;
    }
    if (c == '#') {
        size_t p = m_pos + 1;
        while (p < m_text.size() && m_text[p] != '#' && m_text[p] != '\n' && m_text[p] != '\r')
            ++p;
        if (p >= m_text.size() || m_text[p] != '#')
            return fail(int32_t(CompileError::Syntax));
        double d;
        // The text between the '#' signs must be on one line and be accepted by parseDate;
        // otherwise the literal is a syntax error.
        if (!parseDate(fromUtf8(m_text.substr(m_pos + 1, p - m_pos - 1)), d))
            return fail(int32_t(CompileError::Syntax));
        m_pos = p + 1;
        t.kind = Tok::Date;
        t.value = Variant::date(d);
        return t;
    }
    // Steps past the first character so that peekIs looks at the second, which it consumes only on
    // a match. "<=" becomes one token, while "< =" becomes Lt and Eq.
    ++m_pos;
    auto peekIs = [&](char ch) {
        if (m_pos < m_text.size() && m_text[m_pos] == ch) {
            ++m_pos;
            return true;
        }
        return false;
    };
    switch (c) {
    case ':': t.kind = Tok::Colon; return t;
    case '(': t.kind = Tok::LParen; return t;
    case ')': t.kind = Tok::RParen; return t;
    case ',': t.kind = Tok::Comma; return t;
    case '.': t.kind = Tok::Dot; return t;
    case '=': t.kind = Tok::Eq; return t;
    case '<':
        if (peekIs('>')) t.kind = Tok::Ne;
        else if (peekIs('=')) t.kind = Tok::Le;
        else t.kind = Tok::Lt;
        return t;
    case '>':
        if (peekIs('=')) t.kind = Tok::Ge;
        else t.kind = Tok::Gt;
        return t;
    case '+': t.kind = Tok::Plus; return t;
    case '-': t.kind = Tok::Minus; return t;
    case '*': t.kind = Tok::Star; return t;
    case '/': t.kind = Tok::Slash; return t;
    case '\\': t.kind = Tok::Backslash; return t;
    case '^': t.kind = Tok::Caret; return t;
    case '&': t.kind = Tok::Amp; return t;
    default:
        // Steps back so that the error is recorded at the offending character, not behind it.
        --m_pos;
        return fail(int32_t(CompileError::InvalidCharacter));
    }
}

} // namespace vbs
