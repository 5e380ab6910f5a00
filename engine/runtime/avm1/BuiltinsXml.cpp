// XMLNode and XML: a tree of element and text nodes with Flash's parser
// (status codes, ignoreWhite, declarations kept as text) and serializer.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cstring>

namespace rt::avm1 {

namespace {

// Native state of an XMLNode (and of an XML document, which is its root node).
struct XmlData : Object::NativeData {
    int type = 1; // 1 element, 3 text
    std::string name;
    bool hasName = false; // a document or a node made with a null name has none
    std::string value;
    bool hasValue = false;
    Object* attributes = nullptr;
    std::vector<Object*> children;
    Object* parent = nullptr;
    ArrayObject* childArray = nullptr; // childNodes: one array per node, refreshed on each read
};

XmlData* data(Object* o) { return o ? dynamic_cast<XmlData*>(o->native.get()) : nullptr; }

constexpr int kMaxXmlDepth = 256;

Object* newNode(Vm& vm, Object* proto, int type, const std::string* name, const std::string* value)
{
    Object* o = vm.alloc<Object>(proto, vm.caseInsensitive(), Kind::XmlNode);
    auto d = std::make_unique<XmlData>();
    d->type = type;
    if (name) {
        d->name = *name;
        d->hasName = true;
    }
    if (value) {
        d->value = *value;
        d->hasValue = true;
    }
    d->attributes = vm.newObject();
    o->native = std::move(d);
    return o;
}

void detach(Object* child)
{
    XmlData* cd = data(child);
    if (!cd || !cd->parent)
        return;
    if (XmlData* pd = data(cd->parent))
        std::erase(pd->children, child);
    cd->parent = nullptr;
}

bool isAncestor(Object* maybeAncestor, Object* node)
{
    for (int guard = 0; node && guard < 10000; ++guard) {
        if (node == maybeAncestor)
            return true;
        XmlData* d = data(node);
        node = d ? d->parent : nullptr;
    }
    return false;
}

std::string escapeText(const std::string& s)
{
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        case '\'': o += "&apos;"; break;
        default: o += c;
        }
    }
    return o;
}

void serialize(Vm& vm, Object* node, std::string& out, int depth)
{
    XmlData* d = data(node);
    if (!d || depth > kMaxXmlDepth)
        return;
    if (d->type == 3) {
        out += escapeText(d->value);
        return;
    }
    if (d->hasName) {
        out += "<" + d->name;
        std::vector<std::pair<std::string, std::string>> attrs;
        d->attributes->forEachOwn([&](const Property& p) {
            if (!(p.flags & kDontEnum))
                attrs.emplace_back(p.name, vm.toString(p.value));
        });
        // Newest first, as for..in gives them.
        for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
            out += " " + it->first + "=\"" + escapeText(it->second) + "\"";
        if (d->children.empty()) {
            out += " />";
            return;
        }
        out += ">";
    }
    for (Object* c : d->children)
        serialize(vm, c, out, depth + 1);
    if (d->hasName)
        out += "</" + d->name + ">";
}

std::string decodeEntities(const std::string& s)
{
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            o += s[i];
            continue;
        }
        size_t semi = s.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            o += s[i];
            continue;
        }
        std::string ent = s.substr(i + 1, semi - i - 1);
        std::string rep;
        if (ent == "lt") rep = "<";
        else if (ent == "gt") rep = ">";
        else if (ent == "amp") rep = "&";
        else if (ent == "quot") rep = "\"";
        else if (ent == "apos") rep = "'";
        else if (ent.size() > 1 && ent[0] == '#') {
            unsigned long cp = ent[1] == 'x' || ent[1] == 'X' ? std::strtoul(ent.c_str() + 2, nullptr, 16) : std::strtoul(ent.c_str() + 1, nullptr, 10);
            if (cp == 0 || cp > 0x10FFFF) {
                o += s[i];
                continue;
            }
            if (cp < 0x80) rep += char(cp);
            else if (cp < 0x800) { rep += char(0xC0 | (cp >> 6)); rep += char(0x80 | (cp & 0x3F)); }
            else if (cp < 0x10000) { rep += char(0xE0 | (cp >> 12)); rep += char(0x80 | ((cp >> 6) & 0x3F)); rep += char(0x80 | (cp & 0x3F)); }
            else { rep += char(0xF0 | (cp >> 18)); rep += char(0x80 | ((cp >> 12) & 0x3F)); rep += char(0x80 | ((cp >> 6) & 0x3F)); rep += char(0x80 | (cp & 0x3F)); }
        } else {
            o += s[i];
            continue;
        }
        o += rep;
        i = semi;
    }
    return o;
}

bool allWhite(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Parses `text` into the children of `doc`; returns Flash's status code.
int parseInto(Vm& vm, Object* doc, const std::string& text, bool ignoreWhite)
{
    XmlData* dd = data(doc);
    std::vector<Object*> stack{doc};
    std::string xmlDecl, docType;
    size_t i = 0;
    auto addText = [&](const std::string& raw, bool cdata) {
        if (raw.empty())
            return;
        if (ignoreWhite && !cdata && allWhite(raw))
            return;
        std::string v = cdata ? raw : decodeEntities(raw);
        Object* t = newNode(vm, vm.xmlNodeProto, 3, nullptr, &v);
        data(t)->parent = stack.back();
        data(stack.back())->children.push_back(t);
    };
    int status = 0;
    while (i < text.size()) {
        size_t lt = text.find('<', i);
        if (lt == std::string::npos) {
            addText(text.substr(i), false);
            break;
        }
        addText(text.substr(i, lt - i), false);
        if (text.compare(lt, 9, "<![CDATA[") == 0) {
            size_t e = text.find("]]>", lt + 9);
            if (e == std::string::npos)
                return -2;
            addText(text.substr(lt + 9, e - lt - 9), true);
            i = e + 3;
        } else if (text.compare(lt, 4, "<!--") == 0) {
            size_t e = text.find("-->", lt + 4);
            if (e == std::string::npos)
                return -5;
            i = e + 3;
        } else if (text.compare(lt, 2, "<?") == 0) {
            size_t e = text.find("?>", lt + 2);
            if (e == std::string::npos)
                return -3;
            xmlDecl += text.substr(lt, e + 2 - lt);
            i = e + 2;
        } else if (text.compare(lt, 2, "<!") == 0) {
            size_t e = text.find('>', lt + 2);
            if (e == std::string::npos)
                return -4;
            docType += text.substr(lt, e + 1 - lt);
            i = e + 1;
        } else if (text.compare(lt, 2, "</") == 0) {
            size_t e = text.find('>', lt + 2);
            if (e == std::string::npos)
                return -6;
            std::string name = text.substr(lt + 2, e - lt - 2);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
                name.pop_back();
            if (stack.size() < 2)
                return -10;
            if (data(stack.back())->name != name) {
                status = -9;
                return status;
            }
            stack.pop_back();
            i = e + 1;
        } else {
            // A start tag: name, attributes, optional "/".
            size_t p = lt + 1;
            size_t ns = p;
            while (p < text.size() && !strchr(" \t\r\n/>", text[p]))
                ++p;
            std::string name = text.substr(ns, p - ns);
            if (name.empty())
                return -6;
            Object* el = newNode(vm, vm.xmlNodeProto, 1, &name, nullptr);
            XmlData* ed = data(el);
            bool selfClose = false, closed = false;
            while (p < text.size()) {
                while (p < text.size() && strchr(" \t\r\n", text[p]))
                    ++p;
                if (p >= text.size())
                    break;
                if (text[p] == '>') {
                    closed = true;
                    ++p;
                    break;
                }
                if (text[p] == '/' && p + 1 < text.size() && text[p + 1] == '>') {
                    selfClose = closed = true;
                    p += 2;
                    break;
                }
                size_t an = p;
                while (p < text.size() && !strchr(" \t\r\n=/>", text[p]))
                    ++p;
                std::string aname = text.substr(an, p - an);
                while (p < text.size() && strchr(" \t\r\n", text[p]))
                    ++p;
                if (p >= text.size() || text[p] != '=' || aname.empty())
                    return -8;
                ++p;
                while (p < text.size() && strchr(" \t\r\n", text[p]))
                    ++p;
                if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
                    return -8;
                char q = text[p++];
                size_t ve = text.find(q, p);
                if (ve == std::string::npos)
                    return -8;
                std::string av = decodeEntities(text.substr(p, ve - p));
                // A repeated attribute keeps its first value.
                if (!ed->attributes->findOwn(aname))
                    ed->attributes->put(aname, Value(av));
                p = ve + 1;
            }
            if (!closed)
                return -6;
            ed->parent = stack.back();
            data(stack.back())->children.push_back(el);
            if (!selfClose) {
                if (stack.size() > kMaxXmlDepth)
                    return -6;
                stack.push_back(el);
            }
            i = p;
        }
    }
    if (stack.size() > 1)
        status = -9;
    (void)dd;
    vm.set(doc, "xmlDecl", xmlDecl.empty() ? Value() : Value(xmlDecl));
    vm.set(doc, "docTypeDecl", docType.empty() ? Value() : Value(docType));
    return status;
}

// ---- XMLNode ----

Value nodeCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<XmlData>();
    d->type = c.count() ? c.vm.toInt32(c.arg(0)) : 1;
    if (d->type != 3)
        d->type = 1;
    std::string v = c.count() > 1 ? c.vm.toString(c.arg(1)) : std::string();
    if (d->type == 1 && c.count() > 1 && !c.arg(1).isNullish()) {
        d->name = v;
        d->hasName = true;
    } else if (d->type == 3) {
        d->value = v;
        d->hasValue = true;
    }
    d->attributes = c.vm.newObject();
    o->native = std::move(d);
    o->setKind(Kind::XmlNode);
    return c.thisv;
}

Value nodeAppendChild(CallInfo& c)
{
    Object* self = c.thisObject();
    Object* child = c.arg(0).asObject();
    XmlData* d = data(self);
    if (!d || !data(child) || isAncestor(child, self))
        return Value();
    detach(child);
    data(child)->parent = self;
    d->children.push_back(child);
    return Value();
}

Value nodeInsertBefore(CallInfo& c)
{
    Object* self = c.thisObject();
    Object* child = c.arg(0).asObject();
    Object* before = c.arg(1).asObject();
    XmlData* d = data(self);
    if (!d || !data(child) || isAncestor(child, self) || child == before)
        return Value();
    auto it = std::find(d->children.begin(), d->children.end(), before);
    if (it == d->children.end())
        return Value();
    detach(child);
    it = std::find(d->children.begin(), d->children.end(), before);
    data(child)->parent = self;
    d->children.insert(it, child);
    return Value();
}

Value nodeRemoveNode(CallInfo& c)
{
    detach(c.thisObject());
    return Value();
}

Value nodeHasChildNodes(CallInfo& c)
{
    XmlData* d = data(c.thisObject());
    return Value(d && !d->children.empty());
}

Object* cloneNode(Vm& vm, Object* src, bool deep, int depth)
{
    XmlData* s = data(src);
    Object* o = newNode(vm, src->proto(), s->type, s->hasName ? &s->name : nullptr, s->hasValue ? &s->value : nullptr);
    s->attributes->forEachOwn([&](const Property& p) { data(o)->attributes->put(p.name, p.value); });
    if (deep && depth < kMaxXmlDepth)
        for (Object* ch : s->children) {
            Object* cc = cloneNode(vm, ch, true, depth + 1);
            data(cc)->parent = o;
            data(o)->children.push_back(cc);
        }
    return o;
}

Value nodeCloneNode(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!data(self))
        return Value();
    return Value(cloneNode(c.vm, self, c.vm.toBoolean(c.arg(0)), 0));
}

Value nodeToString(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!data(self))
        return Value("[object Object]");
    std::string out;
    XmlData* d = data(self);
    if (!d->parent && !d->hasName && d->type == 1) {
        // A document prints its declarations first.
        Value decl = c.vm.get(self, "xmlDecl"), doc = c.vm.get(self, "docTypeDecl");
        if (!decl.isNullish())
            out += c.vm.toString(decl);
        if (!doc.isNullish())
            out += c.vm.toString(doc);
    }
    serialize(c.vm, self, out, 0);
    return Value(out);
}

// Computed properties of nodes, as accessors on XMLNode.prototype.
template <int Which> Value nodeGet(CallInfo& c)
{
    Object* self = c.thisObject();
    XmlData* d = data(self);
    if (!d)
        return Value();
    auto sibling = [&](int delta) -> Value {
        XmlData* pd = data(d->parent);
        if (!pd)
            return Value::null();
        auto it = std::find(pd->children.begin(), pd->children.end(), self);
        if (it == pd->children.end())
            return Value::null();
        long idx = long(it - pd->children.begin()) + delta;
        if (idx < 0 || idx >= long(pd->children.size()))
            return Value::null();
        return Value(pd->children[size_t(idx)]);
    };
    switch (Which) {
    case 0: return d->type == 1 && d->hasName ? Value(d->name) : Value::null();           // nodeName
    case 1: return d->type == 3 && d->hasValue ? Value(d->value) : Value::null();         // nodeValue
    case 2: return Value(double(d->type));                                                // nodeType
    case 3: return d->children.empty() ? Value::null() : Value(d->children.front());      // firstChild
    case 4: return d->children.empty() ? Value::null() : Value(d->children.back());       // lastChild
    case 5: return d->parent ? Value(d->parent) : Value::null();                          // parentNode
    case 6: return sibling(1);                                                            // nextSibling
    case 7: return sibling(-1);                                                           // previousSibling
    case 8: return Value(d->attributes);                                                  // attributes
    case 9: {                                                                             // childNodes
        if (!d->childArray)
            d->childArray = c.vm.newArray();
        d->childArray->elements.assign(d->children.begin(), d->children.end());
        return Value(d->childArray);
    }
    case 10: {                                                                            // localName
        if (d->type != 1 || !d->hasName)
            return Value::null();
        auto colon = d->name.find(':');
        return Value(colon == std::string::npos ? d->name : d->name.substr(colon + 1));
    }
    case 11: {                                                                            // prefix
        if (d->type != 1 || !d->hasName)
            return Value::null();
        auto colon = d->name.find(':');
        return Value(colon == std::string::npos ? std::string() : d->name.substr(0, colon));
    }
    }
    return Value();
}

Value nodeSetName(CallInfo& c)
{
    if (XmlData* d = data(c.thisObject()); d && d->type == 1) {
        d->hasName = !c.arg(0).isNullish();
        d->name = d->hasName ? c.vm.toString(c.arg(0)) : std::string();
    }
    return Value();
}

Value nodeSetValue(CallInfo& c)
{
    if (XmlData* d = data(c.thisObject())) {
        d->hasValue = !c.arg(0).isNullish();
        d->value = d->hasValue ? c.vm.toString(c.arg(0)) : std::string();
    }
    return Value();
}

Value nodeSetAttributes(CallInfo& c)
{
    if (XmlData* d = data(c.thisObject()); d && c.arg(0).isObject())
        d->attributes = c.arg(0).asObject();
    return Value();
}

// ---- XML ----

Value xmlCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<XmlData>();
    d->attributes = c.vm.newObject();
    o->native = std::move(d);
    o->setKind(Kind::XmlNode);
    if (c.count() && !c.arg(0).isNullish()) {
        bool white = c.vm.toBoolean(c.vm.get(o, "ignoreWhite"));
        c.vm.set(o, "status", Value(double(parseInto(c.vm, o, c.vm.toString(c.arg(0)), white))));
    }
    return c.thisv;
}

Value xmlParse(CallInfo& c)
{
    Object* o = c.thisObject();
    XmlData* d = data(o);
    if (!d)
        return Value();
    for (Object* ch : d->children)
        if (XmlData* cd = data(ch))
            cd->parent = nullptr;
    d->children.clear();
    bool white = c.vm.toBoolean(c.vm.get(o, "ignoreWhite"));
    c.vm.set(o, "status", Value(double(parseInto(c.vm, o, c.vm.toString(c.arg(0)), white))));
    return Value();
}

Value xmlCreateElement(CallInfo& c)
{
    std::string n = c.vm.toString(c.arg(0));
    return Value(newNode(c.vm, c.vm.xmlNodeProto, 1, &n, nullptr));
}

Value xmlCreateTextNode(CallInfo& c)
{
    std::string v = c.vm.toString(c.arg(0));
    return Value(newNode(c.vm, c.vm.xmlNodeProto, 3, nullptr, &v));
}


} // namespace

void installXml(Vm& vm, Object* g)
{
    vm.xmlNodeProto = vm.newObject();
    FunctionObject* nodeCtorFn = vm.makeClass("XMLNode", nodeCtor, vm.xmlNodeProto, g);
    (void)nodeCtorFn;
    Object* p = vm.xmlNodeProto;
    vm.method(p, "appendChild", nodeAppendChild);
    vm.method(p, "insertBefore", nodeInsertBefore);
    vm.method(p, "removeNode", nodeRemoveNode);
    vm.method(p, "hasChildNodes", nodeHasChildNodes);
    vm.method(p, "cloneNode", nodeCloneNode);
    vm.method(p, "toString", nodeToString);
    struct { const char* n; NativeFn get; NativeFn set; } props[] = {
        {"nodeName", nodeGet<0>, nodeSetName}, {"nodeValue", nodeGet<1>, nodeSetValue}, {"nodeType", nodeGet<2>, nullptr},
        {"firstChild", nodeGet<3>, nullptr}, {"lastChild", nodeGet<4>, nullptr}, {"parentNode", nodeGet<5>, nullptr},
        {"nextSibling", nodeGet<6>, nullptr}, {"previousSibling", nodeGet<7>, nullptr},
        {"attributes", nodeGet<8>, nodeSetAttributes}, {"childNodes", nodeGet<9>, nullptr},
        {"localName", nodeGet<10>, nullptr}, {"prefix", nodeGet<11>, nullptr},
    };
    for (auto& pr : props) {
        Property& prop = p->put(pr.n, Value());
        prop.getter = vm.newNative(pr.get);
        prop.setter = pr.set ? vm.newNative(pr.set) : nullptr;
        prop.flags = kDontEnum | kDontDelete;
    }

    vm.xmlProto = vm.newObject(vm.xmlNodeProto);
    vm.makeClass("XML", xmlCtor, vm.xmlProto, g);
    Object* x = vm.xmlProto;
    vm.method(x, "parseXML", xmlParse);
    vm.method(x, "createElement", xmlCreateElement);
    vm.method(x, "createTextNode", xmlCreateTextNode);
    x->putFlags("ignoreWhite", Value(false), kDontEnum);
    x->putFlags("status", Value(0.0), kDontEnum);
    x->putFlags("loaded", Value(), kDontEnum);
    x->putFlags("contentType", Value("application/x-www-form-urlencoded"), kDontEnum);
}

} // namespace rt::avm1
