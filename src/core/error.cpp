/*
 * Builds the user-facing text of a CoreError and decides whether an error is blamed on the pack.
 * message adds the installed-stage record file when of_record has set one; kind_message picks one
 * sentence per Kind and repeats outside values only through cut_for_message. A pack_fault flag set
 * by pack_in_use or of_record overrides the per-kind rule in is_pack_fault.
 */
#include "core/error.hpp"

#include <fmt/format.h>

#include "base/file_in_use.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

// A file-in-use error is reported as another program holding the pack; every other error code goes
// through of_pack.
CoreError CoreError::pack_io(const std::error_code& ec) { return is_file_in_use(ec) ? pack_in_use(ec) : of_pack(io(ec)); }

CoreError CoreError::pack_in_use(const std::error_code& ec) {
  CoreError error = io_text(fmt::format("another program is using the pack file ({})", os_error_text(ec)));
  // An explicit false overrides the per-kind rule in is_pack_fault, so a locked pack file is never
  // blamed on the pack.
  error.pack_fault = false;
  return error;
}

CoreError CoreError::of_record(const std::filesystem::path& record, CoreError error) {
  // The record path is shortened for display, and pack_fault is cleared because the error concerns
  // an installed record rather than the pack.
  error.record_file = cut_for_message(path_display_text(record));
  error.pack_fault = false;
  return error;
}

std::string CoreError::message() const {
  if (record_file.empty()) return kind_message();
  return fmt::format("installed-stage record '{}': {}", record_file, kind_message());
}

std::string CoreError::kind_message() const {
  // The values that come from outside (names, paths, URLs, labels) are repeated only in part when
  // long; the detail texts quote their own values so.
  const std::string value = cut_for_message(text);
  switch (kind) {
    case Kind::Io: return fmt::format("I/O error: {}", text);
    case Kind::Zip: return fmt::format("ZIP archive error: {}", text);
    case Kind::Json: return fmt::format("JSON error: {}", text);
    case Kind::Registry: {
      const std::string detail = registry ? registry->message() : std::string();
      // Without text, only the registry detail is printed; with text, that text names the
      // installed stage that already adds the entry.
      if (text.empty()) return fmt::format("registry error: {}", detail);
      return fmt::format("registry error: {} (the installed stage '{}' already adds it)", detail, value);
    }
    case Kind::InvalidBuildNumber:
      return fmt::format("invalid build number '{}': expected format b<N>-YYYYMMDD-HHMM", value);
    case Kind::InvalidManifest: return fmt::format("invalid manifest: {}", text);
    case Kind::UnsafePath: return fmt::format("unsafe or disallowed archive path '{}': {}", value, text2);
    case Kind::DisallowedExtension: return fmt::format("disallowed file extension in '{}'", value);
    case Kind::DisallowedCompression:
      return fmt::format("disallowed compression method in '{}': only STORE (uncompressed) is allowed", value);
    case Kind::SizeLimit:
      return fmt::format("size limit exceeded for '{}': {} bytes (max {} bytes)", value, number, number2);
    case Kind::TooManyMedia: return fmt::format("too many media images: found {} (max {})", number, number2);
    case Kind::IntegrityMismatch:
      return fmt::format("integrity check failed for '{}': expected {}, got {}", value, text2, text3);
    case Kind::SizeMismatch:
      return fmt::format("size mismatch for '{}': expected {} bytes, got {} bytes", value, number, number2);
    case Kind::ArchiveEntryMismatch: return fmt::format("archive entry mismatch: {}", text);
    case Kind::InvalidMakerUrl: return fmt::format("invalid maker URL '{}': {}", value, text2);
    case Kind::GameRunning: return fmt::format("game is currently running ({}); refusing to modify game files", value);
    case Kind::InsufficientDiskSpace:
      return fmt::format("insufficient free disk space: need {} bytes, only {} bytes available", number, number2);
    case Kind::ForeignRegistryConflict: return fmt::format("foreign conflicting registry detected in ~mods: {}", text);
    case Kind::LegacyRegistryConflict: return fmt::format("legacy single-stage VI5 registry detected in ~mods: {}", text);
    case Kind::StageNotInstalled: return fmt::format("stage '{}' is not installed", value);
    case Kind::Journal: return fmt::format("journal error: {}", text);
    case Kind::SandboxRejected: return fmt::format("security sandbox rejected pack: {}", text);
    case Kind::SignatureTampered: return fmt::format("SIGNATURE TAMPERED \u2014 INSTALL BLOCKED: {}", text);
    case Kind::PackRevoked: return fmt::format("PACK REVOKED BY OFFICIAL TRUST CATALOG \u2014 INSTALL BLOCKED: {}", text);
    case Kind::ArtGateFailed: return fmt::format("menu art approval gate failed: {}", text);
  }
  // A kind value that no case matches gives the bare text.
  return text;
}

bool is_pack_fault(const CoreError& error) {
  // An explicit flag wins over every kind-based rule below.
  if (error.pack_fault) return *error.pack_fault;
  switch (error.kind) {
    case CoreError::Kind::GameRunning:
    case CoreError::Kind::Journal:
    case CoreError::Kind::InsufficientDiskSpace:
    // Running games, journal trouble, low disk space and I/O errors are not blamed on the pack.
    case CoreError::Kind::Io: return false;
    case CoreError::Kind::Registry: {
      // A registry error with no detail counts as the pack's fault.
      if (!error.registry) return true;
      const auto kind = error.registry->kind;
      // Of the registry kinds, only I/O, decompression and unsupported-layout errors are not
      // blamed on the pack; every other registry kind is.
      return kind != RegistryError::Kind::Io && kind != RegistryError::Kind::Decompression &&
             kind != RegistryError::Kind::UnsupportedLayout;
    }
    default: return true;
  }
}

}  // namespace kdx
