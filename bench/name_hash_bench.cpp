// The name hashes over ASCII and non-ASCII names: nanoseconds per call of hash_fname and
// hash_lower_utf16, each lower-casing the name and running CityHash64 over the result.
// Run from an optimised build: build-release/bench/name_hash_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "registry/name_hash.hpp"
#include "support/stopwatch.hpp"

namespace {

// Mean nanoseconds of one call of `step`; the calls take about as long as reading the clock.
template <typename Step>
double mean_nanoseconds(Step&& step) {
  return kdx::test::mean_seconds_per_call(step, 64) * 1e9;
}

struct Name {
  const char* label;
  std::string_view text;
};

constexpr Name kNames[] = {
    {"ASCII row name", "Stage_Alsace_Sp01_Reverse"},
    {"ASCII package path", "/Game/Data/Database/Main/Common/DT_Levels"},
    {"Latin accents", "Étape_Région_Alsace_Spéciale_01"},
    {"Greek and Cyrillic", "ΕΙΔΙΚΗ_ΔΙΑΔΡΟΜΗ_Специальный_Участок"},
    {"capital I with dot above", "İSTANBUL_İZMİR_ETABI"},
};

}  // namespace

int main() {
  std::printf("%-26s %6s %18s %22s\n", "name", "bytes", "hash_fname (ns)", "hash_lower_utf16 (ns)");
  for (const Name& name : kNames) {
    const double fname = mean_nanoseconds([&] { benchmark::DoNotOptimize(kdx::hash_fname(name.text)); });
    const double utf16 = mean_nanoseconds([&] { benchmark::DoNotOptimize(kdx::hash_lower_utf16(name.text)); });
    std::printf("%-26s %6zu %18.1f %22.1f\n", name.label, name.text.size(), fname, utf16);
  }
  return 0;
}
