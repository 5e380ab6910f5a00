/*
 * Runs each script in an engine of its own and collects what it prints. An Echo object, published
 * to the script as Out, turns the arguments of each call into one UTF-8 line and appends it to the
 * result's output string. It holds that string and the engine by reference, so both must outlive
 * it.
 */
#include "ScriptRunner.h"

#include "vbscript/Convert.h"
#include "vbscript/Interpreter.h"

namespace vbstest {

namespace {

class Echo : public vbs::Object {
public:
    Echo(std::string& sink, vbs::Engine& engine) : m_sink(sink), m_engine(engine) {}
    std::string typeName() const override { return "Echo"; }
    bool hasMember(std::string_view k) const override { return k == "echo"; }
    vbs::CallStatus invoke(std::string_view key, std::vector<vbs::Variant>& args, vbs::Variant&) override
    {
        if (key != "echo")
            return vbs::CallStatus::fail(438);
        std::u16string line;
        for (size_t i = 0; i < args.size(); ++i) {
            std::u16string s;
            // Works on a copy, since valueOf replaces an object with its default member's value.
            vbs::Variant v = args[i];
            if (v.isObject() && !m_engine.interpreter().valueOf(v))
                return vbs::CallStatus::fail(m_engine.interpreter().err.number);
            if (vbs::ErrNo e = vbs::toStr(v, s))
                return vbs::CallStatus::fail(e);
            line += (i ? u" " : u"") + s;
        }
        m_sink += vbs::toUtf8(line) + "\n";
        return vbs::CallStatus::ok();
    }
    vbs::CallStatus assign(std::string_view, std::vector<vbs::Variant>&, const vbs::Variant&, bool) override
    {
        return vbs::CallStatus::fail(438);
    }

private:
    std::string& m_sink;
    vbs::Engine& m_engine;
};

} // namespace

vbs::Object* makeEchoObject(std::string& sink, vbs::Engine& engine) { return new Echo(sink, engine); }

RunResult runScript(const std::string& text)
{
    // Declared before the engine and the Out object, so the string they write to is destroyed
    // after them.
    RunResult r;
    vbs::Engine engine;
    engine.setTimeLimitMs(5000);
    vbs::Ref<vbs::Object> out(makeEchoObject(r.output, engine));
    base::ignoreError(engine.addObject("Out", out.get(), false), "fresh engine");
    auto st = engine.addCode(text);
    r.ok = st.hasValue();
    if (!r.ok)
        r.error = engine.lastError();
    return r;
}

} // namespace vbstest
