#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records/approval.hpp"
#include "core/records/manifest.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {

class BlockCodec;

// Byte limits of the small pack entries that are read whole.
inline constexpr std::uint64_t MANIFEST_LIMIT = 262144;
inline constexpr std::uint64_t SIGNATURE_LIMIT = 4096;

// What a fully verified pack tells its callers; nothing else of the pack is kept.
struct VerifiedPack {
  StageManifest manifest;
  std::vector<std::string> media_images;  // in the order of the manifest's files
  std::optional<MenuArtApproval> menu_art_approval;
  SignatureStatus signature_status;  // OfficialVerified, CommunitySigned or Unsigned
  std::uint64_t indexed_file_count = 0;
  bool is_draft = false;
  bool has_contact_sheet = false;
  std::uint64_t audited_package_count = 0;  // Zen package NameMaps the sandbox examined
};

// Opens a .kdxstage file and verifies all of it in the fixed order: entries and names, manifest,
// signature, manifest rules, declared list against the archive, every file's size and digest,
// menu-art gate, approval, payload sandbox. Reads only; writes nothing. A signature by one of the
// official keys (trusted_public_keys) makes the pack official.
CoreResult<VerifiedPack> open_stage_pack(const std::filesystem::path& pack);

// The pack preview's entry: the same verification.
CoreResult<VerifiedPack> open_stage_pack_allow_draft(const std::filesystem::path& pack);

// The same with the official keys given (64 hexadecimal characters each) and `codec` serving the
// Oodle blocks of the stage's container during the audit.
CoreResult<VerifiedPack> open_stage_pack(const std::filesystem::path& pack, std::span<const std::string> official_keys,
                                         const BlockCodec& codec);

}  // namespace kdx
