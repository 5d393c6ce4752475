#include "core/trust/catalog_cache.hpp"

#include <mutex>

#include "base/digest.hpp"
#include "base/file.hpp"
#include "base/sibling.hpp"
#include "core/atomic_file.hpp"
#include "core/trust/catalog.hpp"

namespace kdx {

namespace {

// Serialises reading and replacing the cached pair within the process, so a reader never
// takes a new catalog with an old signature.
std::mutex& cache_lock() {
  static std::mutex lock;
  return lock;
}

std::filesystem::path catalog_path(const std::filesystem::path& folder) { return folder / kTrustCatalogFile; }
std::filesystem::path signature_path(const std::filesystem::path& folder) { return folder / kTrustCatalogSignatureFile; }

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Renames the new catalog, then the new signature, over the cached pair. When the second rename
// fails, the old catalog is put back from a hard link taken beforehand, so the cache keeps a
// matching pair (and its revocations) rather than a new catalog under an old signature.
bool rename_pair_into_place(const std::filesystem::path& folder, const std::filesystem::path& new_catalog,
                            const std::filesystem::path& new_signature) {
  auto catalog = catalog_path(folder);
  auto backup = backup_sibling_path(catalog);
  std::error_code ec;
  std::filesystem::create_hard_link(catalog, backup, ec);
  bool kept_old = !ec;
  const bool renamed = rename_replacing(new_catalog, catalog) && rename_replacing(new_signature, signature_path(folder));
  if (!renamed && kept_old) (void)rename_replacing(backup, catalog);
  remove_quietly(backup);
  return renamed;
}

}  // namespace

std::optional<CatalogPair> read_catalog_pair(const std::filesystem::path& trust_folder) {
  std::lock_guard hold(cache_lock());
  auto catalog = read_file_bytes_limited(catalog_path(trust_folder), kTrustCatalogMaxBytes);
  if (!catalog) return std::nullopt;
  auto signature = read_file_bytes_limited(signature_path(trust_folder), kTrustCatalogSignatureMaxBytes);
  if (!signature) return std::nullopt;
  return CatalogPair{std::move(*catalog), std::move(*signature)};
}

bool replace_catalog_pair(const std::filesystem::path& trust_folder, std::span<const std::uint8_t> catalog,
                          std::span<const std::uint8_t> signature) {
  auto new_catalog = write_verified_sibling(real_file_ops(), catalog_path(trust_folder), catalog, sha256_hex(catalog));
  if (!new_catalog) return false;
  auto new_signature =
      write_verified_sibling(real_file_ops(), signature_path(trust_folder), signature, sha256_hex(signature));
  if (!new_signature) {
    remove_quietly(*new_catalog);
    return false;
  }
  std::lock_guard hold(cache_lock());
  bool replaced = rename_pair_into_place(trust_folder, *new_catalog, *new_signature);
  remove_quietly(*new_catalog);
  remove_quietly(*new_signature);
  // Both renames must survive a power cut, not only the data.
  return sync_folder(trust_folder).has_value() && replaced;
}

}  // namespace kdx
