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
    Slot s;
    s.prop.name = std::string(name);
    s.prop.value = std::move(v);
    s.prop.flags = flags;
    m_props.push_back(std::move(s));
    ++m_live;
    if (!m_index.empty())
        m_index.emplace(key(name), uint32_t(m_props.size() - 1));
    else if (m_props.size() > 8) {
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

bool Object::removeOwn(std::string_view name)
{
    for (uint32_t i = 0; i < m_props.size(); ++i) {
        auto& s = m_props[i];
        if (s.alive && namesEqual(s.prop.name, name)) {
            s.alive = false;
            --m_live;
            // Compact so that later additions keep creation order simple.
            m_props.erase(m_props.begin() + i);
            m_index.clear();
            if (m_props.size() > 8)
                for (uint32_t j = 0; j < m_props.size(); ++j)
                    m_index.emplace(key(m_props[j].prop.name), j);
            return true;
        }
    }
    return false;
}

Object::Watch* Object::findWatch(std::string_view name)
{
    for (auto& w : watches)
        if (namesEqual(w.name, name))
            return &w;
    return nullptr;
}

int64_t ArrayObject::indexOf(std::string_view name)
{
    if (name.empty() || name.size() > 10)
        return -1;
    if (name.size() > 1 && name[0] == '0')
        return -1;
    int64_t v = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v < 4294967295LL ? v : -1;
}

bool ArrayObject::getSpecial(Vm&, std::string_view name, Value& out)
{
    // addProperty can put a getter over the length or an index.
    if (const Property* p = findOwn(name); p && p->isAccessor())
        return false;
    if (name == "length") {
        out = Value(double(elements.size()));
        return true;
    }
    int64_t i = indexOf(name);
    if (i < 0 || uint64_t(i) >= elements.size() || elements[size_t(i)].isHole())
        return false;
    out = elements[size_t(i)];
    return true;
}

bool ArrayObject::setSpecial(Vm& vm, std::string_view name, const Value& v)
{
    if (const Property* p = findOwn(name); p && p->isAccessor())
        return false;
    if (name == "length") {
        double n = vm.toNumber(v);
        if (n >= 0 && n < double(kMaxArrayLength))
            elements.resize(size_t(n), Value::hole());
        return true;
    }
    int64_t i = indexOf(name);
    if (i < 0)
        return false;
    if (uint64_t(i) >= kMaxArrayLength)
        return false; // very sparse indices stay ordinary properties
    if (uint64_t(i) >= elements.size())
        elements.resize(size_t(i) + 1, Value::hole());
    elements[size_t(i)] = v.isHole() ? Value() : v;
    return true;
}

bool ArrayObject::hasSpecial(Vm&, std::string_view name)
{
    if (name == "length")
        return true;
    int64_t i = indexOf(name);
    return i >= 0 && uint64_t(i) < elements.size() && !elements[size_t(i)].isHole();
}

void ArrayObject::specialNames(Vm&, std::vector<std::string>& out)
{
    // Newest first, as for ordinary properties: the highest index comes first.
    for (size_t i = elements.size(); i-- > 0;)
        if (!elements[i].isHole())
            out.push_back(std::to_string(i));
}

} // namespace rt::avm1
