#pragma once
// The typed form of AVM1 action records, with a decoder that reads one record
// at a byte offset (the interpreter decodes lazily, because branch targets are
// byte offsets that need not fall where a linear pass would put them) and an
// encoder that writes records back. Nothing here runs code.

#include "base/Error.h"
#include "swf/avm1/Opcodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace swf::avm1 {

// One operand of ActionPush, in the form the record stores it.
struct PushValue {
    enum class Type : uint8_t { String = 0, Float = 1, Null = 2, Undefined = 3, Register = 4, Boolean = 5, Double = 6, Integer = 7, Constant8 = 8, Constant16 = 9 };
    Type type = Type::Undefined;
    std::string string;  // String
    double number = 0;   // Float, Double, Integer
    uint32_t index = 0;  // Register, Constant8/16, Boolean (0 or 1)
};

struct FunctionParam {
    uint8_t reg = 0; // DefineFunction2: register the argument goes to (0 = none)
    std::string name;
};

// DefineFunction2 flags, in the order of the record's 16 bits (low first).
enum FunctionFlags : uint16_t {
    kPreloadThis = 0x0001, kSuppressThis = 0x0002, kPreloadArguments = 0x0004, kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010, kSuppressSuper = 0x0020, kPreloadRoot = 0x0040, kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

struct Action {
    Op op = Op::End;
    uint8_t code = 0;     // the raw code (differs from op only for codes the table lacks)
    uint32_t offset = 0;  // byte offset of the record in its block
    uint32_t size = 0;    // bytes of the whole record, header included

    // Operands; which ones are meaningful depends on op.
    int32_t number = 0;          // GotoFrame frame, StoreRegister reg, Jump/If offset, WaitForFrame frame, GetURL2 flags, GotoFrame2 flags, With size
    int32_t number2 = 0;         // WaitForFrame skip count, GotoFrame2 scene bias, WaitForFrame2 skip count
    std::string text;            // GetURL url, SetTarget name, GoToLabel label, function name, Try catch name
    std::string text2;           // GetURL target
    std::vector<std::string> pool;         // ConstantPool
    std::vector<PushValue> values;         // Push
    std::vector<FunctionParam> params;     // DefineFunction(2)
    uint16_t flags = 0;                    // DefineFunction2 flags; Try flags
    uint8_t registerCount = 0;             // DefineFunction2
    uint32_t codeSize = 0;                 // DefineFunction(2) body; Try: try block size
    uint32_t catchSize = 0, finallySize = 0; // Try
    uint8_t catchRegister = 0;             // Try with its catch-in-register flag (flags & 4)
    std::vector<uint8_t> raw;              // payload of a code the table lacks

    uint32_t end() const { return offset + size; }
};

// Reads the record at `offset` of `code`. A record that runs past the end is an
// error; a block may also simply end without an End record.
base::Expected<Action> decodeAction(std::span<const uint8_t> code, uint32_t offset);

// Decodes every record from the start up to End or the end of the bytes.
base::Expected<std::vector<Action>> decodeAll(std::span<const uint8_t> code);

// Appends the encoding of `a` (lengths and body sizes as the fields hold them).
void encodeAction(const Action& a, std::vector<uint8_t>& out);

} // namespace swf::avm1
