// The machine on small assembled programs: conversions per SWF version, scope
// rules, exceptions and limits that the corpus does not pin down.

#include "runtime/avm1/MovieRunner.h"
#include "runtime/avm1/Vm.h"
#include "swf/MovieBuilder.h"
#include "swf/avm1/Assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace rt::avm1;

namespace {

class RecordingHost : public VmHost {
public:
    std::string out;
    int warnings = 0;
    void trace(const std::string& line) override { out += line + "\n"; }
    void warn(const std::string&) override { ++warnings; }
    double timerMs() override { return 0; }
    void fscommand(const std::string&, const std::string&) override {}
    void getUrl(const std::string&, const std::string&, int) override {}
};

// Assembles `text`, runs it on a fresh timeline object of a movie of `version`.
std::string run(const std::string& text, int version = 8, RecordingHost* hostOut = nullptr)
{
    RecordingHost local;
    RecordingHost& host = hostOut ? *hostOut : local;
    Vm vm(host, version);
    auto code = swf::avm1::assemble(text);
    EXPECT_TRUE(code) << code.error().describe();
    if (!code)
        return {};
    auto prog = std::make_shared<Program>();
    prog->bytes = *code;
    prog->swfVersion = version;
    Object* timeline = vm.newObject();
    vm.runScript(prog, timeline);
    return host.out;
}

} // namespace

TEST(Avm1Values, NumberToString)
{
    struct { double n; const char* s; } cases[] = {
        {0, "0"}, {-0.0, "0"}, {1.5, "1.5"}, {0.1 + 0.2, "0.3"}, {1e15, "1e+15"}, {123456789012345, "123456789012345"},
        {0.0001, "0.0001"}, {0.00001, "1e-5"}, {-2.5e-7, "-2.5e-7"}, {NAN, "NaN"}, {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"}, {1.0 / 3, "0.333333333333333"},
    };
    for (auto& c : cases)
        EXPECT_EQ(numberToString(c.n), c.s) << c.n;
}

TEST(Avm1Values, StringToNumberByVersion)
{
    struct { const char* s; int version; double n; } cases[] = {
        {"12", 7, 12}, {"  12", 7, 12}, {"12 ", 7, NAN}, {"0x1A", 7, 26}, {"1e3", 7, 1000}, {"12abc", 7, NAN},
        {"", 7, NAN}, {"010", 7, 8}, {"-.5", 7, -0.5}, {"Infinity", 7, NAN}, {".", 7, NAN},
        // SWF 5 knows neither hex nor octal; SWF 4 takes the numeric prefix, else 0.
        {"0x10", 5, NAN}, {"010", 5, 10}, {"", 4, 0}, {"150a", 4, 150}, {"ab", 4, 0}, {"0x96", 4, 0},
    };
    for (auto& c : cases) {
        double n = stringToNumber(c.s, c.version);
        if (std::isnan(c.n))
            EXPECT_TRUE(std::isnan(n)) << c.s;
        else
            EXPECT_EQ(n, c.n) << c.s;
    }
}

TEST(Avm1Values, UndefinedAndBooleansPerVersion)
{
    const char* prog = "Push \"a\" undefined\nAdd2\nTrace\nPush \"0\"\nNot\nTrace\nPush undefined 1\nAdd2\nTrace\n";
    // Before SWF 7 undefined is "" and 0, and "0" is false; from 7 on "undefined", NaN, and any text is true.
    EXPECT_EQ(run(prog, 6), "a\ntrue\n1\n");
    EXPECT_EQ(run(prog, 7), "aundefined\nfalse\nNaN\n");
}

TEST(Avm1Values, NamesIgnoreCaseBeforeSwf7)
{
    const char* prog = "Push \"Foo\" 1\nSetVariable\nPush \"foo\"\nGetVariable\nTrace\n";
    EXPECT_EQ(run(prog, 6), "1\n");
    EXPECT_EQ(run(prog, 7), "undefined\n");
}

TEST(Avm1Scope, ClosuresLocalsAndWith)
{
    // f defines a local and returns a closure that reads it; the timeline's x stays untouched.
    const char* prog =
        "Push \"x\" \"timeline\"\nSetVariable\n"
        "DefineFunction \"f\" {\n"
        "  Push \"x\" \"local\"\n  DefineLocal\n"
        "  DefineFunction \"\" {\n    Push \"x\"\n    GetVariable\n    Return\n  }\n"
        "  Return\n"
        "}\n"
        "Push 0 \"f\"\nCallFunction\nStoreRegister 1\nPop\n"
        "Push 0 r:1 undefined\nCallMethod\nTrace\n"
        "Push \"x\"\nGetVariable\nTrace\n"
        // with(o) { y = 2 } assigns to o.y because o has y.
        "Push \"o\" \"y\" 1 1\nInitObject\nSetVariable\n"
        "Push \"o\"\nGetVariable\nWith {\n  Push \"y\" 2\n  SetVariable\n}\n"
        "Push \"o\"\nGetVariable\nPush \"y\"\nGetMember\nTrace\n"
        "Push \"y\"\nGetVariable\nTrace\n";
    EXPECT_EQ(run(prog, 8), "local\ntimeline\n2\nundefined\n");
}

TEST(Avm1Scope, Function2RegistersAndPreloads)
{
    // this in r1, the first argument in r2; arguments suppressed.
    const char* prog =
        "DefineFunction2 \"g\" regs=3 flags=0x9 r:2:\"a\" {\n"
        "  Push r:2\n  Trace\n"
        "  Push \"arguments\"\n  GetVariable\n  Trace\n"
        "  Push r:1 \"tag\"\n  GetMember\n  Trace\n"
        "}\n"
        "Push \"o\" \"tag\" \"me\" 1\nInitObject\nSetVariable\n"
        "Push \"o\"\nGetVariable\nPush \"m\" \"g\"\nGetVariable\nSetMember\n"
        "Push \"hello\" 1 \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nPop\n";
    EXPECT_EQ(run(prog, 8), "hello\nundefined\nme\n");
}

TEST(Avm1Scope, ArgumentsOutliveTheirCallAndYieldToLocals)
{
    // A closure that sees no arguments of its own reads its maker's after
    // the maker has returned; a var or a delete of "arguments" wins over the
    // array; an activation that ran a function as its this keeps its locals
    // apart from the next call's, and its arguments apart from its parameters.
    const char* prog =
        "DefineFunction \"outer\" \"a\" {\n"
        "  DefineFunction2 \"\" regs=1 flags=0x8 {\n"
        "    Push \"arguments\"\n    GetVariable\n    Push 0\n    GetMember\n    Return\n  }\n"
        "  Return\n}\n"
        "Push \"kept\" 1 \"outer\"\nCallFunction\nStoreRegister 1\nPop\n"
        "Push \"other\" 1 \"outer\"\nCallFunction\nPop\n"
        "Push 0 r:1 undefined\nCallMethod\nTrace\n"
        "Push \"arguments\" \"timeline\"\nSetVariable\n"
        "DefineFunction \"shadow\" \"a\" {\n"
        "  Push \"arguments\" 5\n  DefineLocal\n"
        "  Push \"arguments\"\n  GetVariable\n  Trace\n}\n"
        "Push \"x\" 1 \"shadow\"\nCallFunction\nPop\n"
        "DefineFunction \"drop\" \"a\" {\n"
        "  Push \"arguments\"\n  Delete2\n  Trace\n"
        "  Push \"arguments\"\n  GetVariable\n  Trace\n}\n"
        "Push \"x\" 1 \"drop\"\nCallFunction\nPop\n"
        "DefineFunction \"self\" {\n  Push \"this\"\n  GetVariable\n  Return\n}\n"
        "DefineFunction \"run\" \"a\" \"fn\" {\n"
        "  Push \"arguments\"\n  GetVariable\n  Push 0 9\n  SetMember\n"
        "  Push 0 \"fn\"\n  CallFunction\n  Return\n}\n"
        "Push \"self\"\nGetVariable\nPush \"p\" 2 \"run\"\nCallFunction\nStoreRegister 2\nPop\n"
        "Push \"self\"\nGetVariable\nPush \"q\" 2 \"run\"\nCallFunction\nPop\n"
        "Push r:2 \"a\"\nGetMember\nTrace\n"
        "Push r:2 \"arguments\"\nGetMember\nStoreRegister 3\nPush 0\nGetMember\nTrace\n"
        "Push r:3 \"length\"\nGetMember\nTrace\n"
        "Push r:3 \"callee\"\nGetMember\nPush \"run\"\nGetVariable\nStrictEquals\nTrace\n";
    EXPECT_EQ(run(prog, 8), "kept\n5\ntrue\ntimeline\np\n9\n2\ntrue\n");
}

TEST(Avm1Exceptions, ThrowCatchAndUncaught)
{
    // A throw in a function unwinds to the caller's catch; an uncaught one is reported.
    RecordingHost host;
    const char* prog =
        "DefineFunction \"boom\" {\n  Push \"bad\"\n  Throw\n}\n"
        "Push 0 \"boom\"\nCallFunction\nPop\n"
        "Push \"after\"\nTrace\n";
    EXPECT_EQ(run(prog, 8, &host), "Warning: Uncaught exception, bad\n");
}

TEST(Avm1Limits, RecursionStopsTheScriptAt256Calls)
{
    RecordingHost host;
    const char* prog =
        "DefineFunction \"r\" {\n  Push \"n\"\n  Push \"n\"\n  GetVariable\n  Increment\n  SetVariable\n"
        "  Push 0 \"r\"\n  CallFunction\n}\n"
        "Push \"n\" 0\nSetVariable\n"
        "Push 0 \"r\"\nCallFunction\nPop\n"
        "Push \"not reached\"\nTrace\n";
    EXPECT_EQ(run(prog, 8, &host), "");
    EXPECT_EQ(host.warnings, 1);
}

TEST(Avm1Limits, ScriptLimitsLowerTheDepthButCannotRaiseItPast256)
{
    // r counts its calls; the action list counts as one level of the limit.
    const char* prog =
        "DefineFunction \"r\" {\n  Push \"n\"\n  Push \"n\"\n  GetVariable\n  Increment\n  SetVariable\n"
        "  Push 0 \"r\"\n  CallFunction\n}\n"
        "Push \"n\" 0\nSetVariable\n"
        "Push 0 \"r\"\nCallFunction\nPop\n";
    struct { int limit; double calls; } cases[] = {{5, 4}, {256, 255}, {60000, 255}};
    for (auto& c : cases) {
        RecordingHost host;
        Vm vm(host, 8);
        vm.setMaxDepth(c.limit);
        auto code = swf::avm1::assemble(prog);
        ASSERT_TRUE(code);
        auto p = std::make_shared<Program>();
        p->bytes = *code;
        p->swfVersion = 8;
        Object* timeline = vm.newObject();
        vm.runScript(p, timeline);
        EXPECT_EQ(vm.toNumber(vm.get(timeline, "n")), c.calls) << c.limit;
        EXPECT_EQ(host.warnings, 1) << c.limit;
    }
}

TEST(Avm1Limits, ScriptTimeLimitStopsAnEndlessLoop)
{
    RecordingHost host;
    Vm vm(host, 8);
    vm.setTimeLimit(0.05);
    auto code = swf::avm1::assemble("top:\nJump top\n");
    ASSERT_TRUE(code);
    auto prog = std::make_shared<Program>();
    prog->bytes = *code;
    vm.runScript(prog, vm.newObject());
    EXPECT_EQ(host.warnings, 1);
}

TEST(Avm1Limits, ScriptsOfOneSliceShareTheTimeLimit)
{
    // Once a slice's time is spent its remaining scripts do not start; the
    // next slice, and a script outside any, start with a fresh clock.
    RecordingHost host;
    Vm vm(host, 8);
    vm.setTimeLimit(0.05);
    auto program = [](const char* text) {
        auto code = swf::avm1::assemble(text);
        EXPECT_TRUE(code);
        auto p = std::make_shared<Program>();
        if (code)
            p->bytes = *code;
        return p;
    };
    auto endless = program("top:\nJump top\n");
    Object* timeline = vm.newObject();
    {
        Vm::Slice frame(vm);
        vm.runScript(program("Push \"first\"\nTrace\n"), timeline);
        vm.runScript(endless, timeline);
        vm.runScript(program("Push \"skipped\"\nTrace\n"), timeline);
    }
    {
        Vm::Slice frame(vm);
        vm.runScript(program("Push \"next\"\nTrace\n"), timeline);
    }
    vm.runScript(program("Push \"outside\"\nTrace\n"), timeline);
    EXPECT_EQ(host.out, "first\nnext\noutside\n");
    EXPECT_EQ(host.warnings, 1);
}

TEST(Avm1Limits, AFrameCallingItselfStopsAtTheRecursionLimit)
{
    // Frame 1 counts and calls frame 1; the second action list reports the
    // count once the first has been stopped.
    auto counting = swf::avm1::assemble("Push \"n\" \"n\"\nGetVariable\nIncrement\nSetVariable\nPush \"1\"\nCall\n");
    auto report = swf::avm1::assemble("Push \"n\"\nGetVariable\nTrace\n");
    ASSERT_TRUE(counting && report);
    swf::MovieBuilder mb(6); // undefined counts as 0
    mb.doAction(*counting).doAction(*report).showFrame();
    auto bytes = mb.bytes();
    ASSERT_TRUE(bytes);
    std::string out;
    MovieRunner runner([&](const std::string& line) { out += line; });
    ASSERT_TRUE(runner.load(*bytes, "/nonexistent/self-call.swf"));
    double n = std::atof(out.c_str());
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 256);
}

TEST(Avm1Objects, PrototypesAccessorsAndFlags)
{
    const char* prog =
        // o = {}; o.addProperty("v", getter, null); ASSetPropFlags(o, "w", 4); o.w = 2 is ignored.
        "Push \"o\" 0\nInitObject\nSetVariable\n"
        "DefineFunction \"get\" {\n  Push 42\n  Return\n}\n"
        "Push null \"get\"\nGetVariable\nPush \"v\" 3 \"o\"\nGetVariable\nPush \"addProperty\"\nCallMethod\nPop\n"
        "Push \"o\"\nGetVariable\nPush \"v\"\nGetMember\nTrace\n"
        "Push \"o\"\nGetVariable\nPush \"w\" 1\nSetMember\n"
        "Push 0 4 \"w\" \"o\"\nGetVariable\nPush 4 \"ASSetPropFlags\"\nCallFunction\nPop\n"
        "Push \"o\"\nGetVariable\nPush \"w\" 2\nSetMember\n"
        "Push \"o\"\nGetVariable\nPush \"w\"\nGetMember\nTrace\n"
        // p = {}; p.__proto__ = o; p.v reads through the chain.
        "Push \"p\" 0\nInitObject\nSetVariable\n"
        "Push \"p\"\nGetVariable\nPush \"__proto__\" \"o\"\nGetVariable\nSetMember\n"
        "Push \"p\"\nGetVariable\nPush \"v\"\nGetMember\nTrace\n";
    EXPECT_EQ(run(prog, 8), "42\n1\n42\n");
}

TEST(Avm1Builtins, DatesOutOfRangeAreInvalidNotACrash)
{
    // new Date(NaN, NaN) and new Date(1e300) once indexed month tables with NaN.
    const char* prog =
        "Push \"NaN\"\nGetVariable\nPush \"NaN\"\nGetVariable\nPush 2 \"Date\"\nNewObject\nTrace\n"
        "Push 1e300 1 \"Date\"\nNewObject\nStoreRegister 1\nPop\n"
        "Push r:1\nTrace\n"
        "Push 0 r:1 \"getMonth\"\nCallMethod\nTrace\n";
    EXPECT_EQ(run(prog, 8), "Invalid Date\nInvalid Date\nNaN\n");
}

TEST(Avm1Exceptions, CatchFinallyAndReturnThroughFinally)
{
    // The throw happens in a function whose body is decoded only when called:
    // the catch record must survive that (records are decoded lazily).
    const char* prog =
        "DefineFunction \"boom\" {\n  Push \"bad\"\n  Throw\n}\n"
        "DefineFunction \"f\" {\n"
        "  Try \"e\" {\n"
        "    Push 0 \"boom\"\n    CallFunction\n    Pop\n"
        "    Push \"not reached\"\n    Trace\n"
        "  } catch {\n"
        "    Push \"caught \" \"e\"\n    GetVariable\n    Add2\n    Trace\n"
        "    Push \"from catch\"\n    Return\n"
        "  } finally {\n"
        "    Push \"finally\"\n    Trace\n"
        "  }\n"
        "}\n"
        "Push 0 \"f\"\nCallFunction\nTrace\n";
    EXPECT_EQ(run(prog, 8), "caught bad\nfinally\nfrom catch\n");
}

TEST(Avm1Builtins, StringsCountUtf16Units)
{
    // "añ😋": 4 UTF-16 units; charCodeAt sees the surrogates, substr cuts units.
    struct { const char* call; const char* want; } cases[] = {
        {"Push 0 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\nPush \"length\"\nGetMember\nTrace\n", "4\n"},
        {"Push 2 1 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\nPush \"charCodeAt\"\nCallMethod\nTrace\n", "55357\n"},
        {"Push 1 1 2 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\nPush \"substr\"\nCallMethod\nTrace\n", "\xC3\xB1\n"},
        // Cutting a pair in half leaves a lone surrogate, printed as U+FFFD.
        {"Push 2 1 2 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\nPush \"substr\"\nCallMethod\nTrace\n", "\xC3\xB1\xEF\xBF\xBD\n"},
        // The halves taken one by one pair up again when added together.
        {"Push 3 1 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\nPush \"charAt\"\nCallMethod\nPush 2 1 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\n"
         "Push \"charAt\"\nCallMethod\nStackSwap\nAdd2\nTrace\n", "\xF0\x9F\x98\x8B\n"},
        // ... and then equal the character written whole.
        {"Push 3 1 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\nPush \"charAt\"\nCallMethod\nPush 2 1 \"a\\xC3\\xB1\\xF0\\x9F\\x98\\x8B\"\n"
         "Push \"charAt\"\nCallMethod\nStackSwap\nAdd2\nStoreRegister 1\nPush \"\\xF0\\x9F\\x98\\x8B\"\nStrictEquals\nTrace\n"
         "Push r:1 \"\\xF0\\x9F\\x98\\x8B\"\nEquals2\nTrace\nPush r:1 \"\\xF0\\x9F\\x98\\x8B\"\nStringEquals\nTrace\n", "true\ntrue\ntrue\n"},
        {"Push -1 0 2 \"hello world\"\nPush \"substr\"\nCallMethod\nTrace\n", "hello worl\n"},
    };
    for (auto& c : cases) {
        // The assembler has no escapes for bytes: build the text with real UTF-8.
        std::string prog = c.call;
        for (size_t p; (p = prog.find("\\x")) != std::string::npos;)
            prog.replace(p, 4, 1, char(std::stoi(prog.substr(p + 2, 2), nullptr, 16)));
        EXPECT_EQ(run(prog, 8), c.want) << c.call;
    }
}

TEST(Avm1Scope, DottedPathsAreTriedScopeByScope)
{
    // The timeline's a.b is a text, so "a.b.c" finds the global's a.b.c instead.
    const char* prog =
        "Push \"_global\"\nGetVariable\nPush \"a\" \"b\" \"c\" \"from global\" 1\nInitObject\nPush 1\nInitObject\nSetMember\n"
        "Push \"a\" \"b\" \"from this\" 1\nInitObject\nSetVariable\n"
        "Push \"a.b.c\"\nGetVariable\nTrace\n"
        "Push \"a.b\"\nGetVariable\nTrace\n";
    EXPECT_EQ(run(prog, 8), "from global\nfrom this\n");
}

TEST(Avm1Builtins, DatesUseTheLocalZoneWithTodaysRules)
{
    // A zone whose offset changed in 1986 (+05:30 before): Flash applies the
    // current offset to every date, so 1970 reads +05:45 too.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "Asia/Kathmandu", 1);
    tzset();
    const char* prog =
        "Push \"d\" 0 1 \"Date\"\nNewObject\nSetVariable\n"
        "Push \"d\"\nGetVariable\nTrace\n"
        "Push 0 \"d\"\nGetVariable\nPush \"getTimezoneOffset\"\nCallMethod\nTrace\n"
        "Push 0 \"d\"\nGetVariable\nPush \"getUTCHours\"\nCallMethod\nTrace\n"
        // Local fields in, UTC time out: 2001-02-03 04:05:06 local.
        "Push 6 5 4 3 1 2001 6 \"Date\"\nNewObject\nPush \"getTime\"\nCallMethod\nTrace\n";
    std::string out = run(prog, 8);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(out, "Thu Jan 1 05:45:00 GMT+0545 1970\n-345\n0\n981152406000\n");
}

// Removing leaves tombstones that are swept out later: lookups, the creation
// order and case folding must hold across many removals and re-additions
// (arrays shift one index at a time through this path).
TEST(Avm1Objects, RemovalsKeepOrderAndLookups)
{
    Object o(nullptr, /*caseInsensitive=*/true);
    for (int i = 0; i < 40; ++i)
        o.put("P" + std::to_string(i), Value(i));
    for (int i = 0; i < 40; i += 2)
        EXPECT_TRUE(o.removeOwn("p" + std::to_string(i)));
    EXPECT_FALSE(o.removeOwn("p0"));
    o.put("p0", Value(100)); // comes back as the newest
    for (int i = 1; i < 40; i += 4)
        EXPECT_TRUE(o.removeOwn("P" + std::to_string(i)));
    std::string order;
    o.forEachOwn([&](const Property& p) { order += p.name + ","; });
    EXPECT_EQ(order, "P3,P7,P11,P15,P19,P23,P27,P31,P35,P39,p0,");
    EXPECT_EQ(o.ownCount(), 11u);
    ASSERT_TRUE(o.findOwn("p39"));
    EXPECT_EQ(o.findOwn("p39")->value.asNumber(), 39);
    EXPECT_EQ(o.findOwn("P0")->value.asNumber(), 100);
    EXPECT_FALSE(o.findOwn("p5"));
}

// Index names are looked up through a table of their own while they come
// in roughly ascending order; names stored far ahead, non-canonical ones
// ("07") and removals in any order must still agree with plain bookkeeping.
TEST(Avm1Objects, IndexNamesAgreeWithOrderedBookkeeping)
{
    for (bool ci : {false, true}) {
        Object o(nullptr, ci);
        std::vector<std::pair<std::string, int>> model; // creation order
        unsigned seed = 12345;
        auto rnd = [&](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        auto name = [&]() -> std::string {
            switch (rnd(6)) {
            case 0: return std::to_string(rnd(4000) + 100000);
            case 1: return "0" + std::to_string(rnd(50));
            case 2: return "k" + std::to_string(rnd(30));
            default: return std::to_string(rnd(300));
            }
        };
        for (int step = 0; step < 20000; ++step) {
            std::string n = name();
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == n; });
            if (rnd(3) == 0) {
                EXPECT_EQ(o.removeOwn(n), it != model.end()) << n;
                if (it != model.end())
                    model.erase(it);
            } else {
                o.put(n, Value(step));
                if (it != model.end())
                    it->second = step;
                else
                    model.push_back({n, step});
            }
            if (step % 997 == 0 || step == 19999) {
                std::vector<std::pair<std::string, int>> seen;
                o.forEachOwn([&](const Property& p) { seen.push_back({p.name, int(p.value.asNumber())}); });
                ASSERT_EQ(seen, model) << "step " << step;
                for (size_t i = 0; i < 400; ++i) {
                    const Property* p = o.findIndexed(i);
                    auto m = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == std::to_string(i); });
                    ASSERT_EQ(p != nullptr, m != model.end()) << i;
                    if (p) {
                        EXPECT_EQ(p->value.asNumber(), m->second);
                    }
                }
                for (const auto& [n2, v] : model)
                    ASSERT_TRUE(o.findOwn(n2) && o.findOwn(n2)->value.asNumber() == v) << n2;
            }
        }
    }
}

// Lengths far beyond the elements an array has (or negative ones, as 32-bit
// lengths allow) must leave every method quick and the array consistent.
TEST(Avm1Builtins, ArrayMethodsOnOddLengths)
{
    RecordingHost host;
    Vm vm(host, 8);
    auto call = [&](ArrayObject* a, const char* name, std::vector<Value> args = {}) {
        return vm.callMethod(Value(a), name, args);
    };
    struct Case {
        double length;
        const char* method;
        double lengthAfter;
    };
    const Case cases[] = {
        {-5, "push", -5}, // nothing to push
        {-5, "pop", -5},
        {-5, "shift", -5},
        {-5, "reverse", -5},
        {4294967295.0, "pop", -1},
        {2e9, "shift", 2e9 - 1},
        {2e9, "reverse", 2e9},
        {2e9, "unshift", 2e9},
        {2e9, "join", 2e9},
        {2e9, "sort", 2e9},
    };
    for (const Case& k : cases) {
        ArrayObject* a = vm.newArray({Value("x")});
        vm.set(a, "length", Value(k.length));
        Value r = call(a, k.method);
        EXPECT_EQ(double(a->length()), k.lengthAfter) << k.method << " " << k.length;
        (void)r;
    }
    // Pushing onto a negative length starts again from index 0.
    ArrayObject* neg = vm.newArray();
    vm.set(neg, "length", Value(-5));
    EXPECT_EQ(vm.toNumber(call(neg, "push", {Value(7)})), 1);
    EXPECT_EQ(vm.toString(call(neg, "join")), "7");
    // A sparse array's methods move its few elements and keep the holes.
    ArrayObject* few = vm.newArray({Value(1), Value(2)});
    vm.set(few, "length", Value(1e6));
    call(few, "reverse");
    EXPECT_EQ(vm.toNumber(vm.get(few, "999999")), 1);
    EXPECT_EQ(vm.toNumber(vm.get(few, "999998")), 2);
    EXPECT_EQ(few->ownCount(), 2u);
    call(few, "unshift", {Value(0)});
    EXPECT_EQ(few->length(), 1000001);
    EXPECT_EQ(vm.toNumber(vm.get(few, "1000000")), 1);
    EXPECT_EQ(vm.toNumber(call(few, "shift")), 0);
    EXPECT_EQ(vm.toNumber(vm.get(few, "999999")), 1);
    // splice(999998, 1, "a", "b"): 2 leaves, 1 moves up one.
    Value cut = call(few, "splice", {Value(999998), Value(1), Value("a"), Value("b")});
    EXPECT_EQ(vm.toString(cut), "2");
    EXPECT_EQ(few->length(), 1000001);
    EXPECT_EQ(vm.toString(vm.get(few, "999999")), "b");
    EXPECT_EQ(vm.toNumber(vm.get(few, "1000000")), 1);
    EXPECT_EQ(few->ownCount(), 3u);
}

TEST(Avm1External, XmlFormsComeBackAsValues)
{
    // _arrayToAS and _objectToAS read the "property" children by id, their
    // values through _toAS; a cyclic node ends without recursing forever.
    const char* prog =
        "Push \"x\" \"<array><property id=\\\"0\\\"><number>5</number></property>"
        "<property id=\\\"2\\\"><array><property id=\\\"0\\\"><true/></property></array></property></array>\" 1 \"XML\"\nNewObject\nSetVariable\n"
        "Push \"ei\" \"flash\"\nGetVariable\nPush \"external\"\nGetMember\nPush \"ExternalInterface\"\nGetMember\nSetVariable\n"
        "Push \"a\" \"x\"\nGetVariable\nPush \"firstChild\"\nGetMember\nPush 1 \"ei\"\nGetVariable\nPush \"_arrayToAS\"\nCallMethod\nSetVariable\n"
        "Push \"a\"\nGetVariable\nPush \"length\"\nGetMember\nTrace\n"
        "Push \"a\"\nGetVariable\nPush 0\nGetMember\nTrace\n"
        "Push \"a\"\nGetVariable\nPush 2\nGetMember\nPush 0\nGetMember\nTrace\n"
        "Push \"o\" \"x\"\nGetVariable\nPush \"firstChild\"\nGetMember\nPush 1 \"ei\"\nGetVariable\nPush \"_objectToAS\"\nCallMethod\nSetVariable\n"
        "Push \"o\"\nGetVariable\nPush \"0\"\nGetMember\nTrace\n"
        // An array node whose one property holds the array node again.
        "Push \"n\" 0 \"Object\"\nNewObject\nSetVariable\n"
        "Push \"p\" 0 \"Object\"\nNewObject\nSetVariable\n"
        "Push \"n\"\nGetVariable\nPush \"nodeName\" \"array\"\nSetMember\n"
        "Push \"n\"\nGetVariable\nPush \"childNodes\" \"p\"\nGetVariable\nPush 1\nInitArray\nSetMember\n"
        "Push \"p\"\nGetVariable\nPush \"nodeName\" \"property\"\nSetMember\n"
        "Push \"p\"\nGetVariable\nPush \"firstChild\" \"n\"\nGetVariable\nSetMember\n"
        "Push \"p\"\nGetVariable\nPush \"attributes\" \"id\" \"0\" 1\nInitObject\nSetMember\n"
        "Push \"n\"\nGetVariable\nPush 1 \"ei\"\nGetVariable\nPush \"_arrayToAS\"\nCallMethod\nPush \"length\"\nGetMember\nTrace\n";
    EXPECT_EQ(run(prog, 8), "3\n5\ntrue\n5\n1\n");
}

TEST(Avm1Realms, EventsReachTheListenersOfBothGlobals)
{
    // A SWF 8 player runs SWF 6 code: that code gets a _global of its own,
    // and a broadcast run in every realm reaches a listener set on either.
    RecordingHost host;
    Vm vm(host, 8);
    Object* timeline = vm.newObject();
    auto runAs = [&](int version, const std::string& text) {
        auto code = swf::avm1::assemble(text);
        ASSERT_TRUE(code) << code.error().describe();
        auto prog = std::make_shared<Program>();
        prog->bytes = *code;
        prog->swfVersion = version;
        vm.runScript(prog, timeline);
    };
    // Each version marks its Key object; the marks must not meet.
    const char* mark = "Push \"Key\"\nGetVariable\nPush \"mark\" %d\nSetMember\n"
                       "Push \"Key\"\nGetVariable\nPush \"mark\"\nGetMember\nTrace\n";
    char buf[256];
    std::snprintf(buf, sizeof buf, mark, 6);
    runAs(6, buf);
    std::snprintf(buf, sizeof buf, mark, 8);
    runAs(8, buf);
    runAs(6, "Push \"Key\"\nGetVariable\nPush \"mark\"\nGetMember\nTrace\n");
    EXPECT_EQ(host.out, "6\n8\n6\n");
    host.out.clear();
    vm.forEachRealm([&] { host.trace(vm.toString(vm.get(vm.get(vm.global(), "Key").asObject(), "mark"))); });
    EXPECT_EQ(host.out, "6\n8\n");
}
