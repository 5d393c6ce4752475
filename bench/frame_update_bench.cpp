// Time of one per-frame update without drawing, on a state of 500 installed stages (each with a
// 150 KB contact sheet) and 50 foreign packs: on the stage list, on an action preview (whose plan
// the footer gets a copy of every frame) and while a job runs. The aim is well under 1 ms.
// Run from an optimised build: build-release/bench/frame_update_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/jobs/working_texts.hpp"
#include "app/state/manager_app.hpp"

namespace {

constexpr std::size_t kStages = 500;
constexpr std::size_t kForeignPacks = 50;
constexpr std::size_t kContactSheetBytes = 150000;

// Every hook is a no-op, so a timed update measures the update's own work without any drawing.
class NoDrawing : public kdx::FrameDrawer {
 public:
  void setup_theme_and_fonts() override {}
  void draw_top_bar(kdx::ManagerApp&) override {}
  void draw_game_folder_bar(kdx::ManagerApp&) override {}
  void draw_right_rail(kdx::ManagerApp&) override {}
  void draw_action_footer_panel(kdx::ManagerApp&, const kdx::ActionPlan& plan) override {
    // Touching the sheet bytes keeps the compiler from dropping the plan the footer receives each
    // frame.
    benchmark::DoNotOptimize(plan.contact_sheet_jpeg);
  }
  void draw_central_scroll(kdx::ManagerApp&) override {}
  void draw_about_modal(kdx::ManagerApp&, const kdx::AboutTexts&) override {}
  bool draw_contact_sheet_modal(kdx::ManagerApp&, const kdx::ContactSheetView&,
                                const std::optional<kdx::TextureHandle>&) override {
    return false;
  }
};

// Hands out handles without uploading any pixels. Ids count up from 1, since next_ starts at 0 and
// is incremented before use, and each handle keeps the requested size.
class NoTextures : public kdx::TextureUploader {
 public:
  kdx::TextureHandle upload(std::string_view, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t>,
                            kdx::TextureFilter) override {
    return {++next_, width, height};
  }

 private:
  std::uint64_t next_ = 0;
};

kdx::SharedBytes contact_sheet(std::size_t i) {
  // 150,000 bytes, all equal to i truncated to a byte; e.g. i = 300 gives 44.
  return kdx::SharedBytes(std::vector<std::uint8_t>(kContactSheetBytes, static_cast<std::uint8_t>(i)));
}

kdx::StageRow stage_row(std::size_t i) {
  kdx::StageRow row;
  row.stage_id = fmt::format("stage_{:03}", i);
  // Ten stages share a rally: i = 137 gives "stage_137", "rally_13" and "Rally 13". The
  // three-digit width fits every index below 1000.
  row.rally_id = fmt::format("rally_{:02}", i / 10);
  row.rally_name = fmt::format("Rally {}", i / 10);
  row.stage_name = fmt::format("Stage {}", i);
  row.maker_name = "Brightpine";
  row.build_number = "b18-20261201-2015";
  row.short_build_id = "0123456789";
  row.summary = std::string(200, 's');
  row.contact_sheet_jpeg = contact_sheet(i);
  row.installed_bytes = 84200000;
  return row;
}

kdx::ActionPlan preview_plan() {
  kdx::ActionPlan plan;
  plan.title = "UPDATE STAGE";
  plan.action_label = "UPDATE STAGE";
  plan.stage_name = "Stage 7";
  plan.rally_name = "Rally 0";
  for (const char* ext : {"pak", "utoc", "ucas"}) {
    // Two rows per extension, six in all. The stage's own files are replaced at 84,200,000 bytes
    // each, and the registry files are rebuilt with size 0.
    plan.files.push_back({"REPLACE", fmt::format("~mods\\zz_kdx_rally_00_stage_007_P.{}", ext), 84200000});
    plan.files.push_back({"REBUILD", fmt::format("~mods\\zz_kdx_registry_P.{}", ext), 0});
  }
  plan.pack_path = "/home/player/Downloads/stage_007.kdxstage";
  plan.contact_sheet_jpeg = contact_sheet(7);
  plan.operation = kdx::JournalOperation::Update;
  return plan;
}

struct Bench {
  // Declared before app, so they are destroyed after it. This matters because app holds a pointer
  // to textures for its whole life.
  NoTextures textures;
  NoDrawing drawer;
  kdx::ManagerApp app;

  Bench() {
    app.services.textures = &textures;
    app.state = kdx::AppState::initial();
    app.state.screen = kdx::Screen::Stages{};
    app.state.game_root = "/games/acr";
    for (std::size_t i = 0; i < kStages; ++i) app.state.stage_rows.push_back(stage_row(i));
    // Every fifth pack (0, 5, ..., 45) has its first flag set, ten of the fifty.
    for (std::size_t i = 0; i < kForeignPacks; ++i)
      app.state.foreign_items.push_back({fmt::format("ForeignPack{}_P", i), fmt::format("Foreign Pack {}", i),
                                         std::nullopt, 3, i % 5 == 0, false, false, false});
    app.update({}, drawer);  // the theme and the two embedded images, once
  }
};

// Each iteration is one update with empty input, and DoNotOptimize keeps its result from being
// discarded.
void run_frames(benchmark::State& state, Bench& bench) {
  for (auto _ : state) {
    auto result = bench.app.update({}, bench.drawer);
    benchmark::DoNotOptimize(result);
  }
}

void BM_StageList(benchmark::State& state) {
  // Each benchmark builds a fresh Bench outside the timed loop, so building the 500 rows and the
  // constructor's update are not timed.
  Bench bench;
  run_frames(state, bench);
}
// Results are in microseconds, the scale of a per-frame update.
BENCHMARK(BM_StageList)->Unit(benchmark::kMicrosecond);

void BM_ActionPreview(benchmark::State& state) {
  Bench bench;
  // The screen is replaced after construction, so the constructor's warm-up frame ran on the stage
  // list rather than on the preview.
  bench.app.state.screen = kdx::Screen::ActionPreview{preview_plan()};
  run_frames(state, bench);
}
BENCHMARK(BM_ActionPreview)->Unit(benchmark::kMicrosecond);

void BM_JobRunning(benchmark::State& state) {
  Bench bench;
  // Only the receiver moves into the app. The rest of channel lives until the function returns and
  // nothing is ever sent, so each frame finds no messages waiting.
  auto channel = kdx::make_channel<kdx::JobMessage>();
  bench.app.operation_rx = std::move(channel.receiver);
  bench.app.state.screen = kdx::Screen::Working{kdx::install_start_progress("Stage 7")};
  run_frames(state, bench);
}
BENCHMARK(BM_JobRunning)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
