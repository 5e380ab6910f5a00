// XML and XMLNode: the document tree of ActionScript's XML class, its parser
// (Flash's forgiving one, with its status codes), serialisation, namespaces
// and the live node properties.
//
// Every node is an ordinary script object whose native slot holds the tree
// state; the node properties (firstChild, nodeValue, ...) are accessors on
// XMLNode.prototype, so a node's own properties stay the script's expandos.

#include "base/Utf8.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <optional>

namespace rt::avm1 {

namespace {

// Documents are kElement too: what sets them apart is that they have no name. A test for kElement
// therefore lets documents through, and code that must tell them from elements looks at the name.
// Scripts read these numbers directly as nodeType.
enum NodeType { kElement = 1, kText = 3 };

// XML.status values.
enum ParseStatus {
    // Parsing stops at the first result other than kOk, and that number is stored in the
    // document's status property. Nodes attached before the stop stay in the tree, so a non-zero
    // status can come with a partly built document.
    kOk = 0,
    kCdataNotTerminated = -2,
    kDeclNotTerminated = -3,
    kDoctypeNotTerminated = -4,
    kCommentNotTerminated = -5,
    kMalformedElement = -6,
    kAttributeNotTerminated = -8,
    kMissingEndTag = -9,
    kMissingStartTag = -10,
};

// Tree state behind a script object. The links run both ways: a node listed in children has its
// parent pointing back at the owner. insertChild and detach change both sides together; code that
// edits one side by hand, as parseInto does, must also fix the other and refresh childArray.
struct NodeData : Object::NativeData {
    int type = kElement;
    std::optional<std::string> name;  // element name; none for documents and text
    std::optional<std::string> value; // text of a text node
    Object* attributes = nullptr;
    std::vector<Object*> children;
    Object* parent = nullptr;
    // Mirror of children for scripts. Tree operations work from children and do not read this
    // array back, so what a script writes into it does not change the tree and is replaced at the
    // next syncChildArray.
    ArrayObject* childArray = nullptr; // the live childNodes array
};

// Gives null both for a null object and for an object whose native slot is empty or holds another
// kind of data, so callers can pass an unchecked `this` or argument and test the result once.
NodeData* nodeOf(Object* o)
{
    return o ? dynamic_cast<NodeData*>(o->native.get()) : nullptr;
}

// An absent string becomes script null, while an empty one stays an empty string. The accessors
// rely on this to keep "node without a name" (null) apart from "not a node" (undefined).
Value optString(const std::optional<std::string>& s)
{
    return s ? Value(*s) : Value::null();
}

// Makes `o` a node of the given type.
NodeData& initNode(Vm& vm, Object* o, int type)
{
    // Any native state the object already had is replaced, so running this on an existing node
    // discards its links and starts with an empty one.
    auto data = std::make_unique<NodeData>();
    data->type = type;
    data->attributes = vm.newObject();
    data->childArray = vm.newArray();
    // Taken before the move: the unique_ptr changes hands, but the NodeData it points to stays at
    // the same address, so the reference remains valid for the caller.
    NodeData& ref = *data;
    o->native = std::move(data);
    return ref;
}

// New nodes take the prototype XMLNode has now: a movie may have replaced it.
Object* nodePrototype(Vm& vm)
{
    Value ctor;
    if (vm.getIfPresent(vm.global(), "XMLNode", ctor))
        if (Object* proto = vm.get(ctor.asObject(), "prototype").asObject())
            return proto;
    // Reached when the global XMLNode is gone or its prototype is not an object.
    return vm.xmlNodeProto;
}

// The text becomes the value of a text node or the name of an element. Passing nullopt for
// kElement gives a nameless node, which behaves like a document. The result has no parent until
// insertChild attaches it.
Object* newNode(Vm& vm, int type, std::optional<std::string> text)
{
    Object* o = vm.newObject(nodePrototype(vm));
    NodeData& n = initNode(vm, o, type);
    if (type == kText)
        n.value = std::move(text);
    else
        n.name = std::move(text);
    return o;
}

// Has to run after each change to children. It refills the existing array instead of making a new
// one, so a childNodes reference that a script took earlier shows the new contents.
void syncChildArray(Object* o)
{
    NodeData* n = nodeOf(o);
    if (!n)
        return;
    std::vector<Value> kids(n->children.begin(), n->children.end());
    n->childArray->assign(kids);
}

// Climbs the parent links from `node`. The walk ends because insertChild uses this same test to
// refuse any insertion that would close a loop.
bool isAncestorOrSelf(Object* maybeAncestor, Object* node)
{
    for (Object* p = node; p; p = nodeOf(p) ? nodeOf(p)->parent : nullptr)
        if (p == maybeAncestor)
            return true;
    return false;
}

// Takes the child out of its parent's list, refreshes that parent's childNodes array and clears
// the back link. A node without a parent, or an object that is not a node, is left alone.
void detach(Object* child)
{
    NodeData* c = nodeOf(child);
    if (!c || !c->parent)
        return;
    Object* parent = c->parent;
    NodeData* p = nodeOf(parent);
    if (p) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
        syncChildArray(parent);
    }
    c->parent = nullptr;
}

// Inserts child into parent before `before` (at the end when before is null or not a child).
bool insertChild(Object* parent, Object* child, Object* before)
{
    NodeData* p = nodeOf(parent);
    NodeData* c = nodeOf(child);
    // Text nodes take no children, and a node cannot go inside itself.
    if (!p || !c || p->type != kElement || isAncestorOrSelf(child, parent))
        return false;
    // Must come before the search for `before`: when the child already sits in this same parent,
    // erasing it afterwards would invalidate the iterator. It also keeps a node from being listed
    // under two parents.
    detach(child);
    auto at = before ? std::find(p->children.begin(), p->children.end(), before) : p->children.end();
    p->children.insert(at, child);
    c->parent = parent;
    syncChildArray(parent);
    return true;
}

// ---- Text escaping ----

std::string escapeXml(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    // Working byte by byte is fine for UTF-8, since these five characters are ASCII and cannot
    // occur inside a multi-byte sequence. Text and attribute values share this function, so quotes
    // are escaped in both.
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += ch;
        }
    }
    return out;
}

// The five predefined entities are decoded; anything else stays as written.
std::string unescapeXml(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
    };
    // One pass over the input, and decoded output is not looked at again: "&amp;lt;" turns into
    // "&lt;", not into "<".
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        // Numeric character references are decoded here as well. For "&#65;" the semicolon is at 4
        // and the digits at 2 and 3 give 6, then 65, which is "A". "&#x41;" starts its digits at 3
        // and reaches 4 * 16 + 1 = 65 too.
        if (s[i] == '&' && i + 2 < s.size() && s[i + 1] == '#') {
            const size_t semi = s.find(';', i);
            // The distance limit keeps a stray "&#" from pairing with a semicolon far away. The
            // largest code point still fits: in "&#x10FFFF;" the semicolon is 9 characters in.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const bool hex = s[i + 2] == 'x' || s[i + 2] == 'X';
                uint32_t cp = 0;
                // Requires at least one digit, so "&#;" and "&#x;" are rejected.
                bool ok = semi > i + (hex ? 3 : 2);
                for (size_t k = i + (hex ? 3 : 2); ok && k < semi; ++k) {
                    const char d = s[k];
                    const int v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
                    // The range is tested before the next digit is added, so cp is below 0x110000
                    // when multiplied by at most 16 and cannot overflow 32 bits however many
                    // digits follow. A bad digit gives v = -1 and ends the loop.
                    ok = v >= 0 && cp < 0x110000;
                    cp = cp * (hex ? 16 : 10) + uint32_t(v < 0 ? 0 : v);
                }
                // Zero and values beyond the Unicode range are refused. Control then falls through
                // to the named entities, none of which begins with "&#", so the ampersand is
                // copied and the rest follows as plain text.
                if (ok && cp > 0 && cp < 0x110000) {
                    base::appendUtf8(out, cp);
                    i = semi + 1;
                    continue;
                }
            }
        }
        if (s[i] == '&') {
            for (const auto& [ent, ch] : kEntities) {
                // substr shortens the piece at the end of the input, so a cut-off entity such as
                // "&am" simply fails the comparison.
                if (s.substr(i, ent.size()) == ent) {
                    out += ch;
                    i += ent.size();
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += s[i++];
    }
    return out;
}

// ---- Serialisation ----

void serialize(Vm& vm, Object* o, std::string& out, int depth)
{
    // Writes the node and its subtree in document order. Nodes more than 256 levels below the
    // starting one are left out without any error, which bounds the recursion.
    NodeData* n = nodeOf(o);
    if (!n || depth > 256)
        return;
    if (n->type == kText) {
        out += escapeXml(n->value.value_or(""));
        return;
    }
    // A nameless node prints no tags of its own, just its children; this is how a document
    // serialises to its contents.
    if (n->name) {
        out += '<';
        out += *n->name;
        // Attributes print in the order for..in yields them.
        for (const std::string& k : vm.enumerate(n->attributes)) {
            // Attributes live in an ordinary script object, so a value may be of any type and is
            // converted to a string here before escaping.
            const std::string v = vm.toString(vm.get(n->attributes, k));
            out += ' ';
            out += k;
            out += "=\"";
            out += escapeXml(v);
            out += '"';
        }
        // A childless element closes itself, with a space before the slash: name "a" with x = 1
        // gives `<a x="1" />`. No end tag may follow, hence the early return.
        if (n->children.empty()) {
            out += " />";
            return;
        }
        out += '>';
    }
    for (Object* c : n->children)
        serialize(vm, c, out, depth + 1);
    if (n->name) {
        out += "</";
        out += *n->name;
        out += '>';
    }
}

// ---- Parsing ----

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool allSpace(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), isSpace);
}

// State of one parse. run() reads up to the next "<", picks the construct that starts there and
// moves pos past it; start tags go to element(). The source is held as a view, so the string
// behind it must outlive the parser.
struct Parser {
    Vm& vm;
    Object* doc;
    std::string_view src;
    bool ignoreWhite;
    size_t pos = 0;
    std::string xmlDecl, docType;
    bool haveDecl = false, haveDocType = false;

    void addText(Object* parent, std::string_view raw, bool cdata)
    {
        if (raw.empty())
            return;
        // Entities are decoded before the white space test, so under ignoreWhite a run made up of
        // "&#32;" is dropped just like literal spaces.
        std::string text = cdata ? std::string(raw) : unescapeXml(raw);
        if (ignoreWhite && allSpace(text))
            return;
        insertChild(parent, newNode(vm, kText, std::move(text)), nullptr);
    }

    // Records an element under its id attribute in the document's idMap. Of two elements with the
    // same id, the later one takes the entry. If a script has put a non-object in idMap, nothing
    // is recorded.
    void registerId(Object* element)
    {
        Value id;
        if (vm.getIfPresent(nodeOf(element)->attributes, "id", id) && !id.isUndefined()) {
            Value map = vm.get(doc, "idMap");
            if (Object* m = map.asObject())
                vm.set(m, vm.toString(id), Value(element));
        }
    }

    int run()
    {
        // Stack of the elements still open, with the document at the bottom. New nodes go into
        // open.back(), and the stack never runs empty because an end tag is refused when the
        // document alone is left.
        std::vector<Object*> open{doc};
        while (pos < src.size()) {
            const size_t lt = src.find('<', pos);
            if (lt == std::string_view::npos) {
                addText(open.back(), src.substr(pos), false);
                break;
            }
            addText(open.back(), src.substr(pos, lt - pos), false);
            pos = lt;
            std::string_view rest = src.substr(pos);
            // Comments and CDATA also begin with "<!", so both must be tested before the general
            // "<!" branch, which would otherwise take them for a doctype.
            if (rest.substr(0, 4) == "<!--") {
                // The search begins after the opening four characters, so the dashes of "<!-->"
                // cannot serve as the end of the same comment.
                const size_t end = src.find("-->", pos + 4);
                if (end == std::string_view::npos)
                    return kCommentNotTerminated;
                pos = end + 3;
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                const size_t end = src.find("]]>", pos + 9);
                if (end == std::string_view::npos)
                    return kCdataNotTerminated;
                // The body is taken literally: entities stay encoded and white space is kept even
                // under ignoreWhite. It becomes a text node of its own, so "a<![CDATA[b]]>c"
                // yields three text nodes rather than one.
                const std::string_view body = src.substr(pos + 9, end - pos - 9);
                if (!body.empty())
                    insertChild(open.back(), newNode(vm, kText, std::string(body)), nullptr);
                pos = end + 3;
            } else if (rest.substr(0, 2) == "<?") {
                const size_t end = src.find("?>", pos + 2);
                if (end == std::string_view::npos)
                    return kDeclNotTerminated;
                // Appends, so several "<?...?>" sections, wherever they stand in the text, end up
                // joined in one string in source order. They create no nodes.
                xmlDecl += std::string(src.substr(pos, end + 2 - pos));
                haveDecl = true;
                pos = end + 2;
            } else if (rest.substr(0, 2) == "<!") {
                const size_t end = src.find('>', pos + 2);
                if (end == std::string_view::npos)
                    return kDoctypeNotTerminated;
                // Runs to the first ">". Unlike the declaration above, a later doctype replaces an
                // earlier one.
                docType = std::string(src.substr(pos, end + 1 - pos));
                haveDocType = true;
                pos = end + 1;
            } else if (rest.substr(0, 2) == "</") {
                const size_t end = src.find('>', pos + 2);
                if (end == std::string_view::npos)
                    return kMalformedElement;
                // Trailing white space is trimmed so that "</a >" closes "a". Leading space is
                // kept and makes the name differ.
                std::string_view name = src.substr(pos + 2, end - pos - 2);
                while (!name.empty() && isSpace(name.back()))
                    name.remove_suffix(1);
                pos = end + 1;
                // With the document alone on the stack there is no element this tag could close.
                if (open.size() < 2)
                    return kMissingStartTag;
                NodeData* top = nodeOf(open.back());
                if (!top->name || *top->name != name) {
                    // An end tag of an element further up closes the ones inside it.
                    auto it = std::find_if(open.rbegin(), open.rend() - 1, [&](Object* o) { return nodeOf(o)->name == std::string(name); });
                    // rend() - 1 is the document's position, which the search leaves out. Reaching
                    // it means that no open element has this name.
                    if (it == open.rend() - 1)
                        return kMissingStartTag;
                    // base() of a reverse iterator points one past its element, hence the - 1.
                    // With doc, a, b, c open and "</a>" read, `it` is at a and base() at b, so a,
                    // b and c are removed. The parse still ends here with an error status.
                    open.erase(it.base() - 1, open.end());
                    return kMissingEndTag;
                }
                open.pop_back();
            } else {
                const int r = element(open);
                if (r != kOk)
                    return r;
            }
        }
        // Elements left open at the end of the text are already in the tree, because element()
        // attaches them at their start tag; the status is the sole sign of the missing end tags.
        return open.size() > 1 ? kMissingEndTag : kOk;
    }

    // An element's start tag at pos.
    int element(std::vector<Object*>& open)
    {
        // Works on a local index and leaves pos alone until the whole tag has been read. The
        // element is attached at the very end, so a malformed tag adds nothing to the tree.
        size_t i = pos + 1;
        const size_t nameStart = i;
        while (i < src.size() && !isSpace(src[i]) && src[i] != '>' && src[i] != '/')
            ++i;
        if (i >= src.size())
            return kMalformedElement;
        const std::string name(src.substr(nameStart, i - nameStart));
        if (name.empty())
            return kMalformedElement;
        Object* el = newNode(vm, kElement, name);
        NodeData* n = nodeOf(el);
        std::vector<std::pair<std::string, std::string>> attrs;
        bool selfClosing = false;
        for (;;) {
            while (i < src.size() && isSpace(src[i]))
                ++i;
            if (i >= src.size())
                return kMalformedElement;
            if (src[i] == '>') {
                ++i;
                break;
            }
            // The slash must be followed directly by ">": `<a / >` is malformed.
            if (src[i] == '/') {
                if (i + 1 < src.size() && src[i + 1] == '>') {
                    selfClosing = true;
                    i += 2;
                    break;
                }
                return kMalformedElement;
            }
            const size_t keyStart = i;
            while (i < src.size() && !isSpace(src[i]) && src[i] != '=' && src[i] != '>' && src[i] != '/')
                ++i;
            const std::string key(src.substr(keyStart, i - keyStart));
            while (i < src.size() && isSpace(src[i]))
                ++i;
            // An attribute needs a name and "=", with white space allowed around the sign. A bare
            // word as in `<a checked>` makes the tag malformed.
            if (key.empty() || i >= src.size() || src[i] != '=')
                return kMalformedElement;
            ++i;
            while (i < src.size() && isSpace(src[i]))
                ++i;
            if (i >= src.size() || (src[i] != '"' && src[i] != '\''))
                return kMalformedElement;
            // Either quote may open a value, and the same character has to close it, so the value
            // can contain ">" and the other kind of quote.
            const char quote = src[i++];
            const size_t end = src.find(quote, i);
            if (end == std::string_view::npos)
                return kAttributeNotTerminated;
            // A repeated attribute keeps its first value.
            bool seen = false;
            for (const auto& a : attrs)
                seen = seen || a.first == key;
            // Entities are decoded after the closing quote has been found, so "&quot;" inside a
            // value does not end it.
            if (!seen)
                attrs.emplace_back(key, unescapeXml(src.substr(i, end - i)));
            i = end + 1;
        }
        // Stored last first: for..in, which yields the newest property first,
        // then walks them in document order.
        for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
            n->attributes->put(it->first, Value(it->second));
        pos = i;
        // Attached on reading the start tag, before its content is parsed, so children are added
        // to a node already in the document.
        insertChild(open.back(), el, nullptr);
        registerId(el);
        // A self-closing element expects no end tag. Pushing it would make the following siblings
        // its children.
        if (!selfClosing)
            open.push_back(el);
        return kOk;
    }
};

void parseInto(Vm& vm, Object* doc, const std::string& text)
{
    NodeData* d = nodeOf(doc);
    if (!d)
        return;
    // A new parse replaces the document's children (they keep living, parentless).
    for (Object* c : d->children)
        if (NodeData* cn = nodeOf(c))
            cn->parent = nullptr;
    d->children.clear();
    // Empties the childNodes array scripts may be holding, even if the new text yields no nodes.
    syncChildArray(doc);
    // The values are matched to the fields of Parser by position, so reordering or adding fields
    // there means changing this line too. ignoreWhite is read through the script object, so a
    // script can set it on the document or leave it to the prototype.
    Parser p{vm, doc, text, vm.toBoolean(vm.get(doc, "ignoreWhite")), 0, {}, {}, false, false};
    const int status = p.run();
    vm.set(doc, "status", Value(status));
    // Written when the text contained a declaration; otherwise the property keeps what it held
    // before. The doctype below is handled the same way.
    if (p.haveDecl)
        vm.set(doc, "xmlDecl", Value(p.xmlDecl));
    if (p.haveDocType)
        vm.set(doc, "docTypeDecl", Value(p.docType));
}

// ---- Namespaces ----

std::optional<std::string> prefixOf(const NodeData& n)
{
    // Nameless nodes have no prefix at all, while a name without a colon has the empty prefix. The
    // split is at the first colon: "a:b:c" has prefix "a" and local name "b:c".
    if (!n.name)
        return std::nullopt;
    const size_t colon = n.name->find(':');
    return colon == std::string::npos ? std::string() : n.name->substr(0, colon);
}

std::optional<std::string> localNameOf(const NodeData& n)
{
    if (!n.name)
        return std::nullopt;
    const size_t colon = n.name->find(':');
    return colon == std::string::npos ? *n.name : n.name->substr(colon + 1);
}

// Flash reads every attribute whose name starts with "xmlns" as a namespace
// declaration: "xmlns:p" binds prefix p, and anything else ("xmlns", "xmlns:",
// even "xmlnsfoo") binds the default namespace. Within one element the first
// declaration in document order counts.
std::optional<std::string> declaredPrefix(const std::string& attr)
{
    // rfind with position 0 tests the start of the string alone. An attribute that is not a
    // declaration gives nullopt, which compares unequal to any prefix, including the empty one.
    if (attr.rfind("xmlns", 0) != 0)
        return std::nullopt;
    // For "xmlns:p" the character at 5 is the colon and substr(6) is "p". For "xmlns:" the length
    // is 6, so substr(6) is a valid empty string.
    return attr.size() > 5 && attr[5] == ':' ? attr.substr(6) : std::string();
}

// The namespace bound to a prefix at this node ("" = the default namespace).
std::optional<std::string> namespaceFor(Vm& vm, Object* o, const std::string& prefix)
{
    // Climbs from the node towards the root and returns at the first match, so a nearer
    // declaration hides one further up. The guard ends the climb after 4096 levels.
    for (int guard = 0; o && guard < 4096; ++guard) {
        NodeData* n = nodeOf(o);
        if (!n)
            break;
        if (n->type == kElement)
            for (const std::string& k : vm.enumerate(n->attributes))
                if (declaredPrefix(k) == prefix)
                    return vm.toString(vm.get(n->attributes, k));
        o = n->parent;
    }
    return std::nullopt;
}

std::optional<std::string> prefixFor(Vm& vm, Object* o, const std::string& uri)
{
    // The same climb as in namespaceFor, but matching on the URI. With `<a xmlns:x="u"><b/></a>`,
    // asking b for "u" finds nothing on b and returns "x" from a. An empty result string stands
    // for the default namespace.
    for (int guard = 0; o && guard < 4096; ++guard) {
        NodeData* n = nodeOf(o);
        if (!n)
            break;
        if (n->type == kElement)
            for (const std::string& k : vm.enumerate(n->attributes))
                if (auto p = declaredPrefix(k); p && vm.toString(vm.get(n->attributes, k)) == uri)
                    return p;
        o = n->parent;
    }
    return std::nullopt;
}

// ---- XMLNode ----

Object* cloneNode(Vm& vm, Object* src, bool deep, int depth = 0)
{
    NodeData* s = nodeOf(src);
    if (!s || depth > 256)
        return nullptr;
    // The copy is created through newNode, so it gets the XMLNode prototype: cloning an XML
    // document gives a nameless XMLNode, not another XML object. The copy has no parent.
    Object* o = newNode(vm, s->type, s->type == kText ? s->value : s->name);
    NodeData* n = nodeOf(o);
    // Attributes are copied for shallow clones too. The copy has its own attributes object, so
    // adding or changing an attribute on one node does not show on the other.
    s->attributes->forEachOwn([&](const Property& p) { n->attributes->put(p.name, p.value, p.flags); });
    if (deep)
        for (Object* c : s->children)
            if (Object* cc = cloneNode(vm, c, true, depth + 1))
                insertChild(o, cc, nullptr);
    return o;
}

Value xmlNodeCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    const int type = c.vm.toInt32(c.arg(0));
    // Any number other than 3 makes an element, so scripts cannot create further node types.
    NodeData& n = initNode(c.vm, o, type == kText ? kText : kElement);
    if (c.count() > 1 && !c.arg(1).isNullish()) {
        if (n.type == kText)
            n.value = c.vm.toString(c.arg(1));
        else
            n.name = c.vm.toString(c.arg(1));
    }
    return Value();
}

// Appending a node to the parent it already has changes nothing (it is not
// moved to the end); a node of another parent moves.
bool hasParent(Object* o, Object* parent)
{
    NodeData* n = nodeOf(o);
    return n && n->parent == parent;
}

Value nodeAppendChild(CallInfo& c)
{
    if (Object* child = c.arg(0).asObject(); child && !hasParent(child, c.thisObject()))
        insertChild(c.thisObject(), child, nullptr);
    return Value();
}

Value nodeInsertBefore(CallInfo& c)
{
    Object* child = c.arg(0).asObject();
    Object* before = c.arg(1).asObject();
    NodeData* p = nodeOf(c.thisObject());
    // insertChild would append when `before` is not found, so membership is checked first: a null
    // or foreign reference node makes this call do nothing. A child already in this parent is not
    // moved either.
    if (child && !hasParent(child, c.thisObject()) && before && p && std::find(p->children.begin(), p->children.end(), before) != p->children.end())
        insertChild(c.thisObject(), child, before);
    return Value();
}

Value nodeRemoveNode(CallInfo& c)
{
    detach(c.thisObject());
    return Value();
}

Value nodeCloneNode(CallInfo& c)
{
    Object* o = cloneNode(c.vm, c.thisObject(), c.vm.toBoolean(c.arg(0)));
    return o ? Value(o) : Value();
}

Value nodeHasChildNodes(CallInfo& c)
{
    NodeData* n = nodeOf(c.thisObject());
    return Value(n && !n->children.empty());
}

Value nodeToString(CallInfo& c)
{
    Object* o = c.thisObject();
    NodeData* n = nodeOf(o);
    if (!n)
        return Value("[object Object]");
    std::string out;
    // A document starts with its declaration and doctype.
    if (!n->name && n->type == kElement && c.vm.instanceOf(c.thisv, c.vm.toObject(c.vm.get(c.vm.global(), "XML")))) {
        // Read from the script properties, not from parser state, so a script's changes to them
        // show in the output. They are written as they are, without escaping.
        Value decl = c.vm.get(o, "xmlDecl"), doctype = c.vm.get(o, "docTypeDecl");
        if (!decl.isNullish())
            out += c.vm.toString(decl);
        if (!doctype.isNullish())
            out += c.vm.toString(doctype);
    }
    serialize(c.vm, o, out, 0);
    return Value(out);
}

Value nodeGetNamespaceForPrefix(CallInfo& c)
{
    if (!nodeOf(c.thisObject()))
        return Value();
    return optString(namespaceFor(c.vm, c.thisObject(), c.vm.toString(c.arg(0))));
}

Value nodeGetPrefixForNamespace(CallInfo& c)
{
    if (!nodeOf(c.thisObject()))
        return Value();
    return optString(prefixFor(c.vm, c.thisObject(), c.vm.toString(c.arg(0))));
}

// Accessors of XMLNode.prototype.
Value getNodeType(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? Value(n->type) : Value(); }
Value getNodeName(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? optString(n->name) : Value(); }
// Documents pass the kElement test, so naming one makes it print as an element and drops the
// declaration from toString. Assigning null removes the name, after which the node prints as its
// children alone.
Value setNodeName(CallInfo& c)
{
    // Assigning undefined leaves the name as it was.
    if (NodeData* n = nodeOf(c.thisObject()); n && n->type == kElement && !c.arg(0).isUndefined())
        n->name = c.arg(0).isNull() ? std::nullopt : std::optional<std::string>(c.vm.toString(c.arg(0)));
    return Value();
}
Value getNodeValue(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? optString(n->value) : Value(); }
// Ignored on elements. Assigning null clears the text, which then serialises as nothing.
Value setNodeValue(CallInfo& c)
{
    if (NodeData* n = nodeOf(c.thisObject()); n && n->type == kText && !c.arg(0).isUndefined())
        n->value = c.arg(0).isNull() ? std::nullopt : std::optional<std::string>(c.vm.toString(c.arg(0)));
    return Value();
}
Value getAttributes(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? Value(n->attributes) : Value(); }
// The given object itself is adopted, not a copy of it, so later changes to it show on the node,
// and two nodes can share one set of attributes. Non-objects are ignored.
Value setAttributes(CallInfo& c)
{
    if (NodeData* n = nodeOf(c.thisObject()); n && c.arg(0).isObject())
        n->attributes = c.arg(0).asObject();
    return Value();
}
Value getChildNodes(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? Value(n->childArray) : Value(); }
Value getFirstChild(CallInfo& c)
{
    NodeData* n = nodeOf(c.thisObject());
    return !n ? Value() : n->children.empty() ? Value::null() : Value(n->children.front());
}
Value getLastChild(CallInfo& c)
{
    NodeData* n = nodeOf(c.thisObject());
    return !n ? Value() : n->children.empty() ? Value::null() : Value(n->children.back());
}
Value sibling(CallInfo& c, int step)
{
    NodeData* n = nodeOf(c.thisObject());
    if (!n)
        return Value();
    NodeData* p = nodeOf(n->parent);
    if (!p)
        return Value::null();
    auto it = std::find(p->children.begin(), p->children.end(), c.thisObject());
    if (it == p->children.end())
        return Value::null();
    // Signed arithmetic, so stepping back from the first child gives -1 and is caught below
    // instead of wrapping round. With three children, stepping on from index 2 gives 3, which is
    // also null.
    const ptrdiff_t i = (it - p->children.begin()) + step;
    return i < 0 || i >= ptrdiff_t(p->children.size()) ? Value::null() : Value(p->children[size_t(i)]);
}
Value getNextSibling(CallInfo& c) { return sibling(c, 1); }
Value getPreviousSibling(CallInfo& c) { return sibling(c, -1); }
Value getParentNode(CallInfo& c)
{
    NodeData* n = nodeOf(c.thisObject());
    return !n ? Value() : n->parent ? Value(n->parent) : Value::null();
}
Value getPrefix(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? optString(prefixOf(*n)) : Value(); }
Value getLocalName(CallInfo& c) { NodeData* n = nodeOf(c.thisObject()); return n ? optString(localNameOf(*n)) : Value(); }
Value getNamespaceURI(CallInfo& c)
{
    NodeData* n = nodeOf(c.thisObject());
    if (!n)
        return Value();
    const auto prefix = prefixOf(*n);
    // A nameless node has no namespace. An unprefixed name goes on with the empty prefix and so
    // finds the default namespace; a prefix that is declared nowhere above also ends as null.
    if (!prefix)
        return Value::null();
    return optString(namespaceFor(c.vm, c.thisObject(), *prefix));
}

// Puts a plain property first, then turns it into a getter and setter pair. Without a setter it is
// also marked read-only. kDontEnum keeps node properties out of a script's for..in.
void accessor(Vm& vm, Object* on, const char* name, NativeFn get, NativeFn set = nullptr)
{
    Property& p = on->put(name, Value());
    p.getter = vm.newNative(get);
    p.setter = set ? vm.newNative(set) : nullptr;
    p.flags = kDontEnum | kDontDelete | (set ? 0 : kReadOnly);
}

// ---- XML ----

Value xmlCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    initNode(c.vm, o, kElement);
    // Must exist before the parse below, since registerId looks it up while elements are being
    // read.
    o->put("idMap", Value(c.vm.newObject()));
    if (c.count() > 0 && !c.arg(0).isNullish())
        parseInto(c.vm, o, c.vm.toString(c.arg(0)));
    return Value();
}

Value xmlParseXml(CallInfo& c)
{
    if (nodeOf(c.thisObject()))
        parseInto(c.vm, c.thisObject(), c.vm.toString(c.arg(0)));
    return Value();
}

Value xmlCreateElement(CallInfo& c)
{
    // Created detached: the new node has no link to the document it was called on and appears in a
    // tree once a script appends it.
    return Value(newNode(c.vm, kElement, c.vm.toString(c.arg(0))));
}

Value xmlCreateTextNode(CallInfo& c)
{
    return Value(newNode(c.vm, kText, c.vm.toString(c.arg(0))));
}

// The default onData: parse what arrived and report it through onLoad.
Value xmlOnData(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    const Value src = c.arg(0);
    // Undefined stands for a load that failed. The existing tree and the loaded property stay as
    // they were, and onLoad receives false.
    if (src.isUndefined()) {
        Value f(false);
        c.vm.callMethod(c.thisv, "onLoad", std::span<const Value>(&f, 1));
        return Value();
    }
    parseInto(c.vm, o, c.vm.toString(src));
    // Set before onLoad runs so that the handler already sees it. onLoad gets true even when the
    // text was malformed; the handler has to read status to find that out.
    c.vm.set(o, "loaded", Value(true));
    Value t(true);
    c.vm.callMethod(c.thisv, "onLoad", std::span<const Value>(&t, 1));
    return Value();
}

Value xmlNoop(CallInfo&)
{
    return Value();
}

Value xmlBytes(CallInfo& c)
{
    // Nothing is loaded over a network here; a document parsed from a string
    // reports what a finished load would.
    Value loaded = c.vm.get(c.thisObject(), "loaded");
    // Undefined until loaded has been given a value, then 0, whether that value is true or false.
    return loaded.isUndefined() ? Value() : Value(0);
}

// FIXME: XML.load, send and sendAndLoad need the player's file loading; until
// the runtime hands the VM a loader they fail as a missing file does (onData
// with undefined on the next frame is not delivered yet).
Value xmlLoad(CallInfo& c)
{
    if (Object* o = c.thisObject())
        c.vm.set(o, "loaded", Value(false));
    return Value(false);
}

} // namespace

void installXml(Vm& vm, Object* global)
{
    // Has to be set before anything creates a node: nodePrototype falls back on it, and the XML
    // prototype below inherits from it.
    vm.xmlNodeProto = vm.newObject();
    vm.makeClass("XMLNode", xmlNodeCtor, vm.xmlNodeProto, global);
    Object* np = vm.xmlNodeProto;
    vm.method(np, "appendChild", nodeAppendChild, 1);
    vm.method(np, "insertBefore", nodeInsertBefore, 2);
    vm.method(np, "removeNode", nodeRemoveNode);
    vm.method(np, "cloneNode", nodeCloneNode, 1);
    vm.method(np, "hasChildNodes", nodeHasChildNodes);
    vm.method(np, "toString", nodeToString);
    vm.method(np, "getNamespaceForPrefix", nodeGetNamespaceForPrefix, 1);
    vm.method(np, "getPrefixForNamespace", nodeGetPrefixForNamespace, 1);
    accessor(vm, np, "nodeType", getNodeType);
    accessor(vm, np, "nodeName", getNodeName, setNodeName);
    accessor(vm, np, "nodeValue", getNodeValue, setNodeValue);
    accessor(vm, np, "attributes", getAttributes, setAttributes);
    accessor(vm, np, "childNodes", getChildNodes);
    accessor(vm, np, "firstChild", getFirstChild);
    accessor(vm, np, "lastChild", getLastChild);
    accessor(vm, np, "nextSibling", getNextSibling);
    accessor(vm, np, "previousSibling", getPreviousSibling);
    accessor(vm, np, "parentNode", getParentNode);
    accessor(vm, np, "prefix", getPrefix);
    accessor(vm, np, "localName", getLocalName);
    accessor(vm, np, "namespaceURI", getNamespaceURI);

    // Inheriting from the XMLNode prototype gives documents the node methods and accessors, so the
    // methods added here concern parsing and loading.
    vm.xmlProto = vm.newObject(vm.xmlNodeProto);
    vm.makeClass("XML", xmlCtor, vm.xmlProto, global);
    Object* xp = vm.xmlProto;
    vm.method(xp, "parseXML", xmlParseXml, 1);
    vm.method(xp, "createElement", xmlCreateElement, 1);
    vm.method(xp, "createTextNode", xmlCreateTextNode, 1);
    vm.method(xp, "onData", xmlOnData, 1);
    // An empty default, so that xmlOnData has something to call when a script defines no handler.
    vm.method(xp, "onLoad", xmlNoop, 1);
    vm.method(xp, "load", xmlLoad, 1);
    vm.method(xp, "send", xmlLoad, 2);
    vm.method(xp, "sendAndLoad", xmlLoad, 2);
    vm.method(xp, "addRequestHeader", xmlNoop, 2);
    vm.method(xp, "getBytesLoaded", xmlBytes);
    vm.method(xp, "getBytesTotal", xmlBytes);
    // Defaults shared by all documents through the prototype. xmlDecl and docTypeDecl start
    // undefined, which nodeToString skips, and loaded starts undefined, which is what xmlBytes
    // tests for.
    xp->putFlags("ignoreWhite", Value(false), kDontEnum);
    xp->putFlags("contentType", Value("application/x-www-form-urlencoded"), kDontEnum);
    xp->putFlags("status", Value(0), kDontEnum);
    xp->putFlags("xmlDecl", Value(), kDontEnum);
    xp->putFlags("docTypeDecl", Value(), kDontEnum);
    xp->putFlags("loaded", Value(), kDontEnum);
}

} // namespace rt::avm1
