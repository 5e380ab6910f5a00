#pragma once
// The script engine as its hosts see it: set-up (safe subset, reset, published
// objects), adding code, running a statement and evaluating an expression at
// global level, and the last error with its number, description and line.
// Statement and expression texts compile on first use and stay cached until
// reset, so running an event handler or a layout expression again parses
// nothing. One engine per thread of use; calls are not thread-safe.

#include "base/Error.h"
#include "vbscript/Errors.h"
#include "vbscript/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace vbs {

class Interpreter;
struct EngineLimits;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Call depth, running time per run (a runaway script ends with an error
    // instead of hanging its host), string and array sizes.
    void setMaxCallDepth(int depth);
    void setTimeLimitMs(int64_t ms); // 0: no limit
    void setMaxStringLength(size_t units);
    void setMaxArrayItems(size_t items);
    void setMaxStackBytes(size_t bytes); // native stack one run may use

    // The safe subset: CreateObject makes only the objects marked safe for
    // scripting (Scripting.Dictionary, VBScript.RegExp). On by default.
    void setSafeSubset(bool on);
    bool safeSubset() const;

    // Discards all code, variables and published objects. May be called from
    // a host object while a script runs: that script then stops quietly.
    void reset();

    // Publishes `obj` under `name`; with membersGlobal its members can be used
    // without the name. Fails when the name is already in use.
    base::Status addObject(std::string_view name, Object* obj, bool membersGlobal);

    // Compiles a script text and runs its top-level code.
    base::Status addCode(std::string_view text);
    // Runs statements at global level (an event handler, a console line).
    base::Status executeStatement(std::string_view text);
    // Evaluates an expression at global level.
    base::Expected<Variant> evaluate(std::string_view expression);

    // Ends the running script quietly once the current host call returns.
    void halt();

    // What the last failing call reported.
    const ScriptError& lastError() const;

    Interpreter& interpreter() { return *m_in; }

private:
    base::Status failure();
    std::unique_ptr<Interpreter> m_in;
};

} // namespace vbs
