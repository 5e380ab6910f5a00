// Variant storage: construction of the shared kinds, copy on write, UTF conversions.

#include "vbscript/Variant.h"
#include "base/Utf8.h"

namespace vbs {

// Manages the lifetime of counted values and converts text between UTF-8 and UTF-16. Strings and
// arrays start with one reference. When the last reference to an array or object goes, the free
// runs at once, or is queued if another is in progress, and the outermost free drains the queue.
// Writers unshare first, so other holders keep the old content. An object that is not a collection
// answers enumerate with error 451.
CallStatus Object::enumerate(std::vector<Variant>&) { return CallStatus::fail(451); }

namespace {

// The frees waiting while another is in progress, per thread (the engine runs
// on one thread; the queue is only ever non-empty inside a free on that thread).
struct ReleaseQueue {
    int depth = 0;
    std::vector<Object*> objects;
    std::vector<ArrayData*> arrays;
};
thread_local ReleaseQueue t_release;

// Deleting the array destroys its items, whose own array and object frees are queued while depth
// is above 0. depth drops only after the drain, so the stack does not grow with the nesting.
void releaseArray(ArrayData* a)
{
    auto& q = t_release;
    if (q.depth > 0) {
        q.arrays.push_back(a);
        return;
    }
    ++q.depth;
    delete a;
    Object::drainReleases();
    --q.depth;
}

} // namespace

void Object::releaseLast(Object* o)
{
    auto& q = t_release;
    if (q.depth > 0) {
        q.objects.push_back(o);
        return;
    }
    ++q.depth;
    o->finalRelease();
    drainReleases();
    --q.depth;
}

// An entry is popped before it is freed, because the free may push onto the same vectors; the loop
// ends only when both are empty.
void Object::drainReleases()
{
    auto& q = t_release;
    for (;;) {
        if (!q.arrays.empty()) {
            ArrayData* a = q.arrays.back();
            q.arrays.pop_back();
            delete a;
        } else if (!q.objects.empty()) {
            Object* o = q.objects.back();
            q.objects.pop_back();
            o->finalRelease();
        } else {
            return;
        }
    }
}

void Variant::releaseShared()
{
    switch (m_type) {
    // A string holds no other values, so its delete cannot set off more frees and needs no queue.
    case VT::String: if (--m_u.s->refs == 0) delete m_u.s; break;
    case VT::Array: if (--m_u.a->refs == 0) releaseArray(m_u.a); break;
    case VT::Object: if (m_u.o) m_u.o->release(); break;
    default: break;
    }
}

Variant Variant::string(std::u16string s)
{
    Variant v;
    v.m_type = VT::String;
    v.m_u.s = new StringData{1, std::move(s)};
    return v;
}

Variant Variant::string(std::string_view utf8) { return string(fromUtf8(utf8)); }

Variant Variant::object(Object* o)
{
    Variant v;
    v.m_type = VT::Object;
    v.m_u.o = o;
    if (o)
        o->addRef();
    return v;
}

// The item count is the product of each bound plus one: {2, 3} gives 3 * 4 = 12, and a bound of -1
// gives 0. Without dimensions the product would stay at 1, hence the reset.
Variant Variant::array(std::vector<int32_t> upper)
{
    size_t n = 1;
    for (int32_t u : upper)
        n *= size_t(u + 1);
    if (upper.empty())
        n = 0;
    Variant v;
    v.m_type = VT::Array;
    v.m_u.a = new ArrayData;
    v.m_u.a->refs = 1;
    v.m_u.a->upper = std::move(upper);
    v.m_u.a->items.resize(n);
    return v;
}

Variant Variant::array(std::vector<Variant> items)
{
    Variant v;
    v.m_type = VT::Array;
    v.m_u.a = new ArrayData;
    v.m_u.a->refs = 1;
    // Read before the move empties items; three items give an upper bound of 2, none give -1.
    v.m_u.a->upper = {int32_t(items.size()) - 1};
    v.m_u.a->items = std::move(items);
    return v;
}

bool Variant::isNumeric() const
{
    switch (m_type) {
    case VT::Empty: case VT::Integer: case VT::Long: case VT::Single: case VT::Double:
    case VT::Currency: case VT::Date: case VT::Boolean: case VT::Byte:
        return true;
    default:
        return false;
    }
}

std::u16string& Variant::mutableStr()
{
    if (m_u.s->refs > 1) {
        --m_u.s->refs;
        m_u.s = new StringData{1, m_u.s->text};
    }
    return m_u.s->text;
}

ArrayData& Variant::mutableArr()
{
    if (m_u.a->refs > 1) {
        --m_u.a->refs;
        auto* copy = new ArrayData;
        copy->refs = 1;
        copy->upper = m_u.a->upper;
        // Copies one level: nested arrays only gain a reference and are unshared when written
        // themselves.
        copy->items = m_u.a->items;
        copy->fixed = m_u.a->fixed;
        m_u.a = copy;
    }
    return *m_u.a;
}

void Variant::appendString(const std::u16string& tail) { mutableStr() += tail; }

std::u16string fromUtf8(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = uint8_t(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out += u'\uFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (uint8_t(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        }
        // Skips one byte only, so the rest is read again: E2 82 at the end of the text gives two
        // U+FFFD.
        if (!ok) { out += u'\uFFFD'; ++i; continue; }
        i += extra + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        base::appendUtf8(out, cp);
    }
    return out;
}

// Widens each char as it is, without decoding, so the input must be ASCII.
std::u16string ascii16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

} // namespace vbs
