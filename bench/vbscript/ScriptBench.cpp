// One loop-and-string workload in the VBScript engine and in lua5.4, in one
// run, with the ratio of their times at the end. Lua runs as a process and
// times its own loop with os.clock, so its start-up is not counted; both
// are processor times. The engine's includes compiling the script.
//
//   build/src/bench/vbscript/bench_vbscript [--benchmark_min_time=2]

#include "vbscript/Engine.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Registers two manual-time benchmarks that run the same algorithm with the same iteration count,
// one inside this process and one in a child process. Each adds its seconds and run count to its
// own global Totals and keeps the latest result there. The library may call a benchmark function
// more than once while it settles on an iteration count, so the totals span those calls too. After
// all runs main compares the two totals and prints a summary, but only if both sides finished at
// least one run.
constexpr int kIterations = 300000;

// For i = 1 the loop appends Chr(66), "B", and adds 1 + Pad(1) = 1 + 3, so n is 4. Once s reaches
// 101 characters, Mid(s, 50) keeps positions 50 to 101, which is 52 characters, so the string
// stays bounded however large the count is.
const std::string kScript = R"vb(
Function Pad(x)
    Pad = x * 2 + 1
End Function

Function Work(count)
    Dim s, n, i
    s = ""
    n = 0
    For i = 1 To count
        s = s & Chr(65 + (i Mod 26))
        If Len(s) > 100 Then s = Mid(s, 50)
        n = n + Len(s) + Pad(i Mod 10)
    Next
    Work = n
End Function
)vb";

const char* kLua = R"lua(
local function pad(x) return x * 2 + 1 end
local function work(count)
    local s, n = "", 0
    for i = 1, count do
        s = s .. string.char(65 + (i % 26))
        if #s > 100 then s = string.sub(s, 50) end
        n = n + #s + pad(i % 10)
    end
    return n
end
local t = os.clock()
local n = work(%d)
io.write(string.format("%%d %%.9f\n", n, os.clock() - t))
)lua";

// The result stays -1 until a run finishes, and mean() gives 0 instead of dividing by zero runs.
struct Totals {
    double seconds = 0;
    int64_t runs = 0;
    long long result = -1;
    double mean() const { return runs ? seconds / double(runs) : 0; }
};
Totals g_engine, g_lua;

void BM_VBScript(benchmark::State& state)
{
    for (auto _ : state) {
        // Processor time, as Lua's os.clock measures it: other loads on the machine count less.
        std::clock_t t0 = std::clock();
        // A fresh engine for each iteration, built after the clock starts, so its construction is
        // timed as well and no script state carries over.
        vbs::Engine engine;
        engine.setTimeLimitMs(0);
        if (!engine.addCode(kScript)) {
            state.SkipWithError("script failed to compile");
            return;
        }
        auto v = engine.evaluate("Work(" + std::to_string(kIterations) + ")");
        if (!v) {
            state.SkipWithError(engine.lastError().describe().c_str());
            return;
        }
        double secs = double(std::clock() - t0) / CLOCKS_PER_SEC;
        state.SetIterationTime(secs);
        g_engine.seconds += secs;
        ++g_engine.runs;
        // A Double is cut to an integer here so that main can compare both sides as long long.
        g_engine.result = v->type() == vbs::VT::Double ? (long long)v->realValue() : (long long)v->intValue();
    }
}
BENCHMARK(BM_VBScript)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Lua(benchmark::State& state)
{
    char code[2048];
    std::snprintf(code, sizeof code, kLua, kIterations);
    const char* path = "/tmp/vellumo_bench_workload.lua";
    if (FILE* f = std::fopen(path, "w")) {
        std::fputs(code, f);
        std::fclose(f);
    }
    for (auto _ : state) {
        FILE* p = popen("lua5.4 /tmp/vellumo_bench_workload.lua", "r");
        if (!p) {
            state.SkipWithError("lua5.4 is not installed");
            return;
        }
        long long n = -1;
        double secs = 0;
        int got = std::fscanf(p, "%lld %lf", &n, &secs);
        // Closed before the result is checked, so the failure path below also releases the pipe
        // and waits for the child.
        pclose(p);
        // popen starts a shell, which yields a valid stream even when it cannot find the program;
        // that case ends here, with nothing read.
        if (got != 2) {
            state.SkipWithError("lua5.4 gave no result");
            return;
        }
        state.SetIterationTime(secs);
        g_lua.seconds += secs;
        ++g_lua.runs;
        g_lua.result = n;
    }
}
BENCHMARK(BM_Lua)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engine.runs && g_lua.runs) {
        std::printf("\nloop-and-string workload, %d iterations: engine %.2f ms, lua5.4 %.2f ms, ratio %.2f (results %s: %lld / %lld)\n",
                    kIterations, g_engine.mean() * 1e3, g_lua.mean() * 1e3, g_engine.mean() / g_lua.mean(),
                    g_engine.result == g_lua.result ? "agree" : "DIFFER", g_engine.result, g_lua.result);
    }
    return 0;
}
