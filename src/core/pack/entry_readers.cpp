/*
 * Reads entries from a stage pack zip under size limits and ties them to the verified manifest.
 * read_pack_manifest reads only "manifest.json", bounded by MANIFEST_LIMIT, then parses and
 * validates it. The menu card and the contact sheet go through read_declared_entry: a missing
 * entry is fine, but one that is present must be listed in the declared manifest with a matching
 * size and SHA-256. extract_stage_file streams one entry to disk, hashing each chunk as it is
 * written and starting a flush every 16 MiB, then compares the digest. The path overloads open the
 * archive on each call; the archive overloads let a caller reuse one opened archive.
 */
#include "core/pack/entry_readers.hpp"

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/file.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/json/error.hpp"
#include "core/pack/manifest_rules.hpp"
#include "core/pack/verify_pack.hpp"
#include "core/pack/zip_archive.hpp"

namespace kdx {

namespace {

constexpr std::string_view MENU_CARD_NAME = "menu_card.json";
constexpr std::string_view CONTACT_SHEET_NAME = "meta/contact_sheet_menu_art.jpg";
// An extracted file is handed to the disk in steps of this size while it is written.
constexpr std::uint64_t kFlushBehind = 16 << 20;

// A missing entry becomes a zip error with fixed text rather than an empty result.
CoreResult<std::size_t> find_entry(const ZipArchive& archive, std::string_view name) {
  auto index = archive.find(name);
  if (!index) return tl::unexpected(CoreError::zip(std::string(ZIP_NOT_FOUND_TEXT)));
  return *index;
}

// Reads an optional entry and holds it against the verified manifest's declaration of it.
CoreResult<std::optional<Bytes>> read_declared_entry(const ZipArchive& archive, std::string_view name,
                                                     std::uint64_t limit, const StageManifest& declared) {
  auto index = archive.find(name);
  // An absent optional entry is not an error.
  if (!index) return std::optional<Bytes>();
  // The entry is read under its limit before the manifest is consulted, so an oversized entry
  // fails on size even when it is unlisted.
  Bytes bytes = KDX_TRY(read_limited_entry(archive, *index, name, limit));
  auto entry = std::find_if(declared.files.begin(), declared.files.end(), [&](auto& f) { return f.path == name; });
  // An entry the verified manifest never listed was not part of the pack that was verified.
  if (entry == declared.files.end())
    return tl::unexpected(CoreError::archive_entry_mismatch(
        fmt::format("unlisted archive files: [\"{}\"]; missing declared files: []", name)));
  // The digest is compared exactly, letter case included, unlike extract_stage_file.
  KDX_TRY(check_declared_digest(*entry, bytes.size(), sha256_hex(bytes)));
  return std::optional<Bytes>(std::move(bytes));
}

// Errors are dropped, including a file that is already gone.
void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

CoreResult<Bytes> read_limited_entry(const ZipArchive& archive, std::size_t index, std::string_view name,
                                     std::uint64_t limit) {
  ZipEntryReader reader = KDX_TRY(archive.open_entry(index));
  // The recorded size is refused up front; the limited reader still guards the bytes actually
  // read.
  if (reader.size() > limit) return tl::unexpected(CoreError::size_limit(std::string(name), reader.size(), limit));
  return read_zip_entry_limited(reader, name, limit);
}

CoreResult<void> check_declared_digest(const ManifestFileEntry& declared, std::uint64_t size_read,
                                       std::string_view sha256_read) {
  // Size is checked before the digest, so a short or long entry reports a size mismatch.
  if (size_read != declared.size) return tl::unexpected(CoreError::size_mismatch(declared.path, declared.size, size_read));
  if (sha256_read != declared.sha256)
    return tl::unexpected(CoreError::integrity_mismatch(declared.path, declared.sha256, std::string(sha256_read)));
  return {};
}

CoreResult<StageManifest> read_pack_manifest(const std::filesystem::path& pack) {
  ZipArchive archive = KDX_TRY(ZipArchive::open(pack));
  std::size_t index = KDX_TRY(find_entry(archive, "manifest.json"));
  Bytes bytes = KDX_TRY(read_limited_entry(archive, index, "manifest.json", MANIFEST_LIMIT));
  StageManifest manifest = KDX_TRY(parse_stage_manifest(bytes).map_error(to_core_error));
  KDX_TRY(validate_manifest(manifest));
  return manifest;
}

CoreResult<std::optional<MenuCard>> read_pack_menu_card(const ZipArchive& archive, const StageManifest& declared) {
  auto bytes = KDX_TRY(read_declared_entry(archive, MENU_CARD_NAME, MENU_CARD_LIMIT, declared));
  if (!bytes) return std::optional<MenuCard>();
  // A parse failure is mapped to a CoreError; success wraps the card in the optional.
  return parse_menu_card(*bytes).map_error(to_core_error);
}

CoreResult<std::optional<MenuCard>> read_pack_menu_card(const std::filesystem::path& pack, const StageManifest& declared) {
  return read_pack_menu_card(KDX_TRY(ZipArchive::open(pack)), declared);
}

CoreResult<std::optional<Bytes>> read_pack_contact_sheet(const ZipArchive& archive, const StageManifest& declared) {
  return read_declared_entry(archive, CONTACT_SHEET_NAME, CONTACT_SHEET_LIMIT, declared);
}

CoreResult<std::optional<Bytes>> read_pack_contact_sheet(const std::filesystem::path& pack, const StageManifest& declared) {
  return read_pack_contact_sheet(KDX_TRY(ZipArchive::open(pack)), declared);
}

CoreResult<std::string> extract_stage_file(const ZipArchive& archive, std::string_view entry_name,
                                           const std::filesystem::path& destination, std::string_view expected_sha256,
                                           std::optional<std::uint64_t> expected_size) {
  const auto io = io_error_at(destination);
  // A bare file name has no parent path, so nothing is created for it.
  if (destination.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(destination.parent_path(), ec);
    if (ec) return tl::unexpected(CoreError::io_at(destination.parent_path(), ec));
  }
  std::size_t index = KDX_TRY(find_entry(archive, entry_name));
  ZipEntryReader reader = KDX_TRY(archive.open_entry(index));
  // Checked against the recorded size before any file is created (folders may already exist), so a
  // mismatch writes nothing.
  if (expected_size && reader.size() != *expected_size)
    return tl::unexpected(CoreError::size_mismatch(std::string(entry_name), *expected_size, reader.size()));
  // The stream stops past this many bytes: with 1000 expected and 1000 recorded, a 1001st byte
  // fails the copy.
  std::uint64_t limit = expected_size.value_or(reader.size());
  // The hasher lives outside the block so the digest is taken only after the file is synced and
  // closed.
  Sha256 running;
  {
    OutputFile out = KDX_TRY(OutputFile::create(destination).map_error(io));
    std::uint64_t unflushed = 0;
    // Hashed as written: the bytes that reach the file are the bytes checked, in one pass. The disk
    // takes them while the rest is read and hashed.
    auto sink = [&](std::span<const std::uint8_t> chunk) -> CoreResult<void> {
      running.update(chunk);
      KDX_TRY(out.write(chunk).map_error(io));
      unflushed += chunk.size();
      // The counter resets each time it reaches 16 MiB; with 64 KiB chunks, a flush starts after
      // every 256 chunks.
      if (unflushed < kFlushBehind) return {};
      unflushed = 0;
      return out.start_flush().map_error(io);
    };
    auto copied = stream_zip_entry(reader, entry_name, limit, sink);
    if (!copied) {
      // Only a size-limit failure removes the partial file; other stream failures return without
      // removing what was written.
      if (copied.error().kind == CoreError::Kind::SizeLimit) {
        (void)out.close();
        remove_quietly(destination);
      }
      return tl::unexpected(std::move(copied).error());
    }
    // Sync comes before close so the data is on disk before success is returned.
    KDX_TRY(out.sync().map_error(io));
    KDX_TRY(out.close().map_error(io));
  }
  std::string digest = running.finish_hex();
  // The length test comes first, so only equal-length digests are compared, in any letter case; a
  // mismatch deletes the written file.
  if (digest.size() != expected_sha256.size() || !digest_eq_ignore_ascii_case(digest, expected_sha256)) {
    remove_quietly(destination);
    return tl::unexpected(CoreError::integrity_mismatch(std::string(entry_name), std::string(expected_sha256), digest));
  }
  return digest;
}

CoreResult<std::string> extract_stage_file(const std::filesystem::path& pack, std::string_view entry_name,
                                           const std::filesystem::path& destination, std::string_view expected_sha256,
                                           std::optional<std::uint64_t> expected_size) {
  return extract_stage_file(KDX_TRY(ZipArchive::open(pack)), entry_name, destination, expected_sha256, expected_size);
}

}  // namespace kdx
