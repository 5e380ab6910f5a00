/*
 * Stores the properties of script objects and the elements of arrays. Properties sit in m_props in
 * the order they were added; index names within a table's range are found through m_dense, other
 * names by a linear search or, past eight slots, through m_index under their folded key. Each live
 * slot must be reachable by just one of these routes, so adding, removing and compacting keep them
 * in step. ArrayObject adds a length that is held outside the properties and can be negative. Do
 * not keep a Property pointer across an append or a removal, since slots may move.
 */
#include "runtime/avm1/Object.h"

#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

static char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

static bool isAscii(std::string_view s)
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative.
    for (char c : s)
        if ((unsigned char)c >= 0x80)
            return false;
    return true;
}

// Names fold through the player's lowercase table; ASCII names take the short way.
std::string Object::key(std::string_view name) const
{
    if (!m_ci)
        return std::string(name);
    if (!isAscii(name))
        return textToLower(name);
    std::string k(name);
    for (auto& c : k)
        c = fold(c);
    return k;
}

bool Object::namesEqualFolded(std::string_view a, std::string_view b) const
{
    // Comparing in place saves building two keys. It is limited to ASCII, where folding cannot
    // change a name's length and the size test below holds.
    if (!isAscii(a) || !isAscii(b))
        return key(a) == key(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Accepts only the form that std::to_string gives, so name and number convert both ways: "0" and
// "42" pass, while "", "07", "-1" and "1.5" do not. At nine digits the largest value is 999999999,
// which fits an int32_t.
bool Object::denseName(std::string_view name, size_t& out)
{
    if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1))
        return false;
    size_t v = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + size_t(c - '0');
    }
    out = v;
    return true;
}

int64_t Object::slotOf(std::string_view name) const
{
    if (m_props.empty())
        return -1;
    size_t i;
    // A name within the table's range is never filed elsewhere, so a -1 found here is the final
    // answer.
    if (!m_dense.empty() && denseName(name, i) && i < m_dense.size())
        return m_dense[i];
    // Small objects are searched directly: cheaper than building a key.
    if (!m_hashed) {
        // Removed slots remain in m_props with their contents reset, so they must be passed over.
        for (size_t j = 0; j < m_props.size(); ++j)
            if (m_props[j].alive && namesEqual(m_props[j].prop.name, name))
                return int64_t(j);
        return -1;
    }
    auto it = m_index.find(key(name));
    return it == m_index.end() ? -1 : int64_t(it->second);
}

Property* Object::findOwn(std::string_view name)
{
    int64_t i = slotOf(name);
    return i < 0 ? nullptr : &m_props[size_t(i)].prop;
}

Property* Object::findIndexed(size_t i)
{
    if (i < m_dense.size())
        return m_dense[i] < 0 ? nullptr : &m_props[size_t(m_dense[i])].prop;
    // The count covers index names stored outside the table. At zero the search is skipped and no
    // name string has to be built.
    if (!m_looseIndices)
        return nullptr;
    return findOwn(std::to_string(i));
}

Property& Object::put(std::string_view name, Value v, uint16_t flags)
{
    // An existing property keeps its place and its flags and loses any getter and setter; the
    // flags argument applies only to a new one.
    if (Property* p = findOwn(name)) {
        p->value = std::move(v);
        p->getter = p->setter = nullptr;
        return *p;
    }
    return append(std::string(name), std::move(v), flags);
}

// Enters slot into m_dense when its name is an index the table covers or
// can grow to cover; a table never grows past about twice the properties
// there are, so a lone "a[100000000]" stays an ordinary hashed name.
bool Object::trackDense(size_t i, uint32_t slot)
{
    if (i >= m_dense.size()) {
        // m_live already counts the property being added. With 3 live the limit is 22, so index 22
        // grows the table and 23 stays a loose name.
        if (i > 2 * m_live + 16)
            return false;
        size_t old = m_dense.size();
        m_dense.resize(i + 1, -1);
        // Index names stored earlier past the old end come under the table.
        for (size_t k = old; k < i && m_looseIndices; ++k) {
            std::string name = std::to_string(k);
            int64_t j = -1;
            // Digits have no case, so the plain name can serve as the key. The entry leaves
            // m_index as the table takes it over, which keeps each slot filed once.
            if (m_hashed) {
                if (auto it = m_index.find(name); it != m_index.end()) {
                    j = it->second;
                    m_index.erase(it);
                }
            } else {
                for (size_t n = 0; n < m_props.size() && j < 0; ++n)
                    if (m_props[n].alive && m_props[n].prop.name == name)
                        j = int64_t(n);
            }
            if (j >= 0) {
                m_dense[k] = int32_t(j);
                --m_looseIndices;
            }
        }
    }
    m_dense[i] = int32_t(slot);
    return true;
}

// Files a live slot under m_dense or m_index, counting loose index names.
void Object::indexSlot(uint32_t slot)
{
    // Slots beyond the table count as loose if their name is an index. Until the object is hashed,
    // that count is all that is recorded, as lookups then search m_props.
    const std::string& name = m_props[slot].prop.name;
    size_t i;
    bool index = denseName(name, i);
    if (index && i < m_dense.size()) {
        m_dense[i] = int32_t(slot);
        return;
    }
    if (index)
        ++m_looseIndices;
    if (m_hashed)
        m_index.emplace(key(name), slot);
}

// Does not look for an existing property of that name; callers must have made sure there is none,
// or two live slots would share it.
Property& Object::append(std::string name, Value v, uint16_t flags)
{
    uint32_t slot = uint32_t(m_props.size());
    Slot& s = m_props.emplace_back();
    s.prop.name = std::move(name);
    s.prop.value = std::move(v);
    s.prop.flags = flags;
    ++m_live;
    size_t i;
    if (!denseName(m_props.back().prop.name, i) || !trackDense(i, slot))
        indexSlot(slot);
    // The ninth slot, tombstones included, switches the object to hashing, and all live slots
    // outside the table are entered at once. indexSlot is not used for this because it would count
    // the loose index names a second time.
    if (!m_hashed && m_props.size() > 8) {
        m_hashed = true;
        for (uint32_t j = 0; j < m_props.size(); ++j) {
            size_t k;
            if (m_props[j].alive && !(denseName(m_props[j].prop.name, k) && k < m_dense.size()))
                m_index.emplace(key(m_props[j].prop.name), j);
        }
    }
    return m_props.back().prop;
}

// Unlike put, this sets the flags of a property that already exists as well.
void Object::putFlags(std::string_view name, Value v, uint16_t flags)
{
    Property& p = put(name, std::move(v));
    p.flags = flags;
}

// Does not look at kDontDelete; callers that must respect it, such as removeAt, test it first.
bool Object::removeOwn(std::string_view name)
{
    int64_t i = slotOf(name);
    if (i < 0)
        return false;
    // The slot stays behind as a tombstone so that removing is cheap (arrays
    // shift and splice one index at a time); tombstones are swept out once
    // they outnumber the live properties.
    Slot& s = m_props[size_t(i)];
    size_t k;
    bool index = denseName(s.prop.name, k);
    if (index && k < m_dense.size()) {
        m_dense[k] = -1;
    } else {
        if (index)
            --m_looseIndices;
        // The key is built from the stored name, so this has to happen before the slot is reset
        // below.
        if (m_hashed)
            m_index.erase(key(s.prop.name));
    }
    s.alive = false;
    s.prop = Property();
    --m_live;
    ++m_dead;
    // With 8 live properties the ninth tombstone starts a sweep. The minimum keeps small objects
    // from being rebuilt on every few removals.
    if (m_dead > 8 && m_dead > m_live)
        compact();
    return true;
}

void Object::compact()
{
    // Keeps the order of the survivors but changes their slot numbers, so both lookup tables are
    // emptied and filled again. m_hashed must be set before the loop, since indexSlot reads it,
    // and the loose count starts at zero because indexSlot counts afresh.
    std::erase_if(m_props, [](const Slot& s) { return !s.alive; });
    m_dead = 0;
    m_index.clear();
    std::fill(m_dense.begin(), m_dense.end(), -1);
    m_looseIndices = 0;
    m_hashed = m_props.size() > 8;
    for (uint32_t j = 0; j < m_props.size(); ++j)
        indexSlot(j);
}

void Object::clearOwn()
{
    m_props.clear();
    m_index.clear();
    m_dense.clear();
    m_hashed = false;
    m_looseIndices = 0;
    m_live = 0;
    m_dead = 0;
    watches.clear();
}

Object::Watch* Object::findWatch(std::string_view name)
{
    for (auto& w : watches)
        if (namesEqual(w.name, name))
            return &w;
    return nullptr;
}

// Looser than denseName: it takes a minus sign and leading zeros, and wraps at 32 bits, so
// "4294967295" gives -1 and "4294967297" gives 1. The sum is unsigned because signed overflow is
// undefined.
bool ArrayObject::parseIndex(std::string_view name, int32_t& out)
{
    size_t i = 0;
    bool negative = !name.empty() && name[0] == '-';
    if (negative)
        i = 1;
    if (i >= name.size())
        return false;
    uint32_t v = 0;
    for (; i < name.size(); ++i) {
        char c = name[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10u + uint32_t(c - '0');
    }
    if (negative)
        v = 0u - v;
    out = int32_t(v);
    return true;
}

void ArrayObject::setLength(int32_t n)
{
    if (n < m_length && m_length > 0) {
        int64_t lo = std::max<int64_t>(n, 0), hi = m_length;
        // Picks the cheaper way to drop the tail: index by index when the range is no longer than
        // the property count, otherwise by scanning the properties. Cutting a length of 1000000 to
        // 0 with five properties stored scans five names. Both ways spare kDontDelete elements.
        if (uint64_t(hi - lo) <= ownCount()) {
            for (int64_t i = lo; i < hi; ++i)
                removeAt(size_t(i));
        } else {
            // Names are copied first because removing can compact the storage while it is being
            // walked.
            std::vector<std::string> doomed;
            forEachOwn([&](const Property& p) {
                int32_t idx;
                if (parseIndex(p.name, idx) && idx >= lo && idx < hi && !(p.flags & kDontDelete))
                    doomed.push_back(p.name);
            });
            for (const auto& name : doomed)
                removeOwn(name);
        }
    }
    m_length = n;
}

Value ArrayObject::at(size_t i) const
{
    const Property* p = findIndexed(i);
    // A hole gives a default Value, and so does an accessor, whose getter is not run here.
    return p && !p->isAccessor() ? p->value : Value();
}

void ArrayObject::store(size_t i, const Value& v)
{
    if (Property* p = findIndexed(i)) {
        // An undeletable element is overwritten in place, unless it is read-only or an accessor.
        // Any other is removed and appended again, which moves it to the end of the property order
        // and gives it default flags.
        if (p->flags & kDontDelete) {
            if (!(p->flags & kReadOnly) && !p->isAccessor())
                p->value = v;
        } else {
            std::string name = indexName(i);
            removeOwn(name);
            append(std::move(name), v);
        }
    } else {
        append(indexName(i), v);
    }
    // The first test makes sure that i + 1 still fits the 32-bit length.
    if (i < size_t(INT32_MAX) && int64_t(i) >= m_length)
        m_length = int32_t(i + 1);
}

bool ArrayObject::removeAt(size_t i)
{
    const Property* p = findIndexed(i);
    if (!p || (p->flags & kDontDelete))
        return false;
    return removeOwn(indexName(i));
}

void ArrayObject::push(const Value& v)
{
    // A negative length counts as zero. At kMaxArrayLength the value is dropped without a signal.
    if (m_length < 0)
        m_length = 0;
    if (size_t(m_length) < kMaxArrayLength)
        store(size_t(m_length), v);
}

std::vector<Value> ArrayObject::values() const
{
    std::vector<Value> out;
    size_t n = size();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(at(i));
    return out;
}

void ArrayObject::assign(std::span<const Value> vs)
{
    // Undeletable elements survive this and are then handled by store like any existing element.
    setLength(0);
    for (size_t i = 0; i < vs.size() && i < kMaxArrayLength; ++i)
        store(i, vs[i]);
    m_length = int32_t(std::min(vs.size(), kMaxArrayLength));
}

bool ArrayObject::getSpecial(Vm&, std::string_view name, Value& out)
{
    if (kind() != Kind::Array || !namesEqual(name, "length"))
        return false;
    // addProperty can put a getter over the length.
    if (const Property* p = findOwn(name); p && p->isAccessor())
        return false;
    out = Value(double(m_length));
    return true;
}

bool ArrayObject::setSpecial(Vm& vm, std::string_view name, const Value& v)
{
    if (kind() != Kind::Array)
        return false;
    // The length converts as a 32-bit integer, and shortening it deletes elements. Returning true
    // means the write is done and no property named "length" is to be stored.
    if (namesEqual(name, "length")) {
        if (const Property* p = findOwn(name); p && p->isAccessor())
            return false;
        setLength(vm.toInt32(v));
        return true;
    }
    // An index at or past the end moves the length (wrapping as 32-bit
    // numbers do); the value itself is stored as any property is.
    int32_t idx;
    // Writing "5" to an array of length 3 makes the length 6. Index 2147483647 wraps to the lowest
    // negative length, for which setLength also removes the deletable elements.
    if (parseIndex(name, idx) && idx >= m_length)
        setLength(int32_t(uint32_t(idx) + 1u));
    return false;
}

bool ArrayObject::hasSpecial(Vm&, std::string_view name)
{
    return kind() == Kind::Array && namesEqual(name, "length");
}

} // namespace rt::avm1
