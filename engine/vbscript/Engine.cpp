// The engine facade over the interpreter.

#include "vbscript/Engine.h"
#include "vbscript/Interpreter.h"

namespace vbs {

// Passes each host call on to the one Interpreter it owns and turns failures into Status values.
// Code goes through compile() and then runTop(). A script text's unit is handed to keepUnit(),
// while statement and expression texts are first looked up in their own caches. A failed compile
// or run is reported from the interpreter's last error, which failure() formats.
Engine::Engine() : m_in(std::make_unique<Interpreter>()) {}
Engine::~Engine() = default;

void Engine::setMaxCallDepth(int depth) { m_in->limits.maxCallDepth = depth; }
void Engine::setTimeLimitMs(int64_t ms) { m_in->limits.timeLimitMs = ms; }
void Engine::setMaxStringLength(size_t units) { m_in->limits.maxStringLength = units; }
void Engine::setMaxArrayItems(size_t items) { m_in->limits.maxArrayItems = items; }
void Engine::setMaxStackBytes(size_t bytes) { m_in->limits.maxStackBytes = bytes; }
void Engine::setSafeSubset(bool on) { m_in->safeSubset = on; }
bool Engine::safeSubset() const { return m_in->safeSubset; }
void Engine::reset() { m_in->reset(); }
void Engine::halt() { m_in->halted = true; }
const ScriptError& Engine::lastError() const { return m_in->lastError(); }

base::Status Engine::failure()
{
    return base::unexpected(m_in->lastError().describe(), -1, "vbscript");
}

base::Status Engine::addObject(std::string_view name, Object* obj, bool membersGlobal)
{
    if (!m_in->publish(std::string(name), obj, membersGlobal))
        return base::unexpected("the name \"" + std::string(name) + "\" is already in use", -1, "vbscript");
    return {};
}

base::Status Engine::addCode(std::string_view text)
{
    std::unique_ptr<Unit> unit;
    if (!m_in->compile(text, false, unit, nullptr))
        return failure();
    Unit* u = unit.get();
    // The interpreter takes the unit before it runs: its procedures must outlive this call, and a
    // reset() from a host call can then park the tree instead of freeing it under the running
    // code.
    m_in->keepUnit(std::move(unit));
    if (!m_in->runTop(*u, nullptr))
        return failure();
    return {};
}

base::Status Engine::executeStatement(std::string_view text)
{
    std::string key(text);
    // Trimmed only between runs, because a nested call may come from a unit this cache owns.
    if (!m_in->running())
        m_in->stmtCache.trim(*m_in);
    Unit* u = m_in->stmtCache.find(key);
    if (!u) {
        std::unique_ptr<Unit> unit;
        if (!m_in->compile(text, false, unit, nullptr))
            return failure();
        u = unit.get();
        m_in->stmtCache.add(std::move(key), std::move(unit), *m_in);
    }
    if (!m_in->runTop(*u, nullptr))
        return failure();
    return {};
}

base::Expected<Variant> Engine::evaluate(std::string_view expression)
{
    std::string key(expression);
    if (!m_in->running())
        m_in->exprCache.trim(*m_in);
    Unit* u = m_in->exprCache.find(key);
    if (!u) {
        std::unique_ptr<Unit> unit;
        // The true asks for an expression. failure() yields a Status, so its error is moved over
        // into the Expected.
        if (!m_in->compile(expression, true, unit, nullptr))
            return base::Unexpected{failure().takeError()};
        u = unit.get();
        m_in->exprCache.add(std::move(key), std::move(unit), *m_in);
    }
    Variant out;
    if (!m_in->runTop(*u, &out))
        return base::Unexpected{failure().takeError()};
    return out;
}

} // namespace vbs
