// The drawing calls of the chart demo (shapes and texts after the gradient)
// on a 400 x 300 picture, against filling the picture once as a yardstick.
#include <benchmark/benchmark.h>

#include "draw/draw_operations.h"

namespace {

// Every shape lies inside the 400 x 300 picture, with hex fill and outline colours and a line
// width of 1.
void drawChartShapes(qv::Picture& p)
{
    qv::paintRectangle(p, 20, 20, 300, 50, "94B7EB", 1, "000066");
    qv::paintRectangle(p, 20, 200, 300, 230, "94B7EB", 1, "000066");
    qv::paintEllipse(p, 20, 50, 40, 200, "94B7EB", 1, "000066");
    qv::paintEllipse(p, 280, 50, 300, 200, "94B7EB", 1, "000066");
    qv::paintLine(p, 160, 50, 160, 200, 1, "000066");
    qv::paintLine(p, 40, 125, 280, 125, 1, "000066");
    qv::paintEllipse(p, 40, 125, 160, 50, "94B7EB", 1, "000066");
    qv::paintEllipse(p, 160, 50, 280, 125, "94B7EB", 1, "000066");
    qv::paintEllipse(p, 40, 125, 160, 200, "94B7EB", 1, "000066");
    qv::paintEllipse(p, 160, 125, 280, 200, "94B7EB", 1, "000066");
}

void drawChartTexts(qv::Picture& p)
{
    // The last argument is the angle; these horizontal texts use 0.
    qv::paintText(p, 70, 26, "qvImage 图像处理组件", 12, "宋体", 1, "CC0000", "", 0);
    qv::paintText(p, 35, 207, "The qvImage developers  https://qvimage.example.org/", 10, "宋体", 0, "CC0000",
                  "", 0);
    qv::paintText(p, 70, 80, "性能稳定", 12, "宋体", 0, "CC0000", "", 0);
    qv::paintText(p, 190, 80, "安全可靠", 12, "宋体", 0, "CC0000", "", 0);
    qv::paintText(p, 70, 155, "高速高效", 12, "宋体", 0, "CC0000", "", 0);
    qv::paintText(p, 190, 155, "方便快捷", 12, "宋体", 0, "CC0000", "", 0);
    // The angles 270 and 90 run these texts vertically, near the right edge at x = 380 and x =
    // 340.
    qv::paintText(p, 380, 20, "qvImage图像处理组件", 12, "宋体", 1, "000080", "", 270);
    qv::paintText(p, 340, 220, "qvImage图像处理组件", 12, "宋体", 1, "000080", "", 90);
    // The loop draws eight copies, at x = 20, 60, and so on to 300, each at an angle of 30.
    for (int x = 20; x <= 300; x += 40)
        qv::paintText(p, x, 280, "qvImage", 12, "宋体", 1, "000080", "", 30);
}

// The raster is created at 400 x 300 but never filled, so the shapes are drawn onto whatever the
// constructor leaves.
qv::Picture chartPicture()
{
    qv::Picture p;
    p.raster = qv::Raster(400, 300);
    return p;
}

void BM_FillPicture(benchmark::State& state)
{
    // One picture serves every iteration, so each fill or drawing overwrites the result of the
    // iteration before.
    qv::Picture p = chartPicture();
    for (auto _ : state) {
        // A single fill of the whole picture is the yardstick for the drawing benchmarks.
        p.raster.fill(qv::makeColor(0xBA, 0xC4, 0xE7));
        benchmark::DoNotOptimize(p.raster.data());
    }
}
BENCHMARK(BM_FillPicture);

void BM_ChartShapes(benchmark::State& state)
{
    qv::Picture p = chartPicture();
    for (auto _ : state) {
        drawChartShapes(p);
        benchmark::DoNotOptimize(p.raster.data());
    }
}
BENCHMARK(BM_ChartShapes);

void BM_ChartTexts(benchmark::State& state)
{
    qv::Picture p = chartPicture();
    for (auto _ : state) {
        drawChartTexts(p);
        benchmark::DoNotOptimize(p.raster.data());
    }
}
BENCHMARK(BM_ChartTexts);

void BM_ChartCalls6To31(benchmark::State& state)
{
    qv::Picture p = chartPicture();
    for (auto _ : state) {
        // Shapes are drawn before texts, in that order, so this measures both sets of calls
        // together.
        drawChartShapes(p);
        drawChartTexts(p);
        benchmark::DoNotOptimize(p.raster.data());
    }
}
BENCHMARK(BM_ChartCalls6To31);

}  // namespace
