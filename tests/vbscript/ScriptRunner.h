#pragma once
// Runs a script text in a fresh engine with an "Out" object whose Echo
// collects its arguments (as CStr converts them, joined by blanks) one line
// each, so a test states a script and the exact lines it must print.

#include "vbscript/Engine.h"

#include <string>

namespace vbstest {

struct RunResult {
    bool ok = false;
    std::string output;      // Echo lines, each ending with "\n"
    vbs::ScriptError error;  // when !ok
};

RunResult runScript(const std::string& text);

// The collecting object, for tests that set up their own engine.
// Object arguments print their default member's value, read through `engine`.
vbs::Object* makeEchoObject(std::string& sink, vbs::Engine& engine);

} // namespace vbstest
