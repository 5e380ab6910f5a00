#include "runtime/avm1/Amf.h"

#include "runtime/avm1/Vm.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace rt::avm1 {

namespace {

// AMF0 markers.
enum Marker : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kMovieClip = 0x04,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kUnsupported = 0x0D,
    kXmlDocument = 0x0F,
    kTypedObject = 0x10,
};

// Nesting past this is written as undefined and read as the end of the data.
constexpr int kMaxDepth = 256;

bool isIndex(const std::string& name)
{
    if (name.empty() || name.size() > 9)
        return false;
    for (char ch : name)
        if (ch < '0' || ch > '9')
            return false;
    return name == "0" || name[0] != '0';
}

// Object.registerClass's table for the code that runs now.
Object* registry(Vm& vm)
{
    const Program* p = vm.runningProgram();
    return vm.classRegistry(p ? p->swfVersion : vm.swfVersion(), false);
}

// The alias a registered class goes by, for an object made by it: the
// constructor named by its own constructor or __constructor__ (what new
// sets) data property; inherited constructors do not count. A class
// registered under several aliases goes by the latest.
std::string aliasOf(Vm& vm, Object* o)
{
    Object* table = registry(vm);
    if (!table)
        return {};
    std::string found;
    for (const char* name : {"constructor", "__constructor__"}) {
        const Property* own = o->findOwn(name);
        Object* ctor = own && !own->isAccessor() ? own->value.asObject() : nullptr;
        if (!ctor)
            continue;
        table->forEachOwn([&](const Property& p) {
            if (!p.isAccessor() && p.value.asObject() == ctor)
                found = p.name;
        });
        if (!found.empty())
            break;
    }
    return found;
}

bool isXmlDocument(Vm& vm, Object* o)
{
    for (Object* p = o->proto(); p; p = p->proto())
        if (p == vm.xmlProto)
            return true;
    return false;
}

} // namespace

void AmfWriter::u16(uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void AmfWriter::u32(uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void AmfWriter::utf8(const std::string& s)
{
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    u16(uint16_t(n));
    out.insert(out.end(), s.begin(), s.begin() + long(n));
}

void AmfWriter::number(double d)
{
    uint64_t bits = std::bit_cast<uint64_t>(d);
    for (int s = 56; s >= 0; s -= 8)
        out.push_back(uint8_t(bits >> s));
}

void AmfWriter::properties(Object* o)
{
    // The enumerable properties, own ones first in the order they were made,
    // then those the prototypes add.
    std::vector<std::pair<std::string, Value>> props;
    std::vector<std::string> seen;
    int hops = 0;
    for (Object* from = o; from && hops < kMaxDepth; from = from->proto(), ++hops) {
        from->forEachOwn([&](const Property& p) {
            for (auto& n : seen)
                if (o->namesEqual(n, p.name))
                    return;
            seen.push_back(p.name);
            if (p.flags & kDontEnum)
                return;
            // Methods stay behind (a typed object's class travels as its alias).
            if (!p.isAccessor() && m_vm.isCallable(p.value))
                return;
            props.emplace_back(p.name, p.isAccessor() ? Value() : p.value);
        });
    }
    for (auto& [name, v] : props) {
        utf8(name);
        value(v);
    }
}

void AmfWriter::value(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined: u8(kUndefined); return;
    case Type::Null: u8(kNull); return;
    case Type::Boolean:
        u8(kBoolean);
        u8(v.asBool() ? 1 : 0);
        return;
    case Type::Number:
        u8(kNumber);
        number(v.asNumber());
        return;
    case Type::String: {
        const std::string& s = v.asString();
        if (s.size() > 0xFFFF) {
            u8(kLongString);
            u32(uint32_t(s.size()));
            out.insert(out.end(), s.begin(), s.end());
        } else {
            u8(kString);
            utf8(s);
        }
        return;
    }
    case Type::Object: break;
    }
    Object* o = v.asObject();
    // Display objects do not travel.
    if (!o || o->clip() || o->kind() == Kind::Clip || o->kind() == Kind::Button || o->kind() == Kind::TextField) {
        u8(kUndefined);
        return;
    }
    if (o->kind() == Kind::Date) {
        u8(kDate);
        number(m_vm.toNumber(o->primitive));
        u16(0);
        return;
    }
    if (isXmlDocument(m_vm, o)) {
        std::string text = m_vm.toString(m_vm.callMethod(Value(o), "toString", {}));
        u8(kXmlDocument);
        u32(uint32_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    for (size_t i = 0; i < m_seen.size(); ++i)
        if (m_seen[i] == o) {
            u8(kReference);
            u16(uint16_t(std::min<size_t>(i, 0xFFFF)));
            return;
        }
    if (m_depth >= kMaxDepth) {
        u8(kUndefined);
        return;
    }
    m_seen.push_back(o);
    ++m_depth;
    if (auto* arr = asArray(o)) {
        bool extra = false;
        o->forEachOwn([&](const Property& p) {
            if (!(p.flags & kDontEnum) && p.name != "length" && !isIndex(p.name))
                extra = true;
        });
        if (!extra) {
            u8(kStrictArray);
            u32(uint32_t(arr->size()));
            for (const Value& e : arr->values())
                value(e);
        } else {
            u8(kEcmaArray);
            // The index properties are listed with the others.
            u32(uint32_t(arr->size()));
            properties(o);
            u16(0);
            u8(kObjectEnd);
        }
    } else if (std::string alias = aliasOf(m_vm, o); !alias.empty()) {
        u8(kTypedObject);
        utf8(alias);
        properties(o);
        u16(0);
        u8(kObjectEnd);
    } else {
        u8(kObject);
        properties(o);
        u16(0);
        u8(kObjectEnd);
    }
    --m_depth;
}

// ---- reading ----

uint8_t AmfReader::u8()
{
    if (m_pos >= m_data.size()) {
        m_failed = true;
        return 0;
    }
    return m_data[m_pos++];
}

uint16_t AmfReader::u16()
{
    uint16_t hi = u8();
    return uint16_t(hi << 8 | u8());
}

uint32_t AmfReader::u32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | u8();
    return v;
}

std::string AmfReader::bytes(size_t n)
{
    if (n > m_data.size() - std::min(m_pos, m_data.size())) {
        m_failed = true;
        m_pos = m_data.size();
        return {};
    }
    std::string s(reinterpret_cast<const char*>(m_data.data() + m_pos), n);
    m_pos += n;
    return s;
}

std::string AmfReader::utf8() { return bytes(u16()); }

double AmfReader::number()
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | u8();
    return std::bit_cast<double>(bits);
}

void AmfReader::properties(Object* o)
{
    while (!m_failed) {
        std::string name = utf8();
        if (name.empty() && m_pos < m_data.size() && m_data[m_pos] == kObjectEnd) {
            ++m_pos;
            return;
        }
        Value v = value();
        if (m_failed)
            return;
        m_vm.set(o, name, v);
    }
}

Value AmfReader::value()
{
    if (m_failed || m_depth >= kMaxDepth) {
        m_failed = true;
        return Value();
    }
    uint8_t marker = u8();
    if (m_failed)
        return Value();
    switch (marker) {
    case kNumber: return Value(number());
    case kBoolean: return Value(u8() != 0);
    case kString: return Value(utf8());
    case kLongString: return Value(bytes(u32()));
    case kNull: return Value::null();
    case kUndefined:
    case kUnsupported:
    case kMovieClip: return Value();
    case kReference: {
        uint16_t i = u16();
        return i < m_refs.size() ? Value(m_refs[i]) : Value();
    }
    case kDate: {
        double t = number();
        u16(); // time zone, unused
        Value arg(t);
        return m_vm.construct(m_vm.get(m_vm.global(), "Date"), std::span<const Value>(&arg, 1));
    }
    case kXmlDocument: {
        Value arg(bytes(u32()));
        return m_vm.construct(m_vm.get(m_vm.global(), "XML"), std::span<const Value>(&arg, 1));
    }
    case kStrictArray: {
        uint32_t n = u32();
        ArrayObject* arr = m_vm.newArray();
        m_refs.push_back(arr);
        ++m_depth;
        // Each element takes at least one byte: a count beyond the data is a lie.
        for (uint32_t i = 0; i < n && !m_failed && !atEnd(); ++i)
            arr->push(value());
        --m_depth;
        return Value(arr);
    }
    case kEcmaArray: {
        u32(); // the count is a hint; the properties end with the end marker
        ArrayObject* arr = m_vm.newArray();
        m_refs.push_back(arr);
        ++m_depth;
        properties(arr);
        --m_depth;
        return Value(arr);
    }
    case kObject:
    case kTypedObject: {
        Object* proto = m_vm.objectProto;
        if (marker == kTypedObject) {
            std::string alias = utf8();
            if (Object* table = registry(m_vm))
                if (Object* ctor = m_vm.get(table, alias).asObject())
                    if (Object* p = m_vm.get(ctor, "prototype").asObject())
                        proto = p;
        }
        Object* o = m_vm.newObject(proto);
        m_refs.push_back(o);
        ++m_depth;
        properties(o);
        --m_depth;
        return Value(o);
    }
    default:
        m_failed = true;
        return Value();
    }
}

Value amfCopy(Vm& vm, const Value& v)
{
    AmfWriter w(vm);
    w.value(v);
    AmfReader r(vm, w.out);
    return r.value();
}

// A .sol file: 00 BF, the length of the rest, "TCSO", six bytes of format
// (00 04 00 00 00 00), the name, four bytes whose last is the AMF version
// (0), then name/value pairs each followed by a zero byte.
std::vector<uint8_t> writeSolFile(Vm& vm, const std::string& name, Object* data)
{
    AmfWriter body(vm);
    for (char ch : std::string("TCSO"))
        body.u8(uint8_t(ch));
    for (uint8_t b : {0x00, 0x04, 0x00, 0x00, 0x00, 0x00})
        body.u8(b);
    body.utf8(name);
    body.u32(0);
    if (data) {
        std::vector<std::pair<std::string, Value>> props;
        data->forEachOwn([&](const Property& p) {
            if (!(p.flags & kDontEnum))
                props.emplace_back(p.name, p.isAccessor() ? Value() : p.value);
        });
        for (auto& [key, v] : props) {
            body.utf8(key);
            body.value(v);
            body.u8(0);
        }
    }
    AmfWriter file(vm);
    file.u8(0x00);
    file.u8(0xBF);
    file.u32(uint32_t(body.out.size()));
    file.out.insert(file.out.end(), body.out.begin(), body.out.end());
    return file.out;
}

bool readSolFile(Vm& vm, std::span<const uint8_t> file, Object* data)
{
    if (file.size() < 18 || file[0] != 0x00 || file[1] != 0xBF || std::memcmp(file.data() + 6, "TCSO", 4) != 0)
        return false;
    AmfReader r(vm, file.subspan(16));
    r.utf8();
    if (r.u32() != 0 || r.failed())
        return false; // only AMF0 files
    while (!r.atEnd() && !r.failed()) {
        std::string key = r.utf8();
        Value v = r.value();
        r.u8();
        if (r.failed())
            break;
        vm.set(data, key, v);
    }
    return true;
}

} // namespace rt::avm1
