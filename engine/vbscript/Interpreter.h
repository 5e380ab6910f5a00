#pragma once
// The machine that runs compiled units: the global table, frames of running
// procedures, the Err state, member calls on objects, and the limits on
// recursion, running time and allocation. The Engine facade owns one; the
// built-in functions and objects reach back into it for Eval, Execute and
// GetRef. Single-threaded: everything runs on the thread that calls the Engine.

#include "vbscript/Ast.h"
#include "vbscript/Errors.h"
#include "vbscript/Variant.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vbs {

class ClassInstance;
class Interpreter;

// Compiled texts by their text: event statements, layout expressions, the
// texts of Execute and Eval. A unit that defines procedures or classes is
// kept for good (other code may point into it); the others belong to the
// cache, which empties itself when it grows past kMaxEntries between runs,
// so a stream of distinct texts ("X=12" for every pointer move) stays bounded.
class UnitCache {
public:
    static constexpr size_t kMaxEntries = 2048;
    Unit* find(const std::string& key) const
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second.unit;
    }
    void add(std::string key, std::unique_ptr<Unit> u, Interpreter& in);
    // Forgets every entry; units in use by running code wait in the interpreter.
    void clear(Interpreter& in);
    void trim(Interpreter& in)
    {
        if (m_map.size() > kMaxEntries)
            clear(in);
    }
    size_t size() const { return m_map.size(); }

private:
    struct Entry {
        Unit* unit;
        std::unique_ptr<Unit> owned;
    };
    std::unordered_map<std::string, Entry> m_map;
};

struct EngineLimits {
    int maxCallDepth = 1000;            // nested procedure calls and Execute/Eval levels
    int64_t timeLimitMs = 10000;        // running time of one top-level run; 0 for none
    size_t maxStringLength = 64u << 20; // UTF-16 units of one string
    size_t maxArrayItems = 16u << 20;   // elements of one array
    size_t maxStackBytes = 4u << 20;    // native stack one run may use (deep expressions in deep recursion)
};

// A built-in function: receives its arguments (plain values unless the entry
// asks for raw ones) and the interpreter for errors and context.
using BuiltinFn = bool (*)(Interpreter& in, std::vector<Variant>& args, Variant& out);
struct Builtin {
    const char* name; // lower-case
    int8_t minArgs;
    int8_t maxArgs;
    bool rawArgs;     // objects stay objects (TypeName, IsObject, ...)
    BuiltinFn fn;
};
const Builtin* findBuiltin(std::string_view key, int* index);
const Builtin& builtinAt(int index);
// The vb* constants, published as read-only globals.
void forEachConstant(void (*fn)(void* ctx, const char* key, const Variant& v), void* ctx);

// A procedure frame.
struct Frame {
    Proc* proc = nullptr;         // null for top-level code
    Variant* locals = nullptr;
    ClassInstance* me = nullptr;
    std::vector<Variant> with;    // objects of the open With blocks
    bool resumeNext = false;
    bool explicitVars = false;
    uint32_t generation = 0;      // the engine's reset count when the frame began
};

// Where a name leads, found at each use by Interpreter::locateTarget.
struct Target {
    enum Kind : uint8_t { Var, ProcT, BuiltinT, HostMember, ClassMemberT, Missing } kind = Missing;
    Variant* var = nullptr;
    Proc* proc = nullptr;
    Object* obj = nullptr;
    int builtin = -1;
};

// A failure deliberately not passed on; says why at the call site.
inline void ignoreFailure(bool) {}

class Interpreter {
public:
    Interpreter();
    ~Interpreter();

    EngineLimits limits;
    bool safeSubset = true;
    // MsgBox shows its prompt through this; without it MsgBox fails with "Permission denied".
    std::function<int(const std::u16string& prompt, int buttons, const std::u16string& title)> messageBox;

    // ---- what the Engine calls ----
    void reset();
    bool publish(const std::string& name, Object* obj, bool membersGlobal); // false when the name exists
    // Compiles `text`; on success `unit` holds the result (and nothing has run).
    bool compile(std::string_view text, bool expression, std::unique_ptr<Unit>& unit, Frame* scope);
    // Runs a compiled unit's top-level code (or evaluates its expression) at global level.
    bool runTop(Unit& unit, Variant* exprResult);
    const ScriptError& lastError() const { return m_lastError; }
    void keepUnit(std::unique_ptr<Unit> u) { m_units.push_back(std::move(u)); }

    // ---- for built-ins and objects ----
    // Raises a runtime error; `detail` (a name) is appended as ": 'detail'".
    bool raise(int32_t number, const std::string& detail = {});
    bool raiseText(int32_t number, const std::u16string& description, const std::u16string& source);
    bool raiseFrom(const CallStatus& st, const std::string& detail);
    // Replaces an object by its default member's value.
    bool valueOf(Variant& v);
    bool checkString(size_t length); // within the string limit, else raises
    bool checkArray(size_t items);
    // A new array of these bounds, within the array limit (else raises "Out of memory").
    bool newArray(const std::vector<int32_t>& upper, bool fixed, Variant& out);
    bool callObject(Object* obj, std::string_view key, const std::string& spelled, std::vector<Variant>& args, Variant& out);
    bool runExecute(const std::u16string& text, bool global);
    bool runEval(const std::u16string& text, Variant& out);
    bool procByName(const std::u16string& name, Variant& out); // GetRef
    bool callProc(Proc* p, ClassInstance* me, std::vector<Variant>& args, Variant* result);
    bool createObject(const std::u16string& progId, Variant& out);
    void runTerminate(ClassInstance* obj);
    double rnd(double arg);
    void randomize(bool hasSeed, double seed);
    int currentLine() const { return m_line; }
    bool evalPlain(Expr* e, Variant& out) { return evalValue(e, out); }
    void defineConstant(const std::string& key, const Variant& v);
    // Compiled texts of event statements and layout expressions, by text.
    UnitCache stmtCache;
    UnitCache exprCache;
    bool running() const { return m_runDepth > 0; }

    // The Err object's state.
    struct ErrState {
        int32_t number = 0;
        std::u16string description;
        std::u16string source;
        int line = 0;
    };
    ErrState err;
    bool pending = false;       // an error is travelling up the stack
    bool uncatchable = false;   // ... and On Error Resume Next may not stop it
    bool abandoned = false;     // the engine was reset under running code: unwind quietly
    bool halted = false;        // a host object asked the run to end (WScript.Quit)

private:
    enum class Flow : uint8_t { Normal, Error, ExitDo, ExitFor, ExitProc };
    struct Global {
        std::string key;
        std::string spelled;
        Variant value;
        Proc* proc = nullptr;
        bool declared = false;
        bool isConst = false;
    };
    friend class ClassInstance;
    friend class Resolver;
    friend class Engine;

    int globalSlot(const std::string& key, const std::string& spelled);
    void installBuiltins();
    bool abandon();
    bool locateTarget(Expr* e, bool forWrite, Target& t);
    bool locateVar(Expr* e, Variant*& v);
    Flow execBlock(const Block& b);
    Flow execStmt(Stmt* s);
    Flow execFor(Stmt* s);
    Flow execForEach(Stmt* s);
    Flow execDo(Stmt* s);
    Flow execSelect(Stmt* s);
    bool execDim(Stmt* s);
    bool execReDim(Stmt* s);
    bool eval(Expr* e, Variant& out);
    bool evalValue(Expr* e, Variant& out) { return eval(e, out) && (!out.isObject() || valueOf(out)); }
    bool evalBinary(Expr* e, Variant& out);
    const Variant* operand(Expr* x, Variant& tmp);
    bool evalName(Expr* e, Variant& out);
    bool evalCall(Expr* e, Variant* out);
    // An array element passed ByRef: the element's variable, its indexes, and the copy the callee changes.
    struct WriteBack {
        Variant* var;
        std::vector<Variant> idx;
        std::unique_ptr<Variant> temp;
    };
    bool evalArgs(Expr* call, std::vector<Variant>& args, Proc* byRefFor, std::vector<WriteBack>* writeBacks = nullptr);
    void writeBack(std::vector<WriteBack>& wbs);
    Variant* storage(Expr* e, bool forWrite); // a variable's Variant, or null
    Variant* lateStorage(Expr* e, bool forWrite, Object** memberObj);
    bool assign(Expr* target, Variant value, bool isSet);
    bool indexArray(Variant& arr, std::vector<Variant>& idx, Variant*& elem);
    bool memberGet(Variant& objv, Expr* e, const std::string& key, const std::string& spelled, std::vector<Variant>& args, Variant& out);
    bool memberSet(Variant& objv, const std::string& key, const std::string& spelled, std::vector<Variant>& args, Variant value, bool isSet);
    bool classInvoke(ClassInstance* obj, const std::string& key, const std::string& spelled, std::vector<Variant>& args, Variant* out, bool fromOutside);
    bool classAssign(ClassInstance* obj, const std::string& key, const std::string& spelled, std::vector<Variant>& args, Variant value, bool isSet, bool fromOutside);
    Object* memberGlobalFor(const std::string& key);
    bool tick();
    bool stackExhausted() const;
    bool newInstance(const std::string& key, const std::string& spelled, Variant& out);
    static std::string memberLabel(Expr* member); // "obj.Member" for messages
    void finishRun();
    // Script objects that refer to each other never reach a count of zero;
    // once their code is gone (a reset, the engine's end) their fields are
    // emptied so the cycle falls apart. `all` also takes the current ones.
    void breakCycles(bool all);
    std::unordered_set<ClassInstance*> m_instances;
    void recordLastError(bool compile, int column);

    // Argument lists are reused, so a call allocates nothing once warm.
    std::vector<Variant> takeArgs()
    {
        if (m_argPool.empty())
            return {};
        std::vector<Variant> v = std::move(m_argPool.back());
        m_argPool.pop_back();
        return v;
    }
    void giveArgs(std::vector<Variant>& v)
    {
        if (m_argPool.size() < 64 && v.capacity() <= 16) {
            v.clear();
            m_argPool.push_back(std::move(v));
        }
    }
    struct ArgList {
        Interpreter& in;
        std::vector<Variant> v;
        explicit ArgList(Interpreter& i) : in(i), v(i.takeArgs()) {}
        ~ArgList() { in.giveArgs(v); }
    };
    std::vector<std::vector<Variant>> m_argPool;
    bool appendInPlace(Stmt* s, bool& done);

    std::deque<Global> m_globals;
    std::unordered_map<std::string, int> m_globalIndex;
    std::vector<Ref<Object>> m_memberGlobals;
    std::unordered_map<std::string, ClassDef*> m_classes;
    std::vector<std::unique_ptr<Unit>> m_units;
    UnitCache m_execCache; // Execute/Eval texts, with their scope
    friend class UnitCache;
    // What a reset under running code leaves behind, freed when the run ends.
    std::vector<std::unique_ptr<Unit>> m_graveUnits;
    std::vector<std::deque<Global>> m_graveGlobals;
    Frame* m_frame = nullptr;
    int m_depth = 0;
    int m_runDepth = 0;
    int m_line = 0;
    uintptr_t m_stackBase = 0;        // the native stack's address where the outermost run began
    uint32_t m_ticks = 0;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_hasDeadline = false;
    bool m_dying = false;
    uint32_t m_generation = 0;
    uint64_t m_rndState = 0x50000;
    double m_lastRnd = 0;
    ScriptError m_lastError;
    Object* m_errObject = nullptr;
};

// An instance of a script Class. Its fields live here; its members run in
// the interpreter that created it.
class ClassInstance : public Object {
public:
    ClassInstance(Interpreter* in, ClassDef* cls) : m_in(in), m_cls(cls), m_fields(cls->fieldKeys.size()) { m_in->m_instances.insert(this); }
    ~ClassInstance() override
    {
        if (m_in)
            m_in->m_instances.erase(this);
    }
    void detach() { m_in = nullptr; }
    uint32_t generation() const { return m_generation; }
    std::string typeName() const override { return m_in ? m_cls->spelled : std::string("Object"); }
    bool hasMember(std::string_view key) const override;
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override;
    CallStatus assign(std::string_view key, std::vector<Variant>& args, const Variant& value, bool isSet) override;

    ClassDef* cls() const { return m_cls; }
    std::vector<Variant>& fields() { return m_fields; }
    Interpreter* interpreter() const { return m_in; }
    void setGeneration(uint32_t g) { m_generation = g; }

protected:
    void finalRelease() override;

private:
    Interpreter* m_in;
    ClassDef* m_cls;
    std::vector<Variant> m_fields;
    uint32_t m_generation = 0; // Class_Terminate runs only while its code still exists
};

} // namespace vbs
