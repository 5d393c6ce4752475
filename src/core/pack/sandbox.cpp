/*
 * Applies the stage sandbox to a pack's container payloads. run_payload_sandbox first checks every
 * .pak stub, then takes each .utoc through sandbox_check_payload. That step parses the table,
 * normalises the mount point, keeps each indexed path under the stage's package roots and ties
 * each chunk to the package id hashed from its path. The matching .ucas is then audited in place
 * inside the archive through ArchiveUcasSource and WatchedCodec. Both wrappers record failures
 * that come from the machine, so audit_failure can tell them apart from faults of the pack. The
 * first failure ends the run.
 */
#include "core/pack/sandbox.hpp"

#include <optional>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "core/pack/archive_path.hpp"
#include "core/pack/package_roots.hpp"
#include "core/pack/quoted_list.hpp"
#include "core/pack/zip_archive.hpp"
#include "core/records/split_parts.hpp"
#include "registry/name_hash.hpp"
#include "registry/stage_audit.hpp"

namespace kdx {

namespace {

// The chunk type of the container header. Such a chunk must carry the container id and needs no
// entry in the directory index.
constexpr std::uint8_t CHUNK_CONTAINER_HEADER = 6;
// Compared only with lower-cased paths, so a mount of "acr/Content/" in any case matches.
constexpr std::string_view CONTENT_ROOT = "acr/content/";

tl::unexpected<CoreError> rejected(std::string text) { return tl::unexpected(CoreError::sandbox_rejected(std::move(text))); }

// "#" adds "0x" and the width 18 includes it: 0x2a gives "0x000000000000002a".
std::string hex_id(std::uint64_t id) { return fmt::format("{:#018x}", id); }

// The mount point with the usual "../../../" and surrounding slashes taken off.
std::string mount_prefix(std::string_view mount_point) {
  // Backslashes become slashes first, so "..\..\..\acr\Content\" and "../../../acr/Content/" both
  // give "acr/Content".
  std::string text(mount_point);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string_view rest = text;
  if (rest.starts_with("../../../"))
    rest.remove_prefix(9);
  else if (rest.starts_with("../../.."))
    rest.remove_prefix(8);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return std::string(rest);
}

// An empty segment counts like "." and "..", so any path with one is refused.
bool has_traversal_segment(std::string_view path) {
  auto segments = split_collect_parts(path, '/');
  return std::any_of(segments.begin(), segments.end(),
                     [](std::string_view s) { return s.empty() || s == "." || s == ".."; });
}

bool has_forbidden_extension(std::string_view path) {
  std::string extension = ascii_lowercase(path_extension(path));
  return std::find(FORBIDDEN_EXTENSIONS.begin(), FORBIDDEN_EXTENSIONS.end(), extension) != FORBIDDEN_EXTENSIONS.end();
}

// "/game/" and the rest with its extension cut off.
std::string package_path_of(std::string_view rest) {
  // Cut only when the dot follows the last slash: "maps/m.umap" becomes "maps/m", while
  // "maps.v2/m" keeps its name.
  std::size_t dot = rest.rfind('.');
  std::size_t slash = rest.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) rest = rest.substr(0, dot);
  return "/game/" + std::string(rest);
}

// Checks one indexed file and gives the package id of its path.
CoreResult<std::uint64_t> check_indexed_file(std::string_view utoc_path, const StageUtocFile& file,
                                             const std::string& prefix, const std::vector<std::string>& roots) {
  const std::string& path = file.path;
  // Backslashes and colons are refused in the raw path, before it is joined with the prefix.
  if (path.empty() || path.find_first_of("\\:") != std::string::npos || has_ascii_control_bytes(path))
    return rejected(fmt::format("{}: unsafe internal path '{}'", utoc_path, cut_for_message(path)));
  if (has_traversal_segment(path))
    return rejected(fmt::format("{}: path traversal or empty segment in '{}'", utoc_path, cut_for_message(path)));
  if (has_forbidden_extension(path))
    return rejected(fmt::format("{}: forbidden executable/script extension in '{}'", utoc_path, cut_for_message(path)));
  // mount_prefix strips the outer slashes, so one "/" joins them: prefix "acr/Content" and path
  // "kdx/r/s/maps/m.umap" give "acr/Content/kdx/r/s/maps/m.umap".
  std::string full = prefix.empty() ? path : prefix + "/" + path;
  std::string lower = ascii_lowercase(full);
  if (lower.size() < CONTENT_ROOT.size() || !lower.starts_with(CONTENT_ROOT))
    return rejected(fmt::format("{}: package '{}' is outside acr/Content/ (blocked by stage sandbox)", utoc_path,
                                cut_for_message(full)));
  std::string_view rest = std::string_view(lower).substr(CONTENT_ROOT.size());
  bool inside = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return rest.starts_with(root); });
  if (!inside)
    return rejected(fmt::format("{}: package '/Game/{}' escapes allowed stage root {}", utoc_path, rest, quoted_list(roots)));
  // Hashed from the lower-cased path: the example above gives "/game/kdx/r/s/maps/m".
  return compute_package_id(package_path_of(rest));
}

CoreResult<void> check_chunks(std::string_view utoc_path, const StageUtocInfo& utoc,
                              const std::map<std::uint32_t, std::uint64_t>& indexed) {
  // Every chunk must be accounted for: the container header by its id, and every other chunk by a
  // directory entry whose toc_index is its position.
  for (std::uint32_t i = 0; i < utoc.chunk_ids.size(); ++i) {
    std::uint64_t id = utoc.chunk_ids[i].id();
    std::uint8_t type = utoc.chunk_ids[i].type();
    if (type == CHUNK_CONTAINER_HEADER) {
      if (id != utoc.container_id)
        return rejected(fmt::format("{}: ContainerHeader chunk #{} id {} != container_id {}", utoc_path, i, hex_id(id),
                                    hex_id(utoc.container_id)));
      continue;
    }
    auto named = indexed.find(i);
    if (named == indexed.end())
      return rejected(fmt::format("{}: unindexed hidden chunk #{} (type={}, id={}) not present in directory index",
                                  utoc_path, i, type, hex_id(id)));
    // The chunk's id must equal the hash of the indexed path, so a chunk cannot claim a package
    // other than the one whose path was checked.
    if (id != named->second)
      return rejected(fmt::format("{}: chunk #{} FPackageId {} does not match indexed path hash {}", utoc_path, i,
                                  hex_id(id), hex_id(named->second)));
  }
  return {};
}

// Random access to a .ucas entry of the pack archive, bounded to the entry's own bytes. A read
// that fails is kept whole, so that a failure that is not the pack's is reported as such.
class ArchiveUcasSource final : public UcasSource {
 public:
  explicit ArchiveUcasSource(ZipEntryReader entry) : entry_(std::move(entry)) {}
  std::uint64_t size() const override { return entry_.size(); }
  RegistryResult<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // The archive's own error is kept before being turned into an Io RegistryError, which carries
    // only its text.
    auto done = entry_.read_at(offset, out);
    if (!done) {
      failure_ = done.error();
      return tl::unexpected(RegistryError{RegistryError::Kind::Io, done.error().text, {}});
    }
    return {};
  }
  const std::optional<CoreError>& failure() const { return failure_; }

 private:
  ZipEntryReader entry_;
  std::optional<CoreError> failure_;
};

// The audit's Oodle codec, noting why a runtime could not be had.
class WatchedCodec final : public BlockCodec {
 public:
  explicit WatchedCodec(const BlockCodec& codec) : codec_(codec) {}
  tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override {
    auto state = codec_.create_state();
    // Keeps the latest reason only. It is mutable because create_state is const in the interface.
    if (!state) unavailable_ = state.error();
    return state;
  }
  const std::optional<std::string>& unavailable() const { return unavailable_; }

 private:
  const BlockCodec& codec_;
  mutable std::optional<std::string> unavailable_;
};

// A container whose compressed blocks cannot be read without an Oodle runtime, when the program
// has none: the player's machine lacks it, and every copy of the pack would stop the same way.
CoreError no_oodle_runtime(std::string_view utoc_path, std::string_view why) {
  CoreError error = CoreError::io_text(
      fmt::format("{}: its compressed blocks cannot be checked without the Oodle runtime ({})", utoc_path, why));
  // Marks the error as not a fault of the pack.
  error.pack_fault = false;
  return error;
}

// Why the package audit of `utoc_path` stopped: the rejection of the pack, unless the stop came
// from the machine (a read another program blocks, no Oodle runtime).
CoreError audit_failure(std::string_view utoc_path, const RegistryError& error, const ArchiveUcasSource& source,
                        const WatchedCodec& codec) {
  // A read failure that is not the pack's fault wins first, then a missing codec runtime. Only
  // otherwise does the audit error become a sandbox rejection.
  if (source.failure() && !is_pack_fault(*source.failure())) return *source.failure();
  if (codec.unavailable()) return no_oodle_runtime(utoc_path, *codec.unavailable());
  return CoreError::sandbox_rejected(fmt::format("{} (.ucas scan): {}", utoc_path, error.message()));
}

// The .ucas beside a .utoc: its lower-cased path with every trailing ".utoc" replaced by ".ucas".
std::string ucas_path_for(std::string_view utoc_path) {
  // Lower-cased to match the keys of ucas_entries: "Stage/A.utoc" gives "stage/a.ucas", and
  // "x.utoc.utoc" gives "x.ucas".
  std::string lower = ascii_lowercase(utoc_path);
  while (lower.ends_with(".utoc")) lower.resize(lower.size() - 5);
  return lower + ".ucas";
}

}  // namespace

CoreResult<SandboxedUtoc> sandbox_check_payload(std::string_view utoc_path, std::span<const std::uint8_t> bytes,
                                                std::string_view rally_id, std::string_view stage_id,
                                                const MenuCard* card) {
  auto parsed = validate_stage_utoc(bytes);
  if (!parsed) return rejected(fmt::format("{}: failed to parse UE5 IoStore .utoc ({})", utoc_path, parsed.error().message()));
  SandboxedUtoc out;
  out.utoc = std::move(*parsed);
  const std::string prefix = mount_prefix(out.utoc.mount_point);
  // The test runs on the normalised prefix, while the message shows the raw mount point.
  if (contains_dot_dot(prefix) || prefix.find(':') != std::string::npos || has_ascii_control_bytes(prefix))
    return rejected(fmt::format("{}: unsafe .utoc mount point '{}'", utoc_path, cut_for_message(out.utoc.mount_point)));
  const auto roots = stage_package_roots(rally_id, stage_id, card);
  std::map<std::uint32_t, std::uint64_t> indexed;
  for (const auto& file : out.utoc.files) {
    // Each path is checked before the bounds test on its toc_index, so a bad path is reported even
    // when its index is also out of range.
    std::uint64_t id = KDX_TRY(check_indexed_file(utoc_path, file, prefix, roots));
    out.indexed_package_ids.insert(id);
    if (file.toc_index >= out.utoc.chunk_ids.size())
      return rejected(fmt::format("{}: directory index entry '{}' references out-of-bounds chunk #{}", utoc_path, file.path,
                                  file.toc_index));
    indexed[file.toc_index] = id;
  }
  KDX_TRY(check_chunks(utoc_path, out.utoc, indexed));
  // Set only after the chunk check, on an accepted container.
  out.indexed_file_count = out.utoc.files.size();
  return out;
}

CoreResult<SandboxOutcome> run_payload_sandbox(const ZipArchive& archive, const PayloadSet& payloads,
                                               std::string_view rally_id, std::string_view stage_id,
                                               const MenuCard* card, const BlockCodec& codec) {
  // Every .pak stub is checked before any .utoc is parsed.
  for (const auto& pak : payloads.paks)
    if (auto stub = check_empty_pak_stub(pak.bytes); !stub)
      return rejected(fmt::format("{}: {}", pak.path, stub.error().message()));
  SandboxOutcome outcome;
  for (const auto& utoc : payloads.utocs) {
    SandboxedUtoc checked = KDX_TRY(sandbox_check_payload(utoc.path, utoc.bytes, rally_id, stage_id, card));
    auto ucas = payloads.ucas_entries.find(ucas_path_for(utoc.path));
    // A container whose data is missing cannot be audited, so it cannot pass.
    if (ucas == payloads.ucas_entries.end())
      return rejected(fmt::format("{} (.ucas scan): no matching .ucas entry in the pack", utoc.path));
    // The .ucas is opened as an archive entry and read from there, rather than being held like the
    // .pak and .utoc bytes.
    ArchiveUcasSource source(KDX_TRY(archive.open_entry(ucas->second)));
    WatchedCodec watched(codec);
    // The audit receives the ids of the indexed packages and the forbidden script words, and reads
    // compressed blocks through the watched codec.
    auto counts = audit_zen_packages(checked.utoc, source, checked.indexed_package_ids, FORBIDDEN_SCRIPT_WORDS, watched);
    if (!counts) return tl::unexpected(audit_failure(utoc.path, counts.error(), source, watched));
    outcome.indexed_file_count += checked.indexed_file_count;
    // Sums the name maps reported by each container's audit.
    outcome.audited_packages += counts->name_maps;
  }
  return outcome;
}

}  // namespace kdx
