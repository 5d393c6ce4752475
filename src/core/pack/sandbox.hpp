#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/endian.hpp"
#include "core/error.hpp"
#include "core/records/menu_card.hpp"
#include "registry/stage_validation.hpp"

namespace kdx {

class BlockCodec;
class ZipArchive;

// One accepted stage `.utoc`.
struct SandboxedUtoc {
  StageUtocInfo utoc;
  std::uint64_t indexed_file_count = 0;
  std::set<std::uint64_t> indexed_package_ids;
};

// The structural and placement rules of a stage's `.utoc`: a safe mount point, every indexed path
// inside the stage's package roots with no executable extension, no chunk hidden from the
// directory index and every package chunk's id the hash of its indexed path.
CoreResult<SandboxedUtoc> sandbox_check_payload(std::string_view utoc_path, std::span<const std::uint8_t> utoc,
                                                std::string_view rally_id, std::string_view stage_id,
                                                const MenuCard* card);

// A payload file read and hashed by the verification, held for the sandbox.
struct HeldPayload {
  std::string path;
  Bytes bytes;
};

// What the sandbox stage is given: the .pak and .utoc files with their bytes, in manifest order,
// and the archive entry of every .ucas by its lower-cased path.
struct PayloadSet {
  std::vector<HeldPayload> paks;
  std::vector<HeldPayload> utocs;
  std::map<std::string, std::size_t> ucas_entries;
};

struct SandboxOutcome {
  std::uint64_t indexed_file_count = 0;
  std::uint64_t audited_packages = 0;
};

// Runs the three container checks in order: the .pak stubs, each .utoc, and the package audit of
// its .ucas read in place inside `archive`.
CoreResult<SandboxOutcome> run_payload_sandbox(const ZipArchive& archive, const PayloadSet& payloads,
                                               std::string_view rally_id, std::string_view stage_id,
                                               const MenuCard* card, const BlockCodec& codec);

}  // namespace kdx
