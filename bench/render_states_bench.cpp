// The whole render-states run (fixtures, two passes of the per-frame update per image, rasterising,
// PNG encoding and atomic writes of all 30 files) against PNG encoding of the same 30 images alone.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "manager/render_state_image.hpp"
#include "manager/render_states.hpp"
#include "screens/headless/png_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

void render_states_run(benchmark::State& state) {
  kdx::test::TempDir folder;
  for (auto _ : state) {
    auto written = kdx::render_all_states(folder.path());
    if (!written) state.SkipWithError(written.error().c_str());
    benchmark::DoNotOptimize(written);
  }
}

// The images of one run, rendered once; only their PNG encoding is timed.
void encode_thirty_pngs(benchmark::State& state) {
  std::vector<kdx::RgbaImage> images;
  kdx::test::TempDir folder;
  auto written = kdx::run_render_states(folder.path(), [&](kdx::AppState app_state, kdx::RenderSize size) {
    kdx::ManagerApp app = kdx::make_render_object(std::move(app_state));
    ImFontAtlas atlas;
    images.push_back(kdx::render_state_image(app, size.width, size.height, &atlas));
    return images.back();
  });
  if (!written) state.SkipWithError(written.error().c_str());
  for (auto _ : state)
    for (const auto& image : images) benchmark::DoNotOptimize(kdx::encode_png(image));
}

}  // namespace

BENCHMARK(render_states_run)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(encode_thirty_pngs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
