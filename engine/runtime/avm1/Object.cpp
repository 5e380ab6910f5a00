#include "runtime/avm1/Object.h"

#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

static char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

static bool isAscii(std::string_view s)
{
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

bool Object::namesEqual(std::string_view a, std::string_view b) const
{
    if (!m_ci)
        return a == b;
    if (!isAscii(a) || !isAscii(b))
        return key(a) == key(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

Property* Object::findOwn(std::string_view name)
{
    if (m_props.empty())
        return nullptr;
    // Small objects are searched directly: cheaper than building a key.
    if (m_index.empty()) {
        for (auto& s : m_props)
            if (s.alive && namesEqual(s.prop.name, name))
                return &s.prop;
        return nullptr;
    }
    auto it = m_index.find(key(name));
    if (it == m_index.end())
        return nullptr;
    return &m_props[it->second].prop;
}

Property& Object::put(std::string_view name, Value v, uint16_t flags)
{
    if (Property* p = findOwn(name)) {
        p->value = std::move(v);
        p->getter = p->setter = nullptr;
        return *p;
    }
    return append(std::string(name), std::move(v), flags);
}

Property& Object::append(std::string name, Value v, uint16_t flags)
{
    if (!m_index.empty())
        m_index.emplace(key(name), uint32_t(m_props.size()));
    Slot s;
    s.prop.name = std::move(name);
    s.prop.value = std::move(v);
    s.prop.flags = flags;
    m_props.push_back(std::move(s));
    ++m_live;
    if (m_index.empty() && m_props.size() > 8) {
        for (uint32_t i = 0; i < m_props.size(); ++i)
            if (m_props[i].alive)
                m_index.emplace(key(m_props[i].prop.name), i);
    }
    return m_props.back().prop;
}

void Object::putFlags(std::string_view name, Value v, uint16_t flags)
{
    Property& p = put(name, std::move(v));
    p.flags = flags;
}

int64_t Object::slotOf(std::string_view name) const
{
    if (m_index.empty()) {
        for (size_t i = 0; i < m_props.size(); ++i)
            if (m_props[i].alive && namesEqual(m_props[i].prop.name, name))
                return int64_t(i);
        return -1;
    }
    auto it = m_index.find(key(name));
    return it == m_index.end() ? -1 : int64_t(it->second);
}

bool Object::removeOwn(std::string_view name)
{
    int64_t i = slotOf(name);
    if (i < 0)
        return false;
    // The slot stays behind as a tombstone so that removing is cheap (arrays
    // shift and splice one index at a time); tombstones are swept out once
    // they outnumber the live properties.
    Slot& s = m_props[size_t(i)];
    if (!m_index.empty())
        m_index.erase(key(s.prop.name));
    s.alive = false;
    s.prop = Property();
    --m_live;
    ++m_dead;
    if (m_dead > 8 && m_dead > m_live)
        compact();
    return true;
}

void Object::compact()
{
    std::erase_if(m_props, [](const Slot& s) { return !s.alive; });
    m_dead = 0;
    m_index.clear();
    if (m_props.size() > 8)
        for (uint32_t j = 0; j < m_props.size(); ++j)
            m_index.emplace(key(m_props[j].prop.name), j);
}

Object::Watch* Object::findWatch(std::string_view name)
{
    for (auto& w : watches)
        if (namesEqual(w.name, name))
            return &w;
    return nullptr;
}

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
        if (uint64_t(hi - lo) <= ownCount()) {
            for (int64_t i = lo; i < hi; ++i)
                removeAt(size_t(i));
        } else {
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
    const Property* p = findOwn(indexName(i));
    return p && !p->isAccessor() ? p->value : Value();
}

void ArrayObject::store(size_t i, const Value& v)
{
    std::string name = indexName(i);
    if (Property* p = findOwn(name)) {
        if (p->flags & kDontDelete) {
            if (!(p->flags & kReadOnly) && !p->isAccessor())
                p->value = v;
        } else {
            removeOwn(name);
            append(std::move(name), v);
        }
    } else {
        append(std::move(name), v);
    }
    if (i < size_t(INT32_MAX) && int64_t(i) >= m_length)
        m_length = int32_t(i + 1);
}

bool ArrayObject::removeAt(size_t i)
{
    std::string name = indexName(i);
    const Property* p = findOwn(name);
    if (!p || (p->flags & kDontDelete))
        return false;
    return removeOwn(name);
}

void ArrayObject::push(const Value& v)
{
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
    setLength(0);
    for (size_t i = 0; i < vs.size() && i < kMaxArrayLength; ++i)
        store(i, vs[i]);
    m_length = int32_t(std::min(vs.size(), kMaxArrayLength));
}

bool ArrayObject::getSpecial(Vm&, std::string_view name, Value& out)
{
    if (!namesEqual(name, "length"))
        return false;
    // addProperty can put a getter over the length.
    if (const Property* p = findOwn(name); p && p->isAccessor())
        return false;
    out = Value(double(m_length));
    return true;
}

bool ArrayObject::setSpecial(Vm& vm, std::string_view name, const Value& v)
{
    if (namesEqual(name, "length")) {
        if (const Property* p = findOwn(name); p && p->isAccessor())
            return false;
        setLength(vm.toInt32(v));
        return true;
    }
    // An index at or past the end moves the length (wrapping as 32-bit
    // numbers do); the value itself is stored as any property is.
    int32_t idx;
    if (parseIndex(name, idx) && idx >= m_length)
        setLength(int32_t(uint32_t(idx) + 1u));
    return false;
}

bool ArrayObject::hasSpecial(Vm&, std::string_view name)
{
    return namesEqual(name, "length");
}

} // namespace rt::avm1
