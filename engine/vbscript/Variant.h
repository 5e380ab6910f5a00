#pragma once
// The VBScript value: a tagged union of the language's subtypes with value
// semantics. Strings and arrays are shared, reference-counted and copied on
// write, so passing them around costs a counter update; objects are shared by
// reference as the language wants. Strings hold UTF-16 code units, because the
// language measures and indexes strings in those units (Len, Mid, AscW).
//
// Variants live on the script thread only; nothing here is thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vbs {

// The subtypes, numbered as VarType reports them.
enum class VT : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Byte = 17,
    Array = 8204, // vbArray + vbVariant: every script array holds variants
    Ref = 0x4000, // internal: a ByRef parameter slot pointing at the caller's variable
};

class Object;
class Variant;

// What a member call on an object reports: 0, or a runtime error number with
// its description (empty for the language's own text of that number).
struct CallStatus {
    int32_t number = 0;
    std::string description;
    static CallStatus ok() { return {}; }
    static CallStatus fail(int32_t n, std::string d = {}) { return {n, std::move(d)}; }
    explicit operator bool() const { return number == 0; }
};

// Every object a script can hold, and the one interface through which host
// objects are bound: the built-in Dictionary, RegExp and Err, script class
// instances and the program's own objects ("Player" and the skin elements)
// all implement it. Member names arrive as lower-case ASCII keys, since the
// language matches names without regard to case; the empty key is the
// default member. Identity is the object's address (the Is operator).
//
// Reference-counted intrusively, so a script object's Class_Terminate runs
// when its last reference goes away. Called on the script thread only; a
// member may call back into the engine.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    void addRef() { ++m_refs; }
    void release()
    {
        if (--m_refs == 0)
            releaseLast(this);
    }
    uint32_t refCount() const { return m_refs; }

    // TypeName's answer for the object.
    virtual std::string typeName() const = 0;
    // True when `key` names a member; lets a published object's members act as globals.
    virtual bool hasMember(std::string_view key) const = 0;
    // Reads a property or calls a method (whichever `key` is) with `args`.
    // `result` starts Empty; a method without a value leaves it so.
    virtual CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) = 0;
    // Writes a property: key(args) = value. `isSet` for a Set assignment.
    virtual CallStatus assign(std::string_view key, std::vector<Variant>& args, const Variant& value, bool isSet) = 0;
    // The items For Each visits; objects that are not collections keep the default.
    virtual CallStatus enumerate(std::vector<Variant>& items);

    // Frees an object whose count reached zero. Freeing one object releases
    // what it holds, which may free more: a long chain of script objects
    // (or arrays of arrays) would recurse once per link, so frees that happen
    // while another is in progress are queued and run one after another.
    static void releaseLast(Object* o);
    // Runs the queued frees (called by the outermost free).
    static void drainReleases();

protected:
    // Called when the count reaches zero; the default deletes the object.
    virtual void finalRelease() { delete this; }
    uint32_t m_refs = 0;
};

// An owning pointer to an Object.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : m_p(p) { if (m_p) m_p->addRef(); }
    Ref(const Ref& o) : m_p(o.m_p) { if (m_p) m_p->addRef(); }
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <typename U>
    Ref(const Ref<U>& o) : m_p(o.get()) { if (m_p) m_p->addRef(); }
    ~Ref() { if (m_p) m_p->release(); }
    Ref& operator=(Ref o) noexcept { std::swap(m_p, o.m_p); return *this; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

template <typename T, typename... A>
Ref<T> makeRef(A&&... a) { return Ref<T>(new T(std::forward<A>(a)...)); }

// A script array: up to 60 dimensions, each from 0 to an upper bound, stored
// with the first index varying fastest (as the language's ReDim Preserve
// expects, which may only change the last dimension).
struct ArrayData {
    uint32_t refs = 0;
    std::vector<int32_t> upper; // upper bound of each dimension; -1 for an empty dimension
    std::vector<Variant> items;
    bool fixed = false;         // declared with bounds in Dim: ReDim refuses it
};

struct StringData {
    uint32_t refs = 0;
    std::u16string text;
};

// Currency is a 64-bit integer of ten-thousandths.
struct Currency {
    int64_t scaled = 0;
};

class Variant {
public:
    Variant() : m_type(VT::Empty) { m_u.i = 0; }
    Variant(const Variant& o) : m_type(o.m_type), m_u(o.m_u) { retain(); }
    Variant(Variant&& o) noexcept : m_type(o.m_type), m_u(o.m_u) { o.m_type = VT::Empty; }
    ~Variant()
    {
        if (isShared())
            releaseValue();
    }
    Variant& operator=(const Variant& o)
    {
        if (this != &o) {
            Variant t(o);
            swap(t);
        }
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept
    {
        if (this != &o) {
            if (isShared())
                releaseValue();
            m_type = o.m_type;
            m_u = o.m_u;
            o.m_type = VT::Empty;
        }
        return *this;
    }
    void swap(Variant& o) noexcept { std::swap(m_type, o.m_type); std::swap(m_u, o.m_u); }

    static Variant null() { Variant v; v.m_type = VT::Null; return v; }
    static Variant boolean(bool b) { Variant v; v.m_type = VT::Boolean; v.m_u.i = b ? -1 : 0; return v; }
    static Variant byte(uint8_t b) { Variant v; v.m_type = VT::Byte; v.m_u.i = b; return v; }
    static Variant integer(int16_t i) { Variant v; v.m_type = VT::Integer; v.m_u.i = i; return v; }
    static Variant lng(int32_t i) { Variant v; v.m_type = VT::Long; v.m_u.i = i; return v; }
    static Variant single(float f) { Variant v; v.m_type = VT::Single; v.m_u.d = f; return v; }
    static Variant dbl(double d) { Variant v; v.m_type = VT::Double; v.m_u.d = d; return v; }
    static Variant currency(Currency c) { Variant v; v.m_type = VT::Currency; v.m_u.i = c.scaled; return v; }
    static Variant date(double d) { Variant v; v.m_type = VT::Date; v.m_u.d = d; return v; }
    static Variant error(int32_t code) { Variant v; v.m_type = VT::Error; v.m_u.i = code; return v; }
    static Variant string(std::u16string s);
    static Variant string(std::string_view utf8);
    static Variant object(Object* o); // nullptr is Nothing
    static Variant nothing() { return object(nullptr); }
    static Variant array(std::vector<int32_t> upper);
    static Variant array(std::vector<Variant> items); // one dimension, 0..n-1
    static Variant ref(Variant* target) { Variant v; v.m_type = VT::Ref; v.m_u.ref = target; return v; }

    VT type() const { return m_type; }
    bool isEmpty() const { return m_type == VT::Empty; }
    bool isNull() const { return m_type == VT::Null; }
    bool isObject() const { return m_type == VT::Object; }
    bool isNothing() const { return m_type == VT::Object && !m_u.o; }
    bool isString() const { return m_type == VT::String; }
    bool isArray() const { return m_type == VT::Array; }
    bool isRef() const { return m_type == VT::Ref; }
    bool isNumeric() const; // Byte..Double, Currency, Boolean, Empty, Date
    bool isIntegral() const { return m_type == VT::Byte || m_type == VT::Integer || m_type == VT::Long || m_type == VT::Boolean; }

    // Raw accessors; the caller has checked type().
    int64_t intValue() const { return m_u.i; } // Byte, Integer, Long, Boolean (-1/0), Error, Currency (scaled)
    double realValue() const { return m_u.d; } // Single, Double, Date
    bool boolValue() const { return m_u.i != 0; }
    const std::u16string& str() const { return m_u.s->text; }
    std::u16string& mutableStr(); // unshares first
    Object* obj() const { return m_u.o; }
    const ArrayData& arr() const { return *m_u.a; }
    ArrayData& mutableArr(); // unshares first
    Variant* target() const { return m_u.ref; }
    // This variant itself, or what a Ref points at.
    Variant& deref() { return m_type == VT::Ref ? *m_u.ref : *this; }
    const Variant& deref() const { return m_type == VT::Ref ? *m_u.ref : *this; }

    // Appends to a string value in place when it is not shared (the fast path of s = s & x).
    void appendString(const std::u16string& tail);

private:
    // String, Object and Array values hold a counted reference.
    bool isShared() const { return m_type == VT::String || m_type == VT::Object || m_type == VT::Array; }
    void retain()
    {
        switch (m_type) {
        case VT::String: ++m_u.s->refs; break;
        case VT::Array: ++m_u.a->refs; break;
        case VT::Object: if (m_u.o) m_u.o->addRef(); break;
        default: break;
        }
    }
    void releaseValue()
    {
        if (isShared())
            releaseShared();
        m_type = VT::Empty;
    }
    void releaseShared(); // the counted kinds; out of line so the common case stays small

    VT m_type;
    union U {
        int64_t i;
        double d;
        StringData* s;
        ArrayData* a;
        Object* o;
        Variant* ref;
    } m_u;
};

// UTF-8 <-> UTF-16 for the boundary with the host and the source text.
std::u16string fromUtf8(std::string_view s);
std::string toUtf8(std::u16string_view s);
std::u16string ascii16(std::string_view s);

} // namespace vbs
