// One frame of the stage list (the per-frame drawing and rasterising it) with 5 stage cards against
// one with 500, each card with 150 KB of art, beside 50 foreign packs: the frame's cost must grow
// no worse than linearly with the cards.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/state/manager_app.hpp"
#include "screens/headless/headless_context.hpp"
#include "screens/ui/screen_body.hpp"
#include "screens/ui/theme.hpp"

namespace {

// Each card gets 153,600 bytes of art filled with i's low byte. Names cycle through 17 rallies,
// and odd indexes are gravel while even ones are tarmac.
kdx::StageRow bench_row(std::size_t i) {
  kdx::StageRow row;
  row.stage_id = fmt::format("stage{}", i);
  row.rally_name = fmt::format("Rally {}", i % 17);
  row.stage_name = fmt::format("Stage number {}", i);
  row.maker_name = "Tellune Works";
  row.build_number = "b18-20261120-0930";
  row.short_build_id = "3f9a0c1d2e";
  row.surface_label = i % 2 ? "GRAVEL" : "TARMAC";
  row.art_approved_by = "Brightpine";
  row.contact_sheet_jpeg = kdx::SharedBytes(std::vector<std::uint8_t>(150 * 1024, static_cast<std::uint8_t>(i)));
  row.signature_status = kdx::OfficialVerified{"Brightpine", "ab12"};
  row.length_km = 7.5f;
  row.installed_bytes = 100'000'000;
  return row;
}

void stage_list_frame(benchmark::State& state) {
  // The card count, 5, 50 or 500, comes from the registered arguments.
  const auto cards = static_cast<std::size_t>(state.range(0));
  kdx::ManagerApp app;
  app.render_only = true;
  app.services.textures = nullptr;
  app.state.screen = kdx::Screen::Stages{};
  for (std::size_t i = 0; i < cards; ++i) app.state.stage_rows.push_back(bench_row(i));
  // Every third foreign pack (0, 3, ..., 48) is a registry, seventeen of the fifty.
  for (std::size_t i = 0; i < 50; ++i)
    app.state.foreign_items.push_back({.stem = fmt::format("zz_foreign_{}_P", i), .label = fmt::format("Foreign {}", i),
                                       .file_count = 3, .is_registry = i % 3 == 0});
  kdx::HeadlessContext context(1200, 760);
  kdx::setup_theme_and_fonts(context.context());
  // Each pass fills the main viewport with one undecorated window whose settings are never saved,
  // then draws the screen body into it.
  const auto pass = [&] {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("kdx_bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    kdx::draw_screen_body(app);
    ImGui::End();
  };
  // One untimed pass runs first, so the timed loop starts from a context that has already drawn
  // this frame once.
  context.run_pass(pass);
  for (auto _ : state) {
    // Each timed iteration is a full pass plus rasterising its output. Comparing 5, 50 and 500
    // cards shows whether the cost grows linearly.
    context.run_pass(pass);
    benchmark::DoNotOptimize(context.rasterise());
  }
  // Records the card count beside each result.
  state.counters["cards"] = static_cast<double>(cards);
}

}  // namespace

BENCHMARK(stage_list_frame)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
