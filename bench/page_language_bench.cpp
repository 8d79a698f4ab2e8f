// The chart page of the examples run in-process by the page host, in JScript
// and in VBScript (the same picture, byte for byte), each from the page cache
// and with the allocator set up as the server runs pages. The image object is
// registered in a private registry for the run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apartment.h"
#include "malloc_policy.h"
#include "page.h"

namespace {

bool registerImageObject()
{
    static const bool registered = [] {
        const std::string registry = (std::filesystem::temp_directory_path() / "qv_bench_registry").string();
        setenv("QVCOM_REGISTRY", registry.c_str(), 1);
        pagehost::keepFreedMemoryForReuse();
        const std::string command = std::string(QV_BIN_DIR) + "/qvreg " + QV_SERVER_PATH + " > /dev/null";
        return std::system(command.c_str()) == 0;
    }();
    return registered;
}

void runChartPage(benchmark::State& state, const char* page)
{
    if (!registerImageObject()) {
        state.SkipWithError("the image object could not be registered");
        return;
    }
    const pagehost::Apartment apartment;
    pagehost::PageCache cache;
    pagehost::PageRequest request;
    request.pageFile = std::string(QV_SOURCE_DIR) + "/examples/" + page;
    request.pageName = page;
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = pagehost::runPage(request, pagehost::ScriptLimits{}, &cache).body.size();
    state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_ChartPageJScript(benchmark::State& state)
{
    runChartPage(state, "chart.asp");
}

void BM_ChartPageVBScript(benchmark::State& state)
{
    runChartPage(state, "chart_vbs.asp");
}

BENCHMARK(BM_ChartPageJScript)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ChartPageVBScript)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
