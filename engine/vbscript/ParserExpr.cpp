// The expression grammar, one function per precedence level from Imp (lowest)
// to ^ and the primaries.

#include "vbscript/Parser.h"

namespace vbs {

namespace {

// Builds expression trees by recursive descent: a binary level first parses the next tighter one,
// then folds its own operators onto the result in a loop. m_tok is the shared state; a function
// starts on its first token and leaves m_tok on the first one it did not consume. A syntax error
// is recorded through fail, and the null result passes up through each level. The guard counts
// nesting in m_depth while a recursive step runs and restores it on return.
struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};

} // namespace

// A null operand means its failure is already recorded, and the null returned here ends the
// caller's loop. The left operand is the tree built so far, so a - b - c comes out as (a - b) - c.
Expr* Parser::binary(BinOp op, Expr* l, Expr* r, int line)
{
    if (!l || !r)
        return nullptr;
    Expr* e = m_unit.newExpr(Expr::Binary, line);
    e->op = op;
    e->base = l;
    e->rhs = r;
    // A minus sign on a literal still counts as a literal, so -5 sets the flag as 5 does; Not 5
    // and the parenthesised (5), a Paren node, do not.
    auto isLit = [](Expr* x) { return x->kind == Expr::Literal || (x->kind == Expr::Unary && !x->unaryNot && x->base->kind == Expr::Literal); };
    e->literalLeft = isLit(l);
    e->literalRight = isLit(r);
    return e;
}

// Re-entered by parsePrimary for each opening parenthesis. The guard has counted this call before
// the test, so ((1)) reaches depth 3 when started from 0.
Expr* Parser::parseExpr()
{
    DepthGuard g(m_depth);
    if (m_depth > kMaxNesting) {
        fail(CompileError::OutOfMemory);
        return nullptr;
    }
    return parseImp();
}

Expr* Parser::parseImp()
{
    Expr* l = parseEqv();
    while (l && isKey("imp")) {
        // Read before advance, which replaces m_tok; the node carries the operator's line, not
        // that of its right operand.
        int line = m_tok.line;
        advance();
        l = binary(BinOp::Imp, l, parseEqv(), line);
    }
    return l;
}

Expr* Parser::parseEqv()
{
    Expr* l = parseXor();
    while (l && isKey("eqv")) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::Eqv, l, parseXor(), line);
    }
    return l;
}

Expr* Parser::parseXor()
{
    Expr* l = parseOr();
    while (l && isKey("xor")) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::Xor, l, parseOr(), line);
    }
    return l;
}

Expr* Parser::parseOr()
{
    Expr* l = parseAnd();
    while (l && isKey("or")) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::Or, l, parseAnd(), line);
    }
    return l;
}

Expr* Parser::parseAnd()
{
    Expr* l = parseNot();
    while (l && isKey("and")) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::And, l, parseNot(), line);
    }
    return l;
}

Expr* Parser::parseNot()
{
    // Not sits above the comparisons, so Not a = b becomes Not (a = b). A run of Nots calls this
    // function again without passing through parseExpr, which is why it counts depth itself.
    if (isKey("not")) {
        DepthGuard g(m_depth);
        if (m_depth > kMaxNesting) {
            fail(CompileError::OutOfMemory);
            return nullptr;
        }
        int line = m_tok.line;
        advance();
        Expr* o = parseNot();
        if (!o)
            return nullptr;
        Expr* e = m_unit.newExpr(Expr::Unary, line);
        e->unaryNot = 1;
        e->base = o;
        return e;
    }
    return parseCompare();
}

// The comparisons and Is share one level and group to the left: a = b = c compares the result of a
// = b with c. A failed right operand leaves l null, caught at the top of the loop.
Expr* Parser::parseCompare()
{
    Expr* l = parseConcat();
    for (;;) {
        if (!l)
            return nullptr;
        int line = m_tok.line;
        BinOp op;
        switch (m_tok.kind) {
        case Tok::Eq: op = BinOp::Eq; break;
        case Tok::Ne: op = BinOp::Ne; break;
        case Tok::Lt: op = BinOp::Lt; break;
        case Tok::Le: op = BinOp::Le; break;
        case Tok::Gt: op = BinOp::Gt; break;
        case Tok::Ge: op = BinOp::Ge; break;
        default:
            if (isKey("is")) {
                advance();
                Expr* r = parseConcat();
                if (!r)
                    return nullptr;
                Expr* e = m_unit.newExpr(Expr::Is, line);
                e->base = l;
                e->rhs = r;
                l = e;
                continue;
            }
            return l;
        }
        advance();
        // "a => b" and "a =< b" are accepted spellings of >= and <=.
        if (op == BinOp::Eq && m_tok.kind == Tok::Gt) { op = BinOp::Ge; advance(); }
        else if (op == BinOp::Eq && m_tok.kind == Tok::Lt) { op = BinOp::Le; advance(); }
        l = binary(op, l, parseConcat(), line);
    }
}

Expr* Parser::parseConcat()
{
    Expr* l = parseAdd();
    while (l && m_tok.kind == Tok::Amp) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::Concat, l, parseAdd(), line);
    }
    return l;
}

Expr* Parser::parseAdd()
{
    Expr* l = parseMod();
    while (l && (m_tok.kind == Tok::Plus || m_tok.kind == Tok::Minus)) {
        BinOp op = m_tok.kind == Tok::Plus ? BinOp::Add : BinOp::Sub;
        int line = m_tok.line;
        advance();
        l = binary(op, l, parseMod(), line);
    }
    return l;
}

Expr* Parser::parseMod()
{
    Expr* l = parseIntDiv();
    while (l && isKey("mod")) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::Mod, l, parseIntDiv(), line);
    }
    return l;
}

Expr* Parser::parseIntDiv()
{
    Expr* l = parseMul();
    while (l && m_tok.kind == Tok::Backslash) {
        int line = m_tok.line;
        advance();
        l = binary(BinOp::IntDiv, l, parseMul(), line);
    }
    return l;
}

Expr* Parser::parseMul()
{
    Expr* l = parseUnary();
    while (l && (m_tok.kind == Tok::Star || m_tok.kind == Tok::Slash)) {
        BinOp op = m_tok.kind == Tok::Star ? BinOp::Mul : BinOp::Div;
        int line = m_tok.line;
        advance();
        l = binary(op, l, parseUnary(), line);
    }
    return l;
}

// The operand reaches down to ^, so -2 ^ 2 is read as -(2 ^ 2), while -a * b is (-a) * b. Signs
// may be stacked, each costing one depth level; a plus adds no node.
Expr* Parser::parseUnary()
{
    if (m_tok.kind == Tok::Minus || m_tok.kind == Tok::Plus) {
        DepthGuard g(m_depth);
        if (m_depth > kMaxNesting) {
            fail(CompileError::OutOfMemory);
            return nullptr;
        }
        bool neg = m_tok.kind == Tok::Minus;
        int line = m_tok.line;
        advance();
        Expr* o = parseUnary();
        if (!o || !neg)
            return o;
        Expr* e = m_unit.newExpr(Expr::Unary, line);
        e->base = o;
        return e;
    }
    return parsePow();
}

// Groups to the left, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, or 64. The exponent is a primary with at most
// one sign in front, handled here because parsePrimary takes no sign: 2 ^ -3 ^ 2 becomes (2 ^ -3)
// ^ 2.
Expr* Parser::parsePow()
{
    Expr* l = parsePrimary();
    while (l && m_tok.kind == Tok::Caret) {
        int line = m_tok.line;
        advance();
        Expr* r;
        if (m_tok.kind == Tok::Minus || m_tok.kind == Tok::Plus) {
            DepthGuard g(m_depth);
            if (m_depth > kMaxNesting) {
                fail(CompileError::OutOfMemory);
                return nullptr;
            }
            bool neg = m_tok.kind == Tok::Minus;
            advance();
            r = parsePrimary();
            if (r && neg) {
                Expr* u = m_unit.newExpr(Expr::Unary, line);
                u->base = r;
                r = u;
            }
        } else {
            r = parsePrimary();
        }
        l = binary(BinOp::Pow, l, r, line);
    }
    return l;
}

// Literals and New return at once; names, Me, a leading dot and parentheses go on to parseChain
// for members and arguments.
Expr* Parser::parsePrimary()
{
    int line = m_tok.line;
    switch (m_tok.kind) {
    case Tok::Number:
    case Tok::String:
    case Tok::Date: {
        Expr* e = m_unit.newExpr(Expr::Literal, line);
        e->value = m_tok.value;
        advance();
        return e;
    }
    case Tok::LParen: {
        advance();
        Expr* inner = parseExpr();
        if (!inner)
            return nullptr;
        if (!accept(Tok::RParen)) {
            fail(CompileError::ExpectedRParen);
            return nullptr;
        }
        // The parentheses stay in the tree as a node of their own, so binary does not take (5) for
        // a bare literal.
        Expr* p = m_unit.newExpr(Expr::Paren, line);
        p->base = inner;
        return parseChain(p, nullptr, nullptr);
    }
    case Tok::Dot: {
        advance();
        if (m_tok.kind != Tok::Name) {
            fail(CompileError::ExpectedIdentifier);
            return nullptr;
        }
        Expr* m = m_unit.newExpr(Expr::Member, line);
        m->base = m_unit.newExpr(Expr::WithBase, line);
        m->key = m_tok.key;
        m->spelled = m_tok.spelled;
        advance();
        return parseChain(m, nullptr, nullptr);
    }
    case Tok::Name: {
        // A reference into m_tok, so k changes with advance; each branch has to finish with it
        // before moving on.
        const std::string& k = m_tok.key;
        Expr* e;
        if (k == "true" || k == "false") {
            e = m_unit.newExpr(Expr::Literal, line);
            e->value = Variant::boolean(k == "true");
            advance();
            return e;
        }
        if (k == "empty" || k == "null" || k == "nothing") {
            e = m_unit.newExpr(Expr::Literal, line);
            e->value = k == "empty" ? Variant() : k == "null" ? Variant::null() : Variant::nothing();
            advance();
            return e;
        }
        if (k == "new") {
            advance();
            if (m_tok.kind != Tok::Name || isReserved(m_tok.key)) {
                fail(CompileError::ExpectedIdentifier);
                return nullptr;
            }
            e = m_unit.newExpr(Expr::New, line);
            e->key = m_tok.key;
            e->spelled = m_tok.spelled;
            advance();
            return e;
        }
        if (k == "me") {
            e = m_unit.newExpr(Expr::Me, line);
            advance();
            return parseChain(e, nullptr, nullptr);
        }
        // Tested after the words that can start an operand, so a reserved word that gets this far
        // cannot become a variable.
        if (isReserved(k)) {
            fail(CompileError::ExpectedExpression);
            return nullptr;
        }
        e = m_unit.newExpr(Expr::Name, line);
        e->key = k;
        e->spelled = m_tok.spelled;
        advance();
        return parseChain(e, nullptr, nullptr);
    }
    default:
        fail(CompileError::ExpectedExpression);
        return nullptr;
    }
}

} // namespace vbs
