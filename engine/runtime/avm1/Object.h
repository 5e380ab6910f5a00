#pragma once
// Objects of the ActionScript 1/2 machine. An Object keeps its own properties
// in creation order (enumeration walks them newest first, as Flash does), each
// with the ASSetPropFlags bits and optionally the getter and setter pair of
// addProperty. Lookups fold ASCII case when the movie is older than SWF 7.
// The Vm allocates every object and owns it until the Vm is destroyed; the
// prototype chain, scopes and values hold plain pointers.
//
// Subclasses add what the built-in classes need: FunctionObject (native or
// script code), ArrayObject (dense elements and a live length), and the
// clip-backed objects of the display list.

#include "runtime/avm1/Value.h"
#include "swf/avm1/Action.h"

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
    void setProto(Object* p) { m_proto = p; }
    bool caseInsensitive() const { return m_ci; }

    // Own properties, ignoring the prototype chain and accessors' code.
    Property* findOwn(std::string_view name);
    const Property* findOwn(std::string_view name) const { return const_cast<Object*>(this)->findOwn(name); }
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
    virtual Value protoValue() { return m_proto ? Value(m_proto) : Value(); }
    virtual Value selfValue() { return Value(this); }

    // The wrapped value of Boolean/Number/String objects, the time of a Date.
    Value primitive;

    // watch(): callbacks per property name.
    struct Watch {
        std::string name;
        Object* callback = nullptr;
        Value userData;
        bool busy = false;
    };
    std::vector<Watch> watches;
    Watch* findWatch(std::string_view name);

    // Free-form slot for built-ins that need native state (XML nodes, Sound, ...).
    struct NativeData {
        virtual ~NativeData() = default;
    };
    std::unique_ptr<NativeData> native;

    bool namesEqual(std::string_view a, std::string_view b) const;

private:
    struct Slot {
        Property prop;
        bool alive = true;
    };
    std::string key(std::string_view name) const;

    Object* m_proto;
    Kind m_kind;
    bool m_ci;
    std::vector<Slot> m_props;
    std::unordered_map<std::string, uint32_t> m_index;
    size_t m_live = 0;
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
    std::unique_ptr<ScriptCode> script;
    Value data; // per-function native state (bound values of native closures)
};

// Arrays keep their elements densely; "length" and the numeric names are
// computed, every other name is an ordinary property.
// Arrays longer than this keep their extra indices as ordinary properties, so
// that "a[4e9] = 1" cannot allocate gigabytes.
inline constexpr size_t kMaxArrayLength = size_t(1) << 24;

class ArrayObject : public Object {
public:
    ArrayObject(Object* proto, bool ci) : Object(proto, ci, Kind::Array) {}
    std::vector<Value> elements;

    bool getSpecial(Vm&, std::string_view name, Value& out) override;
    bool setSpecial(Vm&, std::string_view name, const Value& v) override;
    bool hasSpecial(Vm&, std::string_view name) override;
    void specialNames(Vm&, std::vector<std::string>& out) override;
    // The index a name denotes ("0".."4294967294"), or -1.
    static int64_t indexOf(std::string_view name);
};

} // namespace rt::avm1
