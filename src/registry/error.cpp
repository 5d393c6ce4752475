/*
 * Builds the text that registry errors show. os_error_text and path_error_text format system error
 * codes, the io factories wrap that text in an Io error, and message prefixes each error's detail
 * with a phrase chosen by its kind.
 */
#include "registry/error.hpp"

#include <fmt/format.h>

#include "base/file.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

std::string os_error_text(const std::error_code& ec) {
  // The refusal of a file that is not a regular one is the program's own, with no system code.
  if (ec == not_regular_file_error()) return ec.message();
  // For example, a code whose value is 2 gives its message followed by " (os error 2)".
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

std::string path_error_text(const std::filesystem::path& path, const std::error_code& ec) {
  return fmt::format("'{}': {}", cut_for_message(path_display_text(path)), os_error_text(ec));
}

RegistryError RegistryError::io(const std::error_code& ec) { return {Kind::Io, os_error_text(ec), {}}; }

RegistryError RegistryError::io_at(const std::filesystem::path& path, const std::error_code& ec) {
  return {Kind::Io, path_error_text(path, ec), {}};
}

std::string RegistryError::message() const {
  switch (kind) {
    case Kind::Io: return fmt::format("I/O error: {}", detail);
    case Kind::Json: return fmt::format("JSON error: {}", detail);
    case Kind::UnsupportedLayout:
      return fmt::format("unsupported game version or unrecognized stock DataTable layout: {}", detail);
    case Kind::Decompression: return fmt::format("decompression error: {}", detail);
    case Kind::InvalidMenuCard: return fmt::format("invalid menu_card.json: {}", detail);
    case Kind::TemplateRowNotFound:
      // Row names come from pack data, so they are cut before quoting; the table name is printed
      // as stored.
      return fmt::format("template row '{}' not found in stock table '{}'", cut_for_message(detail), table);
    case Kind::DuplicateRow: return fmt::format("duplicate row '{}' in table '{}'", cut_for_message(detail), table);
  }
  // Reached only by a kind value outside the listed enumerators, which then shows its bare detail.
  return detail;
}

}  // namespace kdx
