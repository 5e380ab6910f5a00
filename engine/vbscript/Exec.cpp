// Running statements, and the runs the engine starts: top-level code,
// Execute, ExecuteGlobal and Eval, and the reset that clears everything.

#include "vbscript/Interpreter.h"

#include <cmath>

namespace vbs {

// Runs compiled statement trees and manages what a run needs around it. runTop() and runExecute()
// set up a Frame and hand the unit's statements to execBlock(), which calls execStmt() for each
// one; compound statements call execBlock() again for their bodies. The Flow result carries Exit
// statements and errors outwards until a loop, a procedure or the run itself takes them. Error
// details travel separately, in err and the pending and uncatchable flags. A reset during a run
// only parks the old globals and units, and finishRun() releases them once the outermost run is
// over.
Object* makeErrObject(Interpreter& in);

namespace {

// Plain function with a context pointer, the callback form forEachConstant() takes; ctx is the
// Interpreter that installBuiltins() passes.
void addConstant(void* ctx, const char* key, const Variant& v)
{
    auto* in = static_cast<Interpreter*>(ctx);
    in->defineConstant(key, v);
}

} // namespace

Interpreter::Interpreter()
{
    installBuiltins();
}

// Writes the slot directly instead of going through assign(), since the slot is marked constant.
// Defining the same key again overwrites its value.
void Interpreter::defineConstant(const std::string& key, const Variant& v)
{
    int g = globalSlot(key, key);
    m_globals[g].value = v;
    m_globals[g].declared = true;
    m_globals[g].isConst = true;
}

// Runs in the constructor and again in every reset(), after the globals were emptied. Err is an
// ordinary global holding an object, marked constant like the named constants.
void Interpreter::installBuiltins()
{
    forEachConstant(addConstant, this);
    Ref<Object> e(makeErrObject(*this));
    defineConstant("err", Variant::object(e.get()));
}

// Each running Frame keeps the generation it started with, so raising the counter is how runTop()
// later recognises that its code was reset. The globals are swapped out rather than cleared, which
// lets installBuiltins() fill a new table while the old values still exist.
void Interpreter::reset()
{
    // Code that is running (the reset came from a host call it made) must not
    // find its globals or its tree gone: both wait until the run ends.
    ++m_generation;
    std::deque<Global> old;
    old.swap(m_globals);
    m_globalIndex.clear();
    m_memberGlobals.clear();
    m_classes.clear();
    stmtCache.clear(*this);
    exprCache.clear(*this);
    m_execCache.clear(*this);
    err = ErrState{};
    installBuiltins();
    if (m_runDepth > 0) {
        m_graveGlobals.push_back(std::move(old));
        for (auto& u : m_units)
            m_graveUnits.push_back(std::move(u));
        m_units.clear();
        return;
    }
    // Nothing is running, so the old state can go at once. Values go first and the units last,
    // because a class instance being released may still refer to code in them.
    old.clear();
    breakCycles(false);
    m_units.clear();
}

// The cache owns a unit only if it declares no procedures or classes. Otherwise the interpreter
// keeps it until reset, because those declarations must stay usable after the cache entry is
// dropped, and the entry holds just the raw pointer. The caller has looked the key up before:
// emplace would not replace an existing entry.
void UnitCache::add(std::string key, std::unique_ptr<Unit> u, Interpreter& in)
{
    Unit* raw = u.get();
    if (!u->procs.empty() || !u->classes.empty()) {
        in.keepUnit(std::move(u));
        m_map.emplace(std::move(key), Entry{raw, nullptr});
    } else {
        m_map.emplace(std::move(key), Entry{raw, std::move(u)});
    }
}

void UnitCache::clear(Interpreter& in)
{
    // During a run one of the owned units may be the one executing, so they are parked for
    // finishRun() instead of being destroyed with the map. Entries without ownership need nothing,
    // as their unit is in m_units.
    if (in.m_runDepth > 0)
        for (auto& [k, e] : m_map)
            if (e.owned)
                in.m_graveUnits.push_back(std::move(e.owned));
    m_map.clear();
}

// Called when the outermost run has ended, so no frame points into the Execute cache or the parked
// state any more. The order matches reset(): values, then cycles, then trees.
void Interpreter::finishRun()
{
    m_execCache.trim(*this);
    if (m_graveGlobals.empty() && m_graveUnits.empty())
        return;
    m_graveGlobals.clear();
    breakCycles(false);
    m_graveUnits.clear();
}

void Interpreter::recordLastError(bool compile, int column)
{
    m_lastError.number = err.number;
    m_lastError.description = toUtf8(err.description);
    m_lastError.source = toUtf8(err.source);
    m_lastError.line = err.line;
    m_lastError.column = column;
    m_lastError.compile = compile;
}

// Runs a unit at global level; with exprResult the unit is a single expression whose value is
// stored there. It may be entered again when a host object called by the script calls the engine.
// Such an inner run gets its own Frame but not its own limits.
bool Interpreter::runTop(Unit& unit, Variant* exprResult)
{
    bool outermost = m_runDepth == 0;
    // Flags, tick count, stack base and deadline are set once for the whole nest of runs. With a
    // limit of 1000 ms, an inner run started after 900 ms has 100 ms left, so a script cannot gain
    // time by going through its host.
    if (outermost) {
        pending = uncatchable = abandoned = false;
        m_ticks = 0;
        m_stackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        m_hasDeadline = limits.timeLimitMs > 0;
        if (m_hasDeadline)
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeLimitMs);
    }
    ++m_runDepth;
    Frame f;
    f.explicitVars = unit.optionExplicit;
    f.generation = m_generation;
    Frame* prev = m_frame;
    int prevLine = m_line;
    // The Frame lives on the native stack, so m_frame must be set back before this function
    // returns, on success and on failure alike.
    m_frame = &f;
    bool ok;
    if (exprResult) {
        m_line = unit.top.empty() ? 0 : unit.top[0]->line;
        ok = eval(unit.top[0]->value, *exprResult);
    } else {
        // Only an error counts as failure. An Exit that reaches the top level just ends the code.
        ok = execBlock(unit.top) != Flow::Error;
    }
    m_frame = prev;
    m_line = prevLine;
    --m_runDepth;
    if (!ok) {
        // For an inner run abandoned stays set, so that the code which called the host stops as
        // well; only the outermost run clears it. The caller sees success although the code did
        // not run to its end.
        if (abandoned && (f.generation != m_generation || halted)) {
            // The engine was reset by a host call of this code: it ends quietly.
            ok = true;
            pending = uncatchable = false;
            if (outermost)
                abandoned = false;
        } else {
            recordLastError(false, 0);
            if (!outermost) {
                // An inner run (a host call back into the engine) reports to its caller.
            }
            // The error now belongs to the caller of this run as a returned status. Left pending,
            // it would also count against an outer script that is still running.
            pending = false;
            uncatchable = false;
        }
    }
    if (outermost) {
        halted = false;
        finishRun();
    }
    return ok;
}

// Runs a text as statements, inside the calling procedure or, with global set, at global level. In
// a procedure the new Frame borrows the caller's locals and Me, so changes to locals are seen by
// the caller. On Error and With state are its own: an error ends the text, and the calling block
// then decides whether to resume.
bool Interpreter::runExecute(const std::u16string& text, bool global)
{
    if (m_depth >= limits.maxCallDepth || stackExhausted())
        return raise(int32_t(RuntimeError::OutOfStack));
    std::string src = toUtf8(text);
    Frame* scope = global ? nullptr : m_frame;
    Proc* scopeProc = scope ? scope->proc : nullptr;
    // FIXME: a procedure's frame cannot grow, so a name an Execute inside it
    // creates becomes a global rather than a local of the procedure.
    std::string key = src;
    // Names are compiled against the procedure's locals, so the same text in two procedures needs
    // two units, and the procedure's address is part of the key. The separator also keeps
    // statements apart from expressions: runEval() uses the same cache with \x01, so "a = 1" as an
    // assignment and as a comparison do not meet.
    key += '\0';
    key += std::to_string(reinterpret_cast<uintptr_t>(scopeProc));
    Unit* unit = m_execCache.find(key);
    if (!unit) {
        std::unique_ptr<Unit> u;
        int line = m_line;
        if (!compile(src, false, u, scopeProc ? scope : nullptr)) {
            // A syntax error in the text is a runtime error of the statement that ran it.
            err.line = line;
            pending = true;
            uncatchable = false;
            return false;
        }
        unit = u.get();
        m_execCache.add(std::move(key), std::move(u), *this);
    }
    Frame f;
    // Option Explicit of the surrounding code also holds for the text it executes.
    f.explicitVars = unit->optionExplicit || (scope && scope->explicitVars);
    f.generation = m_generation;
    if (scopeProc) {
        f.proc = scope->proc;
        f.locals = scope->locals;
        f.me = scope->me;
    }
    Frame* prev = m_frame;
    int line = m_line;
    m_frame = &f;
    ++m_depth;
    Flow fl = execBlock(unit->top);
    --m_depth;
    m_frame = prev;
    m_line = line;
    return fl != Flow::Error;
}

// Unlike runExecute() this needs no Frame: the expression is evaluated directly in the current one
// and so sees its locals, Me and With objects. The unit compiled from an expression holds its tree
// in the value of its first statement.
bool Interpreter::runEval(const std::u16string& text, Variant& out)
{
    if (m_depth >= limits.maxCallDepth || stackExhausted())
        return raise(int32_t(RuntimeError::OutOfStack));
    std::string src = toUtf8(text);
    Frame* scope = m_frame;
    std::string key = src;
    key += '\x01';
    key += std::to_string(reinterpret_cast<uintptr_t>(scope ? scope->proc : nullptr));
    Unit* unit = m_execCache.find(key);
    if (!unit) {
        std::unique_ptr<Unit> u;
        int line = m_line;
        if (!compile(src, true, u, scope && scope->proc ? scope : nullptr)) {
            err.line = line;
            pending = true;
            uncatchable = false;
            return false;
        }
        unit = u.get();
        m_execCache.add(std::move(key), std::move(u), *this);
    }
    ++m_depth;
    // m_depth is raised around the evaluation, so an Eval whose text calls Eval again runs into
    // the call depth limit.
    bool ok = eval(unit->top[0]->value, out);
    --m_depth;
    return ok;
}

// ---- statements ----

Interpreter::Flow Interpreter::execBlock(const Block& b)
{
    for (Stmt* s : b) {
        Flow f = execStmt(s);
        if (f == Flow::Normal)
            continue;
        // Resume Next is applied here, in the innermost block of the frame that has it on:
        // execution goes on with the statement after the failing one. If a called procedure has it
        // off, its blocks pass the error up and the caller resumes after the call. An error in a
        // loop's own test or step leaves the loop altogether. An uncatchable error passes through
        // every block.
        if (f == Flow::Error && m_frame->resumeNext && !uncatchable) {
            pending = false;
            continue;
        }
        return f;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execStmt(Stmt* s)
{
    // Set before anything is evaluated, so an error raised by this statement is reported with its
    // line.
    m_line = s->line;
    switch (s->kind) {
    case Stmt::Assign: {
        bool done;
        if (appendInPlace(s, done))
            return done ? Flow::Normal : Flow::Error;
        Variant v;
        if (!evalValue(s->value, v) || !assign(s->target, std::move(v), false))
            return Flow::Error;
        return Flow::Normal;
    }
    case Stmt::SetAssign: {
        Variant v;
        // Set uses eval() where a plain assignment uses evalValue(), so that the object itself
        // reaches assign() and not its default value.
        if (!eval(s->value, v) || !assign(s->target, std::move(v), true))
            return Flow::Error;
        return Flow::Normal;
    }
    case Stmt::CallStmt:
        return evalCall(s->target, nullptr) ? Flow::Normal : Flow::Error;
    case Stmt::Dim:
        return execDim(s) ? Flow::Normal : Flow::Error;
    case Stmt::ReDim:
        return execReDim(s) ? Flow::Normal : Flow::Error;
    case Stmt::Erase: {
        Variant* v = nullptr;
        if (!locateVar(s->target, v))
            return Flow::Error;
        if (!v->isArray()) {
            raise(int32_t(RuntimeError::TypeMismatch), s->target->spelled);
            return Flow::Error;
        }
        ArrayData& a = v->mutableArr();
        // A fixed array keeps its bounds and gets Empty items. A dynamic one loses its dimensions
        // too, and a later ReDim Preserve then finds nothing to copy.
        if (a.fixed) {
            for (auto& it : a.items)
                it = Variant();
        } else {
            a.items.clear();
            a.upper.clear();
        }
        return Flow::Normal;
    }
    case Stmt::If: {
        // Conditions and blocks are paired by index, and an extra block at the end is the Else.
        // If, ElseIf and Else together give two conditions and three blocks. Conditions after the
        // first one taken are not evaluated.
        for (size_t i = 0; i < s->conds.size(); ++i) {
            Variant c;
            bool take;
            if (!evalValue(s->conds[i], c)) {
                // Under On Error Resume Next a failing condition runs its branch.
                if (!m_frame->resumeNext || uncatchable)
                    return Flow::Error;
                pending = false;
                take = true;
            } else if (c.isNull()) {
                // Null takes no branch and raises no error; the next condition is tried.
                take = false;
            } else if (ErrNo r = toBool(c, take)) {
                raise(r);
                if (!m_frame->resumeNext)
                    return Flow::Error;
                pending = false;
                take = true;
            }
            if (take)
                return execBlock(s->blocks[i]);
        }
        if (s->blocks.size() > s->conds.size())
            return execBlock(s->blocks.back());
        return Flow::Normal;
    }
    case Stmt::Select:
        return execSelect(s);
    case Stmt::For:
        return execFor(s);
    case Stmt::ForEach:
        return execForEach(s);
    case Stmt::DoLoop:
        return execDo(s);
    case Stmt::Exit:
        switch (s->exitKind) {
        case Stmt::ExitDo: return Flow::ExitDo;
        case Stmt::ExitFor: return Flow::ExitFor;
        default: return Flow::ExitProc;
        }
    case Stmt::OnErrorResumeNext:
        // The setting belongs to the Frame, so it ends with the procedure or executed text that
        // set it. Both forms of On Error also clear Err.
        m_frame->resumeNext = true;
        err = ErrState{};
        return Flow::Normal;
    case Stmt::OnErrorGoto0:
        m_frame->resumeNext = false;
        err = ErrState{};
        return Flow::Normal;
    case Stmt::With: {
        Variant v;
        if (!eval(s->value, v))
            return Flow::Error;
        // The object is evaluated once and held here while the body runs. The stack is cut back to
        // its earlier size whatever Flow the body returns, so an Exit or an error inside the body
        // leaves no stale entry.
        m_frame->with.push_back(std::move(v));
        size_t depth = m_frame->with.size();
        Flow f = execBlock(s->body);
        m_frame->with.resize(depth - 1);
        return f;
    }
    case Stmt::Randomize: {
        if (s->value) {
            Variant v;
            double d;
            if (!evalValue(s->value, v))
                return Flow::Error;
            if (ErrNo r = toDouble(v, d)) {
                raise(r);
                return Flow::Error;
            }
            randomize(true, d);
        } else {
            randomize(false, 0);
        }
        return Flow::Normal;
    }
    case Stmt::Nop:
        return Flow::Normal;
    }
    return Flow::Normal;
}

// "s = s & x" on a local string appends to it in place instead of copying it:
// the plain form would hold a second reference to the string while joining.
// Returns false when the statement is not of that form (nothing evaluated).
bool Interpreter::appendInPlace(Stmt* s, bool& done)
{
    Expr* t = s->target;
    Expr* v = s->value;
    // Both sides must name the same local slot. These tests have no side effects, so on false the
    // caller can still run the ordinary assignment. Once the right side has been evaluated the
    // function must return true, with done telling success, or the expression would run twice.
    if (t->kind != Expr::Name || t->where != Where::Local || v->kind != Expr::Binary || v->op != BinOp::Concat)
        return false;
    Expr* l = v->base;
    if (l->kind != Expr::Name || l->where != Where::Local || l->index != t->index)
        return false;
    Variant& var = m_frame->locals[t->index].deref();
    if (!var.isString())
        return false;
    Variant r;
    if (!evalValue(v->rhs, r)) {
        done = false;
        return true;
    }
    Variant& var2 = m_frame->locals[t->index].deref(); // the right side may have changed it
    if (!var2.isString() || r.isNull()) {
        Variant joined;
        if (ErrNo e = binaryOp(BinOp::Concat, var2, r, joined)) {
            done = raise(e);
            return true;
        }
        var2 = std::move(joined);
        done = true;
        return true;
    }
    if (r.isString()) {
        // The combined length is checked before appending, so a string that would pass the limit
        // is left as it was.
        done = checkString(var2.str().size() + r.str().size());
        if (done)
            var2.appendString(r.str());
        return true;
    }
    std::u16string tail;
    if (ErrNo e = toStr(r, tail)) {
        done = raise(e);
        return true;
    }
    done = checkString(var2.str().size() + tail.size());
    if (done)
        var2.appendString(tail);
    return true;
}

// For statements that need the variable itself, as Dim, ReDim and Erase do. Any other kind of
// target, such as a member of an object, is an illegal assignment.
bool Interpreter::locateVar(Expr* e, Variant*& v)
{
    Target t;
    if (!locateTarget(e, true, t))
        return false;
    if (t.kind != Target::Var)
        return raise(int32_t(RuntimeError::IllegalAssignment), e->spelled);
    v = t.var;
    return true;
}

static bool boundsOf(Interpreter& in, std::vector<Expr*>& exprs, std::vector<int32_t>& upper, bool (Interpreter::*evalFn)(Expr*, Variant&))
{
    for (Expr* b : exprs) {
        Variant v;
        if (!(in.*evalFn)(b, v))
            return false;
        int32_t u;
        if (ErrNo r = toLong(v, u))
            return in.raise(r);
        // A bound is the highest index, counted from 0: 5 means six items, and -1 is accepted as a
        // dimension with none.
        if (u < -1)
            return in.raise(int32_t(RuntimeError::SubscriptOutOfRange));
        upper.push_back(u);
    }
    return true;
}

bool Interpreter::execDim(Stmt* s)
{
    for (auto& d : s->dims) {
        if (!d.isArray)
            continue;
        Variant* v;
        if (!locateVar(d.target, v))
            return false;
        // Empty parentheses declare a dynamic array with no dimensions yet. Bounds make a fixed
        // one, which execReDim() refuses to resize.
        if (d.bounds.empty()) {
            *v = Variant::array(std::vector<int32_t>{});
            continue;
        }
        std::vector<int32_t> upper;
        if (!boundsOf(*this, d.bounds, upper, &Interpreter::evalPlain))
            return false;
        if (!newArray(upper, true, *v))
            return false;
    }
    return true;
}

bool Interpreter::execReDim(Stmt* s)
{
    for (auto& d : s->dims) {
        Variant* v;
        if (!locateVar(d.target, v))
            return false;
        std::vector<int32_t> upper;
        if (!boundsOf(*this, d.bounds, upper, &Interpreter::evalPlain))
            return false;
        if (v->isArray() && v->arr().fixed)
            return raise(int32_t(RuntimeError::ArrayLocked));
        // The new array is built apart and moved in at the end, so a failure leaves this
        // variable's old contents. Variables earlier in the same statement stay resized.
        Variant fresh;
        if (!newArray(upper, false, fresh))
            return false;
        if (s->preserve && v->isArray() && !v->arr().upper.empty()) {
            const ArrayData& old = v->arr();
            if (old.upper.size() != upper.size())
                return raise(int32_t(RuntimeError::SubscriptOutOfRange));
            for (size_t k = 0; k + 1 < upper.size(); ++k)
                if (old.upper[k] != upper[k])
                    return raise(int32_t(RuntimeError::SubscriptOutOfRange));
            // Only the last dimension changes, so the old items are a prefix.
            ArrayData& nu = fresh.mutableArr();
            // Items are stored with the first subscript varying fastest. From (2,3) to (2,5) the
            // count grows from 12 to 18 and the first 12 are copied; down to (2,1) only the first
            // 6 are kept.
            size_t keep = std::min(old.items.size(), nu.items.size());
            for (size_t k = 0; k < keep; ++k)
                nu.items[k] = old.items[k];
        }
        *v = std::move(fresh);
    }
    return true;
}

// The selector is evaluated once. Case values are evaluated in order and only until one matches,
// so later ones have no side effects. A case without items is Case Else and matches whenever it is
// reached.
Interpreter::Flow Interpreter::execSelect(Stmt* s)
{
    Variant v;
    if (!evalValue(s->value, v))
        return Flow::Error;
    for (auto& c : s->cases) {
        bool match = c.items.empty();
        for (auto& it : c.items) {
            Variant a;
            if (!evalValue(it.a, a))
                return Flow::Error;
            int cmp;
            auto compare = [&](Variant& x, Expr* lit, Variant& y, int& out) -> bool {
                // A literal case value makes a string selector convert, as in a comparison.
                Variant l = x, r = y;
                if (lit && lit->kind == Expr::Literal) {
                    if (l.isString() && r.isNumeric() && !r.isEmpty()) {
                        double d;
                        if (parseNumber(l.str(), d))
                            l = Variant::dbl(d);
                    } else if (r.isString() && l.isNumeric() && !l.isEmpty()) {
                        std::u16string t;
                        toStr(l, t);
                        l = Variant::string(t);
                    }
                }
                if (ErrNo e = compareValues(l, r, out))
                    return raise(e);
                return true;
            };
            if (it.kind == CaseItem::Value) {
                if (!compare(v, it.a, a, cmp))
                    return Flow::Error;
                match = cmp == 0;
            } else if (it.kind == CaseItem::Range) {
                Variant b;
                if (!evalValue(it.b, b))
                    return Flow::Error;
                int c2;
                if (!compare(v, it.a, a, cmp) || !compare(v, it.b, b, c2))
                    return Flow::Error;
                // For 1 To 5 the selector 3 gives cmp 1 and c2 -1 and matches. The result 2 means
                // Null and has to be excluded by name, as it would pass the test cmp >= 0.
                match = cmp != 2 && c2 != 2 && cmp >= 0 && c2 <= 0;
            } else {
                if (!compare(v, it.a, a, cmp))
                    return Flow::Error;
                switch (it.op) {
                case BinOp::Eq: match = cmp == 0; break;
                case BinOp::Ne: match = cmp != 0 && cmp != 2; break;
                case BinOp::Lt: match = cmp == -1; break;
                case BinOp::Le: match = cmp == -1 || cmp == 0; break;
                case BinOp::Gt: match = cmp == 1; break;
                default: match = cmp == 1 || cmp == 0; break;
                }
            }
            if (cmp == 2)
                match = false;
            if (match)
                break;
        }
        if (match)
            return execBlock(c.body);
    }
    return Flow::Normal;
}

// Start, limit and step are evaluated once, before the counter is assigned, so changing the
// limit's variable in the body has no effect. The counter receives its start value even if the
// body never runs. Integral operands take the integer loops; otherwise values are compared and
// added as the operators do it.
Interpreter::Flow Interpreter::execFor(Stmt* s)
{
    Variant from, to, step = Variant::integer(1);
    if (!evalValue(s->value, from) || !evalValue(s->rhs, to))
        return Flow::Error;
    if (s->step && !evalValue(s->step, step))
        return Flow::Error;
    for (Variant* v : {&from, &to, &step}) {
        if (v->isNull()) {
            raise(int32_t(RuntimeError::InvalidNull));
            return Flow::Error;
        }
        // Numeric strings become Double, so a loop with such a bound takes the general path even
        // if the text is a whole number.
        if (v->isString()) {
            double d;
            if (!parseNumber(v->str(), d)) {
                raise(int32_t(RuntimeError::TypeMismatch));
                return Flow::Error;
            }
            *v = Variant::dbl(d);
        }
        if (!v->isNumeric()) {
            raise(int32_t(RuntimeError::TypeMismatch));
            return Flow::Error;
        }
    }
    if (!assign(s->target, from, false))
        return Flow::Error;
    bool integral = from.isIntegral() && to.isIntegral() && step.isIntegral();
    if (integral) {
        int64_t limit = to.intValue(), inc = step.intValue();
        // With a Long among the operands the counter becomes Long from the first step on.
        // Otherwise it stays Integer while it fits: after 32767 the 64-bit sum is 32768, which is
        // stored as Long and then ends a loop whose limit is 32767.
        bool wide = from.type() == VT::Long || step.type() == VT::Long || to.type() == VT::Long;
        if (s->target->where == Where::Local) {
            // The counter is a local: read and step it in place.
            int idx = s->target->index;
            for (;;) {
                Variant& cur = m_frame->locals[idx].deref();
                if (!cur.isIntegral())
                    break; // the body stored something else there: the general loop below goes on
                int64_t c = cur.intValue();
                // The direction follows the sign of the step. Step 0 counts as upwards, so such a
                // loop goes on until the body leaves it or changes the counter, or tick() stops
                // it.
                if (inc >= 0 ? c > limit : c < limit)
                    return Flow::Normal;
                Flow f = execBlock(s->body);
                if (f == Flow::ExitFor)
                    return Flow::Normal;
                if (f != Flow::Normal)
                    return f;
                // Called once per pass, so that even a loop with an empty body can be stopped.
                if (!tick())
                    return Flow::Error;
                Variant& now = m_frame->locals[idx].deref();
                if (!now.isIntegral())
                    break;
                int64_t n = now.intValue() + inc;
                now = (!wide && now.type() != VT::Long && n >= -32768 && n <= 32767) ? Variant::integer(int16_t(n))
                    : (n >= INT32_MIN && n <= INT32_MAX) ? Variant::lng(int32_t(n)) : Variant::dbl(double(n));
            }
        }
        for (;;) {
            Variant cur;
            // A counter that is not a local is read by name and written with assign() on every
            // pass, so a value the body stores in it takes part in the next step.
            if (!evalName(s->target, cur))
                return Flow::Error;
            int64_t c;
            if (cur.isIntegral()) {
                c = cur.intValue();
            } else {
                double d;
                if (ErrNo r = toDouble(cur, d)) {
                    raise(r);
                    return Flow::Error;
                }
                c = int64_t(d);
            }
            if (inc >= 0 ? c > limit : c < limit)
                break;
            Flow f = execBlock(s->body);
            if (f == Flow::ExitFor)
                break;
            if (f != Flow::Normal)
                return f;
            if (!tick())
                return Flow::Error;
            if (!evalName(s->target, cur))
                return Flow::Error;
            if (cur.isIntegral()) {
                int64_t n = cur.intValue() + inc;
                Variant nv = (!wide && cur.type() != VT::Long && n >= -32768 && n <= 32767) ? Variant::integer(int16_t(n))
                    : (n >= INT32_MIN && n <= INT32_MAX) ? Variant::lng(int32_t(n)) : Variant::dbl(double(n));
                if (!assign(s->target, std::move(nv), false))
                    return Flow::Error;
            } else {
                Variant nv;
                if (ErrNo r = binaryOp(BinOp::Add, cur, step, nv)) {
                    raise(r);
                    return Flow::Error;
                }
                if (!assign(s->target, std::move(nv), false))
                    return Flow::Error;
            }
        }
        return Flow::Normal;
    }
    int stepSign;
    {
        int c;
        compareValues(step, Variant::integer(0), c);
        // The step was checked above to be neither Null nor non-numeric, so this is -1, 0 or 1; 0
        // again counts as upwards.
        stepSign = c;
    }
    for (;;) {
        Variant cur;
        if (!evalName(s->target, cur) || (cur.isObject() && !valueOf(cur)))
            return Flow::Error;
        int c;
        if (ErrNo r = compareValues(cur, to, c)) {
            raise(r);
            return Flow::Error;
        }
        if (stepSign >= 0 ? c > 0 : c < 0)
            break;
        Flow f = execBlock(s->body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        if (!tick())
            return Flow::Error;
        // Read again, because the body may have changed the counter or stored an object in it.
        // From 1 to 2 with step 0.5 the body runs for 1, 1.5 and 2, and the counter is left at
        // 2.5.
        if (!evalName(s->target, cur) || (cur.isObject() && !valueOf(cur)))
            return Flow::Error;
        Variant nv;
        if (ErrNo r = binaryOp(BinOp::Add, cur, step, nv)) {
            raise(r);
            return Flow::Error;
        }
        if (!assign(s->target, std::move(nv), false))
            return Flow::Error;
    }
    return Flow::Normal;
}

// All items are collected before the first pass, for objects by enumerate(), so the body may add
// or remove elements without disturbing the loop. With no items the loop variable is not assigned
// at all. Nothing and plain values end in error 451.
Interpreter::Flow Interpreter::execForEach(Stmt* s)
{
    Variant coll;
    if (!eval(s->value, coll))
        return Flow::Error;
    std::vector<Variant> items;
    if (coll.isArray()) {
        items = coll.arr().items; // a snapshot: the body may change the array
    } else if (coll.isObject() && coll.obj()) {
        Ref<Object> keep(coll.obj());
        // Instances of classes written in the script cannot be enumerated.
        if (dynamic_cast<ClassInstance*>(coll.obj())) {
            raise(int32_t(RuntimeError::NotACollection));
            return Flow::Error;
        }
        CallStatus st = coll.obj()->enumerate(items);
        if (!st) {
            raiseFrom(st, s->value->spelled);
            return Flow::Error;
        }
    } else {
        raise(int32_t(RuntimeError::NotACollection), s->value->spelled);
        return Flow::Error;
    }
    for (auto& item : items) {
        if (!assign(s->target, item, false))
            return Flow::Error;
        Flow f = execBlock(s->body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        if (!tick())
            return Flow::Error;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execDo(Stmt* s)
{
    // Tells whether another pass is wanted. Without a condition that is always so, and only an
    // Exit, an error or tick() ends the loop. Null counts as False: a While loop ends on it, an
    // Until loop goes on.
    auto test = [&](bool& goOn) -> bool {
        if (!s->cond) {
            goOn = true;
            return true;
        }
        Variant c;
        if (!evalValue(s->cond, c))
            return false;
        bool b = false;
        if (!c.isNull())
            if (ErrNo r = toBool(c, b))
                return raise(r);
        goOn = s->until ? !b : b;
        return true;
    };
    for (;;) {
        bool goOn = true;
        if (!s->condAtEnd) {
            if (!test(goOn))
                return Flow::Error;
            if (!goOn)
                break;
        }
        Flow f = execBlock(s->body);
        if (f == Flow::ExitDo) {
            // Exit Do does not belong to While...Wend, so it is passed on and ends the Do loop
            // around it.
            if (s->isWhile)
                return f;
            break;
        }
        if (f != Flow::Normal)
            return f;
        if (!tick())
            return Flow::Error;
        // With the condition at the end the body runs at least once.
        if (s->condAtEnd) {
            if (!test(goOn))
                return Flow::Error;
            if (!goOn)
                break;
        }
    }
    return Flow::Normal;
}

} // namespace vbs
