// The grammar of the language, by recursive descent.

#include "vbscript/Parser.h"
#include "vbscript/Errors.h"

#include <algorithm>

namespace vbs {

namespace {

// Words that cannot be used as variable names.
const char* const kReserved[] = {
    "and", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else", "elseif",
    "empty", "end", "eqv", "erase", "exit", "false", "for", "function", "get", "goto", "if", "imp", "in",
    "is", "let", "loop", "me", "mod", "new", "next", "not", "nothing", "null", "on", "option", "or",
    "preserve", "private", "public", "redim", "resume", "select", "set", "sub", "then", "to", "true",
    "until", "wend", "while", "with", "xor", "stop",
};

// Keeps the nesting depth in step with the recursion.
struct DepthGuard {
    int& d;
    // Counting down in the destructor keeps the depth right on each early return as well as at the
    // normal end.
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};

} // namespace

// Reads the first token, so parsing starts with m_tok filled. From then on each parse method
// expects its first token in m_tok and leaves the first token it did not use there. Nodes are
// created through m_unit; finished statements are appended to a Block, and procedures, classes and
// constants are recorded in the unit.
Parser::Parser(std::string_view text, Unit& unit) : m_lex(text), m_unit(unit)
{
    advance();
}

void Parser::advance()
{
    // The mark is taken before the token is read, so resetting the lexer to m_tokMark and calling
    // advance reads the current token again.
    m_tokMark = m_lex.mark();
    m_tok = m_lex.next();
    // A lexical error arrives as an End token. Recording it here, unless an earlier error stands,
    // keeps it from being hidden by the "expected" error that the End token would cause next.
    if (m_lex.error().number && !m_error.number)
        m_error = m_lex.error();
}

bool Parser::fail(CompileError e) { return failAt(e, m_tok); }

// The first error wins; later ones, often just its consequences, are ignored. It returns false so
// that callers can write `return fail(...)`. After a failure the parser's state is not restored,
// since parsing stops there.
bool Parser::failAt(CompileError e, const Token& t)
{
    if (!m_error.number) {
        m_error.number = int32_t(e);
        m_error.line = t.line;
        m_error.column = t.column;
    }
    return false;
}

// Consumes the token when it matches and otherwise leaves it in place, so a caller can try several
// keywords in turn.
bool Parser::acceptKey(const char* k)
{
    if (isKey(k)) {
        advance();
        return true;
    }
    return false;
}

bool Parser::expectKey(const char* k, CompileError e)
{
    if (acceptKey(k))
        return true;
    return fail(e);
}

bool Parser::accept(Tok k)
{
    if (m_tok.kind == k) {
        advance();
        return true;
    }
    return false;
}

// Some words with a meaning in the grammar, such as step, default, error and explicit, are not in
// the list, so scripts may use them as names. The key must already be lower-case.
bool Parser::isReserved(const std::string& key) const
{
    return std::find_if(std::begin(kReserved), std::end(kReserved), [&](const char* r) { return key == r; }) != std::end(kReserved);
}

// Else ends a statement only inside a one-line If, as in "If a Then x Else y", where nothing else
// separates x from Else.
bool Parser::atStatementEnd() const
{
    if (m_tok.kind == Tok::NewLine || m_tok.kind == Tok::Colon || m_tok.kind == Tok::End)
        return true;
    return m_inlineIf && isKey("else");
}

// Checks for the end without consuming the separator; the caller skips it. The error test comes
// first because a lexical error yields an End token, which would otherwise pass for a proper end.
bool Parser::endStatement()
{
    if (m_error.number)
        return false;
    if (atStatementEnd())
        return true;
    return fail(CompileError::ExpectedEndOfStatement);
}

void Parser::skipSeparators()
{
    while (m_tok.kind == Tok::NewLine || m_tok.kind == Tok::Colon)
        advance();
}

bool Parser::parseProgram()
{
    skipSeparators();
    while (m_tok.kind != Tok::End) {
        if (m_error.number)
            return false;
        // Words that close or divide a block have no opener at this level, so they are reported
        // here instead of being parsed as statements.
        if (isKey("end") || isKey("else") || isKey("elseif") || isKey("case") || isKey("wend")) {
            return fail(isKey("end") ? CompileError::ExpectedStatement : CompileError::Syntax);
        }
        if (isKey("loop"))
            return fail(CompileError::LoopWithoutDo);
        if (isKey("next"))
            return fail(CompileError::UnexpectedNext);
        if (!parseStatement(m_unit.top))
            return false;
        if (!endStatement())
            return false;
        skipSeparators();
    }
    // A lexical error also ends the loop with an End token, so reaching the end is not enough to
    // succeed.
    return !m_error.number;
}

// For text that is one expression with optional separators around it. Anything left over is an
// error, and null means failure, with the reason in m_error.
Expr* Parser::parseExpressionOnly()
{
    skipSeparators();
    Expr* e = parseExpr();
    if (!e)
        return nullptr;
    skipSeparators();
    if (m_tok.kind != Tok::End) {
        fail(CompileError::ExpectedEndOfStatement);
        return nullptr;
    }
    return m_error.number ? nullptr : e;
}

// Parses statements until one starts with a terminator, which stays in m_tok for the caller to
// consume. "end" closes several constructs, so the caller must also check the word after it.
bool Parser::parseBlock(Block& out, std::initializer_list<const char*> terminators)
{
    DepthGuard g(m_depth);
    // Bounds the recursion, so deeply nested text gives a compile error instead of exhausting the
    // stack. Constructs such as If and For take one level themselves and another for their block.
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    for (;;) {
        skipSeparators();
        if (m_error.number)
            return false;
        if (m_tok.kind == Tok::End)
            return true; // the caller reports what it expected
        // Terminators are tested before the stray-keyword checks below; otherwise a For body could
        // not stop at its own Next.
        if (m_tok.kind == Tok::Name)
            for (const char* t : terminators)
                if (m_tok.key == t)
                    return true;
        if (isKey("loop"))
            return fail(CompileError::LoopWithoutDo);
        if (isKey("next"))
            return fail(CompileError::UnexpectedNext);
        // Reached when the word closes some other kind of block, for example Wend inside a For.
        if (isKey("end") || isKey("else") || isKey("elseif") || isKey("case") || isKey("wend"))
            return fail(CompileError::Syntax);
        if (!parseStatement(out))
            return false;
        if (!endStatement())
            return false;
    }
}

bool Parser::parseStatement(Block& out)
{
    if (m_tok.kind == Tok::Dot)
        return parseCallOrAssign(out, false, false);
    if (m_tok.kind != Tok::Name)
        return fail(CompileError::ExpectedStatement);
    // Refers to the current token's key, so its contents change with advance. No branch may read
    // `k` after advancing, which is why `pub` is worked out first.
    const std::string& k = m_tok.key;
    // True only outside both procedures and classes.
    bool top = m_ctx == Ctx::Top && !m_class;
    if (k == "public" || k == "private") {
        bool pub = k == "public";
        advance();
        bool def = false;
        if (isKey("default")) {
            if (!pub)
                return fail(CompileError::DefaultNeedsPublic);
            def = true;
            advance();
            if (!isKey("function") && !isKey("sub") && !isKey("property"))
                return fail(CompileError::DefaultOnlyGet);
        }
        if (isKey("sub") || isKey("function") || isKey("property")) {
            // Procedures may not be nested in a procedure or in a block. The depth test catches
            // one inside a top-level If or loop, where the context is still Top.
            if (m_ctx != Ctx::Top || m_depth > 0)
                return fail(CompileError::Syntax);
            return parseProc(m_class, pub, def);
        }
        if (isKey("const"))
            return advance(), parseConst(pub);
        // Public and Private variables belong to the script or a class, not to a procedure body.
        if (m_ctx != Ctx::Top)
            return fail(CompileError::Syntax);
        return parseDim(out, false, m_class != nullptr, pub);
    }
    if (k == "sub" || k == "function") {
        if (m_ctx != Ctx::Top || m_depth > 0)
            return fail(CompileError::Syntax);
        return parseProc(m_class, true, false);
    }
    if (k == "property") {
        if (!m_class)
            return fail(CompileError::MustBeInClass);
        return parseProc(m_class, true, false);
    }
    if (k == "class") {
        if (!top || m_depth > 0)
            return fail(CompileError::Syntax);
        return parseClass();
    }
    if (k == "dim") {
        advance();
        // In a class body Dim declares fields, but inside one of its methods the context is no
        // longer Top and it declares locals.
        return parseDim(out, false, m_class != nullptr && m_ctx == Ctx::Top, true);
    }
    if (k == "redim") {
        advance();
        return parseDim(out, true, false, true);
    }
    if (k == "const") {
        advance();
        return parseConst(true);
    }
    if (k == "option") {
        advance();
        if (!acceptKey("explicit"))
            return fail(CompileError::Syntax);
        // Sets a flag on the unit and adds no statement to the block.
        m_unit.optionExplicit = true;
        return true;
    }
    if (k == "if")
        return parseIf(out);
    if (k == "select")
        return parseSelect(out);
    if (k == "for")
        return parseFor(out);
    if (k == "do")
        return parseDo(out);
    if (k == "while")
        return parseWhile(out);
    if (k == "with")
        return parseWith(out);
    if (k == "exit")
        return parseExit(out);
    if (k == "on")
        return parseOnError(out);
    return parseSimpleStatement(out);
}

bool Parser::parseSimpleStatement(Block& out)
{
    const std::string& k = m_tok.key;
    if (k == "set") {
        advance();
        return parseCallOrAssign(out, true, false);
    }
    if (k == "let") {
        advance();
        return parseCallOrAssign(out, false, false);
    }
    if (k == "call") {
        advance();
        return parseCallOrAssign(out, false, true);
    }
    if (k == "erase") {
        int line = m_tok.line;
        advance();
        if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
            return fail(CompileError::ExpectedIdentifier);
        Stmt* s = m_unit.newStmt(Stmt::Erase, line);
        // Erase takes one plain name; a member or an indexed element is not accepted.
        s->target = m_unit.newExpr(Expr::Name, line);
        s->target->key = m_tok.key;
        s->target->spelled = m_tok.spelled;
        advance();
        out.push_back(s);
        return true;
    }
    if (k == "randomize") {
        int line = m_tok.line;
        advance();
        Stmt* s = m_unit.newStmt(Stmt::Randomize, line);
        // The argument is optional; without it `value` is left unset.
        if (!atStatementEnd()) {
            s->value = parseExpr();
            if (!s->value)
                return false;
        }
        out.push_back(s);
        return true;
    }
    // Stop is accepted and produces no statement.
    if (k == "stop") {
        advance();
        return true;
    }
    // Me is reserved but may start a statement such as "Me.x = 1", so it is let through to
    // parseCallOrAssign.
    if (isReserved(k) && k != "me")
        return fail(CompileError::ExpectedStatement);
    return parseCallOrAssign(out, false, false);
}

bool Parser::parseInlineStatements(Block& out)
{
    // Statements of a one-line If: up to the line end, or Else for the Then part.
    for (;;) {
        // Colons separate statements within the line, and several in a row are skipped like one.
        if (m_tok.kind == Tok::Colon) {
            advance();
            continue;
        }
        if (m_tok.kind == Tok::NewLine || m_tok.kind == Tok::End || isKey("else"))
            return true;
        if (isKey("end") && !m_inlineIf)
            return true;
        if (!parseStatement(out))
            return false;
        if (!endStatement())
            return false;
    }
}

// Handles Dim and ReDim, and in a class body also turns the names into fields. ReDim needs a bound
// list in parentheses and takes expressions; Dim takes integer literals only, so "Dim a(n)" fails
// and "ReDim a(n)" parses.
bool Parser::parseDim(Block& out, bool redim, bool inClass, bool isPublic)
{
    int line = m_tok.line;
    Stmt* s = m_unit.newStmt(redim ? Stmt::ReDim : Stmt::Dim, line);
    if (redim && acceptKey("preserve"))
        s->preserve = true;
    for (;;) {
        if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
            return fail(CompileError::ExpectedIdentifier);
        DimItem item;
        item.target = m_unit.newExpr(Expr::Name, m_tok.line);
        item.target->key = m_tok.key;
        item.target->spelled = m_tok.spelled;
        advance();
        if (accept(Tok::LParen)) {
            item.isArray = true;
            // "Dim a()" leaves `bounds` empty with isArray set, which tells a dynamic array from a
            // plain variable.
            if (m_tok.kind != Tok::RParen) {
                for (;;) {
                    Expr* b;
                    if (redim) {
                        b = parseExpr();
                        if (!b)
                            return false;
                    } else {
                        // A minus sign is a token of its own, so a negative bound is rejected here
                        // too.
                        if (m_tok.kind != Tok::Number || !m_tok.value.isIntegral())
                            return fail(CompileError::ExpectedInteger);
                        b = m_unit.newExpr(Expr::Literal, m_tok.line);
                        b->value = m_tok.value;
                        advance();
                    }
                    item.bounds.push_back(b);
                    // At most 60 dimensions.
                    if (item.bounds.size() > 60)
                        return fail(CompileError::Syntax);
                    if (!accept(Tok::Comma))
                        break;
                }
            }
            if (!accept(Tok::RParen))
                return fail(CompileError::ExpectedRParen);
        } else if (redim) {
            return fail(CompileError::ExpectedLParen);
        }
        s->dims.push_back(std::move(item));
        if (!accept(Tok::Comma))
            break;
    }
    if (inClass) {
        // A class's variables become its fields.
        for (auto& d : s->dims) {
            const std::string& key = d.target->key;
            // Fields, methods and properties share one name table, so a field cannot reuse the
            // name of a method declared earlier.
            if (m_class->members.count(key))
                return failAt(CompileError::NameRedefined, m_tok);
            ClassMember m;
            m.kind = ClassMember::Field;
            m.isPublic = isPublic;
            // The field's number is its position in fieldKeys, read before the key is pushed: the
            // third field gets number 2.
            m.field = int(m_class->fieldKeys.size());
            m.spelled = d.target->spelled;
            m_class->fieldKeys.push_back(key);
            if (d.isArray && !d.bounds.empty()) {
                // The item is copied into the unit so that the class can keep a pointer to it.
                // fieldArrays and fieldArraySlots grow together: entry i holds the bounds in one
                // and the field number in the other.
                DimItem* copy = m_unit.newDim();
                *copy = d;
                m_class->fieldArrays.push_back(copy);
                m_class->fieldArraySlots.push_back(m.field);
            }
            m_class->members.emplace(key, std::move(m));
        }
        // The statement is not added to `out`: fields are described by the class, not run as code.
        return true;
    }
    out.push_back(s);
    return true;
}

// Parses "name = literal" pairs, with commas between them. Each constant is stored with its value
// in the procedure or the unit, and no statement is produced.
bool Parser::parseConst(bool /*isPublic*/)
{
    for (;;) {
        if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
            return fail(CompileError::ExpectedIdentifier);
        std::string key = m_tok.key;
        std::string spelled = m_tok.spelled;
        int line = m_tok.line;
        advance();
        if (!accept(Tok::Eq))
            return fail(CompileError::ExpectedEquals);
        // Keeps the first token of the value, so an error found after parsing still points at
        // where the value begins.
        Token at = m_tok;
        Expr* v = parseExpr();
        if (!v)
            return false;
        // Accepts a literal, or a literal under a unary operator other than Not. Names and larger
        // expressions fail, because the value must be known while parsing.
        bool literal = v->kind == Expr::Literal
            || (v->kind == Expr::Unary && !v->unaryNot && v->base->kind == Expr::Literal);
        if (!literal)
            return failAt(CompileError::ExpectedLiteral, at);
        // Folds the sign into the value: "Const A = -5" parses as a unary node over 5 and is
        // replaced by a single literal holding -5.
        if (v->kind == Expr::Unary) {
            Variant r;
            if (negate(v->base->value, r))
                return failAt(CompileError::ExpectedLiteral, at);
            v = m_unit.newExpr(Expr::Literal, line);
            v->value = r;
        }
        v->spelled = spelled;
        // A constant inside a method goes to that method, so the procedure is tested before the
        // class; directly in a class body a constant is an error.
        if (m_proc)
            m_proc->consts.emplace_back(key, v);
        else if (m_class)
            return failAt(CompileError::ExpectedStatement, at);
        else
            m_unit.consts.emplace_back(key, v);
        if (!accept(Tok::Comma))
            return true;
    }
}

// Parses both forms of If. What follows Then decides: a separator starts the block form, anything
// else the one-line form. `conds` and `blocks` run in parallel, and one extra block at the end is
// the Else part.
bool Parser::parseIf(Block& out)
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    int line = m_tok.line;
    advance();
    Stmt* s = m_unit.newStmt(Stmt::If, line);
    Expr* c = parseExpr();
    if (!c)
        return false;
    if (!expectKey("then", CompileError::ExpectedThen))
        return false;
    s->conds.push_back(c);
    if (m_tok.kind != Tok::NewLine && m_tok.kind != Tok::Colon && m_tok.kind != Tok::End) {
        // One-line form.
        bool saved = m_inlineIf;
        // Makes Else count as a statement end while the line is parsed. In "If a Then If b Then x
        // Else y" the inner If consumes the Else, so it belongs to the nearest If.
        m_inlineIf = true;
        s->blocks.emplace_back();
        if (!parseInlineStatements(s->blocks.back()))
            return false;
        if (acceptKey("else")) {
            s->blocks.emplace_back();
            if (!parseInlineStatements(s->blocks.back()))
                return false;
        }
        m_inlineIf = saved;
        // "End If" may close a one-line If on the same line.
        if (isKey("end")) {
            Lexer::Mark m = m_tokMark;
            advance();
            if (!acceptKey("if")) {
                m_lex.reset(m);
                advance();
            }
        }
        out.push_back(s);
        return true;
    }
    bool saved = m_inlineIf;
    // Inside a block Else is a terminator of the block rather than the end of a statement, even
    // when this If stands within a one-line If. The old setting is put back once the closing words
    // are read.
    m_inlineIf = false;
    s->blocks.emplace_back();
    // The block stops at any of the three words; the loop below decides which one it was.
    if (!parseBlock(s->blocks.back(), {"elseif", "else", "end"}))
        return false;
    for (;;) {
        if (acceptKey("elseif")) {
            Expr* c2 = parseExpr();
            if (!c2)
                return false;
            if (!expectKey("then", CompileError::ExpectedThen))
                return false;
            s->conds.push_back(c2);
            s->blocks.emplace_back();
            if (!parseBlock(s->blocks.back(), {"elseif", "else", "end"}))
                return false;
            continue;
        }
        if (acceptKey("else")) {
            s->blocks.emplace_back();
            // After Else only End may close the block, so a further ElseIf or Else is reported as
            // a syntax error inside parseBlock.
            if (!parseBlock(s->blocks.back(), {"end"}))
                return false;
        }
        break;
    }
    if (!expectKey("end", CompileError::ExpectedEnd))
        return false;
    if (!expectKey("if", CompileError::ExpectedIf))
        return false;
    m_inlineIf = saved;
    out.push_back(s);
    return true;
}

// Parses the tested value, then the Case clauses in source order. No statement is accepted between
// the Select line and the first Case, because anything but Case there must be End Select.
bool Parser::parseSelect(Block& out)
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    int line = m_tok.line;
    advance();
    if (!expectKey("case", CompileError::ExpectedCase))
        return false;
    Stmt* s = m_unit.newStmt(Stmt::Select, line);
    s->value = parseExpr();
    if (!s->value)
        return false;
    if (!endStatement())
        return false;
    bool saved = m_inlineIf;
    m_inlineIf = false;
    skipSeparators();
    while (acceptKey("case")) {
        CaseClause cl;
        if (acceptKey("else")) {
            // Case Else: no items.
        } else {
            for (;;) {
                CaseItem it;
                // "Is" introduces a comparison with the tested value, as in "Case Is > 5", which
                // is stored as operator Gt with 5 in `a`.
                if (acceptKey("is")) {
                    it.kind = CaseItem::Compare;
                    switch (m_tok.kind) {
                    case Tok::Eq: it.op = BinOp::Eq; break;
                    case Tok::Ne: it.op = BinOp::Ne; break;
                    case Tok::Lt: it.op = BinOp::Lt; break;
                    case Tok::Le: it.op = BinOp::Le; break;
                    case Tok::Gt: it.op = BinOp::Gt; break;
                    case Tok::Ge: it.op = BinOp::Ge; break;
                    default: return fail(CompileError::Syntax);
                    }
                    advance();
                    it.a = parseExpr();
                    if (!it.a)
                        return false;
                } else {
                    it.a = parseExpr();
                    if (!it.a)
                        return false;
                    // "Case 1 To 5" becomes a Range with 1 in `a` and 5 in `b`. Items may be
                    // mixed, so "Case 1, 3 To 5, Is > 9" gives three.
                    if (acceptKey("to")) {
                        it.kind = CaseItem::Range;
                        it.b = parseExpr();
                        if (!it.b)
                            return false;
                    }
                }
                cl.items.push_back(it);
                if (!accept(Tok::Comma))
                    break;
            }
        }
        if (!endStatement())
            return false;
        if (!parseBlock(cl.body, {"case", "end"}))
            return false;
        // An ordinary Case has at least one item or has already failed, so an empty list marks
        // Case Else reliably.
        bool isElse = cl.items.empty();
        s->cases.push_back(std::move(cl));
        // Case Else must be the last clause.
        if (isElse && isKey("case"))
            return fail(CompileError::ExpectedEnd);
    }
    if (!expectKey("end", CompileError::ExpectedEnd))
        return false;
    if (!expectKey("select", CompileError::ExpectedSelect))
        return false;
    m_inlineIf = saved;
    out.push_back(s);
    return true;
}

// Parses both loops. For Each keeps the collection in `value`; the counting form keeps the start
// in `value`, the limit in `rhs` and the optional step in `step`.
bool Parser::parseFor(Block& out)
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    int line = m_tok.line;
    advance();
    bool each = acceptKey("each");
    // The loop variable must be a plain name, not a member or an array element.
    if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
        return fail(CompileError::ExpectedIdentifier);
    Stmt* s = m_unit.newStmt(each ? Stmt::ForEach : Stmt::For, line);
    s->target = m_unit.newExpr(Expr::Name, m_tok.line);
    s->target->key = m_tok.key;
    s->target->spelled = m_tok.spelled;
    advance();
    if (each) {
        if (!expectKey("in", CompileError::ExpectedIn))
            return false;
        s->value = parseExpr();
        if (!s->value)
            return false;
    } else {
        if (!accept(Tok::Eq))
            return fail(CompileError::ExpectedEquals);
        s->value = parseExpr();
        if (!s->value)
            return false;
        if (!expectKey("to", CompileError::ExpectedTo))
            return false;
        s->rhs = parseExpr();
        if (!s->rhs)
            return false;
        if (acceptKey("step")) {
            s->step = parseExpr();
            if (!s->step)
                return false;
        }
    }
    if (!endStatement())
        return false;
    bool saved = m_inlineIf;
    m_inlineIf = false;
    // Counts the For loops around the body, so that parseExit can tell whether Exit For is
    // allowed. Both kinds of loop count.
    ++m_loopFor;
    if (!parseBlock(s->body, {"next"}))
        return false;
    --m_loopFor;
    if (!expectKey("next", CompileError::ExpectedNext))
        return false;
    // The name after Next is optional, but when given it must be this loop's variable, compared by
    // lower-case key.
    if (m_tok.kind == Tok::Name && !isReserved(m_tok.key)) {
        if (m_tok.key != s->target->key)
            return fail(CompileError::InvalidForVariable);
        advance();
    }
    m_inlineIf = saved;
    out.push_back(s);
    return true;
}

// The condition may stand after Do or after Loop, but not both; with neither, `cond` stays unset
// and the loop has no test of its own.
bool Parser::parseDo(Block& out)
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    int line = m_tok.line;
    advance();
    Stmt* s = m_unit.newStmt(Stmt::DoLoop, line);
    if (isKey("while") || isKey("until")) {
        // `until` records which word was used, so the condition is stored as written and not
        // negated.
        s->until = isKey("until");
        advance();
        s->cond = parseExpr();
        if (!s->cond)
            return false;
    }
    if (!atStatementEnd())
        return fail(CompileError::ExpectedWhileUntilEnd);
    bool saved = m_inlineIf;
    m_inlineIf = false;
    // Lets parseExit accept Exit Do inside the body.
    ++m_loopDo;
    if (!parseBlock(s->body, {"loop"}))
        return false;
    --m_loopDo;
    if (!expectKey("loop", CompileError::ExpectedLoop))
        return false;
    if (isKey("while") || isKey("until")) {
        // A condition was already read after Do, so a second one after Loop is an error.
        if (s->cond)
            return fail(CompileError::ExpectedEndOfStatement);
        s->until = isKey("until");
        // For "Do ... Loop Until x" both `until` and condAtEnd end up set, which marks a test
        // after the body.
        s->condAtEnd = true;
        advance();
        s->cond = parseExpr();
        if (!s->cond)
            return false;
    }
    m_inlineIf = saved;
    out.push_back(s);
    return true;
}

bool Parser::parseWhile(Block& out)
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    int line = m_tok.line;
    advance();
    // Uses the same statement kind as Do, with the condition at the top; isWhile, set at the end,
    // tells the two apart. m_loopDo is left alone, so this loop by itself does not make Exit Do
    // valid.
    Stmt* s = m_unit.newStmt(Stmt::DoLoop, line);
    s->cond = parseExpr();
    if (!s->cond)
        return false;
    if (!endStatement())
        return false;
    bool saved = m_inlineIf;
    m_inlineIf = false;
    // While/Wend has no Exit of its own; an Exit Do inside leaves an enclosing Do.
    if (!parseBlock(s->body, {"wend"}))
        return false;
    if (!expectKey("wend", CompileError::ExpectedWend))
        return false;
    m_inlineIf = saved;
    s->isWhile = true;
    out.push_back(s);
    return true;
}

// The object expression goes into `value`. Inside the body a leading dot refers to it through a
// WithBase node, which carries no link to this statement.
bool Parser::parseWith(Block& out)
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting)
        return fail(CompileError::OutOfMemory);
    int line = m_tok.line;
    advance();
    Stmt* s = m_unit.newStmt(Stmt::With, line);
    s->value = parseExpr();
    if (!s->value)
        return false;
    if (!endStatement())
        return false;
    bool saved = m_inlineIf;
    m_inlineIf = false;
    if (!parseBlock(s->body, {"end"}))
        return false;
    if (!expectKey("end", CompileError::ExpectedEnd))
        return false;
    if (!expectKey("with", CompileError::ExpectedWith))
        return false;
    m_inlineIf = saved;
    out.push_back(s);
    return true;
}

bool Parser::parseExit(Block& out)
{
    int line = m_tok.line;
    advance();
    Stmt* s = m_unit.newStmt(Stmt::Exit, line);
    // Each form is accepted only where it has something to leave: the loop counters cover Do and
    // For, and the context must match the exact kind of procedure, so Exit Sub in a Function
    // fails.
    if (isKey("do") && m_loopDo > 0) s->exitKind = Stmt::ExitDo;
    else if (isKey("for") && m_loopFor > 0) s->exitKind = Stmt::ExitFor;
    else if (isKey("sub") && m_ctx == Ctx::Sub) s->exitKind = Stmt::ExitSub;
    else if (isKey("function") && m_ctx == Ctx::Function) s->exitKind = Stmt::ExitFunction;
    else if (isKey("property") && m_ctx == Ctx::Property) s->exitKind = Stmt::ExitProperty;
    else return fail(CompileError::InvalidExit);
    advance();
    out.push_back(s);
    return true;
}

// Only two forms exist: "On Error Resume Next" and "On Error GoTo 0".
bool Parser::parseOnError(Block& out)
{
    int line = m_tok.line;
    advance();
    if (!acceptKey("error"))
        return fail(CompileError::Syntax);
    if (acceptKey("resume")) {
        if (!acceptKey("next"))
            return fail(CompileError::Syntax);
        out.push_back(m_unit.newStmt(Stmt::OnErrorResumeNext, line));
        return true;
    }
    if (acceptKey("goto")) {
        // GoTo takes the literal 0 and no other number or label.
        if (m_tok.kind != Tok::Number || !m_tok.value.isIntegral() || m_tok.value.intValue() != 0)
            return fail(CompileError::Syntax);
        advance();
        out.push_back(m_unit.newStmt(Stmt::OnErrorGoto0, line));
        return true;
    }
    return fail(CompileError::Syntax);
}

bool Parser::parseArgs(std::vector<Expr*>& args, Tok closer)
{
    // Arguments up to `closer` (or the statement end when closer is End); empty ones are null.
    if (m_tok.kind == closer && closer == Tok::RParen)
        return true;
    if (closer == Tok::End && atStatementEnd())
        return true;
    for (;;) {
        // A comma where a value should start means an omitted argument: "(, b)" gives null and
        // then b.
        if (m_tok.kind == Tok::Comma) {
            args.push_back(nullptr);
            advance();
            continue;
        }
        // Reached after a trailing comma, which stands for one more omitted argument: "(a, )"
        // gives a and then null.
        if ((closer == Tok::RParen && m_tok.kind == Tok::RParen) || (closer == Tok::End && atStatementEnd())) {
            args.push_back(nullptr);
            return true;
        }
        Expr* a = parseExpr();
        if (!a)
            return false;
        args.push_back(a);
        if (args.size() > 255)
            return fail(CompileError::Syntax);
        if (!accept(Tok::Comma))
            return true;
    }
}

// Extends `head` with members and calls, from left to right: a.b(1).c becomes Member c over Call
// over Member b over a. The two optional outputs describe the last parenthesis met, so
// parseCallOrAssign can go back to it.
Expr* Parser::parseChain(Expr* head, Lexer::Mark* lastParen, Expr** beforeCall)
{
    Expr* e = head;
    for (;;) {
        // A dot after a space starts a new expression, so in "foo .x" the chain ends at foo and .x
        // is left to be read as an argument.
        if (m_tok.kind == Tok::Dot && !m_tok.spaceBefore) {
            advance();
            if (m_tok.kind != Tok::Name) {
                fail(CompileError::ExpectedIdentifier);
                return nullptr;
            }
            Expr* m = m_unit.newExpr(Expr::Member, m_tok.line);
            m->base = e;
            m->key = m_tok.key;
            m->spelled = m_tok.spelled;
            advance();
            e = m;
            continue;
        }
        // A space before the parenthesis makes no difference here, so "foo (a) + 1" is first read
        // as the call foo(a); parseCallOrAssign corrects that reading later.
        if (m_tok.kind == Tok::LParen) {
            // Saved before advance moves past the parenthesis. A later call in the chain
            // overwrites both outputs, so they refer to the last one.
            if (lastParen)
                *lastParen = m_tokMark;
            if (beforeCall)
                *beforeCall = e;
            int line = m_tok.line;
            advance();
            Expr* c = m_unit.newExpr(Expr::Call, line);
            c->base = e;
            {
                // Parenthesised arguments recurse through parseArgs, so they count towards the
                // nesting limit as blocks do.
                DepthGuard g(m_depth);
                if (m_depth > kMaxNesting) {
                    fail(CompileError::OutOfMemory);
                    return nullptr;
                }
                if (!parseArgs(c->args, Tok::RParen))
                    return nullptr;
            }
            if (!accept(Tok::RParen)) {
                fail(CompileError::ExpectedRParen);
                return nullptr;
            }
            e = c;
            continue;
        }
        return e;
    }
}

// Parses statements that start with a name, Me or a dot. The target chain is read first, and the
// next token decides: "=" makes an assignment, a statement end makes a call without further
// arguments, and anything else starts an argument list without parentheses.
bool Parser::parseCallOrAssign(Block& out, bool isSet, bool isCall)
{
    int line = m_tok.line;
    Expr* head;
    if (m_tok.kind == Tok::Dot) {
        advance();
        if (m_tok.kind != Tok::Name)
            return fail(CompileError::ExpectedIdentifier);
        head = m_unit.newExpr(Expr::Member, m_tok.line);
        // A leading dot is a member of the enclosing With object, which WithBase stands for.
        head->base = m_unit.newExpr(Expr::WithBase, m_tok.line);
        head->key = m_tok.key;
        head->spelled = m_tok.spelled;
        advance();
    } else if (m_tok.kind == Tok::Name && m_tok.key == "me") {
        head = m_unit.newExpr(Expr::Me, m_tok.line);
        advance();
        // Me alone is neither a call nor something to assign to, so a member must follow.
        if (m_tok.kind != Tok::Dot)
            return fail(CompileError::InvalidMe);
    } else if (m_tok.kind == Tok::Name && !isReserved(m_tok.key)) {
        head = m_unit.newExpr(Expr::Name, m_tok.line);
        head->key = m_tok.key;
        head->spelled = m_tok.spelled;
        advance();
    } else {
        return fail(isSet ? CompileError::ExpectedIdentifier : CompileError::ExpectedStatement);
    }
    Lexer::Mark lastParen{};
    Expr* beforeCall = nullptr;
    Expr* target = parseChain(head, &lastParen, &beforeCall);
    if (!target)
        return false;
    // This "=" is read as assignment only at statement level; one inside the value is left to
    // parseExpr. After Call it is not accepted as an assignment.
    if (m_tok.kind == Tok::Eq && !isCall) {
        advance();
        Stmt* s = m_unit.newStmt(isSet ? Stmt::SetAssign : Stmt::Assign, line);
        s->target = target;
        s->value = parseExpr();
        if (!s->value)
            return false;
        if (target->kind == Expr::Me)
            return fail(CompileError::InvalidMe);
        out.push_back(s);
        return true;
    }
    if (isSet)
        return fail(CompileError::ExpectedEquals);
    Stmt* s = m_unit.newStmt(Stmt::CallStmt, line);
    // With Call the arguments must already be in parentheses, so it never goes on to the form
    // without them.
    if (isCall || atStatementEnd()) {
        if (target->kind == Expr::Call) {
            if (!isCall) {
                // "foo(a)" as a statement passes a by value; "foo(a, b)" is not allowed.
                if (target->args.size() > 1)
                    return fail(CompileError::ParensOnSubCall);
                // Wrapping each argument in a Paren node marks it as a value. "Call foo(a)" skips
                // this step, so its arguments stay unwrapped. Omitted arguments are null and stay
                // so.
                for (auto*& a : target->args) {
                    if (!a)
                        continue;
                    Expr* p = m_unit.newExpr(Expr::Paren, a->line);
                    p->base = a;
                    a = p;
                }
            }
        } else if (!atStatementEnd()) {
            return fail(CompileError::ExpectedEndOfStatement);
        }
        s->target = target;
        out.push_back(s);
        return true;
    }
    // "foo (a) + 1, b" and "foo a, b": the arguments follow without parentheses.
    Expr* callee = target;
    // The parenthesis turned out to start the first argument, not an argument list. In "foo (a) +
    // 1, b" the chain gave foo(a); going back to "(" and taking foo as the callee lets parseArgs
    // read "(a) + 1" and then b. Nodes from the first reading are simply not linked in.
    if (target->kind == Expr::Call) {
        m_lex.reset(lastParen);
        // The reset moves only the lexer; advance is needed to bring the parenthesis back into
        // m_tok.
        advance();
        callee = beforeCall;
    }
    Expr* c = m_unit.newExpr(Expr::Call, line);
    c->base = callee;
    if (!parseArgs(c->args, Tok::End))
        return false;
    s->target = c;
    out.push_back(s);
    return true;
}

// The list is optional: a procedure may have no parentheses or empty ones.
bool Parser::parseParams(Proc* p)
{
    if (!accept(Tok::LParen))
        return true;
    if (accept(Tok::RParen))
        return true;
    for (;;) {
        Param prm;
        if (acceptKey("byval"))
            prm.byRef = false;
        else
            acceptKey("byref");
        if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
            return fail(CompileError::ExpectedIdentifier);
        prm.key = m_tok.key;
        prm.spelled = m_tok.spelled;
        advance();
        // Empty parentheses after a parameter name are accepted, but nothing is recorded for them.
        if (accept(Tok::LParen)) {
            if (!accept(Tok::RParen))
                return fail(CompileError::ExpectedRParen);
        }
        // Keys are lower-case, so "a" and "A" in one list clash.
        for (auto& q : p->params)
            if (q.key == prm.key)
                return fail(CompileError::NameRedefined);
        p->params.push_back(prm);
        if (p->params.size() > 255)
            return fail(CompileError::Syntax);
        if (!accept(Tok::Comma))
            break;
    }
    if (!accept(Tok::RParen))
        return fail(CompileError::ExpectedRParen);
    return true;
}

// Parses a Sub, Function or Property from its keyword to its End line, then registers it in the
// unit or in `cls`. Context and current procedure are set for the body and return to Top and null
// afterwards; nesting is refused earlier, so there is no outer procedure to restore.
bool Parser::parseProc(ClassDef* cls, bool isPublic, bool isDefault)
{
    Proc* p = m_unit.newProc();
    p->line = m_tok.line;
    p->isPublic = isPublic;
    p->cls = cls;
    const char* endWord;
    CompileError endErr;
    if (acceptKey("sub")) {
        p->kind = Proc::Sub;
        endWord = "sub";
        endErr = CompileError::ExpectedSub;
        m_ctx = Ctx::Sub;
    } else if (acceptKey("function")) {
        p->kind = Proc::Function;
        endWord = "function";
        endErr = CompileError::ExpectedFunction;
        m_ctx = Ctx::Function;
    } else {
        advance(); // Property
        if (acceptKey("get")) p->kind = Proc::PropertyGet;
        else if (acceptKey("let")) p->kind = Proc::PropertyLet;
        else if (acceptKey("set")) p->kind = Proc::PropertySet;
        else return fail(CompileError::ExpectedLetSetGet);
        if (isDefault && p->kind != Proc::PropertyGet)
            return fail(CompileError::DefaultOnlyGet);
        endWord = "property";
        endErr = CompileError::ExpectedProperty;
        m_ctx = Ctx::Property;
    }
    p->isDefault = isDefault;
    // From here on constants belong to this procedure rather than to the unit.
    m_proc = p;
    if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
        return fail(CompileError::ExpectedIdentifier);
    p->key = m_tok.key;
    p->spelled = m_tok.spelled;
    // Copied because m_tok moves on: errors found after the parameters or the whole body still
    // point at the name.
    Token nameTok = m_tok;
    advance();
    if (!parseParams(p))
        return false;
    // Let and Set receive the assigned value as their last parameter, so they need at least one.
    if ((p->kind == Proc::PropertyLet || p->kind == Proc::PropertySet) && p->params.empty())
        return failAt(CompileError::PropertyNeedsArg, nameTok);
    if (cls && (p->key == "class_initialize" || p->key == "class_terminate") && !p->params.empty())
        return failAt(CompileError::InitTerminateArgs, nameTok);
    if (!endStatement())
        return false;
    int savedDo = m_loopDo, savedFor = m_loopFor;
    m_loopDo = m_loopFor = 0;
    if (!parseBlock(p->body, {"end"}))
        return false;
    m_loopDo = savedDo;
    m_loopFor = savedFor;
    // All procedures end in "end", so the word after it must match the opening one: a Function
    // closed by End Sub fails here.
    if (!expectKey("end", CompileError::ExpectedEnd))
        return false;
    if (!expectKey(endWord, endErr))
        return false;
    m_ctx = Ctx::Top;
    m_proc = nullptr;
    if (!cls) {
        // The name is checked after the body has been parsed, so an error within the body is
        // reported before a duplicate name.
        for (Proc* q : m_unit.procs)
            if (q->key == p->key)
                return failAt(CompileError::NameRedefined, nameTok);
        m_unit.procs.push_back(p);
        return true;
    }
    // A class member: procedures, or one of a property's three accessors.
    auto it = cls->members.find(p->key);
    if (p->kind == Proc::PropertyGet || p->kind == Proc::PropertyLet || p->kind == Proc::PropertySet) {
        // The first accessor creates the member, and later ones of the same name join it. A field
        // or method with that name is a clash.
        if (it == cls->members.end()) {
            ClassMember m;
            m.kind = ClassMember::Property;
            m.isPublic = isPublic;
            m.spelled = p->spelled;
            it = cls->members.emplace(p->key, std::move(m)).first;
        } else if (it->second.kind != ClassMember::Property) {
            return failAt(CompileError::NameRedefined, nameTok);
        }
        // Refers to the member's own slot, so storing through it registers the accessor. A filled
        // slot means the same accessor was declared twice.
        Proc*& slot = p->kind == Proc::PropertyGet ? it->second.get : p->kind == Proc::PropertyLet ? it->second.let : it->second.set;
        if (slot)
            return failAt(CompileError::NameRedefined, nameTok);
        slot = p;
        if (isPublic)
            it->second.isPublic = true;
        // Let and Set take the value as one argument more than Get takes.
        ClassMember& pm = it->second;
        // Runs after each accessor is stored, so the order of declaration does not matter. With
        // "Get Item(i)", which has one parameter, Let and Set need two, as in "Let Item(i, v)".
        for (Proc* w : {pm.let, pm.set})
            if (pm.get && w && w->params.size() != pm.get->params.size() + 1)
                return failAt(CompileError::PropertyArgCount, nameTok);
    } else {
        if (it != cls->members.end())
            return failAt(CompileError::NameRedefined, nameTok);
        // The two special methods get direct pointers on the class and are also entered as
        // ordinary members below.
        if (p->key == "class_initialize")
            cls->initialize = p;
        else if (p->key == "class_terminate")
            cls->terminate = p;
        ClassMember m;
        m.kind = ClassMember::Method;
        m.isPublic = isPublic;
        m.method = p;
        m.spelled = p->spelled;
        cls->members.emplace(p->key, std::move(m));
    }
    // A class has one default name; declaring another fails, while repeating the same name does
    // not. For procedures outside a class this point is not reached, so their flag has no effect
    // here.
    if (isDefault) {
        if (!cls->defaultMember.empty() && cls->defaultMember != p->key)
            return failAt(CompileError::MultipleDefault, nameTok);
        cls->defaultMember = p->key;
    }
    return true;
}

// While m_class is set, parseStatement sends declarations to the class instead of a block.
bool Parser::parseClass()
{
    advance();
    if (m_tok.kind != Tok::Name || isReserved(m_tok.key))
        return fail(CompileError::ExpectedIdentifier);
    ClassDef* c = m_unit.newClass();
    c->key = m_tok.key;
    c->spelled = m_tok.spelled;
    // The new class is not in the list yet, so it cannot clash with itself; it is added once its
    // body is complete.
    for (ClassDef* o : m_unit.classes)
        if (o->key == c->key)
            return fail(CompileError::NameRedefined);
    advance();
    if (!endStatement())
        return false;
    m_class = c;
    // parseStatement needs a block, but class members are stored in the class, so nothing is put
    // into this one.
    Block unused;
    for (;;) {
        skipSeparators();
        if (m_error.number)
            return false;
        if (m_tok.kind == Tok::End)
            return fail(CompileError::ExpectedEnd);
        if (isKey("end"))
            break;
        // Only declarations may stand in a class body. A Const behind Public or Private passes
        // this check and is refused in parseConst.
        if (!(isKey("public") || isKey("private") || isKey("dim") || isKey("sub") || isKey("function") || isKey("property")))
            return fail(CompileError::ExpectedStatement);
        if (!parseStatement(unused))
            return false;
        if (!endStatement())
            return false;
    }
    advance();
    if (!expectKey("class", CompileError::ExpectedClass))
        return false;
    // Cleared after End Class, so that procedures and variables that follow belong to the script
    // again.
    m_class = nullptr;
    m_unit.classes.push_back(c);
    return true;
}

} // namespace vbs
