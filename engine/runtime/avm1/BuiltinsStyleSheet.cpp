// TextField.StyleSheet: named styles kept as scripts see them. A sheet keeps
// two plain objects on itself, made on first use: _css (each style as a
// shallow copy of what was given) and _styles (what transform() made of it,
// a TextFormat by default). parseCSS reads CSS text into styles; a text that
// does not parse changes nothing.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/TextFieldBinding.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace rt::avm1 {

namespace {

Object* table(Vm& vm, Object* sheet, const char* name)
{
    Value v;
    if (vm.getIfPresent(sheet, name, v) && v.asObject())
        return v.asObject();
    Object* o = vm.newObject();
    sheet->put(name, Value(o));
    return o;
}

Object* shallowCopy(Vm& vm, Object* from)
{
    Object* to = vm.newObject();
    from->forEachOwn([&](const Property& p) {
        if (!(p.flags & kDontEnum) && !p.isAccessor())
            to->put(p.name, p.value);
    });
    return to;
}

// setStyle(name, style): an object is copied into _css and transformed into
// _styles; anything else leaves null there (transform still hears of it).
void setStyle(Vm& vm, Object* sheet, const std::string& name, const Value& style)
{
    Object* css = table(vm, sheet, "_css");
    Object* styles = table(vm, sheet, "_styles");
    Object* copy = style.asObject() ? shallowCopy(vm, style.asObject()) : nullptr;
    Value arg = copy ? Value(copy) : Value::null();
    Value transformed = vm.call(vm.get(sheet, "transform"), Value(sheet), std::span<const Value>(&arg, 1));
    // The name stays listed even for a style that is no object.
    css->put(name, copy ? Value(copy) : Value::null());
    styles->put(name, copy ? transformed : Value::null());
}

Value ssSetStyle(CallInfo& c)
{
    if (Object* self = c.thisObject())
        setStyle(c.vm, self, c.vm.toString(c.arg(0)), c.arg(1));
    return Value();
}

Value ssGetStyle(CallInfo& c)
{
    Object* self = c.thisObject();
    Value css, style;
    if (!self || !c.vm.getIfPresent(self, "_css", css) || !css.asObject())
        return Value::null();
    if (!c.vm.getIfPresent(css.asObject(), c.vm.toString(c.arg(0)), style) || !style.asObject())
        return Value::null();
    return Value(shallowCopy(c.vm, style.asObject()));
}

Value ssGetStyleNames(CallInfo& c)
{
    Object* self = c.thisObject();
    std::vector<Value> names;
    Value css;
    if (self && c.vm.getIfPresent(self, "_css", css) && css.asObject())
        for (const std::string& n : c.vm.enumerate(css.asObject()))
            names.emplace_back(n);
    return Value(c.vm.newArray(std::move(names)));
}

Value ssClear(CallInfo& c)
{
    if (Object* self = c.thisObject()) {
        self->put("_css", Value(c.vm.newObject()));
        self->put("_styles", Value(c.vm.newObject()));
    }
    return Value();
}

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool hasBlank(const std::string& s)
{
    for (char ch : s)
        if (isBlank(ch))
            return true;
    return false;
}

std::string trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// CSS names become script names: each "-" goes and the character after it
// is upper-cased ("font-size" -> "fontSize").
std::string scriptName(const std::string& css)
{
    std::string out;
    for (size_t i = 0; i < css.size(); ++i) {
        if (css[i] == '-' && i + 1 < css.size()) {
            out += char(std::toupper(static_cast<unsigned char>(css[++i])));
        } else if (css[i] != '-') {
            out += css[i];
        }
    }
    return out;
}

struct Rule {
    std::vector<std::string> selectors;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The CSS reader, as loose as Flash's: a selector list up to "{" (names
// without blanks, split at commas); in the block, a name runs to the next
// ":" (whatever lies between) and keeps its trailing blanks, a value runs
// to ";" or "}" and keeps them too. A block may stay open at the end of the
// text, but a name without ":" or a value without end fails the whole text.
std::optional<std::vector<Rule>> parseCss(const std::string& t)
{
    std::vector<Rule> rules;
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < t.size() && isBlank(t[pos]))
            ++pos;
    };
    while (true) {
        skipBlanks();
        if (pos >= t.size())
            return rules;
        const size_t brace = t.find('{', pos);
        if (brace == std::string::npos)
            return std::nullopt;
        Rule rule;
        const std::string list = t.substr(pos, brace - pos);
        size_t s = 0;
        while (s <= list.size()) {
            size_t comma = list.find(',', s);
            if (comma == std::string::npos)
                comma = list.size();
            const std::string sel = trimmed(list.substr(s, comma - s));
            if (sel.empty() || hasBlank(sel))
                return std::nullopt;
            rule.selectors.push_back(sel);
            s = comma + 1;
        }
        pos = brace + 1;
        while (true) {
            skipBlanks();
            if (pos >= t.size())
                break; // the block ends with the text
            if (t[pos] == '}') {
                ++pos;
                break;
            }
            const size_t colon = t.find(':', pos);
            if (colon == std::string::npos)
                return std::nullopt;
            const std::string name = t.substr(pos, colon - pos);
            if (hasBlank(trimmed(name)))
                return std::nullopt;
            pos = colon + 1;
            skipBlanks();
            const size_t end = t.find_first_of(";}", pos);
            if (end == std::string::npos)
                return std::nullopt;
            if (!name.empty())
                rule.properties.emplace_back(scriptName(name), t.substr(pos, end - pos));
            pos = end + 1;
            if (t[end] == '}')
                break;
        }
        rules.push_back(std::move(rule));
    }
}

Value ssParseCss(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!self)
        return Value(false);
    auto rules = parseCss(c.vm.toString(c.arg(0)));
    if (!rules)
        return Value(false);
    for (const Rule& r : *rules) {
        for (const std::string& sel : r.selectors) {
            Object* style = c.vm.newObject();
            for (const auto& [k, v] : r.properties)
                style->put(k, Value(v));
            setStyle(c.vm, self, sel, Value(style));
        }
    }
    return Value(true);
}

// transform(style): the TextFormat a style gives; null for no style. Only
// values that are "true" as scripts judge them count; numbers read as
// parseInt reads the value's text.
Value ssTransform(CallInfo& c)
{
    Vm& vm = c.vm;
    if (c.arg(0).isNullish())
        return Value::null();
    Object* style = c.arg(0).asObject();
    text::TextFormat f;
    f.kerning = false;
    std::string display = "block";
    auto value = [&](const char* name, Value& out) {
        return style && vm.getIfPresent(style, name, out) && vm.toBoolean(out);
    };
    auto integer = [&](const Value& v) {
        Value text(vm.toString(v));
        return vm.toNumber(vm.call(vm.get(vm.global(), "parseInt"), Value(), std::span<const Value>(&text, 1)));
    };
    Value v;
    if (value("color", v) && v.isString()) {
        const std::string t = v.asString();
        if (t.size() == 7 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
            f.color = uint32_t(std::stoul(t.substr(1), nullptr, 16));
    }
    if (value("display", v) && v.isString() && (v.asString() == "inline" || v.asString() == "none"))
        display = v.asString();
    if (value("fontFamily", v)) {
        // A list of names: each loses its leading blanks, empty ones go.
        const std::string list = vm.toString(v);
        std::string names;
        size_t from = 0;
        while (from <= list.size()) {
            size_t comma = list.find(',', from);
            if (comma == std::string::npos)
                comma = list.size();
            size_t b = from;
            while (b < comma && isBlank(list[b]))
                ++b;
            if (b < comma)
                names += (names.empty() ? "" : ",") + list.substr(b, comma - b);
            from = comma + 1;
        }
        f.font = names;
    }
    if (value("fontSize", v)) {
        const double n = integer(v);
        if (n >= 1)
            f.size = std::trunc(n);
    }
    if (value("fontStyle", v) && v.isString()) {
        if (v.asString() == "normal") f.italic = false;
        else if (v.asString() == "italic") f.italic = true;
    }
    if (value("fontWeight", v) && v.isString()) {
        if (v.asString() == "normal") f.bold = false;
        else if (v.asString() == "bold") f.bold = true;
    }
    if (value("kerning", v)) {
        if (v.isString()) {
            const double n = integer(v);
            f.kerning = v.asString() == "true" || (!std::isnan(n) && n != 0);
        } else if (v.isNumber()) {
            f.kerning = std::trunc(vm.toNumber(v)) != 0;
        }
    }
    if (value("leading", v)) {
        const double n = integer(v);
        f.leading = std::isnan(n) ? 0 : std::trunc(n);
    }
    if (value("letterSpacing", v))
        f.letterSpacing = std::trunc(integer(v));
    if (value("marginLeft", v)) {
        const double n = integer(v);
        f.leftMargin = std::isnan(n) ? 0 : std::max(0.0, std::trunc(n));
    }
    if (value("marginRight", v)) {
        const double n = integer(v);
        f.rightMargin = std::isnan(n) ? 0 : std::max(0.0, std::trunc(n));
    }
    if (value("textAlign", v) && v.isString()) {
        std::string a = v.asString();
        for (char& ch : a)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (a == "left") f.align = text::Align::Left;
        else if (a == "right") f.align = text::Align::Right;
        else if (a == "center") f.align = text::Align::Center;
        else if (a == "justify") f.align = text::Align::Justify;
    }
    if (value("textDecoration", v) && v.isString()) {
        if (v.asString() == "none") f.underline = false;
        else if (v.asString() == "underline") f.underline = true;
    }
    Object* out = newTextFormatObject(vm, f);
    vm.set(out, "display", Value(display));
    return Value(out);
}

// load(url): the text arrives a frame later through onData, which parses
// it with the sheet's parse() and tells onLoad whether that worked.
Value ssLoad(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!self || c.arg(0).isNullish())
        return Value(false);
    const std::string url = c.vm.toString(c.arg(0));
    if (url.empty())
        return Value(false);
    c.vm.pendingLoads.push_back(Vm::PendingLoad{self, url});
    return Value(true);
}

Value ssOnData(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!self)
        return Value();
    Value ok(false);
    if (!c.arg(0).isUndefined()) {
        Value text = c.arg(0);
        ok = Value(c.vm.toBoolean(c.vm.call(c.vm.get(self, "parse"), Value(self), std::span<const Value>(&text, 1))));
    }
    c.vm.call(c.vm.get(self, "onLoad"), Value(self), std::span<const Value>(&ok, 1));
    return Value();
}

Value styleSheetCtor(CallInfo& c)
{
    (void)c;
    return Value();
}

} // namespace

void installStyleSheet(Vm& vm, Object* textFieldCtor)
{
    if (!textFieldCtor)
        return;
    Object* p = vm.newObject();
    FunctionObject* ctor = vm.makeClass("StyleSheet", styleSheetCtor, p, nullptr);
    // From SWF 7 on.
    textFieldCtor->putFlags("StyleSheet", Value(static_cast<Object*>(ctor)), kDontEnum | kVersion7);
    const uint16_t flags = kDontEnum | kDontDelete | kReadOnly;
    struct { const char* n; NativeFn f; } fns[] = {
        {"clear", ssClear}, {"getStyle", ssGetStyle}, {"getStyleNames", ssGetStyleNames}, {"load", ssLoad}, {"parseCSS", ssParseCss},
        {"parse", ssParseCss}, {"setStyle", ssSetStyle}, {"transform", ssTransform}, {"onData", ssOnData},
    };
    for (auto& f : fns)
        vm.method(p, f.n, f.f, 0, flags);
}

} // namespace rt::avm1
