// The interactive side of the runtime beyond plain buttons: text fields that
// take focus, keys and the clipboard and show their selection; scale-9 grids;
// sprites playing inside button states; masks limiting where things are hit.

#include "Fixtures.h"

#include "render/Renderer.h"
#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/input/Keys.h"

#include <gtest/gtest.h>

using namespace fx;

namespace {

namespace K = rt::input::KeyCode;

// A pixel's bytes: premultiplied red, green, blue, alpha.
const uint8_t* rgba(const gfx::Bitmap& b, int x, int y)
{
    return reinterpret_cast<const uint8_t*>(b.row(y) + x);
}

// An input field of 100 x 20 pixels at (10, 10) of a 200 x 100 stage.
swf::DefineEditText inputField(uint16_t id, std::string text)
{
    swf::DefineEditText d;
    d.characterId = id;
    d.bounds = {0, 2000, 0, 400};
    d.fontClass = "_sans";
    d.fontHeight = 240;
    d.textColor = swf::RGBA{0, 0, 0, 255};
    d.initialText = std::move(text);
    return d;
}

struct FieldMovie {
    rt::RecordingHost host;
    rt::MemoryClipboard clipboard;
    rt::Player player{host};
    rt::EditText* field = nullptr;

    explicit FieldMovie(swf::DefineEditText d)
    {
        Maker m;
        d.characterId = m.nextId();
        uint16_t id = m.define(swf::Tag::of(d));
        m.place(id, 1, at(200, 200), "f").show();
        player.setClipboard(&clipboard);
        EXPECT_TRUE(player.loadParsedMovie(0, m.build(), "/tmp/field.swf").hasValue());
        field = static_cast<rt::EditText*>(player.level(0)->childAtDepth(1));
    }
    rt::text::TextField& f() { return field->field(); }
    // A click at a stage point in pixels.
    void click(double x, double y)
    {
        player.mouseMove(x * 20, y * 20);
        player.mouseDown();
        player.mouseUp();
    }
    void ctrl(char letter)
    {
        player.keyDown(K::Control, 0);
        player.keyDown(uint16_t(K::A + (letter - 'A')), 0);
        player.keyUp(uint16_t(K::A + (letter - 'A')), 0);
        player.keyUp(K::Control, 0);
    }
    void type(const std::string& s)
    {
        for (char c : s) {
            player.keyDown(rt::input::keyCodeForChar(char32_t(c)).value_or(0), uint32_t(c));
            player.keyUp(rt::input::keyCodeForChar(char32_t(c)).value_or(0), uint32_t(c));
        }
    }
};

} // namespace

TEST(TextInput, ClickFocusesTypingEditsAndClickingAwayBlurs)
{
    FieldMovie m(inputField(0, "ab"));
    m.type("x"); // no focus yet: the field ignores keys
    EXPECT_EQ(m.f().text(), "ab");
    m.click(100, 15); // far right of the text: the caret goes to the end
    EXPECT_EQ(m.player.input().focus(), m.field);
    EXPECT_TRUE(m.f().focused());
    m.type("cd");
    m.player.keyDown(K::Backspace, 8);
    m.player.keyDown(K::Home, 0);
    m.type("<");
    EXPECT_EQ(m.f().text(), "<abc");
    m.click(150, 80);
    EXPECT_EQ(m.player.input().focus(), nullptr);
    EXPECT_FALSE(m.f().focused());
    // Focus given without a click selects the whole text.
    m.player.input().setFocus(m.field);
    EXPECT_EQ(m.f().selectedText(), "<abc");
}

TEST(TextInput, CopyCutAndPasteThroughTheHostClipboard)
{
    FieldMovie m(inputField(0, "hello world"));
    m.click(15, 15);
    m.f().setSelection(0, 5);
    m.ctrl('C');
    EXPECT_EQ(m.clipboard.text(), "hello");
    EXPECT_EQ(m.f().text(), "hello world");
    m.f().setSelection(5, 11);
    m.ctrl('X');
    EXPECT_EQ(m.clipboard.text(), " world");
    EXPECT_EQ(m.f().text(), "hello");
    m.player.keyDown(K::Home, 0);
    m.ctrl('V');
    EXPECT_EQ(m.f().text(), " worldhello");
    // An empty clipboard pastes nothing and keeps the selection's text.
    m.clipboard.setText("");
    m.ctrl('A');
    m.ctrl('V');
    EXPECT_EQ(m.f().text(), " worldhello");
    // Select all, then a new text replaces it.
    m.clipboard.setText("new");
    m.ctrl('V');
    EXPECT_EQ(m.f().text(), "new");
}

TEST(TextInput, PasteKeepsToRestrictMaxCharsAndOneLine)
{
    struct Case {
        const char* restrict;
        int maxChars;
        bool multiline;
        const char* clip;
        const char* expected;
    } cases[] = {
        {"b-c", 0, false, "abcabc", "bcbc"},
        {"^a", 0, false, "aAbB", "AAbB"}, // a kept-out letter goes in as its other case
        {"", 3, false, "abcdef", "abc"},
        {"", 0, false, "one\ntwo", "one"},
        {"", 0, true, "one\r\ntwo", "one\rtwo"},
    };
    for (const Case& c : cases) {
        auto d = inputField(0, "");
        d.multiline = c.multiline;
        FieldMovie m(d);
        m.f().restrict = c.restrict;
        m.f().maxChars = c.maxChars;
        m.click(15, 15);
        m.clipboard.setText(c.clip);
        m.player.input().textCommand(rt::TextCommand::Paste);
        EXPECT_EQ(m.f().text(), c.expected) << c.clip;
    }
}

TEST(TextInput, PasswordFieldsRefuseCopyAndCut)
{
    auto d = inputField(0, "secret");
    d.password = true;
    FieldMovie m(d);
    m.click(15, 15);
    m.clipboard.setText("before");
    m.ctrl('A');
    m.ctrl('C');
    EXPECT_EQ(m.clipboard.text(), "before");
    m.ctrl('X');
    EXPECT_EQ(m.clipboard.text(), "before");
    EXPECT_EQ(m.f().text(), "secret");
    m.ctrl('V'); // pasting into it still works
    EXPECT_EQ(m.f().text(), "before");
}

TEST(TextInput, DragSelectsAndTheSelectionIsDrawnInverted)
{
    auto d = inputField(0, "MMMMMMMM");
    d.border = true; // white background
    FieldMovie m(d);
    auto render = [&] {
        gfx::DisplayList list;
        rt::buildDisplayList(m.player, 200, 100, list);
        gfx::Bitmap bmp(200, 100);
        render::Renderer().render(list, bmp.view());
        return bmp;
    };
    // Dark pixels in a column range of the text line (y 13..25).
    auto darkIn = [](const gfx::Bitmap& b, int x0, int x1) {
        int dark = 0;
        for (int y = 14; y < 24; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = rgba(b, x, y);
                dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
            }
        return dark;
    };
    const gfx::Bitmap before = render();
    m.player.mouseMove(13 * 20, 15 * 20);
    m.player.mouseDown();
    m.player.mouseMove(60 * 20, 15 * 20);
    m.player.mouseUp();
    EXPECT_EQ(m.f().selectionBegin(), 0u);
    EXPECT_GT(m.f().selectionEnd(), 2u);
    EXPECT_LT(m.f().selectionEnd(), 8u);
    const gfx::Bitmap after = render();
    // The selected run turns mostly dark; text beyond it stays as it was.
    EXPECT_GT(darkIn(after, 14, 30), 2 * darkIn(before, 14, 30));
    EXPECT_GT(darkIn(after, 14, 30), 16 * 10 / 2);
    EXPECT_EQ(darkIn(after, 75, 100), darkIn(before, 75, 100));
    // Without focus the selection is not shown.
    m.click(150, 80);
    EXPECT_EQ(darkIn(render(), 14, 30), darkIn(before, 14, 30));
}

TEST(Scale9, CornersKeepTheirSizeEdgesAndCentreStretch)
{
    // A 60 x 60 pixel sprite: red, with blue 10-pixel squares in its
    // top-left and bottom-right corners; the grid leaves 10 pixels round.
    Maker m(300, 200);
    swf::ShapeWithStyle s;
    s.styles.fills = {solid({255, 0, 0, 255}), solid({0, 0, 255, 255})};
    polygon(s.shape, {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}}, 1);
    polygon(s.shape, {{0, 0}, {200, 0}, {200, 200}, {0, 200}}, 2);
    polygon(s.shape, {{1000, 1000}, {1200, 1000}, {1200, 1200}, {1000, 1200}}, 2);
    uint16_t shape = m.shape(s, {0, 1200, 0, 1200});
    Frames inner;
    inner.place(shape, 1).show();
    uint16_t sprite = m.sprite(inner);
    swf::DefineScalingGrid g;
    g.characterId = sprite;
    g.splitter = {200, 1000, 200, 1000};
    m.define(swf::Tag::of(g));
    m.place(sprite, 1, at(200, 200, 4, 2)).show(); // 240 x 120 pixels at (10, 10)

    rt::RecordingHost host;
    rt::Player p(host);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/s9.swf").hasValue());
    gfx::DisplayList list;
    rt::buildDisplayList(p, 300, 200, list);
    gfx::Bitmap bmp(300, 200);
    render::Renderer().render(list, bmp.view());
    auto blue = [&](int x, int y) {
        const uint8_t* px = rgba(bmp, x, y);
        return px[2] > 200 && px[0] < 50;
    };
    auto red = [&](int x, int y) {
        const uint8_t* px = rgba(bmp, x, y);
        return px[0] > 200 && px[2] < 50;
    };
    // Corners: still 10 x 10 pixels (scaled they would be 40 x 20).
    EXPECT_TRUE(blue(12, 12));
    EXPECT_TRUE(blue(18, 18));
    EXPECT_TRUE(red(24, 12));
    EXPECT_TRUE(red(12, 24));
    EXPECT_TRUE(blue(245, 125));
    EXPECT_TRUE(red(235, 125));
    EXPECT_TRUE(red(245, 115));
    // The whole still fills the placed bounds: 10..250 by 10..130.
    EXPECT_TRUE(red(248, 15));
    EXPECT_TRUE(red(15, 128));
    const uint8_t* outside = rgba(bmp, 252, 132);
    EXPECT_GT(outside[1], 200); // the white stage
}

TEST(ButtonStates, SpritesInTheShownStatePlay)
{
    Maker m(100, 100);
    uint16_t a = m.rect(0, 0, 400, 400, {255, 0, 0, 255});
    uint16_t b = m.rect(0, 0, 400, 400, {0, 255, 0, 255});
    Frames anim;
    anim.place(a, 1).show().replace(1, b).show().replace(1, a).show();
    uint16_t sprite = m.sprite(anim);
    swf::DefineButton2 btn;
    btn.buttonId = m.nextId();
    btn.characters = {buttonRecord(swf::ButtonState::Up | swf::ButtonState::HitTest, sprite, 1)};
    uint16_t id = m.define(swf::Tag::of(btn));
    m.place(id, 1).show();

    rt::RecordingHost host;
    rt::Player p(host);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/bs.swf").hasValue());
    auto* button = static_cast<rt::Button*>(p.level(0)->childAtDepth(1));
    auto shownShape = [&] { return button->stateChildren().at(1)->asClip()->childAtDepth(1)->characterId(); };
    EXPECT_EQ(shownShape(), a);
    p.advanceFrame();
    EXPECT_EQ(shownShape(), b);
    p.advanceFrame();
    EXPECT_EQ(shownShape(), a);
    p.advanceFrame(); // back at frame 0, then on again
    p.advanceFrame();
    EXPECT_EQ(shownShape(), b);
}

TEST(Masks, LimitWhereTheMaskedObjectsAreHit)
{
    // A button 0..100 pixels wide under a mask over its left half only.
    Maker m(100, 100);
    uint16_t r = m.rect(0, 0, 2000, 2000, {0, 0, 255, 255});
    uint16_t maskShape = m.rect(0, 0, 1000, 2000, {0, 0, 0, 255});
    swf::DefineButton2 btn;
    btn.buttonId = m.nextId();
    btn.characters = {buttonRecord(swf::ButtonState::Up | swf::ButtonState::HitTest, r, 1)};
    uint16_t button = m.define(swf::Tag::of(btn));
    Frames inner;
    inner.mask(maskShape, 1, 3).place(button, 2).place(r, 3).show();
    uint16_t clip = m.sprite(inner);
    m.place(clip, 1, {}, "c").show();

    rt::RecordingHost host;
    rt::Player p(host);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/mask.swf").hasValue());
    auto* c = p.level(0)->childAtDepth(1)->asClip();
    auto* b = c->childAtDepth(2);
    EXPECT_EQ(p.input().topInteractive({200, 200}), b);
    EXPECT_EQ(p.input().topInteractive({1400, 200}), nullptr); // masked away
    // A shape hit test of the clip: its content counts only where the mask is.
    EXPECT_TRUE(c->hitTest({200, 200}, true));
    EXPECT_FALSE(c->hitTest({1400, 200}, true));
    EXPECT_TRUE(c->maskAllows(4, {1400, 200})); // depths beyond the mask's range are free
}

TEST(TextInput, TypingIntoABoundFieldSetsItsVariable)
{
    // A field bound to "v" with the text "a": the missing variable takes the
    // text; what the user types reaches the variable as the frame ends, and
    // a script's new value shows in the field after it.
    auto d = inputField(0, "a");
    d.variableName = "v";
    Maker m;
    d.characterId = m.nextId();
    uint16_t id = m.define(swf::Tag::of(d));
    m.place(id, 1, at(200, 200), "f").show().show();
    rt::RecordingHost host;
    rt::Player p(host);
    rt::avm1::ScriptBridge scripts(p, 8);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/bound.swf").hasValue());
    auto& vm = scripts.vm();
    rt::avm1::Object* root = scripts.objectFor(*p.level(0));
    auto variable = [&] { return vm.toString(vm.get(root, "v")); };
    EXPECT_EQ(variable(), "a");
    auto* field = static_cast<rt::EditText*>(p.level(0)->childAtDepth(1));
    p.mouseMove(100 * 20, 15 * 20);
    p.mouseDown();
    p.mouseUp();
    p.keyDown(rt::input::KeyCode::A + 1, 'b');
    EXPECT_EQ(field->field().text(), "ab");
    p.advanceFrame();
    EXPECT_EQ(variable(), "ab");
    vm.set(root, "v", rt::avm1::Value("new"));
    p.advanceFrame();
    EXPECT_EQ(field->field().text(), "new");
}

TEST(Masks, AScriptMaskClipsItsObjectAndIsNotDrawnItself)
{
    // A blue clip 0..100 pixels wide; a red clip over its left half only
    // becomes its mask, from another branch of the tree.
    Maker m(100, 100);
    uint16_t blueRect = m.rect(0, 0, 2000, 2000, {0, 0, 255, 255});
    uint16_t redRect = m.rect(0, 0, 1000, 2000, {255, 0, 0, 255});
    Frames blueInner, redInner, holder;
    blueInner.place(blueRect, 1).show();
    redInner.place(redRect, 1).show();
    uint16_t blueClip = m.sprite(blueInner);
    uint16_t redClip = m.sprite(redInner);
    holder.place(redClip, 1, {}, "mask").show();
    m.place(blueClip, 1, {}, "art").place(m.sprite(holder), 2, {}, "holder").show();

    rt::RecordingHost host;
    rt::Player p(host);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/setmask.swf").hasValue());
    rt::DisplayObject* art = p.level(0)->childAtDepth(1);
    rt::DisplayObject* mask = p.level(0)->childAtDepth(2)->asClip()->childAtDepth(1);
    auto draw = [&] {
        gfx::DisplayList list;
        rt::buildDisplayList(p, 100, 100, list);
        gfx::Bitmap bmp(100, 100);
        render::Renderer().render(list, bmp.view());
        return bmp;
    };
    auto colour = [](const gfx::Bitmap& b, int x, int y) {
        const uint8_t* px = rgba(b, x, y);
        return px[0] > 200 && px[2] > 200 ? 'w' : px[2] > 200 ? 'b' : px[0] > 200 ? 'r' : '?';
    };

    art->setScriptMask(mask);
    gfx::Bitmap masked = draw();
    EXPECT_EQ(colour(masked, 25, 50), 'b'); // the art where the mask paints, the mask unseen
    EXPECT_EQ(colour(masked, 75, 50), 'w'); // nothing beyond the mask
    EXPECT_TRUE(art->hitTest({500, 1000}, true));
    EXPECT_FALSE(art->hitTest({1500, 1000}, true));
    EXPECT_TRUE(art->hitTest({1500, 1000}, false)); // the bounds test ignores it

    // A mask serves one object: taking it for another frees the first.
    rt::DisplayObject* holderClip = p.level(0)->childAtDepth(2);
    holderClip->setScriptMask(mask);
    EXPECT_EQ(art->scriptMask(), nullptr);
    holderClip->setScriptMask(nullptr);
    EXPECT_FALSE(mask->isScriptMask());
    gfx::Bitmap plain = draw();
    EXPECT_EQ(colour(plain, 25, 50), 'r'); // the former mask is drawn again, on top
    EXPECT_EQ(colour(plain, 75, 50), 'b');
}
