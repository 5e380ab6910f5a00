// Feeds arbitrary text to the script compiler, as a program and as an
// expression. Nothing runs: the target is the lexer, the parser and the
// resolver, which see every skin's script and every skin.xml attribute.

#include "vbscript/Interpreter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vbs::Interpreter in;
    std::unique_ptr<vbs::Unit> unit;
    if (in.compile(text, false, unit, nullptr))
        in.keepUnit(std::move(unit));
    if (in.compile(text, true, unit, nullptr))
        in.keepUnit(std::move(unit));
    return 0;
}
