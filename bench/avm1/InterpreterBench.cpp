// Interpreter throughput: loops, calls, property access, string building and
// Array.sort, each reported as operations (loop iterations) per second.

#include "runtime/avm1/Vm.h"
#include "swf/avm1/Assembler.h"

#include <benchmark/benchmark.h>

using namespace rt::avm1;

namespace {

// Drops all output and keeps the clock at 0, so the timings hold interpreter work and no printing.
class NullHost : public VmHost {
public:
    void trace(const std::string&) override {}
    void warn(const std::string&) override {}
    double timerMs() override { return 0; }
    void fscommand(const std::string&, const std::string&) override {}
    void getUrl(const std::string&, const std::string&, int) override {}
};

// A loop of `n` iterations around `body`; i lives in register 1.
std::string loop(const std::string& setup, const std::string& body, int n)
{
    // StoreRegister leaves its value on the stack, hence the Pop after each. The test sits at the
    // bottom: n = 3 runs the body with 0, 1 and 2, but n = 0 would still run it once. A body must
    // leave the stack balanced and register 1 unchanged.
    return setup + "Push 0\nStoreRegister 1\nPop\ntop:\n" + body +
           "Push r:1\nIncrement\nStoreRegister 1\nPop\nPush r:1 " + std::to_string(n) + "\nLess2\nIf top\n";
}

void runLoop(benchmark::State& state, const std::string& text, int n)
{
    NullHost host;
    // Assembled once, outside the timed loop; a text that does not assemble skips the benchmark
    // with its error.
    auto code = swf::avm1::assemble(text);
    if (!code) {
        state.SkipWithError(code.error().describe().c_str());
        return;
    }
    for (auto _ : state) {
        // A new Vm per round keeps variables of one run out of the next; its construction is part
        // of the measured time.
        Vm vm(host, 8);
        auto prog = std::make_shared<Program>();
        prog->bytes = *code;
        prog->swfVersion = 8;
        vm.runScript(prog, vm.newObject());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

constexpr int kN = 100000;

void BM_Loop(benchmark::State& s) { runLoop(s, loop("", "", kN), kN); }
void BM_Calls(benchmark::State& s)
{
    // The pushes are the argument, the argument count and the name; Pop discards the returned
    // value.
    runLoop(s, loop("DefineFunction \"f\" \"a\" {\n Push \"a\"\n GetVariable\n Return\n}\n", "Push r:1 1 \"f\"\nCallFunction\nPop\n", kN), kN);
}
void BM_PropertyAccess(benchmark::State& s)
{
    // Each round performs o.x = o.x + 1, so x ends at 100000.
    runLoop(s, loop("Push \"o\" \"x\" 0 1\nInitObject\nSetVariable\n",
                    "Push \"o\"\nGetVariable\nPush \"x\" \"o\"\nGetVariable\nPush \"x\"\nGetMember\nIncrement\nSetMember\n", kN), kN);
}
void BM_StringBuilding(benchmark::State& s)
{
    // Two characters per round make the string 20000 long at the end.
    const int n = 10000;
    runLoop(s, loop("Push \"s\" \"\"\nSetVariable\n", "Push \"s\" \"s\"\nGetVariable\nPush \"ab\"\nAdd2\nSetVariable\n", n), n);
}
void BM_ArraySort(benchmark::State& s)
{
    // Element i is i * 7919 % 10007, so 1 gives 7919 and 2 gives 5831. The sequence repeats after
    // 10007 elements, so the sort also meets duplicates. The reported rate counts elements, with
    // filling and sorting both in the time.
    const int n = 20000;
    // Fill an array with a scrambled sequence, then sort it numerically once.
    std::string text = loop("Push \"a\" 0\nInitArray\nSetVariable\n",
                            "Push r:1 7919\nMultiply\nPush 10007\nModulo\nPush 1 \"a\"\nGetVariable\nPush \"push\"\nCallMethod\nPop\n", n) +
                       "Push 16 1 \"a\"\nGetVariable\nPush \"sort\"\nCallMethod\nPop\n";
    runLoop(s, text, n);
}

} // namespace

BENCHMARK(BM_Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyAccess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraySort)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
