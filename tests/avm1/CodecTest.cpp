// The action codec and the assembler: round trips and malformed input.

#include "swf/avm1/Action.h"
#include "swf/avm1/Assembler.h"

#include <gtest/gtest.h>

using namespace swf::avm1;

// Compares assembled bytes rather than text, so the disassembler may lay out its output
// differently as long as it assembles to the same code.
TEST(Avm1Codec, AssembleDisassembleRoundTrip)
{
    const char* text =
        "ConstantPool \"a\" \"b\"\n"
        "Push \"x\" 1 2.5 null undefined true r:1 c:0\n"
        "L1:\n"
        "If L1\n"
        "DefineFunction2 \"f\" regs=3 flags=0x2 \"p\" r:1:\"q\" {\n"
        "  Push 1\n"
        "  Return\n"
        "}\n"
        "Jump L2\n"
        "GetURL \"u\" \"t\"\n"
        "Try r:2 {\n  Push 1\n} catch {\n  Pop\n} finally {\n  Push 2\n}\n"
        "L2:\n"
        "Trace\n";
    auto code = assemble(text);
    ASSERT_TRUE(code) << code.error().describe();
    std::string dis = disassemble(*code);
    auto again = assemble(dis);
    ASSERT_TRUE(again) << again.error().describe() << "\n" << dis;
    EXPECT_EQ(*code, *again) << dis;
    auto actions = decodeAll(*code);
    ASSERT_TRUE(actions);
    ASSERT_GE(actions->size(), 4u);
    EXPECT_EQ((*actions)[1].values.size(), 8u);
    // Labels make no record, so L1 takes no index: ConstantPool is 0, Push 1, If 2 and the
    // function 3.
    EXPECT_EQ((*actions)[3].op, Op::DefineFunction2);
    EXPECT_EQ((*actions)[3].params[1].reg, 1);
    EXPECT_EQ((*actions)[3].params[1].name, "q");
}

// Counted from the start of the Jump, the distance would be 13, since the Jump itself takes 3 + 2
// bytes.
TEST(Avm1Codec, BranchOffsetsAreRelativeToTheNextRecord)
{
    auto code = assemble("Jump end\nPush 1\nend:\n");
    ASSERT_TRUE(code);
    auto a = decodeAction(*code, 0);
    ASSERT_TRUE(a);
    // Push 1 as an integer is 3 + 5 bytes.
    EXPECT_EQ(a->number, 8);
}

TEST(Avm1Codec, MalformedInputIsAnErrorNotACrash)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // The first and third records fail on their length field. The others state a length that
    // matches their bytes, so only reading the contents can reject them.
    Case cases[] = {
        {{0x96, 0x10, 0x00, 0x00}, "length past the end"},
        {{0x96, 0x02, 0x00, 0x06, 0x00}, "double cut short"},
        {{0x96, 0x01}, "truncated header"},
        {{0x96, 0x02, 0x00, 0x0B, 0x00}, "unknown push type"},
        {{0x8E, 0x03, 0x00, 'f', 0, 5}, "function record cut short"},
    };
    for (auto& c : cases)
        EXPECT_FALSE(decodeAction(c.bytes, 0)) << c.why;
    // An unknown action name, a label never defined and a body never closed must each fail.
    EXPECT_FALSE(assemble("Bogus 1"));
    EXPECT_FALSE(assemble("Jump nowhere"));
    EXPECT_FALSE(assemble("DefineFunction \"f\" {\nPush 1\n"));
}

TEST(Avm1Codec, UnknownCodesKeepTheirBytes)
{
    std::vector<uint8_t> code = {0xC0, 0x02, 0x00, 0xAA, 0xBB, 0x00};
    auto a = decodeAction(code, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->raw, (std::vector<uint8_t>{0xAA, 0xBB}));
    std::vector<uint8_t> out;
    encodeAction(*a, out);
    // The final 0x00 lies beyond the stated length of 2, so it belongs to the next record and is
    // left out of the comparison.
    EXPECT_EQ(out, std::vector<uint8_t>(code.begin(), code.end() - 1));
}
