// Compiles and runs arbitrary text with tight limits: the interpreter, the
// built-ins and the built-in objects must survive whatever a skin's script
// does, ending every run with a value or a script error.

#include "vbscript/Engine.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// A host object with one method that swallows its arguments.
class Sink : public vbs::Object {
public:
    std::string typeName() const override { return "Sink"; }
    bool hasMember(std::string_view k) const override { return k == "echo" || k == "value"; }
    vbs::CallStatus invoke(std::string_view k, std::vector<vbs::Variant>&, vbs::Variant& r) override
    {
        if (k == "value" || k.empty())
            r = vbs::Variant::integer(1);
        return vbs::CallStatus::ok();
    }
    vbs::CallStatus assign(std::string_view, std::vector<vbs::Variant>&, const vbs::Variant&, bool) override
    {
        return vbs::CallStatus::ok();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vbs::Engine engine;
    engine.setTimeLimitMs(20);
    engine.setMaxCallDepth(64);
    engine.setMaxStringLength(1 << 16);
    engine.setMaxArrayItems(1 << 16);
    vbs::Ref<vbs::Object> sink(new Sink);
    base::ignoreError(engine.addObject("Out", sink.get(), true), "fresh engine");
    base::ignoreError(engine.addCode(text), "script errors are expected");
    base::ignoreError(engine.evaluate(text), "script errors are expected");
    return 0;
}
