// TextSnapshot: the static text of a clip as a script reads it, and
// MovieClip.getTextSnapshot(). A snapshot takes the characters of the clip's
// own static texts (DefineText and DefineText2 children, by depth) when it is
// made; it keeps a selection flag per character.

#include "runtime/avm1/Builtins.h"

#include "runtime/MovieClip.h"
#include "runtime/MovieFonts.h"
#include "runtime/StaticText.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>

namespace rt::avm1 {

namespace {

struct SnapshotData : Object::NativeData {
    std::u32string text;
    std::vector<bool> lineStart; // by character: a new line begins here
    std::vector<bool> selected;  // by character
    uint32_t selectColor = 0xFFFF00;
};

SnapshotData* snapshotOf(CallInfo& c)
{
    Object* o = c.thisObject();
    return o ? dynamic_cast<SnapshotData*>(o->native.get()) : nullptr;
}

// The characters of one static text: glyph indices through each record's
// font. A record that moves the pen down (or the first of a later text)
// starts a line.
void appendStaticText(SnapshotData& d, const StaticText& st)
{
    const Character* ch = st.character();
    const swf::TextDefinition* def = ch ? ch->as<swf::DefineText>() : nullptr;
    if (!def && ch)
        def = ch->as<swf::DefineText2>();
    if (!def)
        return;
    MovieFonts& fonts = st.library()->fonts();
    const text::EmbeddedFont* font = nullptr;
    bool newLine = !d.text.empty();
    std::optional<int32_t> y;
    for (const swf::TextRecord& r : def->records) {
        if (r.fontId)
            font = fonts.embeddedFont(*r.fontId);
        if (r.yOffset && y && *r.yOffset != *y)
            newLine = true;
        if (r.yOffset)
            y = *r.yOffset;
        for (const swf::GlyphEntry& g : r.glyphs) {
            const char32_t code = font ? font->codeAt(g.index) : 0;
            if (!code)
                continue;
            d.text.push_back(code);
            d.lineStart.push_back(newLine && d.text.size() > 1);
            d.selected.push_back(false);
            newLine = false;
        }
    }
}

void fill(SnapshotData& d, MovieClip& clip)
{
    for (const auto& [depth, child] : clip.children())
        if (child->kind() == DisplayKind::StaticText)
            appendStaticText(d, static_cast<const StaticText&>(*child));
}

Value snapshotCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<SnapshotData>();
    if (Object* target = c.arg(0).asObject())
        if (DisplayObject* dob = target->clip(); dob && dob->asClip())
            fill(*d, *dob->asClip());
    o->native = std::move(d);
    return Value();
}

// The range [begin, end) of getText and getSelected: the start is kept in
// the text and the range holds at least one character.
std::pair<size_t, size_t> range(Vm& vm, const SnapshotData& d, const Value& a, const Value& b)
{
    const int64_t n = int64_t(d.text.size());
    const int64_t s = std::clamp<int64_t>(vm.toInt32(a), 0, std::max<int64_t>(0, n - 1));
    const int64_t e = std::clamp<int64_t>(vm.toInt32(b), s + 1, std::max<int64_t>(s + 1, n));
    return {size_t(s), size_t(std::min(e, n))};
}

std::string textOf(const SnapshotData& d, size_t b, size_t e, bool lineEndings)
{
    std::u32string out;
    for (size_t i = b; i < e && i < d.text.size(); ++i) {
        if (lineEndings && i > b && d.lineStart[i])
            out.push_back(U'\n');
        out.push_back(d.text[i]);
    }
    return text::utf32ToUtf8(out);
}

Value tsGetCount(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    return d ? Value(double(d->text.size())) : Value();
}

Value tsGetText(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() < 2 || c.count() > 3)
        return Value();
    if (d->text.empty())
        return Value(); // no static text: nothing to read
    auto [b, e] = range(c.vm, *d, c.arg(0), c.arg(1));
    return Value(textOf(*d, b, e, c.count() > 2 && c.vm.toBoolean(c.arg(2))));
}

char32_t foldCase(char32_t ch)
{
    return ch < 0x80 ? char32_t(std::tolower(int(ch))) : ch;
}

Value tsFindText(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() != 3)
        return Value();
    const double startN = c.vm.toNumber(c.arg(0));
    const std::u32string want = text::utf8ToUtf32(c.vm.toString(c.arg(1)));
    const bool caseSensitive = c.vm.toBoolean(c.arg(2));
    if (!(startN >= 0) || want.empty() || startN >= double(d->text.size()))
        return Value(-1.0);
    for (size_t i = size_t(startN); i + want.size() <= d->text.size(); ++i) {
        size_t k = 0;
        while (k < want.size()
               && (caseSensitive ? d->text[i + k] == want[k] : foldCase(d->text[i + k]) == foldCase(want[k])))
            ++k;
        if (k == want.size())
            return Value(double(i));
    }
    return Value(-1.0);
}

Value tsGetSelected(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() != 2)
        return Value();
    if (d->text.empty())
        return Value(false);
    auto [b, e] = range(c.vm, *d, c.arg(0), c.arg(1));
    for (size_t i = b; i < e; ++i)
        if (d->selected[i])
            return Value(true);
    return Value(false);
}

Value tsSetSelected(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() != 3 || d->text.empty())
        return Value();
    const int64_t n = int64_t(d->text.size());
    const int64_t b = std::clamp<int64_t>(c.vm.toInt32(c.arg(0)), 0, n);
    const int64_t e = std::clamp<int64_t>(c.vm.toInt32(c.arg(1)), 0, n);
    const bool on = c.vm.toBoolean(c.arg(2));
    for (int64_t i = b; i < e; ++i)
        d->selected[size_t(i)] = on;
    return Value();
}

Value tsGetSelectedText(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() > 1)
        return Value();
    const bool lineEndings = c.count() > 0 && c.vm.toBoolean(c.arg(0));
    std::u32string out;
    bool previous = false;
    for (size_t i = 0; i < d->text.size(); ++i) {
        if (!d->selected[i])
            continue;
        if (lineEndings && previous && d->lineStart[i])
            out.push_back(U'\n');
        out.push_back(d->text[i]);
        previous = true;
    }
    return Value(text::utf32ToUtf8(out));
}

Value tsSetSelectColor(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (d && c.count() == 1)
        d->selectColor = toUint32(c.vm.toNumber(c.arg(0))) & 0xFFFFFF;
    return Value();
}

Value tsHitTestTextNearPos(CallInfo& c)
{
    // FIXME: glyph positions are not kept; no character is ever near.
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() < 2 || c.count() > 3)
        return Value();
    return Value(-1.0);
}

Value tsGetTextRunInfo(CallInfo& c)
{
    SnapshotData* d = snapshotOf(c);
    if (!d || c.count() != 2)
        return Value();
    // FIXME: glyph geometry is not kept; runs report the characters only.
    std::vector<Value> runs;
    if (!d->text.empty()) {
        auto [b, e] = range(c.vm, *d, c.arg(0), c.arg(1));
        for (size_t i = b; i < e; ++i) {
            Object* r = c.vm.newObject();
            r->put("indexInRun", Value(double(i)));
            r->put("selected", Value(bool(d->selected[i])));
            r->put("font", Value(""));
            r->put("color", Value(0.0));
            r->put("height", Value(0.0));
            r->put("matrix_a", Value(1.0));
            r->put("matrix_b", Value(0.0));
            r->put("matrix_c", Value(0.0));
            r->put("matrix_d", Value(1.0));
            r->put("matrix_tx", Value(0.0));
            r->put("matrix_ty", Value(0.0));
            r->put("corner0x", Value(0.0));
            r->put("corner0y", Value(0.0));
            r->put("corner1x", Value(0.0));
            r->put("corner1y", Value(0.0));
            r->put("corner2x", Value(0.0));
            r->put("corner2y", Value(0.0));
            r->put("corner3x", Value(0.0));
            r->put("corner3y", Value(0.0));
            runs.push_back(Value(r));
        }
    }
    return Value(c.vm.newArray(std::move(runs)));
}

// getTextSnapshot() builds through whatever _global.TextSnapshot is now,
// handing it the clip.
Value mcGetTextSnapshot(CallInfo& c)
{
    Value ctor;
    if (!c.vm.getIfPresent(c.vm.global(), "TextSnapshot", ctor))
        return Value();
    Value self = c.thisv;
    return c.vm.construct(ctor, std::span<const Value>(&self, 1));
}

} // namespace

void installTextSnapshot(Vm& vm, Object* global)
{
    Object* p = vm.newObject();
    vm.makeClass("TextSnapshot", snapshotCtor, p, global);
    // Enumerable, newest first as scripts list them; readable from SWF 6.
    struct { const char* n; NativeFn f; } fns[] = {
        {"getCount", tsGetCount}, {"setSelected", tsSetSelected}, {"getSelected", tsGetSelected},
        {"getText", tsGetText}, {"getSelectedText", tsGetSelectedText}, {"hitTestTextNearPos", tsHitTestTextNearPos},
        {"findText", tsFindText}, {"setSelectColor", tsSetSelectColor}, {"getTextRunInfo", tsGetTextRunInfo},
    };
    for (auto& f : fns)
        vm.method(p, f.n, f.f, 0, kVersion6);
    if (vm.movieClipProto)
        vm.method(vm.movieClipProto, "getTextSnapshot", mcGetTextSnapshot);
}

} // namespace rt::avm1
