// Reading scripted input (the JSON event lists beside test movies).

#include "runtime/input/InputScript.h"
#include "runtime/input/Keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rt::input::InputScript;
using Kind = rt::input::ScriptedEvent::Kind;

TEST(InputScript, ReadsEveryKindOfEvent)
{
    auto s = InputScript::parse(R"([
        {"type": "MouseMove", "pos": [12.5, 40]},
        {"type": "MouseDown", "pos": [1, 2], "btn": "Right"},
        {"type": "Wait"},
        {"type": "KeyDown", "key": {"Char": "\u00e4"}},
        {"type": "KeyUp", "key": "ArrowLeft"},
        {"type": "TextInput", "codepoint": "\ud83d\ude00"},
        {"type": "TextControl", "code": "Paste"},
        {"type": "SetClipboardText", "text": "a\"b"},
        {"type": "Teleport"}
    ])");
    ASSERT_TRUE(s) << s.error().describe();
    const auto& e = s->events();
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[0].kind, Kind::MouseMove);
    EXPECT_EQ(e[0].x, 12.5);
    EXPECT_EQ(e[0].y, 40);
    EXPECT_EQ(e[1].button, rt::input::ScriptedEvent::Button::Right);
    EXPECT_EQ(e[2].kind, Kind::Wait);
    EXPECT_EQ(e[3].charCode, 0xE4u); // no key of its own on a US layout
    EXPECT_EQ(e[3].keyCode, 0);
    EXPECT_EQ(e[4].keyCode, rt::input::KeyCode::Left);
    EXPECT_EQ(e[5].charCode, 0x1F600u); // a surrogate pair is one character
    EXPECT_EQ(e[6].text, "Paste");
    EXPECT_EQ(e[7].text, "a\"b");
    EXPECT_EQ(e[8].kind, Kind::Unknown);
}

TEST(InputScript, KeyNames)
{
    const std::pair<const char*, uint16_t> rows[] = {
        {"Tab", 9}, {"Escape", 27}, {"Enter", 13}, {"Space", 32}, {"LeftShift", 16}, {"LeftControl", 17},
        {"CapsLock", 20}, {"PageDown", 34}, {"F1", 112}, {"F12", 123}, {"Numpad7", 103}, {"F16", 0}, {"Nope", 0},
    };
    for (const auto& [name, code] : rows)
        EXPECT_EQ(rt::input::keyCodeForName(name), code) << name;
}

TEST(InputScript, RefusesMalformedInput)
{
    const char* bad[] = {"", "{}", "[", "[{\"type\": \"Wait\"}", "[1,]", "[\"\\u12\"]", "[] []", "[tru]"};
    for (const char* text : bad)
        EXPECT_FALSE(InputScript::parse(text)) << text;
    // Nesting deep enough to exhaust a naive reader's stack is refused, not followed.
    std::string deep(100000, '[');
    EXPECT_FALSE(InputScript::parse(deep));
}

} // namespace
