// Where records live. A parsed movie keeps its records' small lists in an
// arena it owns: the arena hands out aligned, disjoint memory, also for
// requests larger than its blocks; a list copied out of a movie lives on the
// heap, so it outlives the movie; moving a movie moves its arena along, and
// assigning one movie over another drops the old records before the old
// arena. The few records too large to sit in a tag live out of line, which
// nobody reading a tag notices.

#include "swf/MovieBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace swf;

namespace {

std::vector<uint8_t> shapesMovie(int shapes)
{
    MovieBuilder mb(8, 100, 100, 12);
    for (int i = 0; i < shapes; ++i) {
        ShapeBuilder s;
        s.setFill0(s.radialGradient(Matrix::translate(i, 0), {{0, {255, 0, 0}}, {255, {0, 0, uint8_t(i)}}}))
            .setLine(s.lineStyle(20, {0, 0, 0}))
            .ellipse(i * 10, 0, 300 + i, 200);
        SpriteBuilder sprite;
        sprite.place(mb.addShape(s), 1).showFrame();
        mb.place(mb.addSprite(sprite), uint16_t(i + 1)).showFrame();
    }
    return *mb.bytes(Compression::None);
}

const DefineSprite& firstSprite(const Movie& m)
{
    for (const Tag& t : m.tags)
        if (auto* s = t.as<DefineSprite>())
            return *s;
    throw std::runtime_error("no sprite");
}

const ShapeDefinition& firstShape(const Movie& m)
{
    for (const Tag& t : m.tags)
        if (auto* s = t.as<DefineShape3>())
            return *s;
    for (const Tag& t : m.tags)
        if (auto* s = t.as<DefineShape>())
            return *s;
    throw std::runtime_error("no shape");
}

} // namespace

TEST(Arena, HandsOutAlignedDisjointMemoryOfAnySize)
{
    base::Arena arena;
    struct Piece {
        std::byte* at;
        size_t size;
    };
    std::vector<Piece> pieces;
    // Odd sizes and alignments, a request far larger than a block, and enough
    // small ones to take several blocks.
    for (size_t i = 0; i < 3000; ++i) {
        const size_t size = i == 100 ? (size_t(5) << 20) : 1 + (i * 37) % 300;
        const size_t align = size_t(1) << (i % 5);
        auto* p = static_cast<std::byte*>(arena.allocate(size, align));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << i;
        std::memset(p, int(i & 0xff), size);
        pieces.push_back({p, size});
    }
    EXPECT_GE(arena.reserved(), size_t(5) << 20);
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.at < b.at; });
    for (size_t i = 1; i < pieces.size(); ++i)
        ASSERT_LE(pieces[i - 1].at + pieces[i - 1].size, pieces[i].at);
}

TEST(Arena, ListsCopiedOutLiveOnTheHeapAndMovedOnesKeepTheirMemory)
{
    base::Arena arena;
    RecordVector<int> inArena{base::ArenaAllocator<int>(&arena)};
    inArena.assign({1, 2, 3});
    const RecordVector<int> copy = inArena;
    EXPECT_EQ(copy.get_allocator().arena(), nullptr);
    EXPECT_EQ(copy, inArena);

    const int* buffer = inArena.data();
    RecordVector<int> moved = std::move(inArena);
    EXPECT_EQ(moved.data(), buffer);
    RecordVector<int> assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), buffer);
    EXPECT_EQ(assigned.get_allocator().arena(), &arena);
}

TEST(Arena, AParsedMovieOwnsItsRecordsAndItsCopiesDoNot)
{
    const auto bytes = shapesMovie(40);
    Movie copy;
    {
        auto result = parseMovie(bytes);
        ASSERT_TRUE(result);
        Movie parsed = std::move(*result);
        ASSERT_TRUE(parsed.arena);
        const ShapeDefinition& s = firstShape(parsed);
        EXPECT_EQ(s.shape.shape.edges.get_allocator().arena(), parsed.arena.get());
        EXPECT_EQ(s.shape.styles.fills.get_allocator().arena(), parsed.arena.get());
        EXPECT_EQ(s.shape.styles.fills.at(0).gradient.records.get_allocator().arena(), parsed.arena.get());
        EXPECT_EQ(firstSprite(parsed).tags.get_allocator().arena(), parsed.arena.get());
        copy = parsed;
        // Moving the movie takes the arena along with the records in it.
        Movie moved = std::move(parsed);
        EXPECT_EQ(firstShape(moved).shape.shape.edges.get_allocator().arena(), moved.arena.get());
    }
    const ShapeDefinition& s = firstShape(copy);
    EXPECT_EQ(s.shape.shape.edges.get_allocator().arena(), nullptr);
    EXPECT_EQ(s.shape.styles.fills.at(0).gradient.records.get_allocator().arena(), nullptr);
    EXPECT_EQ(firstSprite(copy).tags.get_allocator().arena(), nullptr);
    EXPECT_EQ(copy.tags, parseMovie(bytes)->tags);

    // Assigning over a parsed movie, by copy and by move, leaves the new records intact.
    auto three = parseMovie(shapesMovie(3)), five = parseMovie(shapesMovie(5));
    Movie target = std::move(*three);
    target = copy;
    EXPECT_EQ(target.tags, copy.tags);
    target = std::move(*five);
    ASSERT_TRUE(target.arena);
    EXPECT_EQ(target.tags, parseMovie(shapesMovie(5))->tags);
}

TEST(TagStorage, LargeRecordsLiveOutOfLineBehindTheSameInterface)
{
    // The common records stay in the tag; the tag is as big as they need.
    static_assert(!kStoredOutOfLine<DefineShape4> && !kStoredOutOfLine<PlaceObject2> && !kStoredOutOfLine<DefineEditText>);
    static_assert(kStoredOutOfLine<DefineMorphShape2> && kStoredOutOfLine<PlaceObject3>);
    static_assert(sizeof(Tag) <= kInlineRecordBytes + 24);

    DefineMorphShape2 morph;
    morph.characterId = 7;
    morph.fills.resize(2);
    std::vector<Tag> tags;
    tags.push_back(Tag::of(morph));
    for (int i = 0; i < 100; ++i) // regrowth moves the holders
        tags.push_back(Tag::of(ShowFrame{}));
    const Tag& t = tags.front();
    ASSERT_NE(t.as<DefineMorphShape2>(), nullptr);
    EXPECT_EQ(t.as<DefineMorphShape2>()->characterId, 7);
    EXPECT_EQ(t.as<DefineMorphShape>(), nullptr);
    EXPECT_EQ(t.code, uint16_t(TagCode::DefineMorphShape2));

    // Copies are deep: changing one leaves the other.
    Tag copy = t;
    EXPECT_EQ(copy, t);
    copy.as<DefineMorphShape2>()->fills.clear();
    EXPECT_FALSE(copy == t);
    EXPECT_EQ(t.as<DefineMorphShape2>()->fills.size(), 2u);

    // A visitor is handed the record, not its holder.
    const bool sawMorph = visitRecord([](const auto& r) { return std::is_base_of_v<MorphShapeDefinition, std::decay_t<decltype(r)>>; }, t.body);
    EXPECT_TRUE(sawMorph);

    // And it reads back from the file as it was written.
    PlaceObject3 place;
    place.depth = 3;
    place.className = "Clip";
    const Tag placed = Tag::of(place);
    auto body = writeTagBody(placed, 10);
    ASSERT_TRUE(body);
    auto back = parseTagBody(placed.code, *body, 10, 0);
    ASSERT_TRUE(back);
    ASSERT_NE(recordIf<PlaceObject3>(*back), nullptr);
    EXPECT_EQ(*recordIf<PlaceObject3>(*back), place);
}
