// Array: construction, the mutators, join/toString, sort with its flags and sortOn.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <functional>
#include <cmath>

namespace rt::avm1 {

namespace {

enum SortFlags { kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4, kReturnIndexedArray = 8, kNumeric = 16 };

// Arrays and array-likes: the elements of `this` as a vector.
ArrayObject* thisArray(CallInfo& c) { return asArray(c.thisObject()); }

Value arrayCtor(CallInfo& c)
{
    // new Array, or super() reaching Array from a subclass: this becomes the
    // array, whatever it was before.
    ArrayObject* a = c.construct ? dynamic_cast<ArrayObject*>(c.thisObject()) : nullptr;
    if (a)
        a->setKind(Kind::Array);
    else
        a = c.vm.newArray();
    if (c.count() == 1 && c.arg(0).isNumber()) {
        // One whole number is the length, kept as a 32-bit number: new
        // Array(-1) has length -1 and no elements.
        double n = c.arg(0).asNumber();
        if (n == std::floor(n))
            a->setLength(toInt32(n));
        else
            a->assign(c.args);
    } else {
        a->assign(c.args);
    }
    return Value(a);
}

// An element as the methods read it: the value stored in the own property,
// undefined for a hole. Getters that addProperty put over an index are not
// run (pop gives the value the getter hides).
Value element(Vm&, ArrayObject* a, size_t i)
{
    const Property* p = a->findIndexed(i);
    return p ? p->value : Value();
}

std::vector<Value> elementsOf(Vm& vm, ArrayObject* a)
{
    std::vector<Value> out;
    size_t n = a->size();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(element(vm, a, i));
    return out;
}

std::string joinArray(Vm& vm, ArrayObject* a, const std::string& sep, int depth = 0)
{
    std::string s;
    size_t n = a->size();
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += sep;
        Value e = element(vm, a, i);
        if (auto* inner = asArray(e.asObject()); inner && depth < 64 && !inner->findOwn("toString"))
            s += joinArray(vm, inner, ",", depth + 1);
        else
            s += vm.toString(e);
    }
    return s;
}

// join on an object that is not an array: it has no elements of its own to
// show, so each of its `length` slots reads undefined.
Value joinNonArray(CallInfo& c, const std::string& sep)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    double n = c.vm.toNumber(c.vm.get(o, "length"));
    if (!(n > 0))
        return Value("");
    size_t len = size_t(std::min(n, double(kMaxArrayLength)));
    std::string s;
    for (size_t i = 0; i < len; ++i)
        s += (i ? sep : std::string()) + "undefined";
    return Value(s);
}

Value arrayToString(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a)
        return joinNonArray(c, ",");
    return Value(joinArray(c.vm, a, ","));
}

Value arrayJoin(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    std::string sep = c.count() && !c.arg(0).isUndefined() ? c.vm.toString(c.arg(0)) : ",";
    if (!a)
        return joinNonArray(c, sep);
    return Value(joinArray(c.vm, a, sep));
}

Value arrayPush(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a)
        return Value();
    for (auto& v : c.args)
        a->push(v);
    return Value(double(a->length()));
}

Value arrayPop(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a || a->empty())
        return Value();
    size_t last = a->size() - 1;
    Value v = element(c.vm, a, last);
    a->setLength(int32_t(last));
    return v;
}

// An array whose length is far beyond the properties it has: the methods
// that move elements then move only the properties there are (holes stay
// holes) instead of visiting every index.
bool sparse(ArrayObject* a)
{
    return uint64_t(std::max(a->length(), 0)) > 4 * uint64_t(a->ownCount()) + 1024;
}

// Moves each index property below the length to where `to` says (a negative
// place drops it), lowest index first. Protected properties stay put.
template <typename To> void moveIndices(ArrayObject* a, To to)
{
    std::vector<std::pair<int64_t, Value>> found;
    int64_t len = a->length();
    a->forEachOwn([&](const Property& p) {
        int32_t i;
        if (ArrayObject::parseIndex(p.name, i) && i >= 0 && i < len && p.name == ArrayObject::indexName(size_t(i)))
            found.push_back({i, p.value});
    });
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::pair<int64_t, Value>> moved;
    for (auto& [i, v] : found)
        if (a->removeAt(size_t(i)))
            moved.push_back({to(i), v});
    for (auto& [i, v] : moved)
        if (i >= 0 && i < INT32_MAX)
            a->store(size_t(i), v);
}

// shift, unshift and reverse move the elements one store at a time: each
// store replaces the property (so it becomes the newest and loses its
// attributes) unless it cannot be deleted, and holes read as undefined come
// back as real properties.
Value arrayShift(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a || a->empty())
        return Value();
    Value first = element(c.vm, a, 0);
    if (sparse(a)) {
        int32_t len = a->length();
        moveIndices(a, [](int64_t i) { return i - 1; });
        a->setLength(len - 1);
        return first;
    }
    size_t len = a->size();
    for (size_t i = 1; i < len; ++i)
        a->store(i - 1, element(c.vm, a, i));
    a->setLength(int32_t(len - 1));
    return first;
}

Value arrayUnshift(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a)
        return Value();
    size_t n = std::min(c.count(), kMaxArrayLength);
    if (n && sparse(a)) {
        int64_t len = a->length();
        if (len + int64_t(n) < INT32_MAX) {
            moveIndices(a, [n](int64_t i) { return i + int64_t(n); });
            for (size_t j = 0; j < n; ++j)
                a->store(j, c.args[j]);
            a->setLength(int32_t(len + int64_t(n)));
        }
        return Value(double(a->length()));
    }
    size_t len = a->size();
    if (n && len + n <= kMaxArrayLength) {
        for (size_t i = len; i-- > 0;)
            a->store(i + n, element(c.vm, a, i));
        for (size_t j = 0; j < n; ++j)
            a->store(j, c.args[j]);
    }
    return Value(double(a->length()));
}

Value arrayReverse(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a)
        return Value();
    if (sparse(a)) {
        int64_t last = int64_t(a->length()) - 1;
        moveIndices(a, [last](int64_t i) { return last - i; });
        return c.thisv;
    }
    size_t len = a->size();
    for (size_t lo = 0, hi = len; lo + 1 < hi; ++lo) {
        --hi;
        Value low = element(c.vm, a, lo), high = element(c.vm, a, hi);
        a->store(lo, high);
        a->store(hi, low);
    }
    return c.thisv;
}

Value arrayConcat(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    std::vector<Value> out = a ? elementsOf(c.vm, a) : std::vector<Value>{};
    for (auto& v : c.args) {
        if (auto* other = asArray(v.asObject())) {
            std::vector<Value> more = elementsOf(c.vm, other);
            out.insert(out.end(), more.begin(), more.end());
        } else {
            out.push_back(v);
        }
    }
    return Value(c.vm.newArray(std::move(out)));
}

// Start/end arguments of slice and splice: negative counts from the end.
size_t clampIndex(double d, size_t len)
{
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    if (d < 0)
        d = std::max(0.0, double(len) + d);
    return size_t(std::min(d, double(len)));
}

Value arraySlice(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a)
        return Value();
    size_t len = a->size();
    size_t s = c.count() ? clampIndex(c.vm.toNumber(c.arg(0)), len) : 0;
    size_t e = c.count() > 1 && !c.arg(1).isUndefined() ? clampIndex(c.vm.toNumber(c.arg(1)), len) : len;
    std::vector<Value> out;
    for (size_t i = s; i < e; ++i)
        out.push_back(element(c.vm, a, i));
    return Value(c.vm.newArray(std::move(out)));
}

Value arraySplice(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    // An undefined start or count leaves the array alone and gives undefined.
    if (!a || !c.count() || c.arg(0).isUndefined() || (c.count() > 1 && c.arg(1).isUndefined()))
        return Value();
    bool few = sparse(a);
    size_t len = few ? size_t(a->length()) : a->size();
    size_t s = clampIndex(c.vm.toNumber(c.arg(0)), len);
    size_t n = len - s;
    if (c.count() > 1) {
        double d = c.vm.toNumber(c.arg(1));
        if (d < 0)
            return Value(); // a negative count changes nothing
        if (std::isnan(d))
            d = 0;
        n = size_t(std::min(d, double(len - s)));
    }
    if (few) {
        // Only the elements there are move; the removed ones keep their
        // places (and holes) in the array splice gives back.
        size_t added = c.count() > 2 ? c.count() - 2 : 0;
        if (len - n + added >= size_t(INT32_MAX))
            return Value();
        ArrayObject* removed = c.vm.newArray();
        std::vector<std::pair<size_t, Value>> cut;
        a->forEachOwn([&](const Property& p) {
            int32_t i;
            if (ArrayObject::parseIndex(p.name, i) && i >= int64_t(s) && uint64_t(i) < s + n && p.name == ArrayObject::indexName(size_t(i)))
                cut.push_back({size_t(i) - s, p.value});
        });
        std::sort(cut.begin(), cut.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& [i, v] : cut)
            removed->store(i, v);
        if (n <= size_t(INT32_MAX))
            removed->setLength(int32_t(n));
        moveIndices(a, [&](int64_t i) -> int64_t {
            if (i < int64_t(s))
                return i;
            return i < int64_t(s + n) ? -1 : i - int64_t(n) + int64_t(added);
        });
        for (size_t j = 0; j < added; ++j)
            a->store(s + j, c.args[2 + j]);
        a->setLength(int32_t(len - n + added));
        return Value(removed);
    }
    std::vector<Value> removed, tail;
    for (size_t i = s; i < s + n; ++i)
        removed.push_back(element(c.vm, a, i));
    for (size_t i = s + n; i < len; ++i)
        tail.push_back(element(c.vm, a, i));
    size_t added = c.count() > 2 ? std::min(c.count() - 2, kMaxArrayLength) : 0;
    if (len - n + added <= kMaxArrayLength && (added || n)) {
        // The elements before the start stay as they are; from there on
        // come the inserted values, then the old tail.
        size_t at = s;
        for (size_t j = 0; j < added; ++j)
            a->store(at++, c.args[2 + j]);
        for (const Value& v : tail)
            a->store(at++, v);
        a->setLength(int32_t(at));
    }
    return Value(c.vm.newArray(std::move(removed)));
}

// Default comparison of sort(): as text, optionally case-folded or numeric.
int compareValues(Vm& vm, const Value& a, const Value& b, int flags)
{
    if (flags & kNumeric) {
        if (a.isNumber() && b.isNumber()) {
            double x = a.asNumber(), y = b.asNumber();
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
    if (a.isUndefined() != b.isUndefined())
        return a.isUndefined() ? 1 : -1;
    std::string x = vm.toString(a), y = vm.toString(b);
    if (flags & kCaseInsensitive) {
        x = textToLower(x);
        y = textToLower(y);
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

// Sorts the indices with `cmp` as the player does: a quicksort that takes
// the first element of each range as its pivot and moves the smaller ones
// in front of it one by one. Equal elements therefore come out in the order
// this scheme leaves them, not necessarily as they came. The callbacks may
// be inconsistent; every loop is bounded by the range all the same. Long
// ranges, where this scheme can take quadratic time on ordered input, are
// sorted stably instead.
template <typename Cmp> void playerSort(std::vector<size_t>& idx, Cmp cmp)
{
    constexpr size_t kQuickLimit = 4096;
    if (idx.size() > kQuickLimit) {
        std::stable_sort(idx.begin(), idx.end(), [&](size_t x, size_t y) { return cmp(x, y) < 0; });
        return;
    }
    std::vector<std::pair<size_t, size_t>> ranges; // [lo, hi] inclusive
    if (idx.size() > 1)
        ranges.push_back({0, idx.size() - 1});
    while (!ranges.empty()) {
        auto [lo, hi] = ranges.back();
        ranges.pop_back();
        size_t pivot = idx[lo], i = lo;
        for (size_t j = lo + 1; j <= hi; ++j)
            if (cmp(idx[j], pivot) < 0)
                std::swap(idx[++i], idx[j]);
        std::swap(idx[lo], idx[i]);
        // The right part goes first on the stack so that the left one is
        // sorted first, as a recursive sort would.
        if (i + 1 < hi)
            ranges.push_back({i + 1, hi});
        if (i > lo + 1)
            ranges.push_back({lo, i - 1});
    }
}

Value sortCommon(CallInfo& c, ArrayObject* a, std::function<int(const Value&, const Value&)> cmp, int flags)
{
    // A sparse array sorts the elements it has; they end up in front and
    // the holes after them.
    bool few = sparse(a);
    std::vector<Value> vals;
    std::vector<size_t> at; // the index each value came from
    if (few) {
        std::vector<std::pair<size_t, Value>> found;
        a->forEachOwn([&](const Property& p) {
            int32_t i;
            if (ArrayObject::parseIndex(p.name, i) && i >= 0 && i < a->length() && p.name == ArrayObject::indexName(size_t(i)))
                found.push_back({size_t(i), p.value});
        });
        std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& [i, v] : found) {
            at.push_back(i);
            vals.push_back(v);
        }
    } else {
        vals = elementsOf(c.vm, a);
        for (size_t i = 0; i < vals.size(); ++i)
            at.push_back(i);
    }
    std::vector<size_t> idx(vals.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    bool dup = false;
    playerSort(idx, [&](size_t x, size_t y) {
        int r = cmp(vals[x], vals[y]);
        if (r == 0)
            dup = true;
        return (flags & kDescending) ? -r : r;
    });
    if ((flags & kUniqueSort) && dup)
        return Value(0.0);
    if (flags & kReturnIndexedArray) {
        std::vector<Value> out;
        for (size_t i : idx)
            out.push_back(Value(double(at[i])));
        return Value(c.vm.newArray(out));
    }
    if (few)
        for (size_t i : at)
            a->removeAt(i);
    for (size_t i = 0; i < idx.size(); ++i)
        a->store(i, vals[idx[i]]);
    return c.thisv;
}

Value arraySort(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a)
        return Value();
    Value fn;
    int flags = 0;
    size_t i = 0;
    // sort(compare, options). The first place takes a function, a number
    // (read as the options), or an object that is passed over; anything else
    // makes sort give undefined. Defined options in the second place win.
    if (c.count()) {
        const Value& first = c.arg(0);
        if (c.vm.isCallable(first))
            fn = first;
        else if (first.isNumber())
            flags = c.vm.toInt32(first);
        else if (!first.isObject())
            return Value();
    }
    if (c.count() > 1 && !c.arg(1).isUndefined())
        flags = c.vm.toInt32(c.arg(1));
    (void)i;
    Vm& vm = c.vm;
    if (fn.isObject()) {
        return sortCommon(c, a, [&](const Value& x, const Value& y) {
            Value args[2] = {x, y};
            double r = vm.toNumber(vm.call(fn, Value(), args));
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }, flags);
    }
    return sortCommon(c, a, [&](const Value& x, const Value& y) { return compareValues(vm, x, y, flags); }, flags);
}

// The field sortOn compares: an own value of the element, found without
// getters or prototypes (a native property such as a clip's _x or a String's
// length counts as own). Elements that are not objects compare by themselves.
Value sortField(Vm& vm, const Value& v, const std::string& field)
{
    Object* o = v.asObject();
    if (!o)
        return v;
    Value out;
    if (o->getSpecial(vm, field, out))
        return out;
    if (o->kind() == Kind::String && o->primitive.isString() && field == "length" && !o->findOwn(field))
        return vm.get(o, field);
    const Property* p = o->findOwn(field);
    if (!p || p->isAccessor() || !vm.visible(*p))
        return Value();
    return p->value;
}

Value arraySortOn(CallInfo& c)
{
    ArrayObject* a = thisArray(c);
    if (!a || !c.count())
        return Value();
    std::vector<std::string> fields;
    std::vector<int> fieldFlags;
    if (auto* fa = asArray(c.arg(0).asObject())) {
        for (auto& e : elementsOf(c.vm, fa))
            fields.push_back(c.vm.toString(e));
    } else {
        fields.push_back(c.vm.toString(c.arg(0)));
    }
    int flags = 0;
    if (auto* ff = asArray(c.arg(1).asObject())) {
        for (auto& e : elementsOf(c.vm, ff))
            fieldFlags.push_back(c.vm.toInt32(e));
    } else if (c.count() > 1) {
        flags = c.vm.toInt32(c.arg(1));
    }
    if (fieldFlags.size() != fields.size())
        fieldFlags.assign(fields.size(), flags);
    else if (!fieldFlags.empty())
        flags = fieldFlags[0]; // the first field's options say what the sort gives back
    Vm& vm = c.vm;
    return sortCommon(c, a, [&](const Value& x, const Value& y) {
        for (size_t i = 0; i < fields.size(); ++i) {
            Value vx = sortField(vm, x, fields[i]);
            Value vy = sortField(vm, y, fields[i]);
            int r = compareValues(vm, vx, vy, fieldFlags[i]);
            if (fieldFlags[i] & kDescending)
                r = -r;
            if (r)
                return (flags & kDescending) && fieldFlags.size() == 1 ? r : r;
        }
        return 0;
    }, flags & ~kDescending);
}

} // namespace

void installArray(Vm& vm, Object* g)
{
    vm.arrayProto = vm.alloc<ArrayObject>(vm.objectProto, vm.caseInsensitive());
    FunctionObject* ctor = vm.makeClass("Array", arrayCtor, vm.arrayProto, g);
    ctor->constructsKind = Kind::Array;
    vm.arrayCtor = ctor;
    Object* p = vm.arrayProto;
    vm.method(p, "toString", arrayToString);
    vm.method(p, "join", arrayJoin);
    vm.method(p, "push", arrayPush);
    vm.method(p, "pop", arrayPop);
    vm.method(p, "shift", arrayShift);
    vm.method(p, "unshift", arrayUnshift);
    vm.method(p, "reverse", arrayReverse);
    vm.method(p, "concat", arrayConcat);
    vm.method(p, "slice", arraySlice);
    vm.method(p, "splice", arraySplice);
    vm.method(p, "sort", arraySort);
    vm.method(p, "sortOn", arraySortOn);
    uint16_t cf = kDontEnum | kDontDelete | kReadOnly;
    ctor->putFlags("CASEINSENSITIVE", Value(1.0), cf);
    ctor->putFlags("DESCENDING", Value(2.0), cf);
    ctor->putFlags("UNIQUESORT", Value(4.0), cf);
    ctor->putFlags("RETURNINDEXEDARRAY", Value(8.0), cf);
    ctor->putFlags("NUMERIC", Value(16.0), cf);
}

} // namespace rt::avm1
