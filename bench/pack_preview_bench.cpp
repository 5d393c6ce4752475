// Prepares the preview of a stage pack whose .ucas holds 1 GiB (or the MiB given as the first
// argument), with a cached trust catalog so that the pack's digest is taken too, and compares the
// time with `openssl dgst -sha256` over the pack: a preview reads the pack once to verify it and once
// for its digest, so the aim is at most 2.2 times the digest alone.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/state/manager_app.hpp"
#include "support/big_pack.hpp"
#include "support/test_keys.hpp"
#include "support/stopwatch.hpp"
#include "support/temp_dir.hpp"
#include "support/trust_catalog_files.hpp"

using kdx::test::BenchClock;
using kdx::test::peak_resident_mib;
using kdx::test::seconds_since;

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  kdx::test::TempDir dir;
  const auto big = kdx::test::write_big_pack(dir.path(), mib << 20);
  std::filesystem::remove(big.payload);
  const auto game = dir / "game";
  std::filesystem::create_directories(game / "acr" / "Content" / "Paks" / "~mods");

  kdx::ManagerApp app;
  app.state.game_root = game;
  app.services.data_dir = dir / "data";
  const auto key = kdx::test::test_key(0x51);
  app.services.install.official_keys = {key.public_hex()};
  kdx::test::write_trust_catalog(dir / "data" / "trust", key,
                                 kdx::test::trust_catalog_text(std::string(64, 'a'), std::string(64, 'b')));

  std::string command = "openssl dgst -sha256 '" + big.pack.string() + "' > /dev/null";
  (void)std::system(command.c_str());  // warm the page cache for both runs
  auto start = BenchClock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "openssl dgst failed\n";
  const double openssl_s = seconds_since(start);

  start = BenchClock::now();
  app.prepare_pack_preview(big.pack);
  const double preview_s = seconds_since(start);
  if (!std::holds_alternative<kdx::Screen::ActionPreview>(app.state.screen)) {
    if (auto* broken = std::get_if<kdx::Screen::BrokenPack>(&app.state.screen))
      std::cerr << "preview failed: " << broken->message << "\n";
    return 1;
  }

  const double size_mib = static_cast<double>(std::filesystem::file_size(big.pack)) / (1 << 20);
  std::printf("pack                  %.0f MiB\n", size_mib);
  std::printf("openssl dgst          %.3f s  %.0f MiB/s\n", openssl_s, size_mib / openssl_s);
  std::printf("prepare_pack_preview  %.3f s  %.0f MiB/s\n", preview_s, size_mib / preview_s);
  std::printf("time ratio            %.2f (preview / openssl; aim at most 2.2)\n", preview_s / openssl_s);
  std::printf("peak memory           %.1f MiB (max resident set of the whole process)\n", peak_resident_mib());
  return 0;
}
