// Times one refresh of the application state with 0, 50, 200 and 1,000 installed stages, each with
// a 1 MiB contact sheet and its three container files in ~mods, against the 16 ms of a frame at
// 60 Hz (another sheet size in KiB may be given as the first argument). A refresh reads every
// record and contact sheet again, so the time grows with the stages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/state/manager_app.hpp"
#include "core/manager/installed_record.hpp"
#include "support/files.hpp"
#include "support/pack_builder.hpp"
#include "support/stopwatch.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr double kFrameMs = 16.0;

// Installs `count` stages the way an install leaves them: record, contact sheet and container
// files. Stage ids are "s0000", "s0001", ...
void lay_out_stages(const kdx::InstallManager& manager, std::size_t count, std::size_t sheet_bytes) {
  const kdx::test::TestPack model = kdx::test::test_pack("r", "s");
  const std::string sheet(sheet_bytes, '\x5a');
  for (std::size_t i = 0; i < count; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "s%04zu", i);
    kdx::InstalledStageRecord record;
    record.manifest = model.manifest();
    record.manifest.stage_id = id;
    record.menu_card = kdx::test::valid_menu_card("r", id);
    for (const char* ext : {".pak", ".utoc", ".ucas"}) {
      std::string name = std::string("zz_kdx_r_") + id + "_P" + ext;
      kdx::test::write_text_file(manager.mods_dir / name, std::string(4096, 'x'));
      record.mod_files.push_back(name);
    }
    kdx::test::write_text_file(*manager.card_record_path(id), *record.to_pretty_json());
    kdx::test::write_text_file(*manager.contact_sheet_path(id), sheet);
  }
}

// The median time of `runs` refreshes, in milliseconds.
double median_refresh_ms(kdx::ManagerApp& app, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = kdx::test::BenchClock::now();
    app.refresh();
    times.push_back(kdx::test::seconds_since(start) * 1000.0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t sheet_kib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  std::printf("stages  refresh ms  frames (16 ms)  ms per stage\n");
  for (std::size_t count : {0u, 50u, 200u, 1000u}) {
    kdx::test::TempDir dir;
    const auto game = dir / "game";
    kdx::ManagerApp app;
    app.services.data_dir = dir / "data";
    app.services.locate_game = [] { return std::optional<kdx::GameInstall>(); };
    app.services.install.game_running = [] { return std::optional<std::string>(); };
    app.settings.game_root = game;
    auto manager = kdx::InstallManager::for_game_root(game, app.services.data_dir, true);
    std::filesystem::create_directories(manager.mods_dir);
    lay_out_stages(manager, count, sheet_kib << 10);

    app.refresh();  // settles the stored settings and warms the page cache
    if (app.state.stage_rows.size() != count) {
      std::fprintf(stderr, "expected %zu rows, found %zu\n", count, app.state.stage_rows.size());
      return 1;
    }
    const double ms = median_refresh_ms(app, count >= 1000 ? 5 : 11);
    std::printf("%6zu  %10.2f  %14.2f  %12.3f\n", count, ms, ms / kFrameMs, count ? ms / double(count) : 0.0);
  }
  return 0;
}
