#pragma once
// The compiled form of a script: a tree whose names are resolved to slots
// (a local of the running procedure, a global, a field or member of the class
// being defined, a built-in function) once, by the Resolver, so running it
// looks nothing up by name except members of objects and names that only
// exist at run time. A Unit owns every node of one compiled text; procedures
// and classes point into their unit, which the engine keeps until reset.

#include "vbscript/Convert.h"
#include "vbscript/Variant.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vbs {

struct ClassDef;
struct Proc;
struct Stmt;
using Block = std::vector<Stmt*>;

// Where a name was found.
enum class Where : uint8_t {
    Unresolved,
    Local,    // slot of the running frame
    Global,   // slot of the engine's global table
    Field,    // field of Me (a class member variable)
    Member,   // a procedure or property of Me, by name
    Builtin,  // a built-in function, by index
    Late,     // looked up by name at run time; `index` is the frame's fallback local (-1 at top level)
};

struct Expr {
    enum Kind : uint8_t {
        Literal,  // value
        Name,     // key/spelled, where/index
        Member,   // base.key
        Call,     // base(args): a call, an index, or a default member
        Paren,    // (base): a value, never a reference
        Unary,    // op on base: Neg, Not
        Binary,   // base op rhs
        Is,       // base Is rhs
        New,      // New key
        Me,
        WithBase, // the object of the innermost With
    };
    Kind kind;
    uint8_t unaryNot = 0;       // Unary: 1 for Not, 0 for minus
    bool literalLeft = false;   // Binary comparisons: an operand is a literal, which
    bool literalRight = false;  // makes the other convert to its type
    BinOp op = BinOp::Add;
    int line = 0;
    Where where = Where::Unresolved;
    int32_t index = -1;
    int32_t lateGlobal = -1;    // Late: the global it was found as, once found
    std::string key;            // lower-case name
    std::string spelled;        // the name as written, for host objects and messages
    Variant value;
    Expr* base = nullptr;
    Expr* rhs = nullptr;
    std::vector<Expr*> args;    // a null entry is an omitted argument
};

struct CaseItem {
    enum Kind : uint8_t { Value, Range, Compare } kind = Value;
    BinOp op = BinOp::Eq; // Compare: Case Is <op> a
    Expr* a = nullptr;
    Expr* b = nullptr;    // Range: a To b
};

struct CaseClause {
    std::vector<CaseItem> items; // empty for Case Else
    Block body;
};

struct DimItem {
    Expr* target = nullptr;        // a Name (or a field in a class)
    std::vector<Expr*> bounds;     // ReDim, and Dim with constant bounds
    bool isArray = false;          // Dim a() or Dim a(n)
};

struct Stmt {
    enum Kind : uint8_t {
        Assign,      // target = value
        SetAssign,   // Set target = value
        CallStmt,    // target(args) as a statement; target is a Call or a name/member
        Dim,         // dims (only those with bounds do anything at run time)
        ReDim,       // dims, preserve
        Erase,       // target
        If,          // conds[i] -> blocks[i]; blocks.back() is Else when blocks > conds
        Select,      // value, cases
        For,         // target = value To rhs Step step; body
        ForEach,     // For Each target In value; body
        DoLoop,      // cond, condAtEnd, until; body
        Exit,        // exitKind
        OnErrorResumeNext,
        OnErrorGoto0,
        With,        // value; body
        Randomize,   // value (may be null)
        Nop,
    };
    enum ExitKind : uint8_t { ExitDo, ExitFor, ExitSub, ExitFunction, ExitProperty };
    Kind kind;
    ExitKind exitKind = ExitDo;
    bool preserve = false;
    bool condAtEnd = false;
    bool until = false;
    bool isWhile = false; // While/Wend: an Exit Do passes through it to the enclosing Do
    int line = 0;
    Expr* target = nullptr;
    Expr* value = nullptr;
    Expr* rhs = nullptr;
    Expr* step = nullptr;
    Expr* cond = nullptr;
    std::vector<Expr*> conds;
    std::vector<Block> blocks;
    std::vector<CaseClause> cases;
    std::vector<DimItem> dims;
    Block body;
};

struct Param {
    std::string key;
    std::string spelled;
    bool byRef = true;
};

struct Proc {
    enum Kind : uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };
    Kind kind = Sub;
    std::string key;
    std::string spelled;
    std::vector<Param> params;
    Block body;
    ClassDef* cls = nullptr;
    bool isPublic = true;
    bool isDefault = false;
    int line = 0;
    // Resolution: params take locals 0..n-1, then the result (functions and
    // Property Get), then the procedure's variables.
    int resultSlot = -1;
    int numLocals = 0;
    bool explicitVars = false;                     // Option Explicit in its unit
    std::vector<std::pair<std::string, Expr*>> consts; // Const name -> literal
    std::vector<std::pair<int, Variant>> constSlots;   // set on entry
    std::unordered_map<std::string, int> locals;   // name -> slot
    std::unordered_map<std::string, int> implicit; // names used but not declared -> fallback slot
    std::vector<std::pair<DimItem*, int>> arrayDims; // Dim a(n) to set up on entry
};

struct ClassMember {
    enum Kind : uint8_t { Field, Method, Property } kind = Field;
    bool isPublic = true;
    int field = -1;
    Proc* method = nullptr;
    Proc* get = nullptr;
    Proc* let = nullptr;
    Proc* set = nullptr;
    std::string spelled;
};

struct ClassDef {
    std::string key;
    std::string spelled;
    std::vector<std::string> fieldKeys;
    std::vector<DimItem*> fieldArrays; // fields declared with bounds, set up on creation
    std::vector<int> fieldArraySlots;
    std::unordered_map<std::string, ClassMember> members;
    std::string defaultMember; // key, empty when none
    Proc* initialize = nullptr;
    Proc* terminate = nullptr;
};

// One compiled text: its top-level code, procedures and classes.
struct Unit {
    Block top;
    std::vector<Proc*> procs;        // top-level Sub/Function
    std::vector<ClassDef*> classes;
    std::vector<std::pair<std::string, Expr*>> consts; // top-level Const name -> literal
    bool optionExplicit = false;

    Expr* newExpr(Expr::Kind k, int line)
    {
        m_exprs.push_back(std::make_unique<Expr>());
        Expr* e = m_exprs.back().get();
        e->kind = k;
        e->line = line;
        return e;
    }
    Stmt* newStmt(Stmt::Kind k, int line)
    {
        m_stmts.push_back(std::make_unique<Stmt>());
        Stmt* s = m_stmts.back().get();
        s->kind = k;
        s->line = line;
        return s;
    }
    Proc* newProc()
    {
        m_procs.push_back(std::make_unique<Proc>());
        return m_procs.back().get();
    }
    ClassDef* newClass()
    {
        m_classes.push_back(std::make_unique<ClassDef>());
        return m_classes.back().get();
    }
    DimItem* newDim()
    {
        m_dims.push_back(std::make_unique<DimItem>());
        return m_dims.back().get();
    }

private:
    std::vector<std::unique_ptr<Expr>> m_exprs;
    std::vector<std::unique_ptr<Stmt>> m_stmts;
    std::vector<std::unique_ptr<Proc>> m_procs;
    std::vector<std::unique_ptr<ClassDef>> m_classes;
    std::vector<std::unique_ptr<DimItem>> m_dims;
};

} // namespace vbs
