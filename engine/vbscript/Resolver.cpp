// Binds every name of a freshly parsed unit to where it lives, so that running
// the unit finds variables by slot. Declarations are hoisted as the language
// wants: a unit's procedures, classes and top-level Dims exist before its first
// statement runs, and a procedure's Dims before its first statement.

#include "vbscript/Interpreter.h"
#include "vbscript/Parser.h"

namespace vbs {

// Works in two passes: the unit's declarations are first entered into the interpreter's tables,
// then the expression trees are walked and their names get a place and an index.
// Interpreter::compile parses the text, reports a syntax error through err, and otherwise hands
// the unit to run. The members m_proc, m_class and m_top say whose code is being walked and steer
// the lookup, so they must be set before a body is resolved. Procedures are bound before top-level
// code, which may still add globals.
class Resolver {
public:
    Resolver(Interpreter& in, Unit& unit, Frame* scope) : m_in(in), m_unit(unit), m_scope(scope) {}

    bool run()
    {
        // Top-level declarations first.
        for (auto& [key, lit] : m_unit.consts) {
            int g = m_in.globalSlot(key, lit->spelled);
            auto& gl = m_in.m_globals[g];
            gl.value = lit->value;
            gl.declared = true;
            gl.isConst = true;
        }
        for (ClassDef* c : m_unit.classes)
            m_in.m_classes[c->key] = c;
        for (Proc* p : m_unit.procs) {
            int g = m_in.globalSlot(p->key, p->spelled);
            auto& gl = m_in.m_globals[g];
            gl.proc = p;
            gl.declared = true;
            gl.value = Variant();
        }
        // Dims of text run inside a procedure are not entered as globals here; their names go
        // through the lookup in resolveName.
        if (!m_scope || !m_scope->proc)
            declareTopDims(m_unit.top);
        // Starts only once all procedures and top-level Dims are declared, so a body can bind to a
        // procedure or variable that appears further down the text.
        for (Proc* p : m_unit.procs)
            if (!resolveProc(p, nullptr))
                return false;
        for (ClassDef* c : m_unit.classes) {
            // Bounds are bound while m_proc and m_class are null, so a bound does not see the
            // class's own members.
            for (size_t i = 0; i < c->fieldArrays.size(); ++i)
                for (Expr* b : c->fieldArrays[i]->bounds)
                    resolveExpr(b);
            for (auto& [key, m] : c->members) {
                for (Proc* p : {m.method, m.get, m.let, m.set})
                    if (p && !resolveProc(p, c))
                        return false;
            }
        }
        // Top-level code: of the unit, or of an Execute inside a procedure.
        m_proc = m_scope ? m_scope->proc : nullptr;
        // Text run inside a method sees the members of that method's class.
        m_class = m_proc ? m_proc->cls : nullptr;
        m_top = true;
        resolveBlock(m_unit.top);
        return true;
    }

private:
    // Goes down into nested statements too, since a Dim inside an If or a loop belongs to the
    // whole unit. Only the declared flag changes; a value already held stays.
    void declareTopDims(Block& b)
    {
        for (Stmt* s : b) {
            if (s->kind == Stmt::Dim)
                for (auto& d : s->dims) {
                    int g = m_in.globalSlot(d.target->key, d.target->spelled);
                    m_in.m_globals[g].declared = true;
                }
            for (auto& blk : s->blocks)
                declareTopDims(blk);
            for (auto& c : s->cases)
                declareTopDims(c.body);
            declareTopDims(s->body);
        }
    }

    void declareLocals(Proc* p, Block& b)
    {
        for (Stmt* s : b) {
            if (s->kind == Stmt::Dim) {
                for (auto& d : s->dims) {
                    int slot = addLocal(p, d.target->key);
                    // Keeps a pointer into s->dims, so that vector must not be resized afterwards.
                    // An array without bounds gets no entry.
                    if (d.isArray && !d.bounds.empty())
                        p->arrayDims.emplace_back(&d, slot);
                }
                s->kind = Stmt::Nop; // set up on entry instead
            }
            for (auto& blk : s->blocks)
                declareLocals(p, blk);
            for (auto& c : s->cases)
                declareLocals(p, c.body);
            declareLocals(p, s->body);
        }
    }

    // A repeated key gets its first slot back, so a Dim that repeats a parameter's name shares the
    // parameter's slot.
    static int addLocal(Proc* p, const std::string& key)
    {
        auto it = p->locals.find(key);
        if (it != p->locals.end())
            return it->second;
        int slot = p->numLocals++;
        p->locals.emplace(key, slot);
        return slot;
    }

    // Fills the slot table before the body is bound, so a Dim at the end also covers uses above
    // it. For Function Add(a, b) with Dim t, a and b take the first two slots, the result Add the
    // third and t the fourth.
    bool resolveProc(Proc* p, ClassDef* cls)
    {
        p->explicitVars = m_unit.optionExplicit;
        for (auto& prm : p->params)
            addLocal(p, prm.key);
        // Inside its own body the function's name is a local holding the result, and it hides the
        // procedure's global entry.
        if (p->kind == Proc::Function || p->kind == Proc::PropertyGet)
            p->resultSlot = addLocal(p, p->key);
        for (auto& [key, lit] : p->consts)
            p->constSlots.emplace_back(addLocal(p, key), lit->value);
        declareLocals(p, p->body);
        m_proc = p;
        m_class = cls;
        m_top = false;
        for (auto& [d, slot] : p->arrayDims)
            for (Expr* b : d->bounds)
                resolveExpr(b);
        resolveBlock(p->body);
        m_proc = nullptr;
        m_class = nullptr;
        return true;
    }

    void resolveBlock(Block& b)
    {
        for (Stmt* s : b)
            resolveStmt(s);
    }

    void resolveStmt(Stmt* s)
    {
        for (Expr* e : {s->target, s->value, s->rhs, s->step, s->cond})
            if (e)
                resolveExpr(e);
        for (Expr* e : s->conds)
            resolveExpr(e);
        for (auto& blk : s->blocks)
            resolveBlock(blk);
        for (auto& c : s->cases) {
            for (auto& it : c.items) {
                if (it.a) resolveExpr(it.a);
                if (it.b) resolveExpr(it.b);
            }
            resolveBlock(c.body);
        }
        for (auto& d : s->dims) {
            resolveExpr(d.target);
            for (Expr* b : d.bounds)
                resolveExpr(b);
        }
        resolveBlock(s->body);
    }

    void resolveExpr(Expr* e)
    {
        if (e->kind == Expr::Name)
            resolveName(e);
        if (e->base)
            resolveExpr(e->base);
        if (e->rhs)
            resolveExpr(e->rhs);
        for (Expr* a : e->args)
            if (a)
                resolveExpr(a);
    }

    void resolveName(Expr* e)
    {
        // Locals of the procedure (or of the procedure an Execute runs in).
        if (m_proc) {
            auto it = m_proc->locals.find(e->key);
            if (it != m_proc->locals.end()) {
                e->where = Where::Local;
                e->index = it->second;
                return;
            }
        }
        // Members of the class being defined.
        if (m_class) {
            auto it = m_class->members.find(e->key);
            if (it != m_class->members.end()) {
                if (it->second.kind == ClassMember::Field) {
                    e->where = Where::Field;
                    e->index = it->second.field;
                } else {
                    e->where = Where::Member;
                }
                return;
            }
        }
        auto g = m_in.m_globalIndex.find(e->key);
        // Top-level code accepts a global that was never declared; a procedure does not, and goes
        // on to the builtins and then to Late. A global accepted here hides a builtin of the same
        // name.
        if (g != m_in.m_globalIndex.end() && (m_top || m_in.m_globals[g->second].declared)) {
            e->where = Where::Global;
            e->index = g->second;
            return;
        }
        int bi;
        if (findBuiltin(e->key, &bi)) {
            e->where = Where::Builtin;
            e->index = bi;
            return;
        }
        if (m_top && !m_proc) {
            e->where = Where::Global;
            e->index = m_in.globalSlot(e->key, e->spelled);
            return;
        }
        // Not known yet: looked up when it runs, falling back to a variable of the procedure.
        e->where = Where::Late;
        if (m_proc && !m_top) {
            auto it = m_proc->implicit.find(e->key);
            // One reserve slot per name, however often it is used. It raises numLocals, so that
            // count is final only after the whole body has been resolved.
            if (it == m_proc->implicit.end())
                it = m_proc->implicit.emplace(e->key, m_proc->numLocals++).first;
            e->index = it->second;
        } else {
            // -1 marks that no slot is reserved: this is text run inside a procedure, or a bound
            // of a field array.
            e->index = -1;
        }
    }

    Interpreter& m_in;
    Unit& m_unit;
    Frame* m_scope;
    Proc* m_proc = nullptr;
    ClassDef* m_class = nullptr;
    bool m_top = false;
};

bool Interpreter::compile(std::string_view text, bool expression, std::unique_ptr<Unit>& unit, Frame* scope)
{
    unit = std::make_unique<Unit>();
    Parser parser(text, *unit);
    bool ok;
    Expr* e = nullptr;
    if (expression) {
        e = parser.parseExpressionOnly();
        ok = e != nullptr;
    } else {
        ok = parser.parseProgram();
    }
    if (!ok) {
        const LexError& le = parser.error();
        // A failure that left no number is reported as a syntax error. The number is set first,
        // because the description is looked up from it.
        err.number = le.number ? le.number : int32_t(CompileError::Syntax);
        err.description = ascii16(compileErrorText(err.number));
        err.source = ascii16(kCompileSource);
        err.line = le.line;
        recordLastError(true, le.column);
        unit.reset();
        return false;
    }
    if (expression) {
        // An expression unit is one statement holding it.
        Stmt* s = unit->newStmt(Stmt::Nop, e->line);
        // resolveStmt visits value whatever the statement kind, so the expression gets bound even
        // under a Nop.
        s->value = e;
        unit->top.push_back(s);
    }
    // A procedure frame that runs an Execute cannot grow: new names of its
    // top-level code become globals.
    Resolver r(*this, *unit, scope);
    return r.run();
}

} // namespace vbs
