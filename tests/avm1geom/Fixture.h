#pragma once
// A machine of a given SWF version with the helpers the geom and bitmap tests
// share: build objects of the flash.* classes, call their methods, print values
// as trace would.

#include "runtime/avm1/Vm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geomtest {

using namespace rt::avm1;

class SilentHost : public VmHost {
public:
    void trace(const std::string&) override {}
    void warn(const std::string&) override {}
    double timerMs() override { return 0; }
    void fscommand(const std::string&, const std::string&) override {}
    void getUrl(const std::string&, const std::string&, int) override {}
};

struct Machine {
    SilentHost host;
    Vm vm;
    explicit Machine(int version = 15) : vm(host, version) {}

    Value cls(const char* pkg, const char* name)
    {
        return vm.getMember(vm.getMember(vm.get(vm.global(), "flash"), pkg), name);
    }
    Value make(const char* pkg, const char* name, std::vector<Value> args = {})
    {
        return vm.construct(cls(pkg, name), args);
    }
    Value call(const Value& obj, const char* method, std::vector<Value> args = {})
    {
        return vm.callMethod(obj, method, args);
    }
    std::string str(const Value& v) { return vm.toString(v); }
    Value get(const Value& obj, const char* name) { return vm.getMember(obj, name); }
    void set(const Value& obj, const char* name, const Value& v) { vm.setMember(obj, name, v); }
    Value object(std::vector<std::pair<const char*, Value>> props)
    {
        Object* o = vm.newObject();
        for (auto& [k, v] : props)
            vm.set(o, k, v);
        return Value(o);
    }
};

} // namespace geomtest
