// Text fields: laying out a page of styled text, and drawing it at 550 x 400.

#include "render/Renderer.h"
#include "runtime/text/TextField.h"

#include <benchmark/benchmark.h>

namespace {

using Fonts = rt::text::DeviceFontProvider;

std::string page()
{
    std::string html;
    for (int i = 0; i < 12; ++i)
        html += "<p><font face='_sans' size='14'>Строка " + std::to_string(i) +
                ": the quick brown fox <b>jumps</b> over the <i>lazy</i> dog, съешь же ещё этих мягких булок.</font></p>";
    return html;
}

void BM_LayoutPage(benchmark::State& state)
{
    Fonts fonts;
    rt::text::TextField f(0, 0, 550 * 20, 400 * 20, fonts);
    f.html = f.multiline = f.wordWrap = true;
    const std::string html = page();
    for (auto _ : state) {
        f.setHtmlText(html);
        benchmark::DoNotOptimize(f.layout().glyphs.size());
    }
    state.counters["glyphs"] = double(f.layout().glyphs.size());
}
BENCHMARK(BM_LayoutPage);

void BM_DrawPage(benchmark::State& state)
{
    Fonts fonts;
    rt::text::TextField f(0, 0, 550 * 20, 400 * 20, fonts);
    f.html = f.multiline = f.wordWrap = true;
    f.setHtmlText(page());
    gfx::Bitmap target(550, 400);
    render::Renderer r;
    gfx::DisplayList list;
    for (auto _ : state) {
        list.clear();
        f.draw(list, gfx::Matrix::scale(1.0 / 20, 1.0 / 20), {});
        r.render(list, target.view());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond);

// A long text of many short runs parsed from HTML and written back, as a
// chat log or a list built up by a script is.
void BM_HtmlManyRuns(benchmark::State& state)
{
    Fonts fonts;
    rt::text::TextField f(0, 0, 550 * 20, 400 * 20, fonts);
    f.html = f.multiline = true;
    std::string html;
    for (int i = 0; i < int(state.range(0)); ++i)
        html += "<font color='#" + std::to_string(100000 + i % 7) + "'>word " + std::to_string(i) + "</font> <b>x</b> ";
    for (auto _ : state) {
        f.setHtmlText(html);
        benchmark::DoNotOptimize(f.htmlText().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HtmlManyRuns)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
