// The movie builder makes complete movies that the parser reads back as built:
// ids handed out once, definitions before the frames that use them, frame
// counts right, shapes with the geometry and styles drawn.

#include "swf/Container.h"
#include "swf/MovieBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace swf;

namespace {

// The absolute end points of a shape's edges, replayed from its records.
std::vector<std::pair<int32_t, int32_t>> points(const Shape& s)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    int32_t x = 0, y = 0;
    // Style changes carry absolute moves, edges carry steps from the pen. A style change without a
    // move adds no point, so switching fills leaves the list as it is.
    s.forEachRecord(
        [&](const StyleChange& r) {
            if (r.hasMove) {
                x = r.moveX;
                y = r.moveY;
                out.emplace_back(x, y);
            }
        },
        [&](const ShapeEdge& r) {
            // A curve's first step leads to its control point and the second from there to its
            // end, so their sum is the end point. Control points are not recorded.
            x += r.deltaX + r.anchorDeltaX;
            y += r.deltaY + r.anchorDeltaY;
            out.emplace_back(x, y);
        });
    return out;
}

} // namespace

// Builds one movie with a definition of each kind, writes it under each compression and parses it
// back, then checks the order of the tags and the geometry of the box in a built copy.
TEST(Builder, BuildsAMovieWithEveryKindOfDefinition)
{
    MovieBuilder mb(8, 320, 240, 24);
    mb.background({0, 0x33, 0xCC});

    ShapeBuilder box;
    // solidFill() and lineStyle() add a style to this builder and return its index, which means
    // something only in the same shape.
    box.setFill0(box.solidFill({255, 0, 0, 128})).setLine(box.lineStyle(40, {0, 0, 0})).rect(0, 0, 2000, 1000);
    const uint16_t boxId = mb.addShape(box);

    std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    // The bitmap has to be added before the shape below, whose fill refers to it by id.
    const uint16_t bitmapId = mb.addBitmap(4, 4, pixels);
    ShapeBuilder textured;
    textured.setFill0(textured.bitmapFill(bitmapId, Matrix::translate(0, 0)))
        .setFill1(textured.linearGradient({}, {{0, {0, 0, 0}}, {255, {255, 255, 255}}}))
        .ellipse(0, 0, 500, 300);
    const uint16_t ovalId = mb.addShape(textured);

    FontBuilder font("Gadget Sans");
    ShapeBuilder glyph;
    // A glyph brings no style of its own; it names fill 1 directly.
    glyph.setFill1(1).rect(0, -700, 500, 700);
    // Added as B, then A, so the index checks below can tell sorted order from the order of
    // adding.
    font.glyph('B', glyph.glyph(), 600).glyph('A', glyph.glyph(), 550).kerning('A', 'B', -20);
    const uint16_t fontId = mb.addFont(font);
    EXPECT_EQ(font.glyphIndex('A'), 0); // sorted by code
    EXPECT_EQ(font.glyphIndex('Z'), -1);

    DefineEditText field;
    // The order is left, right, top, bottom: 4000 wide and 600 high.
    field.bounds = {0, 4000, 0, 600};
    field.fontId = fontId;
    field.fontHeight = 240;
    field.variableName = "status";
    field.initialText = "AB";
    const uint16_t fieldId = mb.addEditText(field);

    ButtonBuilder button;
    button.character(ButtonState::Up | ButtonState::Over | ButtonState::HitTest, boxId, 1)
        .character(ButtonState::Down, ovalId, 1)
        .on(ButtonCondition::OverDownToOverUp, {0x07, 0x00});
    const uint16_t buttonId = mb.addButton(button);

    SpriteBuilder spinner;
    spinner.place(ovalId, 1).showFrame().move(1, Matrix::translate(100, 0)).showFrame();
    const uint16_t spriteId = mb.addSprite(spinner);

    DefineSound sound;
    sound.format = SoundFormat::UncompressedLE;
    sound.rate = 3;
    sound.is16Bit = true;
    // Two samples of 16 bits make the four bytes of data below.
    sound.sampleCount = 2;
    sound.data = {0, 0, 1, 0};
    const uint16_t soundId = mb.addSound(sound);

    mb.exportAsset(spriteId, "spinner");
    mb.label("start").place(boxId, 1).place(spriteId, 2, Matrix::translate(2000, 2000), "spin").place(fieldId, 3)
        .place(buttonId, 4).startSound(soundId).doAction({0x07, 0x00}).showFrame();
    mb.remove(2).showFrame();
    mb.place(spriteId, 2); // an open frame: build() closes it

    // A set drops duplicates, so its size is 8 only if no id was handed out twice.
    const std::set<uint16_t> ids = {boxId, bitmapId, ovalId, fontId, fieldId, buttonId, spriteId, soundId};
    EXPECT_EQ(ids.size(), 8u);

    for (auto compression : {Compression::None, Compression::Zlib, Compression::Lzma}) {
        auto bytes = mb.bytes(compression);
        ASSERT_TRUE(bytes);
        auto movie = parseMovie(*bytes);
        ASSERT_TRUE(movie) << movie.error().describe();
        EXPECT_EQ(movie->header.compression, compression);
        // Two showFrame() calls and the open frame closed by the build make three. The header's
        // count and the ShowFrame tags are checked separately because they are stored separately.
        EXPECT_EQ(movie->header.frameCount, 3);
        EXPECT_EQ(countFrames(movie->tags), 3);
        EXPECT_EQ(movie->header.widthPixels(), 320);
        EXPECT_EQ(movie->header.frameRateFps(), 24.0);
        // The builder is used again on every pass, so building must give the same tags each time,
        // whatever was built before.
        EXPECT_EQ(movie->tags, mb.build().tags);
        EXPECT_TRUE(movie->tags.front().as<FileAttributes>());
        EXPECT_EQ(movie->tags.back().code, uint16_t(TagCode::End));
    }

    // Kept in a variable because the sprite and shape pointers taken below point into its tags.
    const Movie built = mb.build();
    // Every definition comes before the first control tag that uses it.
    std::set<uint16_t> defined;
    // The set grows as the walk goes on, so a place is checked only against the definitions ahead
    // of it. Tags inside the sprite are not visited.
    for (const auto& t : built.tags) {
        if (const auto* s = t.as<DefineShape4>())
            defined.insert(s->shapeId);
        if (const auto* s = t.as<DefineShape3>())
            defined.insert(s->shapeId);
        if (const auto* s = t.as<DefineSprite>())
            defined.insert(s->spriteId);
        if (const auto* e = t.as<DefineEditText>())
            defined.insert(e->characterId);
        if (const auto* b = t.as<DefineButton2>())
            defined.insert(b->buttonId);
        // characterId is optional: a tag without one brings in no character, so there is nothing
        // to look up.
        if (const auto* p = t.as<PlaceObject2>(); p && p->characterId) {
            EXPECT_TRUE(defined.count(*p->characterId)) << *p->characterId;
        }
    }
    const auto* sprite = std::find_if(built.tags.begin(), built.tags.end(), [](const Tag& t) { return t.as<DefineSprite>(); })->as<DefineSprite>();
    EXPECT_EQ(sprite->frameCount, 2);
    // The box was the first shape added, so the first DefineShape3 found is the box.
    const auto* boxShape = std::find_if(built.tags.begin(), built.tags.end(), [](const Tag& t) { return t.as<DefineShape3>(); })->as<DefineShape3>();
    EXPECT_EQ(boxShape->bounds, (Rect{-20, 2020, -20, 1020})); // half the line width around
    // The starting move and four edges give five points, the last back on the first.
    EXPECT_EQ(points(boxShape->shape.shape), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}, {0, 0}}));
}

// Sends each drawing through writeTagBody and parseTagBody and compares it with the shape that
// went in.
TEST(Builder, ShapesKeepTheirGeometryThroughTheFile)
{
    // `exact`: the records come back as drawn, not only where they end.
    struct Case { const char* what; bool exact; std::function<void(ShapeBuilder&)> draw; };
    const Case cases[] = {
        {"ellipse closes on its start", true, [](ShapeBuilder& s) { s.setFill0(s.solidFill({1, 2, 3})).ellipse(100, 100, 4000, 2000); }},
        {"edges longer than one record can say", false, [](ShapeBuilder& s) { s.setLine(s.lineStyle(20, {})).moveTo(0, 0).lineTo(300000, -200000).curveTo(400000, 0, 0, 200000); }},
        {"line with caps needs DefineShape4", true, [](ShapeBuilder& s) {
             // The cap and join are set by hand and added with addLine(), as lineStyle() takes
             // only a width and a colour here.
             LineStyle l;
             l.startCapStyle = 2;
             l.joinStyle = 1;
             s.setLine(s.addLine(l)).moveTo(-5, -5).lineTo(5, 5);
         }},
        // Hundreds of records of every kind and size, style switches among them.
        {"many outlines of mixed edges", true, [](ShapeBuilder& s) {
             // Both fills are added before the loop, which then only switches between two indexes:
             // b for even i, a for odd.
             const uint16_t a = s.solidFill({1, 2, 3}), b = s.solidFill({4, 5, 6});
             s.setLine(s.lineStyle(20, {}));
             for (int i = 0; i < 40; ++i) {
                 // The sizes run from 10 by 5 at i = 0 to 60850 by 11705 at i = 39, so the edges
                 // need fields of many widths.
                 s.setFill0(i % 2 ? a : b).ellipse(i * 97, -i * 61, 10 + i * i * 40, 5 + i * 300);
                 // The second line keeps x and is vertical, the third changes both coordinates, so
                 // straight and slanted edges both occur.
                 s.lineTo(i * 97 + 5000, -i * 61).lineTo(i * 97 + 5000, 7000 + i).lineTo(-i * 3, 60000 - i * 1111);
             }
         }},
    };
    for (const auto& c : cases) {
        ShapeBuilder s;
        c.draw(s);
        Tag tag = s.build(1);
        // The same 10 goes to the writer and to the parser, so both work by the same rules.
        auto body = writeTagBody(tag, 10);
        ASSERT_TRUE(body) << c.what;
        auto back = parseTagBody(tag.code, *body, 10, 0);
        ASSERT_TRUE(back) << c.what << ": " << back.error().describe();
        // The builder picks the tag kind by what the drawing needs, so either may turn up. The
        // cast to the common base gives both branches one type.
        const ShapeDefinition* before = tag.as<DefineShape3>() ? static_cast<const ShapeDefinition*>(tag.as<DefineShape3>()) : tag.as<DefineShape4>();
        const ShapeDefinition* after = std::get_if<DefineShape3>(&*back) ? static_cast<const ShapeDefinition*>(std::get_if<DefineShape3>(&*back))
                                                                        : std::get_if<DefineShape4>(&*back);
        ASSERT_TRUE(before && after) << c.what;
        // Long edges may be split on the way, but they end where they were drawn to.
        auto a = points(before->shape.shape), b = points(after->shape.shape);
        EXPECT_EQ(a.back(), b.back()) << c.what;
        if (c.exact)
            EXPECT_TRUE(before->shape == after->shape) << c.what;
        EXPECT_EQ(before->bounds, after->bounds) << c.what;
    }
    ShapeBuilder ring;
    ring.ellipse(0, 0, 1000, 1000);
    auto p = points(ring.glyph());
    // No style is set, so this checks the outline alone: the rounded steps of the curves must add
    // up to exactly zero.
    EXPECT_EQ(p.front(), p.back());
}
