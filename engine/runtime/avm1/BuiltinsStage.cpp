// The Stage object: width and height, scaleMode, align, displayState and its
// listeners (onResize, onFullScreen through AsBroadcaster). The scale mode
// goes to the Player; align and the display state are kept here.
// FIXME: displayState does not switch the window to full screen yet.

#include "runtime/avm1/Builtins.h"
#include "runtime/Player.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <cctype>

namespace rt::avm1 {

namespace {

struct StageState : Object::NativeData {
    std::string align;       // some of "LTRB", in that order
    bool fullScreen = false;
};

StageState& stateOf(Vm& vm, Object* stage)
{
    if (!dynamic_cast<StageState*>(stage->native.get()))
        stage->native = std::make_unique<StageState>();
    (void)vm;
    return *static_cast<StageState*>(stage->native.get());
}

Object* stageObject(CallInfo& c)
{
    return c.vm.get(c.vm.global(), "Stage").asObject();
}

bool sameText(const std::string& a, const char* b)
{
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

void broadcast(Vm& vm, Object* stage, const char* event, std::vector<Value> args)
{
    args.insert(args.begin(), Value(event));
    vm.call(vm.get(stage, "broadcastMessage"), Value(stage), args);
}

Value stageWidth(CallInfo& c)
{
    if (!c.vm.bridge())
        return Value(550.0);
    Player& p = c.vm.bridge()->player();
    if (p.stageScale() == StageScale::NoScale)
        return Value(double(p.viewportWidth()));
    return Value(double(p.stageRect().width()) / 20);
}

Value stageHeight(CallInfo& c)
{
    if (!c.vm.bridge())
        return Value(400.0);
    Player& p = c.vm.bridge()->player();
    if (p.stageScale() == StageScale::NoScale)
        return Value(double(p.viewportHeight()));
    return Value(double(p.stageRect().height()) / 20);
}

const char* scaleName(StageScale s)
{
    switch (s) {
    case StageScale::NoBorder: return "noBorder";
    case StageScale::ExactFit: return "exactFit";
    case StageScale::NoScale: return "noScale";
    case StageScale::ShowAll: break;
    }
    return "showAll";
}

Value stageGetScaleMode(CallInfo& c)
{
    return Value(c.vm.bridge() ? scaleName(c.vm.bridge()->player().stageScale()) : "showAll");
}

Value stageSetScaleMode(CallInfo& c)
{
    if (!c.vm.bridge())
        return Value();
    // Names match without case; anything else is showAll.
    std::string s = c.vm.toString(c.arg(0));
    StageScale mode = StageScale::ShowAll;
    for (StageScale m : {StageScale::NoBorder, StageScale::ExactFit, StageScale::NoScale})
        if (sameText(s, scaleName(m)))
            mode = m;
    Player& p = c.vm.bridge()->player();
    StageScale old = p.stageScale();
    p.setStageScale(mode);
    // Leaving or entering noScale changes the stage size scripts see.
    bool resized = (old == StageScale::NoScale) != (mode == StageScale::NoScale)
        && (p.viewportWidth() * 20 != p.stageRect().width() || p.viewportHeight() * 20 != p.stageRect().height());
    if (resized)
        if (Object* stage = stageObject(c))
            broadcast(c.vm, stage, "onResize", {});
    return Value();
}

Value stageGetAlign(CallInfo& c)
{
    Object* stage = stageObject(c);
    return Value(stage ? stateOf(c.vm, stage).align : std::string());
}

Value stageSetAlign(CallInfo& c)
{
    Object* stage = stageObject(c);
    if (!stage)
        return Value();
    // The letters L, T, R and B count wherever they are, in any case.
    std::string s = c.vm.toString(c.arg(0)), out;
    for (char letter : {'L', 'T', 'R', 'B'})
        for (char ch : s)
            if (std::toupper(uint8_t(ch)) == letter) {
                out += letter;
                break;
            }
    stateOf(c.vm, stage).align = out;
    return Value();
}

Value stageGetDisplayState(CallInfo& c)
{
    Object* stage = stageObject(c);
    return Value(stage && stateOf(c.vm, stage).fullScreen ? "fullScreen" : "normal");
}

Value stageSetDisplayState(CallInfo& c)
{
    Object* stage = stageObject(c);
    if (!stage)
        return Value();
    std::string s = c.vm.toString(c.arg(0));
    bool full;
    if (sameText(s, "fullScreen"))
        full = true;
    else if (sameText(s, "normal"))
        full = false;
    else
        return Value();
    StageState& st = stateOf(c.vm, stage);
    if (st.fullScreen == full)
        return Value();
    st.fullScreen = full;
    broadcast(c.vm, stage, "onFullScreen", {Value(full)});
    return Value();
}

} // namespace

void installStage(Vm& vm, Object* global)
{
    Object* stage = vm.newObject();
    global->putFlags("Stage", Value(stage), kDontEnum);
    auto accessor = [&](const char* name, NativeFn get, NativeFn set) {
        Property& p = stage->put(name, Value());
        p.getter = vm.newNative(get);
        if (set)
            p.setter = vm.newNative(set);
        p.flags = kDontEnum | (set ? 0 : kReadOnly);
    };
    accessor("width", stageWidth, nullptr);
    accessor("height", stageHeight, nullptr);
    accessor("scaleMode", stageGetScaleMode, stageSetScaleMode);
    accessor("align", stageGetAlign, stageSetAlign);
    accessor("displayState", stageGetDisplayState, stageSetDisplayState);
    Value stageArg(stage);
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&stageArg, 1));
}

} // namespace rt::avm1
