#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <tl/expected.hpp>

namespace kdx {

// The one error type of the registry engine.
struct RegistryError {
  enum class Kind { Io, Json, UnsupportedLayout, Decompression, InvalidMenuCard, TemplateRowNotFound, DuplicateRow };

  Kind kind = Kind::UnsupportedLayout;
  std::string detail;  // the system's or reader's message, the layout phrase, or the row name
  std::string table;   // the table name of TemplateRowNotFound and DuplicateRow

  static RegistryError io(const std::error_code& ec);
  // An I/O error about one file or folder: its path, then the system's reason.
  static RegistryError io_at(const std::filesystem::path& path, const std::error_code& ec);
  static RegistryError json(std::string message) { return {Kind::Json, std::move(message), {}}; }
  static RegistryError unsupported(std::string phrase) { return {Kind::UnsupportedLayout, std::move(phrase), {}}; }
  static RegistryError decompression(std::string text) { return {Kind::Decompression, std::move(text), {}}; }
  static RegistryError invalid_menu_card(std::string text) { return {Kind::InvalidMenuCard, std::move(text), {}}; }
  static RegistryError template_row_not_found(std::string row, std::string table) {
    return {Kind::TemplateRowNotFound, std::move(row), std::move(table)};
  }
  static RegistryError duplicate_row(std::string row, std::string table) {
    return {Kind::DuplicateRow, std::move(row), std::move(table)};
  }

  std::string message() const;
  bool operator==(const RegistryError&) const = default;
};

template <typename T>
using RegistryResult = tl::expected<T, RegistryError>;

// The platform's text of an operating-system error: its description, then " (os error N)"; the
// refusal of a file that is not a regular one is its description alone.
std::string os_error_text(const std::error_code& ec);

// "'<path>': <system's text>", the path cut when long, so an error says which file or folder failed.
std::string path_error_text(const std::filesystem::path& path, const std::error_code& ec);

// What `map_error` turns the system errors of I/O on `path` into. It refers to `path`, so it is
// used while `path` lives: in the expression that maps, or beside a named path.
inline auto registry_io_error_at(const std::filesystem::path& path) {
  return [&path](const std::error_code& ec) { return RegistryError::io_at(path, ec); };
}

}  // namespace kdx
