#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include <tl/expected.hpp>

#include "registry/error.hpp"

namespace kdx {

// The one error type of pack verification and the installation manager: a kind, its payload
// (texts and numbers in the order they fill the message) and the wrapped registry error.
struct CoreError {
  enum class Kind {
    Io,
    Zip,
    Json,
    Registry,
    InvalidBuildNumber,
    InvalidManifest,
    UnsafePath,
    DisallowedExtension,
    DisallowedCompression,
    SizeLimit,
    TooManyMedia,
    IntegrityMismatch,
    SizeMismatch,
    ArchiveEntryMismatch,
    InvalidMakerUrl,
    GameRunning,
    InsufficientDiskSpace,
    ForeignRegistryConflict,
    LegacyRegistryConflict,
    StageNotInstalled,
    Journal,
    SandboxRejected,
    SignatureTampered,
    PackRevoked,
    ArtGateFailed,
  };

  Kind kind = Kind::Io;
  std::string text;         // first text payload
  std::string text2;        // second text payload
  std::string text3;        // third text payload
  std::uint64_t number = 0;   // first numeric payload
  std::uint64_t number2 = 0;  // second numeric payload
  std::optional<RegistryError> registry;
  // Whose fault the error is where its kind alone does not tell (see is_pack_fault): true for an
  // error met while reading the pack, false for a refusal caused by what is installed.
  std::optional<bool> pack_fault;
  // The installed-stage record the error was met in, as shown: the player's own file, which the
  // message names first. Empty for every other error.
  std::string record_file;

  static CoreError io(const std::error_code& ec) { return {Kind::Io, os_error_text(ec)}; }
  static CoreError io_text(std::string text) { return {Kind::Io, std::move(text)}; }
  // An I/O error about one file or folder, naming it.
  static CoreError io_at(const std::filesystem::path& path, const std::error_code& ec) {
    return {Kind::Io, path_error_text(path, ec)};
  }
  // A read of the pack that failed: the copy the player has is unusable, whether for what it holds
  // (a CRC mismatch, sizes it declares that cannot be allocated) or for where it lies; unless
  // another program holds the file (pack_in_use).
  static CoreError pack_io(const std::error_code& ec);
  static CoreError pack_data_io(std::string text) { return of_pack(io_text(std::move(text))); }
  // The pack file held by another program (a browser still writing it, a virus scan): "another
  // program is using the pack file (<system's reason>)". The copy is sound, so not the pack's fault.
  static CoreError pack_in_use(const std::error_code& ec);
  // `error`, met while reading the pack, blamed on the pack unless it already says whose it is.
  static CoreError of_pack(CoreError error) {
    if (!error.pack_fault) error.pack_fault = true;
    return error;
  }
  // `error`, met in the installed-stage record at `record`: the player's file, named, not the pack's.
  static CoreError of_record(const std::filesystem::path& record, CoreError error);
  static CoreError zip(std::string reader_text) { return {Kind::Zip, std::move(reader_text)}; }
  static CoreError json(std::string reader_message) { return {Kind::Json, std::move(reader_message)}; }
  static CoreError from_registry(RegistryError error) {
    CoreError e{Kind::Registry};
    e.registry = std::move(error);
    return e;
  }
  // A menu row of the pack that the installed stage `installed_stage` already adds to the game's
  // tables: the rebuild's duplicate-row error, which no new copy of the pack can mend.
  static CoreError installed_row_clash(RegistryError duplicate, std::string installed_stage) {
    CoreError e = from_registry(std::move(duplicate));
    e.text = std::move(installed_stage);
    e.pack_fault = false;
    return e;
  }
  static CoreError invalid_build_number(std::string text) { return {Kind::InvalidBuildNumber, std::move(text)}; }
  static CoreError invalid_manifest(std::string detail) { return {Kind::InvalidManifest, std::move(detail)}; }
  static CoreError unsafe_path(std::string path, std::string reason) {
    return {Kind::UnsafePath, std::move(path), std::move(reason)};
  }
  static CoreError disallowed_extension(std::string path) { return {Kind::DisallowedExtension, std::move(path)}; }
  static CoreError disallowed_compression(std::string path) { return {Kind::DisallowedCompression, std::move(path)}; }
  static CoreError size_limit(std::string name, std::uint64_t found, std::uint64_t limit) {
    return {Kind::SizeLimit, std::move(name), {}, {}, found, limit};
  }
  static CoreError too_many_media(std::uint64_t found, std::uint64_t max) { return {Kind::TooManyMedia, {}, {}, {}, found, max}; }
  static CoreError integrity_mismatch(std::string name, std::string expected, std::string actual) {
    return {Kind::IntegrityMismatch, std::move(name), std::move(expected), std::move(actual)};
  }
  static CoreError size_mismatch(std::string name, std::uint64_t expected, std::uint64_t actual) {
    return {Kind::SizeMismatch, std::move(name), {}, {}, expected, actual};
  }
  static CoreError archive_entry_mismatch(std::string detail) { return {Kind::ArchiveEntryMismatch, std::move(detail)}; }
  static CoreError invalid_maker_url(std::string url, std::string reason) {
    return {Kind::InvalidMakerUrl, std::move(url), std::move(reason)};
  }
  static CoreError game_running(std::string label) { return {Kind::GameRunning, std::move(label)}; }
  static CoreError insufficient_disk_space(std::uint64_t needed, std::uint64_t available) {
    return {Kind::InsufficientDiskSpace, {}, {}, {}, needed, available};
  }
  static CoreError foreign_registry_conflict(std::string detail) { return {Kind::ForeignRegistryConflict, std::move(detail)}; }
  static CoreError legacy_registry_conflict(std::string detail) { return {Kind::LegacyRegistryConflict, std::move(detail)}; }
  static CoreError stage_not_installed(std::string stage) { return {Kind::StageNotInstalled, std::move(stage)}; }
  static CoreError journal(std::string detail) { return {Kind::Journal, std::move(detail)}; }
  static CoreError sandbox_rejected(std::string detail) { return {Kind::SandboxRejected, std::move(detail)}; }
  static CoreError signature_tampered(std::string detail) { return {Kind::SignatureTampered, std::move(detail)}; }
  static CoreError pack_revoked(std::string detail) { return {Kind::PackRevoked, std::move(detail)}; }
  static CoreError art_gate_failed(std::string detail) { return {Kind::ArtGateFailed, std::move(detail)}; }

  // The fixed English message with the payload in its placeholders, after
  // "installed-stage record '<file>': " when the error was met in a record.
  std::string message() const;
  bool operator==(const CoreError&) const = default;

 private:
  std::string kind_message() const;
};

// What `map_error` turns the system errors of I/O on `path` into. It refers to `path`, so it is
// used while `path` lives: in the expression that maps, or beside a named path.
inline auto io_error_at(const std::filesystem::path& path) {
  return [&path](const std::error_code& ec) { return CoreError::io_at(path, ec); };
}

// Whether the pack itself is at fault, so that only another copy of it can help: every kind that
// judges the pack's contents is; the game running, another instance at work or a journal pending,
// no room, an I/O error and a registry error met in the game's own containers are the player's
// machine's, unless the error says otherwise.
bool is_pack_fault(const CoreError& error);

template <typename T>
using CoreResult = tl::expected<T, CoreError>;

}  // namespace kdx
