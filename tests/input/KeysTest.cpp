// Key codes, characters of keys, button key conditions and the tab order.

#include "runtime/input/Keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace K = rt::input::KeyCode;

TEST(Keys, CharactersMapToTheirKeys)
{
    const std::pair<char32_t, uint16_t> rows[] = {{U'a', 65}, {U'Z', 90}, {U'0', 48}, {U'!', 49}, {U')', 48},
                                                  {U' ', 32}, {U';', 186}, {U'?', 191}, {U'"', 222}, {U'\r', 13}};
    for (const auto& [ch, code] : rows)
        EXPECT_EQ(rt::input::keyCodeForChar(ch), code) << uint32_t(ch);
    EXPECT_FALSE(rt::input::keyCodeForChar(U'Я'));
}

TEST(Keys, ButtonKeyConditions)
{
    const std::tuple<uint16_t, uint32_t, uint8_t> rows[] = {
        {K::Left, 0, 1},   {K::Right, 0, 2},  {K::Home, 0, 3},      {K::End, 0, 4},       {K::Insert, 0, 5},
        {K::Delete, 127, 6}, {K::Backspace, 8, 8}, {K::Enter, 13, 13}, {K::Up, 0, 14},     {K::Down, 0, 15},
        {K::PageUp, 0, 16}, {K::PageDown, 0, 17}, {K::Tab, 9, 18},   {K::Escape, 27, 19}, {K::A, 'a', 'a'},
        {K::A, 'A', 'A'},  {K::Shift, 0, 0},
    };
    for (const auto& [key, ascii, want] : rows)
        EXPECT_EQ(rt::input::buttonKeyCode(key, ascii), want) << key;
    EXPECT_EQ(rt::input::asciiForKey(K::Enter), 13u);
    EXPECT_EQ(rt::input::asciiForKey(K::Left), 0u);
}

TEST(Keys, TabOrderExplicitIndicesThenPosition)
{
    int a, b, c, d, e;
    std::vector<rt::input::TabCandidate> v = {
        {&a, std::nullopt, 100, 200}, {&b, 2, 0, 0}, {&c, std::nullopt, 0, 200}, {&d, 1, 500, 500}, {&e, std::nullopt, 0, 100},
    };
    rt::input::sortTabOrder(v.data(), v.data() + v.size());
    std::vector<const void*> order;
    for (const auto& t : v)
        order.push_back(t.id);
    EXPECT_EQ(order, (std::vector<const void*>{&d, &b, &e, &c, &a}));
}

} // namespace
