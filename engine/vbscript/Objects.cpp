// Err, Dictionary, RegExp, Match collections and GetRef references.

#include "vbscript/Objects.h"
#include "vbscript/Convert.h"
#include "vbscript/Errors.h"
#include "vbscript/Interpreter.h"

#include <regex>
#include <unordered_map>

namespace vbs {

namespace {

// Provides the built-in objects behind the common Object interface: invoke reads a member or runs
// a method by its lower-case name, assign writes one, and an empty name stands for the default
// member where a class has one. Values come back through `result`, failures as a CallStatus
// holding a runtime error number. RegExp's Execute builds match objects and wraps them in the same
// read-only collection that serves their submatches. Err and procedure references keep no error
// state but share the interpreter's `err`. Outside code gets these objects through the factory
// functions near the end, and createObject picks two of them by ProgID.
CallStatus argCount(std::vector<Variant>& args, size_t lo, size_t hi)
{
    if (args.size() < lo || args.size() > hi)
        return CallStatus::fail(int32_t(RuntimeError::WrongArgCount));
    return CallStatus::ok();
}

// The type is tested before the value, so an ordinary number that happens to equal the code is not
// taken for a skipped argument.
bool isMissing(const Variant& v) { return v.type() == VT::Error && v.intValue() == int32_t(0x80020004); }

// Joins two error styles: the conversion reports an ErrNo, where zero is success, while object
// members return a CallStatus.
CallStatus textOf(const Variant& v, std::u16string& out)
{
    if (ErrNo e = toStr(v.deref(), out))
        return CallStatus::fail(e);
    return CallStatus::ok();
}

// ---- Err ----

class ErrObject : public Object {
public:
    // Holds the interpreter by reference, so the interpreter must outlive the object.
    explicit ErrObject(Interpreter& in) : m_in(in) {}
    std::string typeName() const override { return "ErrObject"; }
    bool hasMember(std::string_view k) const override
    {
        // Lower-case names that invoke and assign compare against; a member added there has to be
        // added here as well.
        return k == "number" || k == "description" || k == "source" || k == "raise" || k == "clear" || k == "helpfile" || k == "helpcontext";
    }
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        // A reference, not a copy: the assignment in the clear branch resets the interpreter's own
        // state through it.
        auto& e = m_in.err;
        if (key.empty() || key == "number") {
            result = Variant::lng(e.number);
            return CallStatus::ok();
        }
        if (key == "description") { result = Variant::string(e.description); return CallStatus::ok(); }
        if (key == "source") { result = Variant::string(e.source); return CallStatus::ok(); }
        // The help members read as fixed values, and assign accepts writes to them and drops the
        // value, so a script that sets them keeps running.
        if (key == "helpfile") { result = Variant::string(u""); return CallStatus::ok(); }
        if (key == "helpcontext") { result = Variant::lng(0); return CallStatus::ok(); }
        if (key == "clear") {
            // Replacing the whole struct returns each field to its default, so a field added to
            // ErrState later is cleared too.
            e = Interpreter::ErrState{};
            return CallStatus::ok();
        }
        if (key == "raise") {
            // The number is required; source and description may follow. A fourth and fifth
            // argument pass the count check but are not read.
            if (auto st = argCount(args, 1, 5); !st)
                return st;
            int32_t n;
            if (ErrNo r = toLong(args[0].deref(), n))
                return CallStatus::fail(r);
            // The source starts at its default and is replaced only by a supplied argument. With
            // Raise 5, , "bad" the skipped second argument leaves the default source, and the
            // third sets the description to "bad".
            std::u16string src = ascii16(kRuntimeSource), desc;
            if (args.size() > 1 && !isMissing(args[1]))
                if (auto st = textOf(args[1], src); !st) return st;
            if (args.size() > 2 && !isMissing(args[2])) {
                if (auto st = textOf(args[2], desc); !st) return st;
            } else {
                // Without a description the text is looked up from the error number.
                desc = ascii16(runtimeErrorText(n));
            }
            // Both steps matter: raiseText gives the interpreter the number with both texts, and
            // the failed status, which carries just the number, tells the caller that the call did
            // not succeed.
            m_in.raiseText(n, desc, src);
            return CallStatus::fail(n);
        }
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    }
    CallStatus assign(std::string_view key, std::vector<Variant>&, const Variant& value, bool) override
    {
        auto& e = m_in.err;
        // Setting the number changes that field alone; description and source keep what they held.
        // A value that does not convert leaves the old number in place.
        if (key.empty() || key == "number") {
            int32_t n;
            if (ErrNo r = toLong(value, n))
                return CallStatus::fail(r);
            e.number = n;
            return CallStatus::ok();
        }
        if (key == "description")
            return textOf(value, e.description);
        if (key == "source")
            return textOf(value, e.source);
        if (key == "helpfile" || key == "helpcontext")
            return CallStatus::ok();
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    }

private:
    Interpreter& m_in;
};

// ---- Dictionary ----

class Dictionary : public Object {
public:
    std::string typeName() const override { return "Dictionary"; }
    bool hasMember(std::string_view k) const override
    {
        return k == "add" || k == "exists" || k == "items" || k == "keys" || k == "remove" || k == "removeall"
            || k == "count" || k == "item" || k == "key" || k == "comparemode";
    }

    // Members that work on one key first turn it into a hash string with hashOf, then look up its
    // position in m_index. A key that cannot be hashed, such as an array, fails before anything
    // changes.
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        if (key == "count") {
            result = Variant::lng(int32_t(m_keys.size()));
            return CallStatus::ok();
        }
        if (key == "comparemode") {
            result = Variant::lng(m_textMode ? 1 : 0);
            return CallStatus::ok();
        }
        if (key.empty() || key == "item") {
            if (auto st = argCount(args, 1, 1); !st)
                return st;
            std::string h;
            if (auto st = hashOf(args[0].deref(), h); !st)
                return st;
            auto it = m_index.find(h);
            if (it == m_index.end()) {
                // Reading a missing key adds it, with an Empty item.
                add(h, args[0].deref(), Variant());
                return CallStatus::ok();
            }
            // m_index gives a position, and the same position is valid in m_keys, m_items and
            // m_hashes.
            result = m_items[it->second];
            return CallStatus::ok();
        }
        if (key == "add") {
            if (auto st = argCount(args, 2, 2); !st)
                return st;
            std::string h;
            if (auto st = hashOf(args[0].deref(), h); !st)
                return st;
            // Add refuses a key that is present, while assigning through Item overwrites its
            // value.
            if (m_index.count(h))
                return CallStatus::fail(int32_t(RuntimeError::KeyExists));
            add(h, args[0].deref(), args[1].deref());
            return CallStatus::ok();
        }
        if (key == "exists") {
            if (auto st = argCount(args, 1, 1); !st)
                return st;
            std::string h;
            if (auto st = hashOf(args[0].deref(), h); !st)
                return st;
            // Exists looks in the index without adding, unlike a read of Item with a missing key.
            result = Variant::boolean(m_index.count(h) > 0);
            return CallStatus::ok();
        }
        if (key == "keys" || key == "items") {
            if (auto st = argCount(args, 0, 0); !st)
                return st;
            // Both arrays come out in the order the keys were added, so element i of Keys belongs
            // to element i of Items.
            result = Variant::array(key == "keys" ? m_keys : m_items);
            return CallStatus::ok();
        }
        if (key == "remove") {
            if (auto st = argCount(args, 1, 1); !st)
                return st;
            std::string h;
            if (auto st = hashOf(args[0].deref(), h); !st)
                return st;
            auto it = m_index.find(h);
            if (it == m_index.end())
                return CallStatus::fail(int32_t(RuntimeError::ElementNotFound));
            // The position is copied out before the erases and before reindex clears the map that
            // `it` points into.
            size_t i = it->second;
            m_keys.erase(m_keys.begin() + long(i));
            m_items.erase(m_items.begin() + long(i));
            m_hashes.erase(m_hashes.begin() + long(i));
            // Erasing shifts later entries down. After removing b from a, b, c, the entry c sits
            // at 1 while the index still says 2, so the positions must be rebuilt. This makes a
            // removal cost time in proportion to the number of keys.
            reindex();
            return CallStatus::ok();
        }
        if (key == "removeall") {
            m_keys.clear();
            m_items.clear();
            m_hashes.clear();
            m_index.clear();
            return CallStatus::ok();
        }
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    }

    CallStatus assign(std::string_view key, std::vector<Variant>& args, const Variant& value, bool) override
    {
        if (key.empty() || key == "item") {
            if (auto st = argCount(args, 1, 1); !st)
                return st;
            std::string h;
            if (auto st = hashOf(args[0].deref(), h); !st)
                return st;
            auto it = m_index.find(h);
            if (it == m_index.end())
                add(h, args[0].deref(), value);
            else
                m_items[it->second] = value;
            return CallStatus::ok();
        }
        // Key can be written but not read: it renames an existing key, with the old key as the
        // argument and the new one as the value.
        if (key == "key") {
            if (auto st = argCount(args, 1, 1); !st)
                return st;
            std::string h, nh;
            if (auto st = hashOf(args[0].deref(), h); !st)
                return st;
            // Both hashes are made before any change, so an unusable new key leaves the dictionary
            // as it was.
            if (auto st = hashOf(value, nh); !st)
                return st;
            auto it = m_index.find(h);
            if (it == m_index.end())
                return CallStatus::fail(int32_t(RuntimeError::ElementNotFound));
            // A clash with another entry fails, but a new key that hashes the same as the old one
            // is allowed. In text mode this lets "abc" be respelled "ABC".
            if (m_index.count(nh) && nh != h)
                return CallStatus::fail(int32_t(RuntimeError::KeyExists));
            size_t i = it->second;
            // The entry is changed in place, so it keeps its item and its position in the order;
            // reindex then drops the old hash.
            m_keys[i] = value;
            m_hashes[i] = nh;
            reindex();
            return CallStatus::ok();
        }
        if (key == "comparemode") {
            // Stored hashes were built under the current mode, and changing it would leave string
            // keys unfindable, so the mode can be set only while the dictionary is empty.
            if (!m_keys.empty())
                return CallStatus::fail(int32_t(RuntimeError::InvalidCall));
            int32_t m;
            if (ErrNo r = toLong(value, m))
                return CallStatus::fail(r);
            // Only 1 turns text comparison on; other numbers turn it off.
            m_textMode = m == 1;
            return CallStatus::ok();
        }
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    }

    CallStatus enumerate(std::vector<Variant>& items) override
    {
        // The caller gets a copy of the key list, so adding or removing keys while walking it does
        // not disturb the walk. Items are not included.
        items = m_keys;
        return CallStatus::ok();
    }

private:
    // Keys of different subtypes differ (1 and "1"); numbers compare by value.
    CallStatus hashOf(const Variant& k, std::string& h) const
    {
        // The first letter of each hash marks the kind of key, which keeps kinds apart: the string
        // "1" becomes "s1" and cannot meet a number's hash, which starts with "d".
        if (k.isObject()) {
            // Objects are compared by identity: two objects with equal contents are different
            // keys.
            h = "o" + std::to_string(reinterpret_cast<uintptr_t>(k.obj()));
            return CallStatus::ok();
        }
        if (k.isArray())
            return CallStatus::fail(int32_t(RuntimeError::TypeMismatch));
        if (k.isString()) {
            // Case is folded in the hash alone, so in text mode "Key" and "key" both give "skey"
            // while m_keys keeps the spelling first added.
            h = "s" + toUtf8(m_textMode ? lower(k.str()) : k.str());
            return CallStatus::ok();
        }
        if (k.isEmpty() || k.isNull()) {
            h = k.isEmpty() ? "e" : "n";
            return CallStatus::ok();
        }
        double d = 0;
        toDouble(k, d);
        h = "d" + toUtf8(formatDouble(d, 17));
        return CallStatus::ok();
    }
    // The caller must have checked that `h` is absent, because emplace would keep the old position
    // while the vectors still grew. The size of m_keys before the push is the new entry's
    // position.
    void add(const std::string& h, const Variant& k, const Variant& v)
    {
        m_index.emplace(h, m_keys.size());
        m_keys.push_back(k);
        m_items.push_back(v);
        m_hashes.push_back(h);
    }
    // Rebuilds positions from m_hashes, so the keys need not be hashed again. The vectors must
    // already be in their final order.
    void reindex()
    {
        m_index.clear();
        for (size_t i = 0; i < m_hashes.size(); ++i)
            m_index.emplace(m_hashes[i], i);
    }

    // m_keys, m_items and m_hashes run in parallel and must change together; entry i of each
    // describes the same pair.
    std::vector<Variant> m_keys, m_items;
    std::vector<std::string> m_hashes;
    // Maps a hash to its position in the three vectors.
    std::unordered_map<std::string, size_t> m_index;
    bool m_textMode = false;
};

// ---- collections ----

class Collection : public Object {
public:
    // The type name is passed in, so one class serves both match collections and submatch
    // collections.
    Collection(std::string name, std::vector<Variant> items) : m_name(std::move(name)), m_items(std::move(items)) {}
    std::string typeName() const override { return m_name; }
    bool hasMember(std::string_view k) const override { return k == "count" || k == "item"; }
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        if (key == "count") {
            result = Variant::lng(int32_t(m_items.size()));
            return CallStatus::ok();
        }
        if (key.empty() || key == "item") {
            if (auto st = argCount(args, 1, 1); !st)
                return st;
            int32_t i;
            if (ErrNo r = toLong(args[0].deref(), i))
                return CallStatus::fail(r);
            // Indexes count from zero: with three items 0, 1 and 2 are accepted, while 3 and -1
            // fail.
            if (i < 0 || size_t(i) >= m_items.size())
                return CallStatus::fail(int32_t(RuntimeError::InvalidCall));
            result = m_items[size_t(i)];
            return CallStatus::ok();
        }
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    }
    CallStatus assign(std::string_view, std::vector<Variant>&, const Variant&, bool) override
    {
        return CallStatus::fail(int32_t(RuntimeError::NoSuchAction));
    }
    CallStatus enumerate(std::vector<Variant>& items) override
    {
        items = m_items;
        return CallStatus::ok();
    }

private:
    std::string m_name;
    std::vector<Variant> m_items;
};

// ---- RegExp ----

class MatchObject : public Object {
public:
    // The match holds its own text rather than iterators, so it stays valid after the searched
    // string is gone.
    MatchObject(std::u16string value, int32_t index, std::vector<Variant> subs)
        : m_value(std::move(value)), m_index(index), m_subs(std::move(subs)) {}
    std::string typeName() const override { return "IMatch2"; }
    bool hasMember(std::string_view k) const override { return k == "value" || k == "firstindex" || k == "length" || k == "submatches"; }
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        if (key.empty() || key == "value") result = Variant::string(m_value);
        else if (key == "firstindex") result = Variant::lng(m_index);
        else if (key == "length") result = Variant::lng(int32_t(m_value.size()));
        else if (key == "submatches") {
            // A new collection is built on each read from m_subs; the Ref keeps it alive while it
            // is indexed or handed to the result.
            Ref<Object> subs(makeCollection("ISubMatches", m_subs));
            if (!args.empty()) // SubMatches(i): the collection's default member
                return subs->invoke("", args, result);
            result = Variant::object(subs.get());
        }
        else return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
        return CallStatus::ok();
    }
    CallStatus assign(std::string_view, std::vector<Variant>&, const Variant&, bool) override
    {
        return CallStatus::fail(int32_t(RuntimeError::NoSuchAction));
    }

private:
    std::u16string m_value;
    int32_t m_index;
    // One entry for each capture group, in group order, so SubMatches(0) is the first group.
    std::vector<Variant> m_subs;
};

// The pattern syntax is ECMAScript's, as the language's RegExp is; the
// standard library's engine runs it over code points.
// FIXME: std::regex recurses per character, so subjects are capped (kMaxSubject).
class RegExpObject : public Object {
public:
    // Counted in UTF-16 units. A longer subject fails before the engine runs, and the same number
    // bounds the loop in Execute.
    static constexpr size_t kMaxSubject = 20000;

    std::string typeName() const override { return "IRegExp2"; }
    bool hasMember(std::string_view k) const override
    {
        return k == "pattern" || k == "ignorecase" || k == "global" || k == "multiline" || k == "test" || k == "execute" || k == "replace";
    }
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        if (key == "pattern") { result = Variant::string(m_pattern); return CallStatus::ok(); }
        if (key == "ignorecase") { result = Variant::boolean(m_icase); return CallStatus::ok(); }
        if (key == "global") { result = Variant::boolean(m_global); return CallStatus::ok(); }
        if (key == "multiline") { result = Variant::boolean(m_multiline); return CallStatus::ok(); }
        if (key == "test" || key == "execute" || key == "replace") {
            if (auto st = argCount(args, key == "replace" ? 2 : 1, key == "replace" ? 2 : 1); !st)
                return st;
            std::u16string subject;
            if (auto st = textOf(args[0], subject); !st)
                return st;
            if (subject.size() > kMaxSubject)
                return CallStatus::fail(int32_t(RuntimeError::OutOfStack));
            if (auto st = compileRe(); !st)
                return st;
            // Each UTF-16 unit becomes one wchar_t, so a character outside the basic plane stays
            // two elements. Positions and lengths from the engine therefore match those of script
            // strings.
            std::wstring ws(subject.begin(), subject.end());
            try {
                if (key == "test") {
                    // Searches for a match anywhere in the subject; Global has no effect here.
                    result = Variant::boolean(std::regex_search(ws, *m_re));
                    return CallStatus::ok();
                }
                if (key == "execute") {
                    std::vector<Variant> matches;
                    // The iterator and its matches point into `ws`, which must stay alive and
                    // unchanged throughout the loop. It steps past empty matches itself.
                    auto begin = std::wsregex_iterator(ws.begin(), ws.end(), *m_re);
                    for (auto it = begin; it != std::wsregex_iterator(); ++it) {
                        const auto& m = *it;
                        std::vector<Variant> subs;
                        // Group 0 is the whole match, so submatches start at 1. A group that took
                        // no part gives Empty and still fills its slot: (a)|(b) on "b" yields
                        // Empty, then "b".
                        for (size_t i = 1; i < m.size(); ++i)
                            subs.push_back(m[i].matched ? Variant::string(std::u16string(m[i].first, m[i].second)) : Variant());
                        // The position is measured from the start of the subject, not from the end
                        // of the previous match.
                        matches.push_back(Variant::object(new MatchObject(std::u16string(m[0].first, m[0].second), int32_t(m.position(0)), std::move(subs))));
                        if (!m_global || matches.size() > kMaxSubject)
                            break;
                    }
                    // No match gives a collection with Count 0, not an error.
                    result = Variant::object(makeCollection("IMatchCollection2", std::move(matches)));
                    return CallStatus::ok();
                }
                std::u16string rep;
                if (auto st = textOf(args[1], rep); !st)
                    return st;
                std::wstring wrep(rep.begin(), rep.end());
                // Both choices keep the default format rules, so $1 and $& in the replacement are
                // expanded; the flag only decides whether replacing stops after the first match.
                auto flags = m_global ? std::regex_constants::format_default : std::regex_constants::format_first_only;
                std::wstring out = std::regex_replace(ws, *m_re, wrep, flags);
                std::u16string o;
                o.reserve(out.size());
                // Narrows each element back to one UTF-16 unit, undoing the widening above.
                for (wchar_t c : out)
                    o += char16_t(c);
                result = Variant::string(std::move(o));
                return CallStatus::ok();
            } catch (const std::regex_error&) {
                // The engine may throw while matching, when a search grows too complex or runs out
                // of stack; the script then sees the same error as for an overlong subject.
                return CallStatus::fail(int32_t(RuntimeError::OutOfStack));
            }
        }
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    }
    CallStatus assign(std::string_view key, std::vector<Variant>&, const Variant& value, bool) override
    {
        if (key == "pattern") {
            // The compiled form belongs to the old text, so it is dropped before the pattern
            // changes.
            m_re.reset();
            return textOf(value, m_pattern);
        }
        bool b;
        // The value is converted before the name is checked, so a bad value for an unknown member
        // reports the conversion error.
        if (ErrNo r = toBool(value, b))
            return CallStatus::fail(r);
        if (key == "ignorecase") m_icase = b;
        else if (key == "global") m_global = b;
        else if (key == "multiline") m_multiline = b;
        else return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
        m_re.reset();
        return CallStatus::ok();
    }

private:
    CallStatus compileRe()
    {
        // Compiles on first use and keeps the result until an assignment resets it. A malformed
        // pattern thus fails at Test, Execute or Replace, not where Pattern is set.
        if (m_re)
            return CallStatus::ok();
        // Global is not among the compile flags; Execute and Replace apply it themselves.
        auto flags = std::regex_constants::ECMAScript;
        if (m_icase)
            flags |= std::regex_constants::icase;
        if (m_multiline)
            flags |= std::regex_constants::multiline;
        try {
            m_re = std::make_unique<std::wregex>(std::wstring(m_pattern.begin(), m_pattern.end()), flags);
        } catch (const std::regex_error& e) {
            // Unbalanced parentheses have their own error number; other pattern faults share the
            // general syntax one.
            return CallStatus::fail(int32_t(e.code() == std::regex_constants::error_paren ? RuntimeError::RegExpParen : RuntimeError::RegExpSyntax));
        }
        return CallStatus::ok();
    }

    std::u16string m_pattern;
    bool m_icase = false, m_global = false, m_multiline = false;
    // Null means the pattern must be compiled before use.
    std::unique_ptr<std::wregex> m_re;
};

// ---- GetRef ----

class ProcRef : public Object {
public:
    ProcRef(Interpreter& in, Proc* p) : m_in(in), m_proc(p) {}
    std::string typeName() const override { return "Object"; }
    bool hasMember(std::string_view) const override { return false; }
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        // The reference has just its default action, the call itself; any named member fails.
        if (!key.empty())
            return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
        // callProc reports failure with false and leaves the details in the interpreter's err,
        // from which the status takes number and text.
        if (!m_in.callProc(m_proc, nullptr, args, &result))
            return CallStatus::fail(m_in.err.number, toUtf8(m_in.err.description));
        return CallStatus::ok();
    }
    CallStatus assign(std::string_view, std::vector<Variant>&, const Variant&, bool) override
    {
        return CallStatus::fail(int32_t(RuntimeError::NoSuchAction));
    }

private:
    Interpreter& m_in;
    // A plain pointer that is not deleted here, so the procedure must outlive the reference.
    Proc* m_proc;
};

} // namespace

// The factories return a bare new object; the caller must put it in a Ref or a Variant at once, as
// createObject does.
Object* makeErrObject(Interpreter& in) { return new ErrObject(in); }
Object* makeDictionary() { return new Dictionary; }
Object* makeRegExp(Interpreter&) { return new RegExpObject; }
Object* makeProcRef(Interpreter& in, Proc* p) { return new ProcRef(in, p); }
Object* makeCollection(std::string typeName, std::vector<Variant> items) { return new Collection(std::move(typeName), std::move(items)); }

// ProgIDs are matched without regard to case. On success the object is in `out`; an unknown id
// raises an error that names it as the script wrote it, and `out` is not touched.
bool Interpreter::createObject(const std::u16string& progId, Variant& out)
{
    std::u16string id = lower(progId);
    // Both are safe for scripting, so the safe subset allows them; there are no others.
    if (id == u"scripting.dictionary") {
        out = Variant::object(makeDictionary());
        return true;
    }
    if (id == u"vbscript.regexp") {
        out = Variant::object(makeRegExp(*this));
        return true;
    }
    return raise(int32_t(RuntimeError::CantCreateObject), toUtf8(progId));
}

} // namespace vbs
