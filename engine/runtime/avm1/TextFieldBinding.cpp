#include "runtime/avm1/TextFieldBinding.h"

#include "runtime/EditText.h"
#include "runtime/MovieClip.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt::avm1 {

namespace {

using rt::text::TextFormat;

// Integer format values: rounded half to even from SWF 8 on, truncated before;
// values that do not fit 32 bits (and NaN, infinities) become the smallest
// 32-bit integer, as Flash stores them.
int32_t formatInt(double v, bool round = true)
{
    if (!std::isfinite(v))
        return std::numeric_limits<int32_t>::min();
    // nearbyint follows the default rounding mode, which rounds half to even.
    const double r = round ? std::nearbyint(v) : std::trunc(v);
    if (r >= 2147483648.0 || r < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// Margins: as formatInt, but never negative, and NaN and -Infinity give 0.
int32_t marginInt(double v, bool round = true)
{
    if (std::isnan(v) || v == -std::numeric_limits<double>::infinity())
        return 0;
    const int32_t i = formatInt(v, round);
    return i == std::numeric_limits<int32_t>::min() ? i : std::max(0, i);
}

const char* alignName(rt::text::Align a)
{
    switch (a) {
    case rt::text::Align::Right: return "right";
    case rt::text::Align::Center: return "center";
    case rt::text::Align::Justify: return "justify";
    default: return "left";
    }
}

std::optional<rt::text::Align> parseAlign(const std::string& s)
{
    std::string l;
    for (char c : s)
        l += char(std::tolower(static_cast<unsigned char>(c)));
    if (l == "left") return rt::text::Align::Left;
    if (l == "right") return rt::text::Align::Right;
    if (l == "center") return rt::text::Align::Center;
    if (l == "justify") return rt::text::Align::Justify;
    return std::nullopt;
}

// The TextFormat's values live in its native slot, so that assignments run
// through the coercions above (the properties are accessors of the prototype).
struct FormatData : Object::NativeData {
    TextFormat format;
    // How a style sheet lays the element out: "block", "inline" or "none".
    // Scripts read it back; text layout does not use it.
    std::string display = "block";
};

FormatData* formatOf(Object* o)
{
    return o ? dynamic_cast<FormatData*>(o->native.get()) : nullptr;
}

template <typename T>
Value optValue(const std::optional<T>& v)
{
    if (!v)
        return Value::null();
    if constexpr (std::is_same_v<T, bool>)
        return Value(*v);
    else if constexpr (std::is_same_v<T, std::string>)
        return Value(*v);
    else
        return Value(double(*v));
}

// Setters: null and undefined clear the field.
void setString(Vm& vm, std::optional<std::string>& field, const Value& v)
{
    if (v.isNullish())
        field.reset();
    else
        field = vm.toString(v);
}

void setBool(Vm& vm, std::optional<bool>& field, const Value& v)
{
    if (v.isNullish())
        field.reset();
    else
        field = vm.toBoolean(v);
}

void setInt(Vm& vm, std::optional<double>& field, const Value& v, bool margin)
{
    if (v.isNullish())
        field.reset();
    else
    {
        const bool round = vm.swfVersion() >= 8;
        field = margin ? marginInt(vm.toNumber(v), round) : formatInt(vm.toNumber(v), round);
    }
}

Value getField(Vm& vm, const TextFormat& f, std::string_view name)
{
    if (name == "font") return optValue(f.font);
    if (name == "size") return optValue(f.size);
    if (name == "color") return f.color ? Value(double(*f.color)) : Value::null();
    if (name == "bold") return optValue(f.bold);
    if (name == "italic") return optValue(f.italic);
    if (name == "underline") return optValue(f.underline);
    if (name == "url") return optValue(f.url);
    if (name == "target") return optValue(f.target);
    if (name == "align") return f.align ? Value(alignName(*f.align)) : Value::null();
    if (name == "leftMargin") return optValue(f.leftMargin);
    if (name == "rightMargin") return optValue(f.rightMargin);
    if (name == "indent") return optValue(f.indent);
    if (name == "leading") return optValue(f.leading);
    if (name == "blockIndent") return optValue(f.blockIndent);
    if (name == "bullet") return optValue(f.bullet);
    if (name == "kerning") return optValue(f.kerning);
    if (name == "letterSpacing") return optValue(f.letterSpacing);
    if (name == "tabStops") {
        if (!f.tabStops)
            return Value::null();
        std::vector<Value> els;
        for (int t : *f.tabStops)
            els.emplace_back(double(t));
        return Value(vm.newArray(std::move(els)));
    }
    return Value();
}

// The constructor's arguments are truncated toward zero and not clamped; the
// setters round and clamp. Font names keep at most 64 characters either way.
void setField(Vm& vm, TextFormat& f, std::string_view name, const Value& v, bool fromConstructor = false)
{
    if (fromConstructor && !v.isNullish() &&
        (name == "size" || name == "leftMargin" || name == "rightMargin" || name == "indent" || name == "leading")) {
        const double n = double(vm.toInt32(v));
        if (name == "size") f.size = n;
        else if (name == "leftMargin") f.leftMargin = n;
        else if (name == "rightMargin") f.rightMargin = n;
        else if (name == "indent") f.indent = n;
        else f.leading = n;
        return;
    }
    if (name == "font") {
        setString(vm, f.font, v);
        if (f.font) {
            std::u32string u = rt::text::utf8ToUtf32(*f.font);
            if (u.size() > 64)
                f.font = rt::text::utf32ToUtf8(u.substr(0, 64));
        }
    } else if (name == "size") setInt(vm, f.size, v, false);
    else if (name == "color") {
        if (v.isNullish())
            f.color.reset();
        else {
            const double n = vm.toNumber(v);
            f.color = std::isfinite(n) ? toUint32(n) : 0u;
        }
    } else if (name == "bold") setBool(vm, f.bold, v);
    else if (name == "italic") setBool(vm, f.italic, v);
    else if (name == "underline") setBool(vm, f.underline, v);
    else if (name == "url") setString(vm, f.url, v);
    else if (name == "target") setString(vm, f.target, v);
    else if (name == "align") {
        // Only a known name changes the alignment; null and other texts leave it.
        if (!v.isNullish())
            if (auto a = parseAlign(vm.toString(v)))
                f.align = *a;
    } else if (name == "leftMargin") setInt(vm, f.leftMargin, v, true);
    else if (name == "rightMargin") setInt(vm, f.rightMargin, v, true);
    // Before SWF 8 indents and leading cannot be negative either.
    else if (name == "indent") setInt(vm, f.indent, v, vm.swfVersion() < 8);
    else if (name == "leading") setInt(vm, f.leading, v, vm.swfVersion() < 8);
    else if (name == "blockIndent") setInt(vm, f.blockIndent, v, vm.swfVersion() < 8);
    else if (name == "bullet") setBool(vm, f.bullet, v);
    else if (name == "kerning") setBool(vm, f.kerning, v);
    else if (name == "letterSpacing") {
        if (v.isNullish())
            f.letterSpacing.reset();
        else
            f.letterSpacing = vm.toNumber(v);
    } else if (name == "tabStops") {
        if (v.isNullish() || !v.isObject()) {
            f.tabStops.reset();
            return;
        }
        Object* arr = v.asObject();
        const int n = std::max(0, std::min(vm.toInt32(vm.get(arr, "length")), 10000));
        std::vector<int> stops;
        for (int i = 0; i < n; ++i)
            stops.push_back(formatInt(vm.toNumber(vm.get(arr, std::to_string(i)))));
        f.tabStops = stops;
    }
}

const char* const kFormatNames[] = {"font", "size", "color", "url", "target", "bold", "italic", "underline",
                                    "align", "leftMargin", "rightMargin", "indent", "leading", "blockIndent",
                                    "tabStops", "bullet", "kerning", "letterSpacing"};

// Accessors of TextFormat.prototype, one native per name (the name rides in `data`).
Value formatGetter(CallInfo& c)
{
    FormatData* d = formatOf(c.thisObject());
    auto* fn = static_cast<FunctionObject*>(c.callee);
    if (d && fn && fn->data.asString() == "display")
        return Value(d->display);
    return d && fn ? getField(c.vm, d->format, fn->data.asString()) : Value();
}

Value formatSetter(CallInfo& c)
{
    FormatData* d = formatOf(c.thisObject());
    auto* fn = static_cast<FunctionObject*>(c.callee);
    if (d && fn && fn->data.asString() == "display") {
        // Only the exact names count; anything else is a block.
        const Value& v = c.arg(0);
        const std::string t = v.isString() ? v.asString() : std::string();
        d->display = t == "inline" || t == "none" ? t : "block";
        return Value();
    }
    if (d && fn)
        setField(c.vm, d->format, fn->data.asString(), c.arg(0));
    return Value();
}

Value textFormatCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<FormatData>();
    static const char* const kArgs[] = {"font", "size", "color", "bold", "italic", "underline", "url",
                                        "target", "align", "leftMargin", "rightMargin", "indent", "leading"};
    for (size_t i = 0; i < std::size(kArgs) && i < c.count(); ++i)
        setField(c.vm, d->format, kArgs[i], c.arg(i), true);
    o->native = std::move(d);
    return Value();
}

// getTextExtent(text[, width]): the size the text takes in this format.
Value formatGetTextExtent(CallInfo& c)
{
    // FIXME: measured with device fonts only.
    FormatData* d = formatOf(c.thisObject());
    if (!d)
        return Value();
    static rt::text::DeviceFonts fonts;
    rt::text::DeviceGlyphSource src(fonts);
    TextFormat f = TextFormat::fieldDefaults();
    f.mergeFrom(d->format);
    rt::text::StyledText t;
    t.replace(0, 0, rt::text::utf8ToUtf32(c.vm.toString(c.arg(0))), f);
    rt::text::LayoutBox box;
    box.width = c.count() > 1 && !c.arg(1).isUndefined() ? c.vm.toNumber(c.arg(1)) : 1e6;
    box.wordWrap = c.count() > 1 && !c.arg(1).isUndefined();
    box.multiline = true;
    const auto l = rt::text::layoutText(t, box, src);
    // A plain record without even Object's prototype: it traces as [type Object].
    Object* r = c.vm.alloc<Object>(nullptr, c.vm.caseInsensitive());
    const double w = std::round(l.textWidth), h = std::round(l.textHeight);
    r->put("width", Value(w));
    r->put("height", Value(h));
    r->put("textFieldWidth", Value(w + 4));
    r->put("textFieldHeight", Value(h + 4));
    const auto m = src.metrics(f);
    r->put("ascent", Value(std::round(m.ascent * f.size.value_or(12))));
    r->put("descent", Value(std::round(m.descent * f.size.value_or(12))));
    return Value(r);
}

// ---- TextField methods ----

rt::text::TextField* fieldOf(CallInfo& c)
{
    return textFieldOf(c.thisObject());
}

std::optional<size_t> index(Vm& vm, const Value& v)
{
    if (v.isUndefined())
        return std::nullopt;
    const double n = vm.toNumber(v);
    if (!(n >= 0))
        return size_t(0);
    return size_t(std::min(n, 1e9));
}

Value tfGetTextFormat(CallInfo& c)
{
    rt::text::TextField* f = fieldOf(c);
    if (!f)
        return Value();
    std::optional<size_t> b = c.count() > 0 ? index(c.vm, c.arg(0)) : std::nullopt;
    std::optional<size_t> e = c.count() > 1 ? index(c.vm, c.arg(1)) : std::nullopt;
    return Value(newTextFormatObject(c.vm, f->getTextFormat(b, e)));
}

Value tfSetTextFormat(CallInfo& c)
{
    rt::text::TextField* f = fieldOf(c);
    if (!f || c.count() == 0)
        return Value();
    // (format), (index, format), (begin, end, format)
    Object* fmtObj = c.arg(c.count() - 1).asObject();
    if (!formatOf(fmtObj))
        return Value();
    const TextFormat fmt = textFormatFromObject(c.vm, fmtObj);
    if (c.count() == 1)
        f->setTextFormat(fmt);
    else if (c.count() == 2)
        f->setTextFormat(fmt, index(c.vm, c.arg(0)));
    else
        f->setTextFormat(fmt, index(c.vm, c.arg(0)), index(c.vm, c.arg(1)));
    return Value();
}

Value tfGetNewTextFormat(CallInfo& c)
{
    rt::text::TextField* f = fieldOf(c);
    return f ? Value(newTextFormatObject(c.vm, f->newTextFormat())) : Value();
}

Value tfSetNewTextFormat(CallInfo& c)
{
    rt::text::TextField* f = fieldOf(c);
    if (f && formatOf(c.arg(0).asObject()))
        f->setNewTextFormat(textFormatFromObject(c.vm, c.arg(0).asObject()));
    return Value();
}

Value tfReplaceSel(CallInfo& c)
{
    if (rt::text::TextField* f = fieldOf(c))
        f->replaceSel(c.vm.toString(c.arg(0)));
    return Value();
}

Value tfReplaceText(CallInfo& c)
{
    rt::text::TextField* f = fieldOf(c);
    if (f && c.count() >= 3)
        f->replaceText(index(c.vm, c.arg(0)).value_or(0), index(c.vm, c.arg(1)).value_or(0), c.vm.toString(c.arg(2)));
    return Value();
}

Value tfGetFontList(CallInfo& c)
{
    std::vector<Value> names = {Value("_sans"), Value("_serif"), Value("_typewriter"), Value("Liberation Sans"),
                                Value("Liberation Serif"), Value("Liberation Mono"), Value("DejaVu Sans")};
    return Value(c.vm.newArray(std::move(names)));
}

// MovieClip.createTextField(name, depth, x, y, width, height): the numbers
// are taken as integers (NaN as 0); a negative size counts by its length.
// From SWF 8 on it returns the new field.
Value mcCreateTextField(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    MovieClip* clip = d ? d->asClip() : nullptr;
    if (!clip || c.count() < 6)
        return Value();
    auto num = [&](size_t i) { return double(c.vm.toInt32(c.arg(i))); };
    EditText* et = clip->createTextField(c.vm.toString(c.arg(0)), c.vm.toInt32(c.arg(1)) + kTimelineDepthOffset, num(2), num(3),
                                         std::abs(num(4)), std::abs(num(5)));
    if (!et || c.vm.swfVersion() < 8 || !c.vm.bridge())
        return Value();
    return Value(static_cast<Object*>(c.vm.bridge()->objectFor(*et)));
}

Value tfRemoveTextField(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    // Only fields at script depths go, as with removeMovieClip.
    if (d && d->kind() == DisplayKind::EditText && d->parent() && d->depth() >= kTimelineDepthOffset)
        d->parent()->removeChildByScript(*d);
    return Value();
}

Value tfGetDepth(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    return d ? Value(double(d->depth() - kTimelineDepthOffset)) : Value();
}

// The properties of TextField.prototype, as Flash lists them (oldest first),
// with the version that brings them. Fields on the stage answer them
// natively; on other objects (new TextField()) they read undefined.
struct ProtoProperty {
    const char* name;
    uint16_t flags;
};
const ProtoProperty kFieldProperties[] = {
    {"gridFitType", kVersion8}, {"antiAliasType", kVersion8}, {"thickness", kVersion8}, {"sharpness", kVersion8},
    {"filters", kVersion8}, {"scroll", 0}, {"maxscroll", 0}, {"borderColor", 0}, {"backgroundColor", 0},
    {"textColor", 0}, {"tabIndex", 0}, {"autoSize", 0}, {"text", 0}, {"type", 0}, {"htmlText", 0},
    {"variable", 0}, {"hscroll", 0}, {"maxhscroll", 0}, {"maxChars", 0}, {"embedFonts", 0}, {"html", 0},
    {"border", 0}, {"background", 0}, {"wordWrap", 0}, {"password", 0}, {"multiline", 0}, {"selectable", 0},
    {"length", 0}, {"bottomScroll", 0}, {"textWidth", 0}, {"textHeight", 0}, {"restrict", 0},
    {"condenseWhite", 0}, {"mouseWheelEnabled", 0}, {"styleSheet", 0},
};

Value fieldPropertyGet(CallInfo& c)
{
    auto* fn = static_cast<FunctionObject*>(c.callee);
    rt::text::TextField* f = textFieldOf(c.thisObject());
    Value out;
    if (f && fn && textFieldGet(c.vm, *f, fn->data.asString(), out))
        return out;
    // A field that was given no filters has an empty list of them.
    if (f && fn && fn->data.asString() == "filters")
        return Value(c.vm.newArray({}));
    return Value();
}

Value fieldPropertySet(CallInfo& c)
{
    auto* fn = static_cast<FunctionObject*>(c.callee);
    Object* self = c.thisObject();
    rt::text::TextField* f = textFieldOf(self);
    if (!f || !fn)
        return Value();
    const std::string name = fn->data.asString();
    // What the model does not keep (tabIndex, styleSheet, filters) stays on
    // the field's object as a plain value.
    if (!textFieldSet(c.vm, *f, name, c.arg(0)))
        self->put(name, c.arg(0));
    return Value();
}

// What a field takes as its style sheet: any object but a display object's.
bool isStyleSheet(const Value& v)
{
    Object* o = v.asObject();
    return o && !o->clip();
}

Value nullIfEmpty(const std::string& s)
{
    return s.empty() ? Value::null() : Value(s);
}

const char* autoSizeName(rt::text::AutoSize a)
{
    switch (a) {
    case rt::text::AutoSize::Left: return "left";
    case rt::text::AutoSize::Center: return "center";
    case rt::text::AutoSize::Right: return "right";
    default: return "none";
    }
}

} // namespace

void attachTextField(Object* scriptObject, rt::text::TextField* field)
{
    if (!scriptObject)
        return;
    auto link = std::make_unique<TextFieldLink>();
    link->field = field;
    scriptObject->native = std::move(link);
}

namespace {

// The object and name a bound field's variable lives at.
bool variableSlot(Vm& vm, EditText& et, Object*& holder, std::string& name)
{
    const std::string& v = et.variableName;
    MovieClip* parent = et.parent();
    if (v.empty() || !parent || !vm.bridge())
        return false;
    Object* base = vm.bridge()->objectFor(*parent);
    const size_t cut = v.find_last_of(".:");
    if (cut == std::string::npos) {
        holder = base;
        name = v;
    } else {
        holder = vm.resolveTarget(base, v.substr(0, cut));
        name = v.substr(cut + 1);
    }
    return holder && !name.empty();
}

} // namespace

void bindTextField(Vm& vm, EditText& et)
{
    if (et.variableName.empty() || !vm.bridge())
        return;
    vm.bridge()->trackBoundField(et);
    Object* holder = nullptr;
    std::string name;
    Value current;
    if (!variableSlot(vm, et, holder, name))
        return;
    if (vm.getIfPresent(holder, name, current)) {
        syncBoundField(vm, et);
        return;
    }
    const std::string text = et.field().text();
    if (!text.empty())
        vm.set(holder, name, Value(text));
}

bool boundTextGet(Vm& vm, EditText& et, Value& out)
{
    Object* holder = nullptr;
    std::string name;
    Value v;
    // Timelines tell their fields of every change; other objects only as
    // the frame ends, so until then the field keeps what it showed.
    if (!variableSlot(vm, et, holder, name) || !holder->clip() || !vm.getIfPresent(holder, name, v))
        return false;
    // An HTML field takes the variable as markup: its text is what that shows.
    if (et.field().html) {
        syncBoundField(vm, et);
        out = Value(et.field().text());
        return true;
    }
    out = Value(vm.toString(v));
    return true;
}

bool boundTextSet(Vm& vm, EditText& et, const Value& v)
{
    Object* holder = nullptr;
    std::string name;
    if (!variableSlot(vm, et, holder, name))
        return false;
    const std::string t = vm.toString(v);
    vm.set(holder, name, Value(t));
    // A field of another object's variable holds the text itself (it does
    // not read the variable back until the frame ends).
    if (!holder->clip())
        et.field().setText(t);
    return true;
}

void syncBoundField(Vm& vm, EditText& et)
{
    Object* holder = nullptr;
    std::string name;
    Value v;
    if (!variableSlot(vm, et, holder, name))
        return;
    // What the user typed goes to the variable; otherwise the field shows it.
    if (et.field().takeUserEdit()) {
        vm.set(holder, name, Value(et.field().text()));
        return;
    }
    if (!vm.getIfPresent(holder, name, v))
        return;
    const std::string t = vm.toString(v);
    text::TextField& f = et.field();
    if (f.html) {
        if (f.htmlText() != t)
            f.setHtmlText(t);
    } else if (f.text() != t) {
        f.setText(t);
    }
}

void initTextFieldObject(Vm& vm, Object* o)
{
    if (!o || !vm.asBroadcaster)
        return;
    Value self(o);
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&self, 1));
    vm.call(vm.get(o, "addListener"), self, std::span<const Value>(&self, 1));
}

rt::text::TextField* textFieldOf(Object* scriptObject)
{
    if (!scriptObject)
        return nullptr;
    // The script object of a field on the stage.
    if (auto* et = dynamic_cast<EditText*>(scriptObject->clip()))
        return &et->field();
    auto* link = dynamic_cast<TextFieldLink*>(scriptObject->native.get());
    return link ? link->field : nullptr;
}

Object* newTextFormatObject(Vm& vm, const TextFormat& f)
{
    Value ctor;
    Object* proto = nullptr;
    if (vm.getIfPresent(vm.global(), "TextFormat", ctor))
        proto = vm.get(ctor.asObject(), "prototype").asObject();
    Object* o = vm.newObject(proto);
    auto d = std::make_unique<FormatData>();
    d->format = f;
    o->native = std::move(d);
    return o;
}

TextFormat textFormatFromObject(Vm& vm, Object* o)
{
    if (FormatData* d = formatOf(o))
        return d->format;
    // A plain object with the same names works too.
    TextFormat f;
    if (o)
        for (const char* n : kFormatNames) {
            Value v;
            if (vm.getIfPresent(o, n, v))
                setField(vm, f, n, v);
        }
    return f;
}

bool textFieldGet(Vm& vm, rt::text::TextField& f, std::string_view n, Value& out)
{
    if (n == "text") out = Value(f.text());
    else if (n == "htmlText") out = Value(f.htmlText());
    else if (n == "html") out = Value(f.html);
    else if (n == "length") out = Value(double(f.length()));
    else if (n == "multiline") out = Value(f.multiline);
    else if (n == "wordWrap") out = Value(f.wordWrap);
    else if (n == "password") out = Value(f.password);
    else if (n == "selectable") out = Value(f.selectable);
    else if (n == "type") out = Value(f.input ? "input" : "dynamic");
    else if (n == "maxChars") out = f.maxChars > 0 ? Value(double(f.maxChars)) : Value::null();
    else if (n == "restrict") out = nullIfEmpty(f.restrict);
    else if (n == "autoSize") out = Value(autoSizeName(f.autoSize()));
    else if (n == "border") out = Value(f.border);
    else if (n == "borderColor") out = Value(double(f.borderColor));
    else if (n == "background") out = Value(f.background);
    else if (n == "backgroundColor") out = Value(double(f.backgroundColor));
    else if (n == "textColor") out = Value(double(f.textColor()));
    else if (n == "embedFonts") out = Value(f.embedFonts);
    else if (n == "condenseWhite") out = Value(f.condenseWhite);
    else if (n == "variable") out = nullIfEmpty(f.variable);
    else if (n == "scroll") out = Value(double(f.scroll()));
    else if (n == "maxscroll") out = Value(double(f.maxScroll()));
    else if (n == "bottomScroll") out = Value(double(f.bottomScroll()));
    else if (n == "hscroll") out = Value(double(f.hscroll()));
    else if (n == "maxhscroll") out = Value(double(f.maxHscroll()));
    // The text's size in whole pixels, the fraction dropped.
    else if (n == "textWidth") out = Value(double(std::floor(f.textWidth() + 0.001f)));
    else if (n == "antiAliasType") out = Value(f.advancedAntiAlias ? "advanced" : "normal");
    else if (n == "gridFitType") out = Value(f.gridFit == 0 ? "none" : f.gridFit == 2 ? "subpixel" : "pixel");
    else if (n == "thickness") out = Value(f.thickness);
    else if (n == "sharpness") out = Value(f.sharpness);
    else if (n == "mouseWheelEnabled") out = Value(f.mouseWheelEnabled);
    // Only a style sheet reads back (it is kept on the field's object).
    else if (n == "styleSheet" && !f.hasStyleSheet()) out = Value();
    else if (n == "textHeight") out = Value(double(std::floor(f.textHeight() + 0.001f)));
    else
        return false;
    (void)vm;
    return true;
}

bool textFieldSet(Vm& vm, rt::text::TextField& f, std::string_view n, const Value& v)
{
    auto color = [&](const Value& x) { return toUint32(vm.toNumber(x)) & 0xFFFFFF; };
    if (n == "text") f.setText(vm.toString(v));
    else if (n == "htmlText") f.setHtmlText(vm.toString(v));
    else if (n == "html") f.html = vm.toBoolean(v);
    else if (n == "length") {}
    else if (n == "multiline") f.multiline = vm.toBoolean(v);
    else if (n == "wordWrap") f.wordWrap = vm.toBoolean(v);
    else if (n == "password") f.password = vm.toBoolean(v);
    else if (n == "selectable") f.selectable = vm.toBoolean(v);
    else if (n == "type") {
        const std::string t = vm.toString(v);
        std::string l;
        for (char ch : t)
            l += char(std::tolower(static_cast<unsigned char>(ch)));
        if (l == "input")
            f.input = true;
        else if (l == "dynamic")
            f.input = false;
    } else if (n == "maxChars") f.maxChars = v.isNullish() ? 0 : std::max(0, vm.toInt32(v));
    else if (n == "restrict") f.restrict = v.isNullish() ? std::string() : vm.toString(v);
    else if (n == "autoSize") {
        rt::text::AutoSize a = rt::text::AutoSize::None;
        if (v.isBool()) {
            a = v.asBool() ? rt::text::AutoSize::Left : rt::text::AutoSize::None;
        } else {
            // The names count in any case ("lEft"); anything else is none.
            std::string s = vm.toString(v);
            for (char& ch : s)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (s == "left") a = rt::text::AutoSize::Left;
            else if (s == "center") a = rt::text::AutoSize::Center;
            else if (s == "right") a = rt::text::AutoSize::Right;
        }
        f.setAutoSize(a);
    } else if (n == "border") f.border = vm.toBoolean(v);
    else if (n == "borderColor") f.borderColor = color(v);
    else if (n == "background") f.background = vm.toBoolean(v);
    else if (n == "backgroundColor") f.backgroundColor = color(v);
    else if (n == "textColor") f.setTextColor(color(v));
    else if (n == "embedFonts") f.embedFonts = vm.toBoolean(v);
    else if (n == "condenseWhite") f.condenseWhite = vm.toBoolean(v);
    else if (n == "variable") f.variable = v.isNullish() ? std::string() : vm.toString(v);
    else if (n == "_width" || n == "_height") {
        // A field's size is its box (in whole twips), not a scale.
        const double px = vm.toNumber(v);
        if (std::isnan(px))
            return true;
        const gfx::Rect b = f.bounds();
        const double twips = std::trunc(std::clamp(px, 0.0, 1e7) * 20.0);
        if (n == "_width")
            f.setSize(twips, b.height());
        else
            f.setSize(b.width(), twips);
    }
    else if (n == "antiAliasType") {
        const std::string t = vm.toString(v);
        if (t == "advanced" || t == "normal")
            f.advancedAntiAlias = t == "advanced";
    } else if (n == "gridFitType") {
        const std::string t = vm.toString(v);
        if (t == "none") f.gridFit = 0;
        else if (t == "pixel") f.gridFit = 1;
        else if (t == "subpixel") f.gridFit = 2;
    } else if (n == "thickness") f.thickness = vm.toNumber(v);
    else if (n == "sharpness") f.sharpness = vm.toNumber(v);
    else if (n == "mouseWheelEnabled") f.mouseWheelEnabled = vm.toBoolean(v);
    else if (n == "styleSheet") {
        // The sheet itself stays on the field's object as a plain value.
        f.setStyleSheet(isStyleSheet(v));
        return false;
    } else if (n == "scroll") {
        // A value wrapping to the lowest 32-bit integer is taken as no value
        // at all: the field keeps its scroll.
        const int32_t line = vm.toInt32(v);
        if (line != std::numeric_limits<int32_t>::min())
            f.setScroll(line);
    }
    else if (n == "hscroll") f.setHscroll(vm.toInt32(v));
    else if (n == "maxscroll" || n == "bottomScroll" || n == "maxhscroll" || n == "textWidth" || n == "textHeight") {}
    else
        return false;
    return true;
}

void installText(Vm& vm, Object* global)
{
    Object* fp = vm.newObject();
    FunctionObject* ctor = vm.makeClass("TextFormat", textFormatCtor, fp, global);
    (void)ctor;
    for (const char* n : kFormatNames) {
        Property& p = fp->put(n, Value());
        FunctionObject* g = vm.newNative(formatGetter);
        g->data = Value(n);
        FunctionObject* s = vm.newNative(formatSetter);
        s->data = Value(n);
        p.getter = g;
        p.setter = s;
        p.flags = kDontDelete;
    }
    {
        Property& p = fp->put("display", Value());
        FunctionObject* g = vm.newNative(formatGetter);
        g->data = Value("display");
        FunctionObject* st = vm.newNative(formatSetter);
        st->data = Value("display");
        p.getter = g;
        p.setter = st;
        p.flags = kDontDelete;
    }
    vm.method(fp, "getTextExtent", formatGetTextExtent, 2);

    if (!vm.textFieldProto) {
        vm.textFieldProto = vm.newObject();
        vm.makeClass("TextField", [](CallInfo& c) { return c.thisv; }, vm.textFieldProto, global);
    }
    Object* tp = vm.textFieldProto;
    for (const ProtoProperty& pp : kFieldProperties) {
        Property& p = tp->put(pp.name, Value());
        FunctionObject* g = vm.newNative(fieldPropertyGet);
        g->data = Value(pp.name);
        FunctionObject* s = vm.newNative(fieldPropertySet);
        s->data = Value(pp.name);
        p.getter = g;
        p.setter = s;
        p.flags = pp.flags;
    }
    vm.method(tp, "getTextFormat", tfGetTextFormat, 2);
    vm.method(tp, "setTextFormat", tfSetTextFormat, 3);
    vm.method(tp, "getNewTextFormat", tfGetNewTextFormat);
    vm.method(tp, "setNewTextFormat", tfSetNewTextFormat, 1);
    vm.method(tp, "replaceSel", tfReplaceSel, 1);
    vm.method(tp, "replaceText", tfReplaceText, 3, kDontEnum | kVersion7);
    vm.method(tp, "removeTextField", tfRemoveTextField);
    vm.method(tp, "getDepth", tfGetDepth);
    if (vm.movieClipProto)
        vm.method(vm.movieClipProto, "createTextField", mcCreateTextField, 6);
    installTextSnapshot(vm, global);
    Value tfCtor;
    if (vm.getIfPresent(global, "TextField", tfCtor) && tfCtor.asObject()) {
        vm.method(tfCtor.asObject(), "getFontList", tfGetFontList);
        installStyleSheet(vm, tfCtor.asObject());
    }
}

} // namespace rt::avm1
