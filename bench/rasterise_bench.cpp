// Rasterising one full-window frame of the interface's widgets against encoding the same image as
// a PNG, at the render sizes of the interface.

#include <benchmark/benchmark.h>

#include "screens/headless/headless_context.hpp"
#include "screens/headless/png_writer.hpp"
#include "screens/ui/theme.hpp"
#include "screens/widget_gallery.hpp"

namespace {

// A context that has drawn the widget gallery twice, as a render does.
struct GalleryFrame {
  explicit GalleryFrame(std::uint32_t width, std::uint32_t height) : context(width, height) {
    kdx::setup_theme_and_fonts(context.context());
    context.run_pass(kdx::test::draw_widget_gallery);
    context.run_pass(kdx::test::draw_widget_gallery);
  }
  kdx::HeadlessContext context;
};

void rasterise_frame(benchmark::State& state) {
  GalleryFrame frame(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
  const ImDrawData* data = frame.context.draw_data();
  state.counters["vertices"] = data ? data->TotalVtxCount : 0;
  for (auto _ : state) benchmark::DoNotOptimize(frame.context.rasterise());
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void encode_png(benchmark::State& state) {
  GalleryFrame frame(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
  const kdx::RgbaImage image = frame.context.rasterise();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = kdx::encode_png(image);
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

}  // namespace

BENCHMARK(rasterise_frame)->Args({1200, 760})->Args({1920, 800})->Unit(benchmark::kMillisecond);
BENCHMARK(encode_png)->Args({1200, 760})->Args({1920, 800})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
