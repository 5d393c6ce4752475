/*
 * Checks a stage manifest's values before the pack is used further. validate_manifest runs the
 * checks on single members, then passes over manifest.files once with check_file_entry. That pass
 * fills one shared FileListState with the lower-cased paths seen, the payload paths and the count
 * of media images. The payload paths then go to check_stage_triplet, and last the build id is
 * recomputed from the file list and compared with the declared one. Each step returns only the
 * first failure, so every later check may assume the earlier ones passed.
 */
#include "core/pack/manifest_rules.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/identifier.hpp"
#include "core/pack/archive_path.hpp"
#include "core/pack/maker_url.hpp"
#include "core/pack/quoted_list.hpp"

namespace kdx {

namespace {

// A byte limit, while the summary limit below counts characters instead.
constexpr std::size_t MAX_DISPLAY_LABEL_BYTES = 64;
constexpr std::size_t MAX_SUMMARY_CHARS = 1000;

// invalid_manifest is for malformed values; sandbox_rejected is for files named or placed outside
// the stage rules.
tl::unexpected<CoreError> invalid(std::string text) { return tl::unexpected(CoreError::invalid_manifest(std::move(text))); }
tl::unexpected<CoreError> sandbox(std::string text) { return tl::unexpected(CoreError::sandbox_rejected(std::move(text))); }

// The limit counts bytes, and a value of only white space fails as empty: "   " with limit 128 is
// rejected.
CoreResult<void> check_text_member(std::string_view name, std::string_view value, std::size_t limit) {
  if (value.size() > limit || trim_white_space(value).empty())
    return invalid(fmt::format("{} must be non-empty and <= {} bytes", name, limit));
  if (has_ascii_control_bytes(value)) return invalid(fmt::format("{} contains control characters", name));
  return {};
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). "é" is 0xC3 0xA9, and 0xA9 &
// 0xC0 == 0x80, so it counts once.
std::size_t count_characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An absent summary passes. A present one may keep line feeds, which has_control_chars allows.
CoreResult<void> check_summary(const std::optional<std::string>& summary) {
  if (!summary) return {};
  if (count_characters(*summary) > MAX_SUMMARY_CHARS) return invalid("summary must be <= 1000 characters");
  if (has_control_chars(*summary)) return invalid("summary contains disallowed control characters");
  return {};
}

// The cap on a declared size by kind and place; none for the .ucas.
std::optional<std::uint64_t> size_cap(PackEntryKind kind, std::string_view lower_path) {
  // lower_path must already be lower-cased so that "X.PAK" matches ".pak"; kinds not listed here
  // have no cap.
  switch (kind) {
    case PackEntryKind::MenuCard: return MENU_CARD_LIMIT;
    case PackEntryKind::MenuArtApproval: return MENU_ART_APPROVAL_LIMIT;
    case PackEntryKind::ContactSheet: return CONTACT_SHEET_LIMIT;
    case PackEntryKind::MediaImage: return MEDIA_IMAGE_LIMIT;
    case PackEntryKind::Payload:
      if (lower_path.ends_with(".pak")) return PAK_LIMIT;
      if (lower_path.ends_with(".utoc")) return UTOC_LIMIT;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Lives for one validate_manifest call. seen holds lower-cased paths to catch case collisions,
// payloads keeps the original paths in manifest order for the triplet check, and media is compared
// with MAX_MEDIA_IMAGES after the loop.
struct FileListState {
  std::set<std::string> seen;
  std::vector<std::string> payloads;
  std::uint64_t media = 0;
};

CoreResult<void> check_file_entry(const ManifestFileEntry& file, FileListState& state) {
  PackEntryKind kind = KDX_TRY(validate_archive_path(file.path));
  if (kind == PackEntryKind::Manifest || kind == PackEntryKind::Signature)
    return invalid("manifest.json and signature.sig must not be listed in manifest.files");
  std::string lower = ascii_lowercase(file.path);
  // Inserting the lower-cased path makes "Stage/A.pak" and "stage/a.pak" count as one entry, so
  // the second one fails.
  if (!state.seen.insert(lower).second) return invalid(fmt::format("duplicate or case-colliding file entry '{}'", file.path));
  KDX_TRY(check_sha256_hex(file.path, file.sha256));
  // The test uses the lower-cased path, so a non-payload under "Stage/" is refused too.
  if (lower.starts_with("stage/") && kind != PackEntryKind::Payload)
    return sandbox(fmt::format("disallowed non-stage file '{}' inside stage/ directory", file.path));
  if (kind == PackEntryKind::MediaImage) ++state.media;
  // A file over its cap fails with its path, declared size and cap; for example a .pak declared at
  // 65537 bytes exceeds PAK_LIMIT 65536.
  if (auto cap = size_cap(kind, lower); cap && file.size > *cap)
    return tl::unexpected(CoreError::size_limit(file.path, file.size, *cap));
  // A payload is recorded only after all its checks have passed.
  if (kind == PackEntryKind::Payload) state.payloads.push_back(file.path);
  return {};
}

// Splits "stage/<stem>.<ext>" after the placement rules; the stem and the extension.
CoreResult<std::pair<std::string_view, std::string_view>> split_payload_path(std::string_view path) {
  constexpr std::string_view folder = "stage/";
  if (!path.starts_with(folder)) return sandbox(fmt::format("stage payload '{}' must be placed directly under stage/", path));
  std::string_view rest = path.substr(folder.size());
  if (rest.find('/') != std::string_view::npos)
    return sandbox(fmt::format("nested subdirectories are not allowed inside stage/: '{}'", path));
  std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) return sandbox(fmt::format("stage payload '{}' is missing file extension", path));
  return std::pair{rest.substr(0, dot), rest.substr(dot + 1)};
}

}  // namespace

// Decodes whole code points with next_code_point, so the C1 range is tested on code points rather
// than on single bytes.
bool has_control_chars(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = next_code_point(text, pos);
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

// Upper-case digits fail, so 64 characters of "A"-"F" are still rejected.
CoreResult<void> check_sha256_hex(std::string_view name, std::string_view value) {
  bool ok = value.size() == 64 &&
            std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!ok) return invalid(fmt::format("{} must be 64 lowercase hex characters", name));
  return {};
}

// The ids are used as given, without lower-casing: rally "r1" and stage "s2" give
// "zz_kdx_r1_s2_P". Only the exact pair "tellune"/"vi5" adds a second stem.
std::vector<std::string> allowed_stage_stems(std::string_view rally_id, std::string_view stage_id) {
  std::vector<std::string> stems{fmt::format("zz_kdx_{}_{}_P", rally_id, stage_id)};
  if (rally_id == "tellune" && stage_id == "vi5") stems.emplace_back("zz_tellune_s_vi5morvaze_P");
  return stems;
}

CoreResult<std::string> check_stage_triplet(std::string_view rally_id, std::string_view stage_id,
                                            std::span<const std::string> payload_paths) {
  // The count is checked before any path is inspected, and the message lists every stage file
  // found.
  if (payload_paths.size() != 3)
    return sandbox(fmt::format(
        "stage/ must contain an exact 3-file triplet (.pak, .utoc, .ucas), found {} stage file(s): {}",
        payload_paths.size(), quoted_list(payload_paths)));
  auto stems = allowed_stage_stems(rally_id, stage_id);
  std::string_view first_stem;
  std::set<std::string_view> seen;
  for (const auto& path : payload_paths) {
    auto [stem, extension] = KDX_TRY(split_payload_path(path));
    if (std::find(stems.begin(), stems.end(), stem) == stems.end())
      return sandbox(fmt::format("stage payload stem '{}' is disallowed (expected one of {})", stem, quoted_list(stems)));
    // The first stem fixes the stem for the rest, so all three files must share one stem even when
    // two stems are allowed.
    if (first_stem.empty()) first_stem = stem;
    if (stem != first_stem) return sandbox(fmt::format("mismatched stage triplet stems '{}' vs '{}'", first_stem, stem));
    if (extension != "pak" && extension != "utoc" && extension != "ucas")
      return sandbox(fmt::format("stage payload '{}' must use exact lowercase .pak/.utoc/.ucas extension", path));
    // Three files with extensions drawn from three values and no repeats means that .pak, .utoc
    // and .ucas each appear once.
    if (!seen.insert(extension).second) return sandbox(fmt::format("duplicate .{} in stage/", extension));
  }
  return std::string(first_stem);
}

std::string compute_build_id(std::span<const ManifestFileEntry> files) {
  // Pointers are sorted, so the input is left as it is. std::string's < compares bytes, so
  // "stage/B" sorts before "stage/a".
  std::vector<const ManifestFileEntry*> order;
  for (const auto& f : files) order.push_back(&f);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->path < b->path; });
  Sha256 hash;
  for (const auto* f : order) {
    // Upper-case hex digits are folded to lower case, so the hash does not depend on the case of
    // the digest.
    std::string digest = f->sha256;
    for (char& c : digest)
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    // Fields are separated by two spaces, as in "<64 hex>  1024  stage/x.pak\n".
    hash.update(fmt::format("{}  {}  {}\n", digest, f->size, f->path));
  }
  return hash.finish_hex();
}

CoreResult<void> validate_manifest(const StageManifest& m) {
  if (m.format_version != 1) return invalid(fmt::format("unsupported format_version {} (expected {})", m.format_version, 1));
  KDX_TRY(check_file_name_identifier("stage_id", m.stage_id));
  KDX_TRY(check_identifier("rally_id", m.rally_id));
  KDX_TRY(check_text_member("stage_name", m.stage_name, 128));
  KDX_TRY(check_text_member("rally_name", m.rally_name, 128));
  KDX_TRY(check_text_member("kdx_version", m.kdx_version, 64));
  KDX_TRY(check_text_member("game_build_id", m.game_build_id, 64));
  KDX_TRY(check_text_member("maker_name", m.maker_name, 128));
  if (m.display_label && (m.display_label->size() > MAX_DISPLAY_LABEL_BYTES || has_ascii_control_bytes(*m.display_label)))
    return invalid("display_label must be <= 64 bytes with no control characters");
  if (m.maker_url) KDX_TRY(validate_maker_url(*m.maker_url));
  KDX_TRY(check_summary(m.summary));
  KDX_TRY(check_sha256_hex("build_id", m.build_id));
  // A non-empty list that lacks the stage triplet is caught later, by check_stage_triplet.
  if (m.files.empty()) return invalid("manifest.files must contain at least one payload file");
  FileListState state;
  for (const auto& file : m.files) KDX_TRY(check_file_entry(file, state));
  // Checked only after every entry has passed, so a path or size error is reported before too many
  // images.
  if (state.media > MAX_MEDIA_IMAGES) return tl::unexpected(CoreError::too_many_media(state.media, MAX_MEDIA_IMAGES));
  KDX_TRY(check_stage_triplet(m.rally_id, m.stage_id, state.payloads));
  // Covers every listed file, not only the payloads. The declared build_id has already passed the
  // lowercase-hex check.
  std::string computed = compute_build_id(m.files);
  if (computed != m.build_id) return tl::unexpected(CoreError::integrity_mismatch("build_id", computed, m.build_id));
  return {};
}

}  // namespace kdx
