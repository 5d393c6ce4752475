/*
 * Picks the name shown for a rejected pack from its path, and tells whether a core error blames
 * the pack's signature or its revocation.
 */
#include "app/rejected_pack.hpp"

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

std::string rejected_pack_file_name(const std::filesystem::path& pack_path) {
  const std::string name = path_to_utf8(pack_path.filename());
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "pack.kdxstage";
  return name;
}

bool is_tampered_rejection(const CoreError& error) {
  return error.kind == CoreError::Kind::SignatureTampered || error.kind == CoreError::Kind::PackRevoked;
}

}  // namespace kdx
