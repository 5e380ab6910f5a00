#pragma once
// Turns script text into tokens. Names are matched without regard to case, so
// each name token carries its lower-case key beside its spelling. Line
// continuations and comments never reach the parser; a line end and ':' are
// statement separators.

#include "vbscript/Variant.h"

#include <string>
#include <string_view>

namespace vbs {

enum class Tok : uint8_t {
    End,       // end of text
    NewLine,
    Colon,
    Name,      // identifier or keyword; `key` says which
    Number,    // literal value in `value`
    String,
    Date,
    LParen, RParen, Comma, Dot,
    Eq, Ne, Lt, Le, Gt, Ge,
    Plus, Minus, Star, Slash, Backslash, Caret, Amp,
    // A name that starts with a dot right after a name char is still a Dot; the
    // parser looks at `spaceBefore` to tell "a .b" (With member) from "a.b".
};

struct Token {
    Tok kind = Tok::End;
    std::string key;      // Name: lower-case
    std::string spelled;  // Name: as written
    Variant value;        // Number, String, Date
    int line = 1;
    int column = 1;
    bool spaceBefore = false;
};

struct LexError {
    int32_t number = 0; // a compile error number, 0 for none
    int line = 0;
    int column = 0;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // The next token; on a lexical error returns Tok::End and sets error().
    Token next();
    const LexError& error() const { return m_error; }

    // Saving and restoring the position lets the parser read ahead over a
    // parenthesised argument and read it again another way.
    struct Mark { size_t pos; int line; size_t lineStart; };
    Mark mark() const { return {m_pos, m_line, m_lineStart}; }
    void reset(Mark m) { m_pos = m.pos; m_line = m.line; m_lineStart = m.lineStart; }

private:
    Token fail(int32_t number);
    int column() const { return int(m_pos - m_lineStart) + 1; }
    void skipToLineEnd();

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
    size_t m_lineStart = 0;
    LexError m_error;
};

} // namespace vbs
