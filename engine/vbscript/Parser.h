#pragma once
// Reads a whole script text (or one expression) into a Unit's tree. Names are
// left unresolved; the Resolver binds them afterwards. The first syntax error
// stops the parse and is reported with its number, line and column.

#include "vbscript/Ast.h"
#include "vbscript/Errors.h"
#include "vbscript/Lexer.h"

#include <string_view>

namespace vbs {

class Parser {
public:
    Parser(std::string_view text, Unit& unit);

    // Statements, procedures and classes up to the end of the text.
    bool parseProgram();
    // One expression and nothing after it.
    Expr* parseExpressionOnly();

    const LexError& error() const { return m_error; }

    // Deeper nesting of blocks or expressions than this is refused, so a hostile
    // text cannot exhaust the native stack.
    static constexpr int kMaxNesting = 200;

private:
    enum class Ctx : uint8_t { Top, Sub, Function, Property };

    void advance();
    bool fail(CompileError e);
    bool failAt(CompileError e, const Token& t);
    bool isKey(const char* k) const { return m_tok.kind == Tok::Name && m_tok.key == k; }
    bool acceptKey(const char* k);
    bool expectKey(const char* k, CompileError e);
    bool accept(Tok k);
    bool atStatementEnd() const;
    bool endStatement();
    void skipSeparators();
    bool isReserved(const std::string& key) const;

    bool parseBlock(Block& out, std::initializer_list<const char*> terminators);
    bool parseStatement(Block& out);
    bool parseSimpleStatement(Block& out);
    bool parseInlineStatements(Block& out); // one-line If parts
    bool parseDim(Block& out, bool redim, bool inClass, bool isPublic);
    bool parseConst(bool isPublic);
    bool parseIf(Block& out);
    bool parseSelect(Block& out);
    bool parseFor(Block& out);
    bool parseDo(Block& out);
    bool parseWhile(Block& out);
    bool parseWith(Block& out);
    bool parseExit(Block& out);
    bool parseOnError(Block& out);
    bool parseCallOrAssign(Block& out, bool isSet, bool isCall);
    bool parseProc(ClassDef* cls, bool isPublic, bool isDefault);
    bool parseClass();
    bool parseParams(Proc* p);
    bool parseArgs(std::vector<Expr*>& args, Tok closer);

    Expr* parseExpr();
    Expr* parseImp();
    Expr* parseEqv();
    Expr* parseXor();
    Expr* parseOr();
    Expr* parseAnd();
    Expr* parseNot();
    Expr* parseCompare();
    Expr* parseConcat();
    Expr* parseAdd();
    Expr* parseMod();
    Expr* parseIntDiv();
    Expr* parseMul();
    Expr* parseUnary();
    Expr* parsePow();
    Expr* parsePrimary();
    // A name or With member followed by .member and (args) parts. `lastParen`
    // receives the lexer position of the last argument list's '(' and `beforeCall`
    // the expression it applied to, so a statement can read it again as arguments.
    Expr* parseChain(Expr* head, Lexer::Mark* lastParen, Expr** beforeCall);
    Expr* binary(BinOp op, Expr* l, Expr* r, int line);

    Lexer m_lex;
    Unit& m_unit;
    Token m_tok;
    Lexer::Mark m_tokMark{};
    LexError m_error;
    Ctx m_ctx = Ctx::Top;
    ClassDef* m_class = nullptr;
    Proc* m_proc = nullptr;
    int m_loopDo = 0;
    int m_loopFor = 0;
    int m_depth = 0;
    bool m_inlineIf = false;
};

} // namespace vbs
