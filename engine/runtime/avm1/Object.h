#pragma once
// Objects of the ActionScript 1/2 machine. An Object keeps its own properties
// in creation order (enumeration walks them newest first, as Flash does), each
// with the ASSetPropFlags bits and optionally the getter and setter pair of
// addProperty. Lookups fold ASCII case when the movie is older than SWF 7.
// The Vm allocates every object and owns it until the Vm is destroyed; the
// prototype chain, scopes and values hold plain pointers.
//
// Subclasses add what the built-in classes need: FunctionObject (native or
// script code), ArrayObject (index properties and a length), and the
// clip-backed objects of the display list.

#include "runtime/avm1/Value.h"
#include "swf/avm1/Action.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace rt {
class DisplayObject;
}

namespace rt::avm1 {

class Vm;
struct Program;

// Property attribute bits as ASSetPropFlags takes them. The version bits hide
// a property from movies older than the version named.
enum PropFlags : uint16_t {
    kDontEnum = 1,
    kDontDelete = 2,
    kReadOnly = 4,
    kVersion6 = 0x80,    // hidden before SWF 6
    kNotVersion6 = 0x100, // hidden from SWF 6 movies only
    kVersion7 = 0x400,   // hidden before SWF 7
    kVersion8 = 0x1000,  // hidden before SWF 8
    kVersion9 = 0x2000,  // hidden before SWF 9
    kVersion10 = 0x4000, // hidden before SWF 10
};

struct Property {
    std::string name;
    Value value;
    Object* getter = nullptr; // addProperty pair; value unused when either is set
    Object* setter = nullptr;
    uint16_t flags = 0;
    bool isAccessor() const { return getter || setter; }
};

// Class of built-in object a constructor makes, for typeof, instanceof of
// primitives, toString and the Array/Date special paths.
enum class Kind : uint8_t { Plain, Function, Array, Boolean, Number, String, Date, Error, Clip, Button, TextField, XmlNode, Other };

// How a native function sees its call.
struct CallInfo {
    Vm& vm;
    Value thisv;
    std::span<const Value> args;
    Object* callee = nullptr;
    bool construct = false; // called by new: thisv is the fresh object
    // Set by a native constructor that refuses its arguments: new then
    // yields undefined instead of the object.
    bool refused = false;
    // construct is set for super() too: thisv is then the subclass's object,
    // and the constructor's own result is what super() yields.
    bool viaSuper = false;

    Value arg(size_t i) const { return i < args.size() ? args[i] : Value(); }
    size_t count() const { return args.size(); }
    Object* thisObject() const { return thisv.asObject(); }
};

using NativeFn = Value (*)(CallInfo& c);

struct Scope {
    Object* object = nullptr;
    std::shared_ptr<Scope> parent;
};

class Object {
public:
    explicit Object(Object* proto, bool caseInsensitive, Kind kind = Kind::Plain)
        : m_proto(proto), m_kind(kind), m_ci(caseInsensitive)
    {
    }
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind kind() const { return m_kind; }
    void setKind(Kind k) { m_kind = k; }
    Object* proto() const { return m_proto; }
    void setProto(Object* p)
    {
        m_proto = p;
        protoOther = Value();
    }
    bool caseInsensitive() const { return m_ci; }

    // Own properties, ignoring the prototype chain and accessors' code.
    Property* findOwn(std::string_view name);
    const Property* findOwn(std::string_view name) const { return const_cast<Object*>(this)->findOwn(name); }
    // The own property named by the decimal form of i, found without
    // building the name while i falls inside the dense index table.
    Property* findIndexed(size_t i);
    const Property* findIndexed(size_t i) const { return const_cast<Object*>(this)->findIndexed(i); }
    // Adds or replaces a plain value, keeping the flags of an existing one.
    Property& put(std::string_view name, Value v, uint16_t flags = 0);
    void putFlags(std::string_view name, Value v, uint16_t flags);
    bool removeOwn(std::string_view name);
    // Live properties in creation order.
    template <typename F> void forEachOwn(F&& f) const
    {
        for (const auto& p : m_props)
            if (p.alive)
                f(p.prop);
    }
    template <typename F> void forEachOwnMutable(F&& f)
    {
        for (auto& p : m_props)
            if (p.alive)
                f(p.prop);
    }
    size_t ownCount() const { return m_live; }

    // Hooks for objects whose properties are computed (arrays, clips, text
    // fields). Return true when the name was handled.
    virtual bool getSpecial(Vm&, std::string_view, Value&) { return false; }
    virtual bool setSpecial(Vm&, std::string_view, const Value&) { return false; }
    virtual bool hasSpecial(Vm&, std::string_view) { return false; }
    // Names the enumeration adds before the own properties (array indices, children).
    virtual void specialNames(Vm&, std::vector<std::string>&) {}
    // The display object behind a clip, button or text field object; nullptr
    // for other objects and for removed ones.
    virtual DisplayObject* clip() { return nullptr; }
    // What __proto__ reads, and the this that getters and setters found
    // through this object run with (super stands for another object).
    virtual Value protoValue() { return m_proto ? Value(m_proto) : protoOther; }
    virtual Value selfValue() { return Value(this); }

    // The wrapped value of Boolean/Number/String objects, the time of a Date.
    Value primitive;
    // A value other than an object stored in __proto__ (a number, null...):
    // read back as it was, with no prototype chain behind it.
    Value protoOther;
    // ASSetPropFlags bits of __proto__, which the chain keeps outside the
    // property table; once deletable, delete takes the chain away.
    uint16_t protoFlags = kDontEnum | kDontDelete;

    // watch(): callbacks per property name.
    struct Watch {
        std::string name;
        Object* callback = nullptr;
        Value userData;
    };
    std::vector<Watch> watches;
    Watch* findWatch(std::string_view name);

    // Free-form slot for built-ins that need native state (XML nodes, Sound, ...).
    struct NativeData {
        virtual ~NativeData() = default;
    };
    std::unique_ptr<NativeData> native;
    // The native state of type T, made on first use; null when the slot
    // already holds another kind (or for a null object).
    template <typename T> static T* nativeState(Object* o)
    {
        if (!o)
            return nullptr;
        if (!o->native)
            o->native = std::make_unique<T>();
        return dynamic_cast<T*>(o->native.get());
    }

    bool namesEqual(std::string_view a, std::string_view b) const { return m_ci ? namesEqualFolded(a, b) : a == b; }

protected:
    // Adds a property the caller knows is not there yet.
    Property& append(std::string name, Value v, uint16_t flags = 0);
    // Drops every own property and watcher, keeping the tables' memory.
    void clearOwn();

private:
    struct Slot {
        Property prop;
        bool alive = true;
    };
    std::string key(std::string_view name) const;
    bool namesEqualFolded(std::string_view a, std::string_view b) const;
    int64_t slotOf(std::string_view name) const;
    void compact();
    // Index names ("0", "17": digits without a leading zero) below
    // m_dense.size() are found through m_dense (slot number or -1) and are
    // kept out of m_index; the table grows as the names arrive in roughly
    // ascending order, so arrays filled from 0 never hash their elements.
    static bool denseName(std::string_view name, size_t& out);
    bool trackDense(size_t i, uint32_t slot);
    void indexSlot(uint32_t slot);

    Object* m_proto;
    Kind m_kind;
    bool m_ci;
    bool m_hashed = false; // m_index holds the names not in m_dense
    std::vector<Slot> m_props;
    std::unordered_map<std::string, uint32_t> m_index;
    std::vector<int32_t> m_dense;
    size_t m_looseIndices = 0; // index names at or past m_dense.size(), in m_index or unhashed
    size_t m_live = 0;
    size_t m_dead = 0; // removed slots not yet compacted away
};

// Script code of a function: the block it came from and its DefineFunction(2) fields.
struct ScriptCode {
    std::shared_ptr<Program> program;
    uint32_t start = 0; // byte offset of the body in program
    uint32_t size = 0;  // bytes of the body
    std::vector<swf::avm1::FunctionParam> params;
    uint16_t flags = 0;
    uint8_t registerCount = 0;
    bool isFunction2 = false;
    std::string name;
    std::shared_ptr<Scope> scope; // the chain the function closes over
    Object* baseClip = nullptr;   // clip object of the timeline that defined it
    std::shared_ptr<std::vector<std::string>> pool; // constant pool in force where it was defined
};

class FunctionObject : public Object {
public:
    FunctionObject(Object* proto, bool ci) : Object(proto, ci, Kind::Function) {}
    NativeFn native = nullptr;
    // Native constructors that make their own kind of object (Array, Date...)
    // set kind here so `new` allocates the right subclass.
    Kind constructsKind = Kind::Plain;
    // super() of most native constructors yields the object they built;
    // these give undefined, as plain functions without a result do.
    bool superYieldsNothing = false;
    std::unique_ptr<ScriptCode> script;
    Value data; // per-function native state (bound values of native closures)
};

// An array is an ordinary object whose index properties ("0", "7") live
// among its other properties, in creation order, plus a length kept apart.
// Indices are parsed with 32-bit wrap-around and the length is a signed
// 32-bit number: storing at an index at or past the length moves the length
// to index + 1, and lowering the length deletes the index properties it
// leaves out. Missing indices below the length are holes: they read as
// undefined but are not properties.
// An object can also become an array after it was made: new allocates
// ArrayObjects of another kind (dormant, acting as plain objects), and the
// Array constructor that super() runs on one turns it into an array in place.
// Only objects of Kind::Array are arrays: ask asArray, not dynamic_cast,
// which also answers for the dormant ones.
// Loops over the elements stop at this many, so that "a.length = 2e9" cannot
// make a join or a copy run for hours.
inline constexpr size_t kMaxArrayLength = size_t(1) << 22;

class ArrayObject : public Object {
public:
    ArrayObject(Object* proto, bool ci, Kind kind = Kind::Array) : Object(proto, ci, kind) {}

    int32_t length() const { return m_length; }
    // Sets the length; a shorter one deletes the index properties in
    // [max(n, 0), old length).
    void setLength(int32_t n);
    // The count the element loops visit: the length, clamped to 0..kMaxArrayLength.
    size_t size() const { return m_length > 0 ? std::min(size_t(m_length), kMaxArrayLength) : 0; }
    bool empty() const { return m_length <= 0; }

    // The stored value at an index (undefined for a hole or a getter's property).
    Value at(size_t i) const;
    bool hasAt(size_t i) const { return findIndexed(i) != nullptr; }
    // Stores at an index the way the Array methods do: a deletable property
    // is replaced by a new one (it becomes the newest), one that cannot be
    // deleted is assigned in place unless it is read-only. The length grows
    // to cover the index.
    void store(size_t i, const Value& v);
    // Deletes an index property unless it is protected; the length stays.
    bool removeAt(size_t i);
    void push(const Value& v);
    // Elements 0..size()-1 as values, holes as undefined.
    std::vector<Value> values() const;
    // Replaces every index property with the given elements and sets the length to their count.
    void assign(std::span<const Value> vs);
    void clearElements() { setLength(0); }

    bool getSpecial(Vm&, std::string_view name, Value& out) override;
    bool setSpecial(Vm&, std::string_view name, const Value& v) override;
    bool hasSpecial(Vm&, std::string_view name) override;
    // The index a name denotes: an optional minus sign and decimal digits,
    // read with 32-bit wrap-around ("4294967296" is 0, "-1" is -1). False for
    // any other name.
    static bool parseIndex(std::string_view name, int32_t& out);
    static std::string indexName(size_t i) { return std::to_string(i); }

private:
    int32_t m_length = 0;
};

// The array behind an object, nullptr when it is none (or a dormant one).
inline ArrayObject* asArray(Object* o)
{
    return o && o->kind() == Kind::Array ? static_cast<ArrayObject*>(o) : nullptr;
}
} // namespace rt::avm1
