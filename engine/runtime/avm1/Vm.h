#pragma once
// The ActionScript 1/2 virtual machine: the heap, the built-in classes, the
// conversions of each SWF version, property access with prototypes,
// accessors and watchers, calls, and the interpreter loop (Interpreter.cpp).
//
// One Vm serves one player (all levels). It runs on the player's thread; it
// never blocks, and every entry point returns when the script ends, throws, or
// runs past the time limit. The player reaches the outside world only through
// VmHost.

#include "runtime/avm1/Object.h"
#include "runtime/avm1/Value.h"
#include "swf/avm1/Action.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt::avm1 {

class ScriptBridge;

// What the machine needs from its host. Called on the player's thread.
class VmHost {
public:
    virtual ~VmHost() = default;
    // One trace() line, as the movie passed it.
    virtual void trace(const std::string& line) = 0;
    // A warning for the log and stderr (script time limit, errors).
    virtual void warn(const std::string& message) = 0;
    // Milliseconds since the movie started, for getTimer and intervals.
    virtual double timerMs() = 0;
    // getURL/fscommand requests that the player does not handle itself.
    virtual void fscommand(const std::string& command, const std::string& args) = 0;
    virtual void getUrl(const std::string& url, const std::string& target, int method) = 0;
    // The bytes of a file a script asked for (XML.load, LoadVars.load), a path
    // relative to the movie's own folder. Hosts refuse paths that leave it.
    virtual base::Expected<std::vector<uint8_t>> loadFile(const std::string& url)
    {
        return base::unexpected("no file access", -1, url);
    }
};

// A block of action bytes with its records decoded on first use.
struct Program {
    std::vector<uint8_t> bytes;
    int swfVersion = 6;
    std::vector<int32_t> indexAt;  // record index per byte offset, -1 unknown, -2 bad
    // A deque: records stay where they are while later ones are decoded, and
    // the interpreter holds references across nested calls.
    std::deque<swf::avm1::Action> actions;
    std::string error;             // why the last failed decode failed
    const void* owner = nullptr;   // the movie (library) the bytes belong to
    // The record at `offset`, or nullptr when it is truncated or malformed.
    const swf::avm1::Action* at(uint32_t offset);
};

// Result of running a block or calling a function.
enum class Completion : uint8_t { Normal, Return, Throw, Abort };

class Vm {
public:
    Vm(VmHost& host, int swfVersion);
    ~Vm();

    VmHost& host() { return m_host; }
    int swfVersion() const { return m_version; }
    bool caseInsensitive() const { return m_version < 7; }
    void setBridge(ScriptBridge* b) { m_bridge = b; }
    ScriptBridge* bridge() { return m_bridge; }

    // Allocation; the Vm owns every object until it is destroyed.
    Object* newObject(Object* proto = nullptr);
    ArrayObject* newArray(std::vector<Value> elements = {});
    FunctionObject* newNative(NativeFn fn, int length = 0, Object* prototype = nullptr);
    template <typename T, typename... A> T* alloc(A&&... args)
    {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = p.get();
        m_heap.push_back(std::move(p));
        return raw;
    }
    // Installs `fn` as a method (DontEnum) of `on`.
    FunctionObject* method(Object* on, const char* name, NativeFn fn, int length = 0, uint16_t flags = kDontEnum);
    // A constructor with its prototype object wired both ways.
    FunctionObject* makeClass(const char* name, NativeFn fn, Object* prototype, Object* on = nullptr);

    // Built-in prototypes and the global object.
    Object* global() { return m_global; }
    Object* objectProto = nullptr;
    Object* functionProto = nullptr;
    Object* arrayProto = nullptr;
    Object* stringProto = nullptr;
    Object* numberProto = nullptr;
    Object* booleanProto = nullptr;
    Object* dateProto = nullptr;
    Object* errorProto = nullptr;
    Object* movieClipProto = nullptr;
    Object* buttonProto = nullptr;
    Object* textFieldProto = nullptr;
    Object* xmlNodeProto = nullptr;
    Object* xmlProto = nullptr;
    Object* asBroadcaster = nullptr;
    FunctionObject* objectCtor = nullptr;
    FunctionObject* functionCtor = nullptr;
    FunctionObject* arrayCtor = nullptr;
    // The native functions by their ASnative(category, index) numbers; a
    // category's fallback (index -1) answers the numbers it has no entry for.
    std::map<std::pair<int, int>, Object*> natives;

    // Conversions. The ones that may run script report a throw through
    // throwing(); callers check it where it matters.
    double toNumber(const Value& v);
    std::string toString(const Value& v);
    bool toBoolean(const Value& v);
    Value toPrimitive(const Value& v, bool hintString = false);
    Object* toObject(const Value& v); // nullptr for undefined/null
    // The object the player makes of a primitive where it needs one (the
    // this of a method called on it, the operands of instanceof): built by
    // whatever _global.Boolean, Number or String is now, found without
    // __resolve. nullptr for undefined, null, or no usable constructor.
    Object* coerceToObject(const Value& v);
    // What the wrapper of a boolean, number or text would come from:
    // _global's constructor of its type (in `ctor`), the built-in one with
    // its own prototype, or none that can be called.
    enum class WrapperCtor : uint8_t { None, Builtin, Replaced };
    WrapperCtor wrapperConstructor(const Value& v, Value& ctor);
    int32_t toInt32(const Value& v) { return avm1::toInt32(toNumber(v)); }
    std::string typeOf(const Value& v);

    // Property access. `get` walks the prototype chain, runs getters and
    // __resolve; `set` runs setters and watchers and honours read-only.
    Value get(Object* o, std::string_view name);
    bool getIfPresent(Object* o, std::string_view name, Value& out);
    void set(Object* o, std::string_view name, const Value& v);
    bool has(Object* o, std::string_view name);
    bool hasOwn(Object* o, std::string_view name);
    bool remove(Object* o, std::string_view name);
    Value getMember(const Value& base, std::string_view name);
    void setMember(const Value& base, std::string_view name, const Value& v);
    // A property is visible to this movie's version (the version bits of ASSetPropFlags).
    bool visible(const Property& p) const;
    // Names for for..in, in the order Flash yields them.
    std::vector<std::string> enumerate(Object* o);

    // Calls; `callee` must be a FunctionObject to do anything.
    Value call(const Value& callee, const Value& thisv, std::span<const Value> args);
    Value callMethod(const Value& obj, std::string_view name, std::span<const Value> args);
    Value construct(const Value& ctor, std::span<const Value> args);
    bool isCallable(const Value& v) const;
    bool instanceOf(const Value& v, Object* ctor);
    // The InstanceOf action: a primitive is never an instance; the class
    // (coerced to an object) gives its own "prototype" as stored, without
    // getters, coerced in turn; a clip there, or a removed clip on either
    // side, answers false.
    bool instanceOfOperator(const Value& v, const Value& klass);

    // Script exceptions: a native sets one with throwValue; the interpreter
    // unwinds to the nearest catch or reports it when none is left.
    void throwValue(const Value& v);
    void throwError(const std::string& message);
    bool throwing() const { return m_throwing; }
    Value takeException();
    // An aborted run (time limit, too deep recursion) unwinds without catches.
    bool aborting() const { return m_abort; }

    // Runs a block of actions on a timeline: `clip` is the clip object (this,
    // the target and the top of the scope chain). A clip that has left the
    // display list runs nothing, except its own unload event (`unloading`).
    void runScript(const std::shared_ptr<Program>& prog, Object* clip, uint32_t start = 0, uint32_t size = 0xFFFFFFFF,
                   bool unloading = false);
    // The values action lists of one frame leave on the stack are there for
    // the next one to pop; a new frame starts with an empty stack.
    void clearCarriedStack() { m_carriedStack.clear(); }
    // Calls a method of an object as an event handler (onEnterFrame, onLoad...).
    void callHandler(Object* obj, std::string_view name, std::span<const Value> args = {});
    // Calls `fn` with this = obj as the outermost script (a registered class's constructor).
    void callHandlerFunction(const Value& fn, Object* obj);

    // The target of tellTarget and the timeline variable lookups resolve from.
    // `afterSlash`: the path goes on after a slash (dots belong to the names).
    Object* resolveTarget(Object* base, const std::string& path, bool afterSlash = false);
    // The same for the code of Flash 4 movies, which knows slash paths only.
    Object* resolveTargetSwf4(Object* base, const std::string& path);
    // Where a path starts: base's clip, or _level0 when base is no clip.
    DisplayObject* pathOrigin(Object* base);
    // One step of a dotted path ("a" of "a.b"): a clip's child by that
    // name, else the member.
    bool pathStep(Object* o, std::string_view name, Value& out);
    // A removed clip stands for the clip that now has its path, if any.
    Object* liveObject(Object* o);
    Value live(const Value& v)
    {
        Object* o = v.asObject();
        return o && o->kind() >= Kind::Clip && o->kind() <= Kind::TextField ? Value(liveObject(o)) : v;
    }
    // A clip whose removal has finished and that nothing replaced.
    bool clipGone(Object* o);
    // A clip's target path ("_level0.a.b"), slash form when `slash`.
    std::string targetPath(Object* clipObj, bool slash = false);

    // The script time limit, in seconds (15 as Flash Player).
    void setTimeLimit(double seconds) { m_timeLimit = seconds; }
    // The scripts of one slice (all of a frame's work, one input event) share
    // one clock, so a flood of short scripts cannot hold the player longer
    // than one long script could; once the slice's time is spent, its
    // remaining scripts do not start. Slices nest; the outermost one counts.
    void beginSlice()
    {
        if (m_sliceDepth++ == 0)
            m_sliceClock = m_sliceSpent = false;
    }
    void endSlice()
    {
        if (m_sliceDepth > 0)
            --m_sliceDepth;
    }
    class Slice {
    public:
        explicit Slice(Vm& vm) : m_vm(vm) { m_vm.beginSlice(); }
        ~Slice() { m_vm.endSlice(); }
        Slice(const Slice&) = delete;
        Slice& operator=(const Slice&) = delete;

    private:
        Vm& m_vm;
    };
    static constexpr int kMaxCallDepth = 256;

    // Registers the native tables (Builtins*.cpp).
    void installBuiltins();

    // Movies up to SWF 6 and movies from SWF 7 on that play in one player
    // each see a _global and built-in classes of their own. The prototypes,
    // constructors, natives and global above are those of the code running
    // now; enterRealm switches them to the set of a version's movies
    // (building it on first use) and returns what leaveRealm restores.
    int enterRealm(int swfVersion);
    void leaveRealm(int realm);
    // Runs f once in each set built so far (events that Key, Mouse or
    // Selection broadcast reach the listeners of both).
    template <typename F> void forEachRealm(F&& f)
    {
        for (int r = 0; r < 2; ++r) {
            if (!m_realms[r].built && r != m_realm)
                continue;
            int saved = m_realm;
            switchRealm(r);
            f();
            switchRealm(saved);
        }
    }
    class RealmScope {
    public:
        RealmScope(Vm& vm, int swfVersion) : m_vm(vm), m_saved(vm.enterRealm(swfVersion)) {}
        ~RealmScope() { m_vm.leaveRealm(m_saved); }
        RealmScope(const RealmScope&) = delete;
        RealmScope& operator=(const RealmScope&) = delete;

    private:
        Vm& m_vm;
        int m_saved;
    };

    // Interval and timeout timers (setInterval), advanced by the player.
    struct Timer {
        int id = 0;
        Value target;     // function, or the object whose method is named
        std::string method;
        std::vector<Value> args;
        double intervalMs = 0;
        double nextMs = 0;
        bool once = false;
    };
    std::map<int, Timer> timers;
    int nextTimerId = 1;
    // Fires every timer due by nowMs once; one behind by several intervals
    // stays due (timerDue) and fires again on the next call.
    void runTimers(double nowMs);
    bool timerDue(double nowMs) const;

    // Data loads (XML.load, LoadVars.load) finish on the frame after they were
    // asked for; `onData` of the target then gets the text (undefined on failure).
    struct PendingLoad {
        Object* target = nullptr;
        std::string url;
    };
    std::vector<PendingLoad> pendingLoads;
    void finishLoads();
    // Sound objects with a load or a playing sound to report on (BuiltinsSound.cpp).
    std::vector<Object*> soundObjects;

    // The target of the code running now (a timeline's clip, a function's
    // own timeline, what tellTarget set); nullptr outside of any script.
    Object* currentTarget() const;

    // Interpreter entry for a function body (Interpreter.cpp).
    struct Frame;
    Completion execute(Frame& f, Value& result);
    Value callScript(FunctionObject* fn, const Value& thisv, std::span<const Value> args, Object* homeObj);
    // call() with the object a method was found on, so that super works.
    Value callWithHome(const Value& callee, const Value& thisv, std::span<const Value> args, Object* homeObj);
    // super(...): a native constructor runs as new on the existing this.
    Value callAsSuper(const Value& callee, const Value& thisv, std::span<const Value> args, Object* homeObj);

    // Timeline code and DefineFunction bodies share these registers.
    static constexpr size_t kGlobalRegisters = 4;

    // The super object of a call (Interpreter.cpp).
    Object* makeSuperObject(Object* home, const Value& thisv);
    // ScriptLimits: calls may nest this deep, the first action list included.
    void setMaxDepth(int depth) { m_maxDepth = std::clamp(depth, 1, kMaxCallDepth); }

    int callDepth() const { return m_depth; }
    // The block of the code running now, nullptr when none.
    const Program* runningProgram() const;
    // Object.registerClass's table of symbol names for movies of a version.
    Object* classRegistry(int swfVersion, bool create);
    // Some script (an action list, a handler or a timer) is running now.
    bool running() const { return m_scriptNesting > 0; }
    const std::string& lastCallMethodName() const { return m_lastName; }
    // The script function running now was started by new (what ASnative(2, 0) tells).
    bool runningAsConstructor() const;

private:
    friend struct Interp;
    bool checkTime();

    struct Realm {
        Object* global = nullptr;
        Object *objectProto = nullptr, *functionProto = nullptr, *arrayProto = nullptr, *stringProto = nullptr;
        Object *numberProto = nullptr, *booleanProto = nullptr, *dateProto = nullptr, *errorProto = nullptr;
        Object *movieClipProto = nullptr, *buttonProto = nullptr, *textFieldProto = nullptr;
        Object *xmlNodeProto = nullptr, *xmlProto = nullptr, *asBroadcaster = nullptr;
        FunctionObject *objectCtor = nullptr, *functionCtor = nullptr, *arrayCtor = nullptr;
        std::map<std::pair<int, int>, Object*> natives;
        bool built = false;
    };
    static int realmOf(int swfVersion) { return swfVersion >= 7 ? 1 : 0; }
    void storeRealm(Realm& r);
    void loadRealm(Realm& r);
    void switchRealm(int realm);
    Realm m_realms[2];
    int m_realm = 0; // the set in the fields now

    VmHost& m_host;
    int m_version;
    ScriptBridge* m_bridge = nullptr;
    std::vector<std::unique_ptr<Object>> m_heap;
    Object* m_global = nullptr;
    bool m_throwing = false;
    bool m_abort = false;
    Value m_exception;
    Value m_registers[kGlobalRegisters];
    std::vector<Value> m_carriedStack; // what the last outermost action list left
    bool m_plainCallFromSwf5 = false;  // CallFunction of SWF 5 code is calling (see callScript)
    int m_depth = 0;
    int m_maxDepth = kMaxCallDepth;
    // Watchers, getters and setters of one property called inside one
    // another: past this many, the property acts as a plain value.
    static constexpr int kMaxSpecialDepth = 65;
    std::map<std::pair<Object*, std::string>, int> m_specialDepth;
    int& specialDepth(Object* o, std::string_view name);
    void leaveSpecial(Object* o, std::string_view name);
    void runSetter(Object* self, Object* holder, std::string_view name, Object* setter, const Value& v);
    int m_scriptNesting = 0;
    // Starts the clock for a script that runs under no other, unless its
    // slice's clock already runs; false when the slice's time is spent.
    bool startOuterScript();
    int m_sliceDepth = 0;
    bool m_sliceClock = false; // the slice's first script has started the clock
    bool m_sliceSpent = false;
    double m_timeLimit = 15.0;
    std::chrono::steady_clock::time_point m_scriptStart;
    uint32_t m_tick = 0;
    std::string m_lastName;
    Object* m_currentFunction = nullptr;
    Object* m_exactRegistry = nullptr;  // registerClass from SWF 7 on
    Object* m_foldedRegistry = nullptr; // and before, names without case
    bool m_constructNext = false; // the next callScript is the body of a new
    Frame* m_currentFrame = nullptr; // the activation running now // the script function running, for arguments.caller
    // Activation objects of finished calls that nothing kept, for reuse.
    std::vector<std::unique_ptr<Object>> m_spareActivations;
};

// One activation of the interpreter: a timeline block or a function body.
struct Vm::Frame {
    std::shared_ptr<Program> program;
    uint32_t pc = 0;
    uint32_t end = 0;
    std::shared_ptr<Scope> scope;
    Value thisv;
    Object* target = nullptr;       // current target (SetTarget changes it)
    Object* originalTarget = nullptr;
    Object* callee = nullptr;
    Object* homeObj = nullptr;      // the prototype the running method was found on (for super)
    std::shared_ptr<std::vector<std::string>> pool;
    std::vector<Value> registers;
    Object* locals = nullptr;       // activation object for DefineLocal, nullptr on a timeline
    bool isFunction = false;
    // The stack the run starts with and leaves its values in (outermost
    // action lists share one); null: a stack of its own.
    std::vector<Value>* carriedStack = nullptr;
    // A later movie's function run as a SWF 5 one (0: its own version).
    int versionOverride = 0;
    bool constructing = false;      // a function body that new started
};

inline bool Vm::runningAsConstructor() const
{
    return m_currentFrame && m_currentFrame->constructing;
}

inline Object* Vm::currentTarget() const
{
    return m_currentFrame ? (m_currentFrame->target ? m_currentFrame->target : m_currentFrame->originalTarget) : nullptr;
}

} // namespace rt::avm1
