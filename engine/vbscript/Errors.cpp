// Texts of the error numbers.

#include "vbscript/Errors.h"

namespace vbs {

// Turns error numbers into their texts through switches generated from the lists in Errors.h, with
// a fallback text for unlisted numbers, and formats an error record as one line for the host.
const char* runtimeErrorText(int32_t number)
{
    switch (number) {
#define X(n, id, text) case n: return text;
        VBS_RUNTIME_ERRORS(X)
#undef X
    case kTimeoutErrorNumber: return kTimeoutDescription;
    default: return "Unknown runtime error";
    }
}

const char* compileErrorText(int32_t number)
{
    switch (number) {
#define X(n, id, text) case n: return text;
        VBS_COMPILE_ERRORS(X)
#undef X
    default: return "Syntax error";
    }
}

std::string ScriptError::describe() const
{
    std::string s = source.empty() ? std::string(kRuntimeSource) : source;
    s += " (line " + std::to_string(line);
    // Runtime errors are recorded with column 0, which is left out.
    if (column > 0)
        s += ", column " + std::to_string(column);
    s += "): " + description + " [" + std::to_string(number) + "]";
    return s;
}

} // namespace vbs
