// Button events in Flash Player's order, for push buttons and menu items.

#include "runtime/input/PointerTracker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rt::input::PointerTarget;
using rt::input::PointerTracker;

int a, b, m1, m2; // targets: two push buttons, two menu items
const PointerTarget A{&a, false}, B{&b, false}, M1{&m1, true}, M2{&m2, true}, None{};

std::string name(rt::input::TargetId t)
{
    return t == &a ? "A" : t == &b ? "B" : t == &m1 ? "M1" : t == &m2 ? "M2" : "?";
}

struct Step {
    PointerTarget hit;
    bool down;
    const char* events; // "A.rollOver B.press ..."
};

void run(const std::vector<Step>& steps)
{
    PointerTracker t;
    int n = 0;
    for (const Step& s : steps) {
        std::string got;
        for (const auto& e : t.update(s.hit, s.down))
            got += (got.empty() ? "" : " ") + name(e.target) + "." + e.eventName();
        EXPECT_EQ(got, s.events) << "step " << n;
        ++n;
    }
}

TEST(PointerTracker, PushButtonClickAndHover)
{
    run({{A, false, "A.rollOver"},
         {A, true, "A.press"},
         {A, false, "A.release"},
         {B, false, "A.rollOut B.rollOver"},
         {None, false, "B.rollOut"},
         {None, true, ""},
         {None, false, ""}});
}

TEST(PointerTracker, PushButtonCapturesWhilePressed)
{
    run({{A, false, "A.rollOver"},
         {A, true, "A.press"},
         {None, true, "A.dragOut"},
         {B, true, ""},           // another button hears nothing while A holds the pointer
         {A, true, "A.dragOver"},
         {B, true, "A.dragOut"},
         {B, false, "A.releaseOutside B.rollOver"},
         {B, false, ""}});
}

TEST(PointerTracker, MenuItemsTakeOverAPress)
{
    run({{M1, false, "M1.rollOver"},
         {M1, true, "M1.press"},
         {M2, true, "M1.dragOut M2.dragOver"},
         {A, true, "M2.dragOut"}, // a push button does not take a press over
         {M1, true, "M1.dragOver"},
         {M1, false, "M1.release"}});
}

TEST(PointerTracker, PressOnNothingThenReleaseOverAButton)
{
    run({{None, true, ""}, {A, true, ""}, {A, false, "A.rollOver"}, {A, true, "A.press"}});
}

TEST(PointerTracker, VisualStatesAndForgettingATarget)
{
    PointerTracker t;
    t.update(A, false);
    EXPECT_EQ(t.visualOf(&a), rt::input::ButtonVisual::Over);
    t.update(A, true);
    EXPECT_EQ(t.visualOf(&a), rt::input::ButtonVisual::Down);
    t.update(None, true);
    EXPECT_EQ(t.visualOf(&a), rt::input::ButtonVisual::Up);
    EXPECT_EQ(t.visualOf(&b), rt::input::ButtonVisual::Up);
    t.forget(&a);
    EXPECT_TRUE(t.update(None, false).empty()); // no release outside for a removed button
    EXPECT_EQ(t.pressed(), nullptr);
}

TEST(PointerTracker, HandlerNamesAndConditionBits)
{
    using T = rt::input::ButtonTransition;
    const std::pair<T, const char*> rows[] = {
        {T::IdleToOverUp, "onRollOver"},     {T::OverUpToIdle, "onRollOut"},  {T::OverUpToOverDown, "onPress"},
        {T::OverDownToOverUp, "onRelease"},  {T::OverDownToOutDown, "onDragOut"}, {T::OutDownToOverDown, "onDragOver"},
        {T::OutDownToIdle, "onReleaseOutside"}, {T::IdleToOverDown, "onDragOver"}, {T::OverDownToIdle, "onDragOut"},
    };
    for (const auto& [tr, handler] : rows) {
        const rt::input::PointerEvent e{nullptr, tr};
        EXPECT_STREQ(e.handlerName(), handler);
    }
    const rt::input::PointerEvent press{nullptr, T::OverUpToOverDown};
    EXPECT_EQ(press.conditionBit(), 1u << 10);
}

} // namespace
