// Matches 1,000 installed stages against a versions catalog of exactly 512 KiB, as a refresh and
// the arrival of a fresh download do on the main thread; the aim is well under one 16 ms frame.
// Run from an optimised build: build-release/bench/load_catalog_updates_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/catalog_updates.hpp"
#include "app/settings/versions_catalog.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr std::size_t kInstalledStages = 1000;

std::string stage_id(std::size_t i) { return fmt::format("stage_{:05}", i); }

// A catalog of as many stages as fit, padded with white space to exactly the size limit.
std::string catalog_text() {
  std::string text = R"({"stages": {)";
  for (std::size_t i = 0;; ++i) {
    std::string entry = fmt::format(
        R"({}"{}": {{"latest_build": "b{}-20260301-1200", "label": "v1.{}", "page_url": "https://brightpine.example/stages/{}"}})",
        i == 0 ? "" : ", ", stage_id(i), 20 + i % 7, i % 7, stage_id(i));
    if (text.size() + entry.size() + 2 > kdx::kVersionsCatalogMaxBytes) break;
    text += entry;
  }
  text += "}}";
  text.append(kdx::kVersionsCatalogMaxBytes - text.size(), ' ');
  return text;
}

// Every third catalog stage is installed, with an older build, so each has an update.
std::vector<std::pair<std::string, std::string>> installed_rows() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::size_t i = 0; i < kInstalledStages; ++i) rows.emplace_back(stage_id(i * 3), "b19-20260101-0000");
  return rows;
}

struct Fixture {
  kdx::test::TempDir dir;
  std::filesystem::path cache = dir / "versions.json";
  std::vector<std::pair<std::string, std::string>> rows = installed_rows();
  Fixture() { std::ofstream(cache, std::ios::binary) << catalog_text(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CachedCatalog(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto updates = kdx::load_catalog_updates(std::nullopt, f.cache, std::nullopt, f.rows);
    if (updates.size() != kInstalledStages) state.SkipWithError("not every installed stage has its update");
    benchmark::DoNotOptimize(updates);
  }
}
BENCHMARK(BM_CachedCatalog)->Unit(benchmark::kMillisecond);

// The same catalog also named as the local override: two catalogs of 512 KiB read per call.
void BM_OverrideAndCachedCatalog(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto updates = kdx::load_catalog_updates(f.cache.string(), f.cache, std::nullopt, f.rows);
    benchmark::DoNotOptimize(updates);
  }
}
BENCHMARK(BM_OverrideAndCachedCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
