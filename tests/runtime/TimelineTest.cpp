// Timeline rules: place / move / replace / remove, going back in a timeline,
// script objects, the order scripts run in.

#include "Fixtures.h"
#include "RecordingHooks.h"

#include "runtime/EditText.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"

#include <gtest/gtest.h>

using namespace fx;

namespace {

// Ties a player to a log of its script calls. Members are destroyed in reverse order, so the
// player goes before the hooks and the host it was given. With withHooks false no hooks are set
// and the log stays empty.
struct Rig {
    rt::RecordingHost host;
    RecordingHooks hooks;
    rt::Player player{host};
    explicit Rig(bool withHooks = true)
    {
        if (withHooks)
            player.setScriptHooks(&hooks);
    }
    // ASSERT_TRUE returns from the function it stands in, so a failed load ends load() but not the
    // test that called it. The movie goes into level 0, where root() looks for it.
    void load(const Maker& m) { ASSERT_TRUE(player.loadParsedMovie(0, m.build(), "/tmp/test.swf").hasValue()); }
    rt::MovieClip& root() { return *player.level(0); }
};

} // namespace

// Drives one depth through a place, a move, a replace, an ignored place and a remove, then
// compares each frame with a row of the table. Row 3 repeats row 2 because a place on a taken
// depth changes nothing.
TEST(Timeline, PlaceMoveReplaceRemove)
{
    Maker m;
    uint16_t a = m.rect(0, 0, 200, 200, {255, 0, 0, 255});
    uint16_t b = m.rect(0, 0, 400, 100, {0, 0, 255, 255});
    m.place(a, 1, at(100, 0), "box").show();  // 0: placed
    m.move(1, at(300, 40)).show();             // 1: moved
    m.replace(1, b).show();                    // 2: replaced, keeps transform and name
    m.place(a, 1, at(0, 0)).show();            // 3: plain place on a taken depth: ignored
    m.remove(1).show();                        // 4: removed
    Rig rig;
    rig.load(m);

    struct Row {
        int frame;
        uint16_t character; // 0: nothing at depth 1
        double tx, ty;      // twips
    };
    const Row rows[] = {{0, a, 100, 0}, {1, a, 300, 40}, {2, b, 300, 40}, {3, b, 300, 40}, {4, 0, 0, 0}};
    // Loading has already built frame 0, so the object can be taken before the first advance; row
    // 0 is checked without advancing for the same reason.
    rt::DisplayObject* first = rig.root().childAtDepth(1);
    for (const Row& r : rows) {
        if (r.frame > 0)
            rig.player.advanceFrame();
        SCOPED_TRACE(r.frame);
        ASSERT_EQ(rig.player.FrameNum(), r.frame);
        rt::DisplayObject* o = rig.root().childAtDepth(1);
        // Character 0 marks an empty depth, so the row's tx and ty are not looked at.
        if (!r.character) {
            EXPECT_EQ(o, nullptr);
            continue;
        }
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->characterId(), r.character);
        EXPECT_EQ(o->matrix().tx, r.tx);
        EXPECT_EQ(o->matrix().ty, r.ty);
        EXPECT_EQ(o->name(), "box");
        // Identity is checked for the place and the move only. From the replace on, the character,
        // the transform and the name are what must hold.
        if (r.frame <= 1) {
            EXPECT_EQ(o, first) << "a move keeps the object";
        }
    }
}

// Going back matches objects by the PlaceObject that made them, not by character or depth: what
// the target frame's own tag placed stays, and the rest is rebuilt or dropped.
TEST(Timeline, GoingBackKeepsObjectsThatPersist)
{
    Maker m;
    Frames inner;
    inner.show().show();
    uint16_t clip = m.sprite(inner);
    uint16_t dot = m.rect(0, 0, 20, 20, {0, 0, 0, 255});
    m.place(clip, 1, at(0, 0), "keeper").show();            // 0
    m.place(dot, 2).move(1, at(500, 0)).show();             // 1
    // Same character, same depth, removed and placed within one frame: only the PlaceObject tag
    // differs from frame 1, so this case separates the two ways of matching.
    m.remove(2).place(dot, 2, at(40, 0)).show();            // 2: depth 2 placed again
    Rig rig;
    rig.load(m);
    rig.player.advanceFrame();
    rt::DisplayObject* keeper = rig.root().childAtDepth(1);
    rt::DisplayObject* dot1 = rig.root().childAtDepth(2);
    rig.player.advanceFrame();
    rt::DisplayObject* dot2 = rig.root().childAtDepth(2);
    ASSERT_NE(dot2, nullptr);
    EXPECT_NE(dot1, dot2) << "a new PlaceObject makes a new object";

    // Back from frame 2 to 1. Depth 1 still comes from frame 0's tag, so the keeper stays and has
    // the x of 500 from frame 1's move. Depth 2 now holds the object of frame 2's tag, which frame
    // 1 does not have.
    rig.root().gotoFrame(1, false);
    EXPECT_EQ(rig.root().childAtDepth(1), keeper);
    EXPECT_EQ(rig.root().childAtDepth(1)->matrix().tx, 500);
    ASSERT_NE(rig.root().childAtDepth(2), nullptr);
    EXPECT_NE(rig.root().childAtDepth(2), dot2) << "placed by another PlaceObject: rebuilt";

    // Frame 0 has nothing at depth 2, so the dot goes, and the keeper's move to 500 is undone. The
    // timeline must be left playing here, since the advances below count on it.
    rig.root().gotoFrame(0, true);
    EXPECT_EQ(rig.root().childAtDepth(1), keeper) << "same PlaceObject: same object";
    EXPECT_EQ(rig.root().childAtDepth(1)->matrix().tx, 0) << "takes the frame's transform";
    EXPECT_EQ(rig.root().childAtDepth(2), nullptr);

    // Looping past the last frame is going back to frame 0 too.
    rig.player.advanceFrame();
    rig.player.advanceFrame();
    rig.player.advanceFrame();
    // The three advances show frames 1, 2 and 0, so the last one is the wrap, and it must keep the
    // keeper just as the jump did.
    EXPECT_EQ(rig.player.FrameNum(), 0);
    EXPECT_EQ(rig.root().childAtDepth(1), keeper);
}

// Depths from kTimelineDepthOffset up belong to scripts. The timeline neither removes nor rebuilds
// what is there, and scripts in turn cannot remove what lies below.
TEST(Timeline, ScriptObjectsOutliveTimelineJumpsAndTimelineRemoves)
{
    Maker m;
    uint16_t dot = m.rect(0, 0, 20, 20, {0, 0, 0, 255});
    m.place(dot, 1, {}, "d").show();
    m.remove(1).show();
    m.show();
    Rig rig;
    rig.load(m);
    rt::MovieClip* made = rig.root().createEmptyClip("made", rt::kTimelineDepthOffset);
    ASSERT_NE(made, nullptr);
    // Asked while the new clip is the only object in the script range, at the offset itself, so
    // the next depth is one above it.
    EXPECT_EQ(rig.root().nextHighestDepth(), rt::kTimelineDepthOffset + 1);
    rt::EditText* field = rig.root().createTextField("field", rt::kTimelineDepthOffset + 9, 10, 20, 100, 30);
    ASSERT_NE(field, nullptr);
    // The four numbers after the depth are position and size: 10 comes back as x and 100 as the
    // width, the latter to within 1.
    EXPECT_EQ(field->x(), 10);
    EXPECT_NEAR(field->width(), 100, 1);
    field->field().setText("hello");
    EXPECT_EQ(field->field().text(), "hello");
    // swapDepths puts the timeline's object in script range: the timeline no longer removes it.
    rt::DisplayObject* d = rig.root().childAtDepth(1);
    // Nothing is at offset + 5, so the swap is a plain move and leaves depth 1 empty. The
    // remove(1) of frame 1 then has nothing to take away.
    ASSERT_TRUE(rig.root().swapDepths(*d, rt::kTimelineDepthOffset + 5));
    rig.player.advanceFrame();
    EXPECT_EQ(rig.root().childAtDepth(rt::kTimelineDepthOffset + 5), d);
    // The jump back must leave the script's clip alone, while frame 0's PlaceObject fills depth 1
    // again; that new object is the one fetched as `again` below.
    rig.root().gotoFrame(0, false);
    EXPECT_EQ(rig.root().childAtDepth(rt::kTimelineDepthOffset), made);
    EXPECT_TRUE(rig.root().removeChildByScript(*made));
    EXPECT_EQ(rig.root().childAtDepth(rt::kTimelineDepthOffset), nullptr);
    // Timeline depths cannot be removed by scripts.
    rt::DisplayObject* again = rig.root().childAtDepth(1);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(rig.root().removeChildByScript(*again));
}

TEST(Timeline, ScriptsRunInTagOrderOnPlacementThenNewestFirst)
{
    // A clip placed between two DoActions of its parent runs its first frame
    // between them (shared_stack in the corpus); later frames go newest
    // first (execution_order1): child 2 before root 2.
    Maker m;
    // Two frames, so that on the next advance the child and the root both have a script to run and
    // their order shows.
    Frames childFrames;
    childFrames.action("1").show().action("2").show();
    uint16_t child = m.sprite(childFrames);
    m.action("1a").place(child, 1, {}, "child").action("1b").show();
    m.action("2").show();
    m.show();
    Rig rig;
    rig.load(m);
    rig.player.advanceFrame();
    // The first three lines come from loading, the last two from the single advance.
    std::vector<std::string> want = {"actions root 1a", "actions child 1", "actions root 1b", "actions child 2",
                                     "actions root 2"};
    EXPECT_EQ(rig.hooks.only("actions"), want);
    // Both constructs come before the first load, and within each kind the parent comes before the
    // child.
    std::vector<std::string> events = {"construct root", "construct child", "load root", "load child"};
    std::vector<std::string> got;
    // Two prefixes are wanted in one list with their order kept, which two calls of only() would
    // lose.
    for (auto& l : rig.hooks.log)
        if (l.rfind("construct", 0) == 0 || l.rfind("load", 0) == 0)
            got.push_back(l);
    EXPECT_EQ(got, events);
}

TEST(Timeline, RemovalUnloadsChildrenFirstAndGotoRunsTargetScriptsOnly)
{
    Maker m;
    Frames grand;
    grand.show();
    uint16_t g = m.sprite(grand);
    Frames childFrames;
    childFrames.place(g, 1, {}, "grandchild").show();
    uint16_t child = m.sprite(childFrames);
    m.place(child, 1, {}, "child").action("a").show();
    m.action("b").show();
    m.remove(1).action("c").label("end").show();
    Rig rig;
    rig.load(m);
    // Drops what loading logged, the script of frame a among it, so the comparison below sees the
    // jump alone.
    rig.hooks.log.clear();
    // The label was written as "end": the lookup ignores case.
    ASSERT_TRUE(rig.root().gotoLabel("END", false));
    // No advance follows the jump, so the queue is run by hand to get the target frame's script
    // into the log.
    rig.player.runActionQueue();
    std::vector<std::string> want = {"unload _level0.child.grandchild", "remove grandchild", "unload _level0.child", "remove child", "actions root c"};
    EXPECT_EQ(rig.hooks.log, want) << "frame b is skipped; unloads come in tag order";
    // An unknown label is reported by false, and depth 1 stays empty afterwards.
    EXPECT_FALSE(rig.root().gotoLabel("nowhere", false));
    EXPECT_EQ(rig.root().childAtDepth(1), nullptr);
}

TEST(Timeline, MoviePlaysWithoutScriptHooks)
{
    Maker m;
    Frames inner;
    inner.action("x").show().show();
    uint16_t clip = m.sprite(inner);
    m.place(clip, 1, {}, "c").action("y").show().show().show();
    Rig rig(false);
    rig.load(m);
    for (int i = 0; i < 5; ++i)
        rig.player.advanceFrame();
    // The frames shown are 1, 2, 0, 1, 2.
    EXPECT_EQ(rig.player.FrameNum(), 2); // 5 advances from frame 0 in a three-frame loop
    auto* c = rig.root().childAtDepth(1)->asClip();
    ASSERT_NE(c, nullptr);
    // The clip has two frames and goes 1, 0, 1, 0, 1. Had the root's wrap on the third advance
    // rebuilt it, it would have gone 1, 0, 0, 1, 0, so ending on 1 also shows that it was kept.
    EXPECT_EQ(c->currentFrame(), 1);
}

TEST(Timeline, SelfPlacingSpritesAndButtonsAreBounded)
{
    // Sprite 1 places itself twice; a button shows a sprite that shows the button.
    Maker m;
    uint16_t dot = m.rect(0, 0, 20, 20, {0, 0, 0, 255});
    // A sprite that places itself needs its id before it is defined. nextId() tells the id without
    // using it up, and the ASSERT below checks that sprite() then handed out the same one.
    uint16_t self = m.nextId();
    Frames f;
    f.place(dot, 3).place(self, 1).place(self, 2).show();
    ASSERT_EQ(m.sprite(f), self);
    // The holder sprite is defined first and takes the next id, so the button gets the one after
    // it.
    uint16_t buttonId = m.nextId() + 1;
    Frames g;
    g.place(buttonId, 1).show();
    uint16_t holder = m.sprite(g);
    swf::DefineButton2 b;
    b.buttonId = buttonId;
    // The holder is in the hit state as well as the up state, so hit testing meets the same cycle
    // as drawing.
    b.characters = {buttonRecord(swf::ButtonState::Up | swf::ButtonState::HitTest, holder, 1), buttonRecord(swf::ButtonState::Up, self, 2)};
    ASSERT_EQ(m.define(swf::Tag::of(b)), buttonId);
    m.place(self, 1).place(buttonId, 2).show().show();
    Rig rig(false);
    rig.load(m);
    rig.player.advanceFrame();
    auto clips = rig.player.clipsInOrder();
    // Each sprite places two more of itself, so without a limit the clips would double at every
    // level.
    EXPECT_LE(clips.size(), size_t(rt::Player::kMaxNewObjectsPerStep) + 1);
    int deepest = 0;
    for (auto& c : clips)
        deepest = std::max(deepest, c->nesting());
    EXPECT_LE(deepest, rt::kMaxNesting);
    rt::DisplayObject* button = rig.root().childAtDepth(2);
    ASSERT_NE(button, nullptr);
    // The point is far from everything drawn, so the only right answer is false, and the search
    // must end in order to give it.
    EXPECT_FALSE(button->hitTest({1e6, 1e6}, true));
    gfx::DisplayList list;
    rt::buildDisplayList(rig.player, 100, 100, list); // builds the button's states
    // The dot is the only shape in the movie, so it is what must still be painted once the nesting
    // is cut off.
    EXPECT_FALSE(list.commands.empty());
}

TEST(Timeline, FramesAreTheShowFramesThereAre)
{
    // One ShowFrame, a header that declares two: the frame's script runs once.
    Maker m;
    m.action("once").show();
    // build() hands out a const movie with a header that fits its tags; the const is cast away to
    // make the two disagree before loading.
    auto movie = std::const_pointer_cast<swf::Movie>(m.build());
    movie->header.frameCount = 2;
    Rig rig;
    // Loaded directly, since Rig::load() would build a fresh movie with the right count.
    ASSERT_TRUE(rig.player.loadParsedMovie(0, movie, "/tmp/t.swf").hasValue());
    for (int i = 0; i < 3; ++i)
        rig.player.advanceFrame();
    EXPECT_EQ(rig.hooks.only("actions"), std::vector<std::string>{"actions root once"});
    EXPECT_EQ(rig.player.TotalFrames(), 1);
}

TEST(Timeline, DrawingApiPaintsUnderChildrenAndCountsInBoundsAndHits)
{
    Maker m;
    m.show();
    Rig rig;
    rig.load(m);
    rt::MovieClip* clip = rig.root().createEmptyClip("pad", rt::kTimelineDepthOffset);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->localBounds().isEmpty());

    // A triangle left open: the fill paints as if closed, endFill closes the
    // outline with the line style in use.
    rt::Drawing& d = clip->drawing();
    d.lineStyle(gfx::LineStyle{}); // 20 twips wide
    d.beginFill(gfx::FillStyle::solid({255, 0, 0, 255}));
    d.moveTo({0, 0});
    d.lineTo({2000, 0});
    d.lineTo({0, 2000});
    // Tested before endFill, so the open path must already count as closed. The long edge is the
    // line x + y = 2000: 200 + 200 lies inside it, 1800 + 1800 beyond it.
    EXPECT_TRUE(clip->hitTestLocal({200, 200}));
    EXPECT_FALSE(clip->hitTestLocal({1800, 1800}));
    d.endFill();
    gfx::Rect b = clip->localBounds();
    // Half the line width sticks out on either side: 0 - 10 and 2000 + 10.
    EXPECT_DOUBLE_EQ(b.x0, -10);
    EXPECT_DOUBLE_EQ(b.x1, 2010);
    size_t strokes = 0;
    // isStroke adds as 0 or 1. The closing edge must join the outline already begun, not make a
    // second stroked element.
    for (const auto& el : d.shape()->elements())
        strokes += el.isStroke;
    EXPECT_EQ(strokes, 1u);
    EXPECT_TRUE(clip->hitTestLocal({1000, 1000})); // on the closing edge's stroke
    // A moveTo inside a fill closes the subpath the same way, stroked.
    d.beginFill(gfx::FillStyle::solid({255, 0, 0, 255}));
    d.moveTo({3000, 0});
    d.lineTo({3000, 2000});
    d.lineTo({5000, 0});
    // The closing edge runs along y = 0 from x = 5000 back to 3000. Its stroke reaches 10 twips to
    // either side, so y = -5 is on the stroke but outside the fill.
    d.moveTo({6000, 0});
    EXPECT_TRUE(clip->hitTestLocal({4000, -5})); // outside the fill, on the closing stroke
    d.endFill();

    // A duplicate keeps the drawing; clear forgets it and the line style.
    rt::MovieClip* copy = clip->duplicate("copy", rt::kTimelineDepthOffset + 1);
    // The copy has to be made before clear(), so that the checks below show it has a drawing of
    // its own.
    ASSERT_NE(copy, nullptr);
    d.clear();
    EXPECT_TRUE(clip->localBounds().isEmpty());
    // With neither a line style nor a fill set, a line adds nothing to the drawing.
    d.lineTo({100, 100});
    EXPECT_TRUE(d.isEmpty());
    EXPECT_FALSE(copy->localBounds().isEmpty());

    // The drawing reaches the display list.
    gfx::DisplayList list;
    rt::buildDisplayList(rig.player, 100, 100, list);
    // The original was cleared above, so the commands can only come from the copy.
    EXPECT_FALSE(list.commands.empty());
}
