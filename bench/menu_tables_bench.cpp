// Loading, decoding and re-encoding the nine menu tables of the synthetic stock container, per
// table, against reading the same chunk bytes from the container.
// Run from an optimised build: build-release/bench/menu_tables_bench
#include <benchmark/benchmark.h>

#include <cstdio>

#include "registry/stock_tables.hpp"
#include "registry/unversioned.hpp"
#include "support/stock_container.hpp"
#include "support/stopwatch.hpp"
#include "support/temp_dir.hpp"

namespace {

// Mean microseconds of one call of `step`.
template <typename Step>
double mean_microseconds(Step&& step) {
  // The helper's seconds per call, scaled by 10^6.
  return kdx::test::mean_seconds_per_call(step) * 1e6;
}

}  // namespace

int main() {
  kdx::test::TempDir dir;
  // The container is written with blocks of 0x10000, that is 65,536 bytes.
  const auto utoc = kdx::test::write_stock_container(dir.path(), {.block_size = 0x10000});
  auto container = kdx::IoStoreContainer::open(utoc);
  // The header is read only when the container opened, so a failed open never dereferences an
  // empty result.
  auto imports = container ? container->read_container_header() : kdx::RegistryResult<kdx::PackageImportMap>{};
  if (!container || !imports) {
    std::fprintf(stderr, "cannot open the synthetic stock container\n");
    return 1;
  }

  std::printf("%-32s %8s %6s %12s %14s %7s\n", "table", "bytes", "rows", "read (us)", "round (us)", "ratio");
  double total_read = 0, total_round = 0;
  for (std::size_t i = 0; i < kdx::kMenuTableCount; ++i) {
    const kdx::ChunkId chunk = kdx::menu_table_chunk_id(kdx::MENU_TABLES[i]);
    // Chunk size and row count are taken once, outside any timing, only to label the row.
    const std::size_t bytes = container->read_chunk(chunk)->size();
    const std::size_t rows = kdx::load_stock_table(*container, *imports, i)->datatable.rows.size();
    const double read = mean_microseconds([&] { benchmark::DoNotOptimize(container->read_chunk(chunk)); });
    // The round trip loads and decodes the table, encodes its rows back into the package's export
    // data and writes the whole package. The ratio column is this time over a bare chunk read.
    const double round = mean_microseconds([&] {
      auto table = kdx::load_stock_table(*container, *imports, i);
      table->package.export_data = kdx::write_datatable_export(table->datatable);
      benchmark::DoNotOptimize(table->package.write());
    });
    total_read += read;
    total_round += round;
    std::printf("%-32s %8zu %6zu %12.2f %14.2f %7.2f\n", std::string(kdx::MENU_TABLES[i].name).c_str(), bytes, rows, read,
                round, round / read);
  }
  // The total ratio divides the summed times, so large tables weigh more than in a mean of the
  // nine ratios. For example, reads of 10 and 30 us with round trips of 50 and 60 us give 110 / 40
  // = 2.75.
  std::printf("%-32s %8s %6s %12.2f %14.2f %7.2f\n", "all nine", "", "", total_read, total_round, total_round / total_read);
  return 0;
}
