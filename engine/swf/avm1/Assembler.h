#pragma once
// A readable text form of AVM1 code, for tests, benchmarks and dumps.
//
//   ConstantPool "a" "b"
//   Push "x" 1 2.5 null undefined true r:1 c:0
//   loop:                      a label; Jump and If name one
//   If loop
//   DefineFunction2 "f" regs=3 flags=0x2 "p" r:1:"q" {
//     ...body...
//   }
//
//   Try "e" {                  catch into variable e (or r:N for a register)
//     ...
//   } catch {
//     ...
//   } finally {
//     ...
//   }
//
// One action per line, operands separated by spaces, "//" comments. Bodies of
// DefineFunction, DefineFunction2, With and Try are braces; the assembler computes
// their sizes and the branch offsets. The disassembler prints the same form.

#include "base/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf::avm1 {

base::Expected<std::vector<uint8_t>> assemble(const std::string& text);
std::string disassemble(std::span<const uint8_t> code);

} // namespace swf::avm1
