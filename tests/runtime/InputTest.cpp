// Pointer and key input: button states and condition actions, clip events.

#include "Fixtures.h"
#include "RecordingHooks.h"

#include "runtime/Button.h"
#include "runtime/Player.h"
#include "runtime/input/Keys.h"

#include <gtest/gtest.h>

using namespace fx;

namespace {

// Records button actions and mouse-down or key-down clip events as text lines in the inherited
// log, so a test can compare whole sequences with only(). Other clip events go on to
// RecordingHooks.
class ButtonHooks : public RecordingHooks {
public:
    void buttonAction(rt::Button&, const rt::ActionBlock& block) override
    {
        log.push_back("button " + std::string(block.bytes.begin(), block.bytes.end()));
    }
    void clipEvent(rt::DisplayObject& o, rt::ClipEventKind kind, uint8_t key) override
    {
        if (kind == rt::ClipEventKind::MouseDown)
            log.push_back("mouseDown " + who(o));
        else if (kind == rt::ClipEventKind::KeyDown)
            log.push_back("keyDown " + who(o) + " " + std::to_string(key));
        else
            RecordingHooks::clipEvent(o, kind, key);
    }
};

// The marker text is stored as the action bytes, and ButtonHooks::buttonAction turns those bytes
// back into text, so the log shows which condition fired.
swf::ButtonCondAction cond(uint16_t bits, std::string marker)
{
    swf::ButtonCondAction a;
    a.conditions = bits;
    a.actions.assign(marker.begin(), marker.end());
    return a;
}

} // namespace

TEST(Input, ButtonStatesAndConditionActions)
{
    Maker m(100, 100);
    uint16_t up = m.rect(0, 0, 400, 400, {0, 0, 255, 255});
    uint16_t over = m.rect(0, 0, 400, 400, {0, 255, 0, 255});
    uint16_t down = m.rect(0, 0, 400, 400, {255, 0, 0, 255});
    swf::DefineButton2 b;
    b.buttonId = m.nextId();
    // The three visible states share depth 1, so one lookup there tells which is showing. The hit
    // area sits at depth 2, apart from them.
    b.characters = {buttonRecord(swf::ButtonState::Up, up, 1), buttonRecord(swf::ButtonState::Over, over, 1),
                    buttonRecord(swf::ButtonState::Down, down, 1), buttonRecord(swf::ButtonState::HitTest, up, 2)};
    namespace C = swf::ButtonCondition;
    // The last entry holds a key code shifted up by one bit, 13 << 1 = 26, and matches the
    // keyDown(13, 13) below.
    b.conditions = {cond(C::IdleToOverUp, "over"), cond(C::OverUpToOverDown, "press"), cond(C::OverDownToOverUp, "release"),
                    cond(C::OverUpToIdle, "out"), cond(uint16_t(13 << 1), "enter")};
    uint16_t id = m.define(swf::Tag::of(b));
    m.place(id, 1, at(200, 200)).show();

    rt::RecordingHost host;
    ButtonHooks hooks;
    rt::Player p(host);
    p.setScriptHooks(&hooks);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/b.swf").hasValue());
    auto* button = static_cast<rt::Button*>(p.level(0)->childAtDepth(1));
    ASSERT_EQ(button->kind(), rt::DisplayKind::Button);
    // Looks depth 1 up afresh on each call, because a state change puts another character there.
    auto shown = [&] { return button->stateChildren().at(1)->characterId(); };
    EXPECT_EQ(shown(), up);

    // Drops whatever loading logged, so the checks below see only the input that follows.
    hooks.log.clear();
    p.mouseMove(300, 300); // inside: the hit area is 200..600 twips
    EXPECT_EQ(shown(), over);
    p.mouseDown();
    EXPECT_EQ(shown(), down);
    p.mouseUp();
    EXPECT_EQ(shown(), over);
    // Outside the hit area, which ends at 600. The mouse button is already up, so this is a plain
    // roll-out.
    p.mouseMove(900, 900);
    EXPECT_EQ(shown(), up);
    p.keyDown(13, 13); // Enter: the key-press condition
    EXPECT_EQ(hooks.only("button"),
              (std::vector<std::string>{"button over", "button press", "button release", "button out", "button enter"}));
    // Every clip hears mouse and key events, newest first; here only the root.
    EXPECT_EQ(hooks.only("mouseDown"), std::vector<std::string>{"mouseDown root"});
    EXPECT_EQ(hooks.only("keyDown"), std::vector<std::string>{"keyDown root 13"});
}
