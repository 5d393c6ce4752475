/*
 * Verifies a .kdxstage zip pack from end to end and returns what callers may keep of it. The
 * archive's entries are scanned once into an ArchiveEntries. The root manifest is then read and
 * parsed, and its exact bytes are checked against any signature entry before the manifest rules
 * and its file list are checked against the archive. Each declared file is then streamed once,
 * hashed against its declared digest and, by kind, kept in a DeclaredContent, which the approval
 * pair check and the payload sandbox consume. The first failing step ends the verification, and
 * each later step relies on the earlier ones having passed.
 */
#include "core/pack/verify_pack.hpp"

#include <map>
#include <set>

#include <fmt/format.h>

#include "base/allocation_failure.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/json/error.hpp"
#include "core/pack/archive_path.hpp"
#include "core/pack/art_gate.hpp"
#include "core/pack/entry_readers.hpp"
#include "core/pack/manifest_rules.hpp"
#include "core/pack/quoted_list.hpp"
#include "core/pack/sandbox.hpp"
#include "core/pack/zip_archive.hpp"
#include "core/records/menu_card.hpp"
#include "core/records/split_parts.hpp"
#include "core/trust/catalog_data.hpp"
#include "core/trust/signature.hpp"
#include "platform/oodle.hpp"

namespace kdx {

namespace {

// Largest 64-bit value; stream_zip_entry keeps it as its stop instead of adding one, so a file
// with no limit never wraps the stop to zero.
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t UNIX_FILE_TYPE_MASK = 0xF000;
constexpr std::uint32_t UNIX_SYMLINK = 0xA000;

// The archive's file entries after the scan: the manifest and signature by index, every other
// file by its name as stored.
struct ArchiveEntries {
  std::optional<std::size_t> manifest;
  std::optional<std::size_t> signature;
  std::map<std::string, std::size_t> files;
};

// Only Unix-made entries are read as having a mode: the upper 16 bits of the external attributes
// hold it, and masking its file-type bits finds a link. Example: attributes 0xA1FF0000 shift to
// 0xA1FF and mask to 0xA000, a symlink; the same value from another OS is not checked.
bool is_symlink(const ZipEntryInfo& info) {
  if (info.external_attributes == 0 || info.made_by_os != ZIP_MADE_BY_UNIX) return false;
  return ((info.external_attributes >> 16) & UNIX_FILE_TYPE_MASK) == UNIX_SYMLINK;
}

// Only trailing slashes are stripped, so "a/b/" is checked as segments "a" and "b". The entry is
// refused when nothing is left, when a backslash or colon appears anywhere, or when a segment is
// empty, ".", "..", a reserved Windows name, or ends in a space or dot.
CoreResult<void> check_directory_entry(const std::string& name) {
  std::string_view rest = name;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  auto unsafe_segment = [](std::string_view s) {
    return s.empty() || s == "." || s == ".." || is_windows_reserved_name(s) || s.back() == ' ' || s.back() == '.';
  };
  auto segments = split_collect_parts(rest, '/');
  if (rest.empty() || rest.find_first_of("\\:") != std::string_view::npos ||
      std::any_of(segments.begin(), segments.end(), unsafe_segment))
    return tl::unexpected(CoreError::unsafe_path(name, "unsafe directory entry"));
  return {};
}

// Returns every file entry of the archive, sorted by kind; directory entries are checked and then
// dropped.
CoreResult<ArchiveEntries> scan_entries(const ZipArchive& archive) {
  ArchiveEntries entries;
  // Lowercased names of file entries only, so "Data/A.pak" and "data/a.pak" collide and the second
  // one is refused; directory entries never enter this set.
  std::set<std::string> lower_names;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    ZipEntryInfo info = KDX_TRY(archive.entry(i));
    bool directory = info.is_directory();
    // Nothing is decoded: a file entry is opened once its method and encryption, taken from the
    // central directory, pass; a directory entry, whatever its method, only has its local header found.
    if (directory)
      KDX_TRY(archive.data_offset(i));
    else
      KDX_TRY(archive.open_entry(i));
    // Runs after the open, so a compressed or encrypted symlink fails with that open error
    // instead.
    if (is_symlink(info))
      return tl::unexpected(CoreError::unsafe_path(info.name, "symlinks are not allowed in .kdxstage archives"));
    if (directory) {
      KDX_TRY(check_directory_entry(info.name));
      continue;
    }
    // validate_archive_path both checks the name and gives its kind; a name it refuses ends the
    // scan.
    PackEntryKind kind = KDX_TRY(validate_archive_path(info.name));
    if (!lower_names.insert(ascii_lowercase(info.name)).second)
      return tl::unexpected(
          CoreError::archive_entry_mismatch(fmt::format("duplicate or case-colliding archive entry '{}'", info.name)));
    if (kind == PackEntryKind::Manifest)
      entries.manifest = i;
    else if (kind == PackEntryKind::Signature)
      entries.signature = i;
    else
      entries.files.emplace(info.name, i);
  }
  return entries;
}

// The signature covers the manifest's bytes as read, not the parsed manifest. A pack with no
// signature entry is Unsigned, not an error.
CoreResult<SignatureStatus> check_signature(const ZipArchive& archive, const ArchiveEntries& entries,
                                            std::span<const std::uint8_t> manifest_bytes,
                                            std::span<const std::string> official_keys) {
  if (!entries.signature) return SignatureStatus(Unsigned{});
  ZipEntryReader reader = KDX_TRY(archive.open_entry(*entries.signature));
  // The recorded size is refused before any read; read_zip_entry_limited still catches data that
  // turns out longer than recorded.
  if (reader.size() > SIGNATURE_LIMIT)
    return tl::unexpected(CoreError::signature_tampered(
        fmt::format("signature.sig exceeds maximum allowed size ({} bytes)", SIGNATURE_LIMIT)));
  Bytes record = KDX_TRY(read_zip_entry_limited(reader, "signature.sig", SIGNATURE_LIMIT));
  return verify_signature_file(manifest_bytes, record, official_keys);
}

// Reports both directions in one error: archive files absent from the manifest and manifest paths
// absent from the archive. Repeated manifest paths collapse into one in the set.
CoreResult<void> compare_declared_with_archive(const StageManifest& manifest, const ArchiveEntries& entries) {
  std::set<std::string> declared;
  for (const auto& f : manifest.files) declared.insert(f.path);
  std::vector<std::string> unlisted, missing;
  for (const auto& [name, index] : entries.files)
    if (!declared.contains(name)) unlisted.push_back(name);
  for (const auto& path : declared)
    if (!entries.files.contains(path)) missing.push_back(path);
  if (unlisted.empty() && missing.empty()) return {};
  return tl::unexpected(CoreError::archive_entry_mismatch(
      fmt::format("unlisted archive files: {}; missing declared files: {}", quoted_list(unlisted), quoted_list(missing))));
}

// Everything step by step collected from the declared files.
struct DeclaredContent {
  std::optional<MenuCard> card;
  std::optional<MenuArtApproval> approval;
  std::optional<Bytes> contact_sheet;
  std::vector<std::string> media_images;
  PayloadSet payloads;
};

// How one declared file is read: `limit` caps its bytes, and `hold` keeps them in memory for
// take_declared_file; a file that is not held is only hashed.
struct ReadPlan {
  std::uint64_t limit = NO_LIMIT;
  bool hold = false;
};

// The kinds read whole get their own limits, and media images are capped but only hashed. Any
// other file is sorted by extension: .pak and .utoc files are held, and anything else is hashed
// with no limit and kept only as an entry index.
ReadPlan plan_for(PackEntryKind kind, std::string_view lower_path) {
  switch (kind) {
    case PackEntryKind::MenuCard: return {MENU_CARD_LIMIT, true};
    case PackEntryKind::MenuArtApproval: return {MENU_ART_APPROVAL_LIMIT, true};
    case PackEntryKind::ContactSheet: return {CONTACT_SHEET_LIMIT, true};
    case PackEntryKind::MediaImage: return {MEDIA_IMAGE_LIMIT, false};
    default:
      if (lower_path.ends_with(".pak")) return {PAK_LIMIT, true};
      if (lower_path.ends_with(".utoc")) return {UTOC_LIMIT, true};
      return {NO_LIMIT, false};
  }
}

// Stores one verified file into `content` by its kind; `bytes` is empty for every kind that the
// plan did not hold.
CoreResult<void> take_declared_file(const ManifestFileEntry& file, PackEntryKind kind, std::size_t entry_index, Bytes bytes,
                                    const StageManifest& manifest, DeclaredContent& content) {
  std::string lower = ascii_lowercase(file.path);
  switch (kind) {
    case PackEntryKind::MenuCard: {
      // The art check runs on the raw bytes before parsing. The parsed card's level package path
      // must then match the manifest's rally and stage.
      KDX_TRY(check_menu_card_art(bytes));
      MenuCard card = KDX_TRY(parse_menu_card(bytes).map_error(to_core_error));
      KDX_TRY(check_level_package_path(manifest.rally_id, manifest.stage_id, card));
      content.card = std::move(card);
      return {};
    }
    case PackEntryKind::MenuArtApproval: content.approval = KDX_TRY(parse_menu_art_approval(bytes)); return {};
    case PackEntryKind::ContactSheet: content.contact_sheet = std::move(bytes); return {};
    case PackEntryKind::MediaImage: content.media_images.push_back(file.path); return {};
    default:
      if (lower.ends_with(".pak"))
        content.payloads.paks.push_back({file.path, std::move(bytes)});
      else if (lower.ends_with(".utoc"))
        content.payloads.utocs.push_back({file.path, std::move(bytes)});
      else
        content.payloads.ucas_entries.emplace(lower, entry_index);
      return {};
  }
}

// Reads each declared file once, in manifest order, so media_images keeps that order.
CoreResult<DeclaredContent> read_declared_files(const ZipArchive& archive, const ArchiveEntries& entries,
                                                const StageManifest& manifest) {
  DeclaredContent content;
  for (const auto& file : manifest.files) {
    PackEntryKind kind = KDX_TRY(validate_archive_path(file.path));
    // Cannot throw, because compare_declared_with_archive has already proved that every declared
    // path is an archive file; this call must stay after it.
    std::size_t index = entries.files.at(file.path);
    ZipEntryReader reader = KDX_TRY(archive.open_entry(index));
    ReadPlan plan = plan_for(kind, ascii_lowercase(file.path));
    // The recorded size is refused before streaming; if the data is longer than recorded, the
    // stream stops one byte past the limit.
    if (reader.size() > plan.limit) return tl::unexpected(CoreError::size_limit(file.path, reader.size(), plan.limit));
    Bytes held;
    Sha256 hash;
    // Each chunk is hashed as it arrives and is appended to `held` only when the plan holds the
    // file.
    std::uint64_t count = KDX_TRY(stream_zip_entry(reader, file.path, plan.limit, [&](std::span<const std::uint8_t> chunk) {
      hash.update(chunk);
      if (plan.hold) held.insert(held.end(), chunk.begin(), chunk.end());
      return CoreResult<void>();
    }));
    // Count and digest are compared after the whole file has streamed and before any of its
    // content is parsed or kept.
    KDX_TRY(check_declared_digest(file, count, hash.finish_hex()));
    KDX_TRY(take_declared_file(file, kind, index, std::move(held), manifest, content));
  }
  return content;
}

// The approval and the contact sheet come as a pair: either one alone fails, and together the
// sheet is checked against the approval.
CoreResult<void> check_approval_pair(const DeclaredContent& content) {
  if (content.approval && !content.contact_sheet)
    return tl::unexpected(CoreError::art_gate_failed(
        "meta/menu_art_approval.json is present but meta/contact_sheet_menu_art.jpg is missing"));
  if (!content.approval && content.contact_sheet)
    return tl::unexpected(
        CoreError::art_gate_failed("meta/contact_sheet_menu_art.jpg is present without meta/menu_art_approval.json"));
  if (content.approval) KDX_TRY(check_contact_sheet(*content.approval, *content.contact_sheet));
  return {};
}

CoreResult<VerifiedPack> verify_pack(const std::filesystem::path& pack, std::span<const std::string> official_keys,
                                     const BlockCodec& codec) {
  ZipArchive archive = KDX_TRY(ZipArchive::open(pack));
  ArchiveEntries entries = KDX_TRY(scan_entries(archive));
  if (!entries.manifest) return tl::unexpected(CoreError::invalid_manifest("archive is missing root manifest.json"));
  Bytes manifest_bytes = KDX_TRY(read_limited_entry(archive, *entries.manifest, "manifest.json", MANIFEST_LIMIT));
  StageManifest manifest = KDX_TRY(parse_stage_manifest(manifest_bytes).map_error(to_core_error));
  // The signature is checked on the raw manifest bytes before validate_manifest runs, so a signed
  // manifest still has to pass the rules.
  SignatureStatus status = KDX_TRY(check_signature(archive, entries, manifest_bytes, official_keys));
  KDX_TRY(validate_manifest(manifest));
  KDX_TRY(compare_declared_with_archive(manifest, entries));
  DeclaredContent content = KDX_TRY(read_declared_files(archive, entries, manifest));
  KDX_TRY(check_approval_pair(content));
  // A pack without a menu card passes a null card to the sandbox and is never a draft.
  const MenuCard* card = content.card ? &*content.card : nullptr;
  SandboxOutcome sandbox =
      KDX_TRY(run_payload_sandbox(archive, content.payloads, manifest.rally_id, manifest.stage_id, card, codec));

  VerifiedPack verified;
  verified.manifest = std::move(manifest);
  verified.media_images = std::move(content.media_images);
  verified.menu_art_approval = std::move(content.approval);
  verified.signature_status = std::move(status);
  verified.indexed_file_count = sandbox.indexed_file_count;
  verified.is_draft = card != nullptr && card->channel == ReleaseChannel::Draft;
  verified.has_contact_sheet = content.contact_sheet.has_value();
  verified.audited_package_count = sandbox.audited_packages;
  return verified;
}

}  // namespace

// An allocation failure inside the verification becomes an io error, and every error then passes
// through CoreError::of_pack.
CoreResult<VerifiedPack> open_stage_pack(const std::filesystem::path& pack, std::span<const std::string> official_keys,
                                         const BlockCodec& codec) {
  // Whatever stops the verification is the pack's: its contents, or the copy being unreadable. Only
  // sizes the pack declares can ask for more memory than there is.
  return catching_allocation_failure([&] { return verify_pack(pack, official_keys, codec); }, CoreError::io)
      .map_error(CoreError::of_pack);
}

// Uses the built-in official keys and an OodleCodec.
CoreResult<VerifiedPack> open_stage_pack(const std::filesystem::path& pack) {
  return open_stage_pack(pack, trusted_public_keys(), OodleCodec());
}

// Returns exactly what open_stage_pack(pack) returns.
CoreResult<VerifiedPack> open_stage_pack_allow_draft(const std::filesystem::path& pack) { return open_stage_pack(pack); }

}  // namespace kdx
