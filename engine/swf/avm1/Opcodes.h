/*
 * Expands one list of AVM1 actions into a byte-sized enum and declares two lookups over the same
 * facts, one by code and one by name. The list is a macro that takes another macro and applies it
 * to each row, so a user defines a five-parameter macro, passes it in and undefines it afterwards,
 * as the enum here does. A reader of bytecode goes from a raw byte to its OpInfo and learns the
 * stack effect and whether a length field follows.
 */
#pragma once
// The one table of AVM1 action codes. Each row: code, name (the format's
// spelling without the "Action" prefix), values popped, values pushed (-1 when
// it depends on the operands), and whether the record carries a length field
// (every code from 0x80 up does). The decoder, the interpreter's dispatch and
// the disassembler are all generated from it, so a new action is one line here.

#include <cstdint>
#include <string_view>

// Each row but the last ends in a backslash, so a row added after GotoFrame2 needs one on the line
// before it. A // comment inside the list would swallow the rows after it, since lines are joined
// before comments are removed. Stack effects read as pops then pushes: Add takes two values and
// leaves one. A count of -1 is a marker, so test for it before using a count in stack arithmetic.
#define VELLUMO_AVM1_OPCODES(X)                 \
    X(0x00, End, 0, 0, false)                   \
    X(0x04, NextFrame, 0, 0, false)             \
    X(0x05, PrevFrame, 0, 0, false)             \
    X(0x06, Play, 0, 0, false)                  \
    X(0x07, Stop, 0, 0, false)                  \
    X(0x08, ToggleQuality, 0, 0, false)         \
    X(0x09, StopSounds, 0, 0, false)            \
    X(0x0A, Add, 2, 1, false)                   \
    X(0x0B, Subtract, 2, 1, false)              \
    X(0x0C, Multiply, 2, 1, false)              \
    X(0x0D, Divide, 2, 1, false)                \
    X(0x0E, Equals, 2, 1, false)                \
    X(0x0F, Less, 2, 1, false)                  \
    X(0x10, And, 2, 1, false)                   \
    X(0x11, Or, 2, 1, false)                    \
    X(0x12, Not, 1, 1, false)                   \
    X(0x13, StringEquals, 2, 1, false)          \
    X(0x14, StringLength, 1, 1, false)          \
    X(0x15, StringExtract, 3, 1, false)         \
    X(0x17, Pop, 1, 0, false)                   \
    X(0x18, ToInteger, 1, 1, false)             \
    X(0x1C, GetVariable, 1, 1, false)           \
    X(0x1D, SetVariable, 2, 0, false)           \
    X(0x20, SetTarget2, 1, 0, false)            \
    X(0x21, StringAdd, 2, 1, false)             \
    X(0x22, GetProperty, 2, 1, false)           \
    X(0x23, SetProperty, 3, 0, false)           \
    X(0x24, CloneSprite, 3, 0, false)           \
    X(0x25, RemoveSprite, 1, 0, false)          \
    X(0x26, Trace, 1, 0, false)                 \
    X(0x27, StartDrag, -1, 0, false)            \
    X(0x28, EndDrag, 0, 0, false)               \
    X(0x29, StringLess, 2, 1, false)            \
    X(0x2A, Throw, 1, 0, false)                 \
    X(0x2B, CastOp, 2, 1, false)                \
    X(0x2C, ImplementsOp, -1, 0, false)         \
    X(0x30, RandomNumber, 1, 1, false)          \
    X(0x31, MBStringLength, 1, 1, false)        \
    X(0x32, CharToAscii, 1, 1, false)           \
    X(0x33, AsciiToChar, 1, 1, false)           \
    X(0x34, GetTime, 0, 1, false)               \
    X(0x35, MBStringExtract, 3, 1, false)       \
    X(0x36, MBCharToAscii, 1, 1, false)         \
    X(0x37, MBAsciiToChar, 1, 1, false)         \
    X(0x3A, Delete, 2, 1, false)                \
    X(0x3B, Delete2, 1, 1, false)               \
    X(0x3C, DefineLocal, 2, 0, false)           \
    X(0x3D, CallFunction, -1, 1, false)         \
    X(0x3E, Return, 1, 0, false)                \
    X(0x3F, Modulo, 2, 1, false)                \
    X(0x40, NewObject, -1, 1, false)            \
    X(0x41, DefineLocal2, 1, 0, false)          \
    X(0x42, InitArray, -1, 1, false)            \
    X(0x43, InitObject, -1, 1, false)           \
    X(0x44, TypeOf, 1, 1, false)                \
    X(0x45, TargetPath, 1, 1, false)            \
    X(0x46, Enumerate, 1, -1, false)            \
    X(0x47, Add2, 2, 1, false)                  \
    X(0x48, Less2, 2, 1, false)                 \
    X(0x49, Equals2, 2, 1, false)               \
    X(0x4A, ToNumber, 1, 1, false)              \
    X(0x4B, ToString, 1, 1, false)              \
    X(0x4C, PushDuplicate, 1, 2, false)         \
    X(0x4D, StackSwap, 2, 2, false)             \
    X(0x4E, GetMember, 2, 1, false)             \
    X(0x4F, SetMember, 3, 0, false)             \
    X(0x50, Increment, 1, 1, false)             \
    X(0x51, Decrement, 1, 1, false)             \
    X(0x52, CallMethod, -1, 1, false)           \
    X(0x53, NewMethod, -1, 1, false)            \
    X(0x54, InstanceOf, 2, 1, false)            \
    X(0x55, Enumerate2, 1, -1, false)           \
    X(0x60, BitAnd, 2, 1, false)                \
    X(0x61, BitOr, 2, 1, false)                 \
    X(0x62, BitXor, 2, 1, false)                \
    X(0x63, BitLShift, 2, 1, false)             \
    X(0x64, BitRShift, 2, 1, false)             \
    X(0x65, BitURShift, 2, 1, false)            \
    X(0x66, StrictEquals, 2, 1, false)          \
    X(0x67, Greater, 2, 1, false)               \
    X(0x68, StringGreater, 2, 1, false)         \
    X(0x69, Extends, 2, 0, false)               \
    X(0x81, GotoFrame, 0, 0, true)              \
    X(0x83, GetURL, 0, 0, true)                 \
    X(0x87, StoreRegister, 1, 1, true)          \
    X(0x88, ConstantPool, 0, 0, true)           \
    X(0x8A, WaitForFrame, 0, 0, true)           \
    X(0x8B, SetTarget, 0, 0, true)              \
    X(0x8C, GoToLabel, 0, 0, true)              \
    X(0x8D, WaitForFrame2, 1, 0, true)          \
    X(0x8E, DefineFunction2, 0, -1, true)       \
    X(0x8F, Try, 0, 0, true)                    \
    X(0x94, With, 1, 0, true)                   \
    X(0x96, Push, 0, -1, true)                  \
    X(0x99, Jump, 0, 0, true)                   \
    X(0x9A, GetURL2, 2, 0, true)                \
    X(0x9B, DefineFunction, 0, -1, true)        \
    X(0x9D, If, 1, 0, true)                     \
    X(0x9E, Call, 1, 0, true)                   \
    X(0x9F, GotoFrame2, 1, 0, true)

namespace swf::avm1 {

// The codes have gaps, such as 0x16, and a byte without a row can still be cast to Op because the
// underlying type is fixed. A switch over Op therefore has to cope with values that match no
// enumerator.
enum class Op : uint8_t {
// Uses just the first two columns: the Push row becomes Push = 0x96. The names turn into
// enumerators, so two rows can't share one.
#define VELLUMO_AVM1_ENUM(code, name, pops, pushes, len) name = code,
    VELLUMO_AVM1_OPCODES(VELLUMO_AVM1_ENUM)
#undef VELLUMO_AVM1_ENUM
};

// What the table says about one code; `known` is false for codes it lacks.
struct OpInfo {
    // Starts false, so a default-constructed OpInfo already describes a code without a row.
    bool known = false;
    // A view that owns no text; the characters it points at must outlive the OpInfo.
    std::string_view name;
    // -1 when the count depends on operands or on values on the stack, as for CallFunction.
    int pops = 0;
    // -1 when it varies, as for Enumerate, which pushes a run of names whose number depends on the
    // object.
    int pushes = 0;
    // True means a length follows the code byte in the record, which lets a reader step over
    // operands it doesn't interpret.
    bool hasLength = false;
};

// Takes any byte value, including ones the table lacks, so check `known` before relying on the
// other fields.
const OpInfo& opInfo(uint8_t code);
// The code of an action name ("Push", "GetVariable"), or -1.
int opByName(std::string_view name);

} // namespace swf::avm1
