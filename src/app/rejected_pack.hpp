#pragma once
// How a rejected pack is shown, whether the preview or the install rejected it.

#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace kdx {

// The name a rejected pack is shown under: the path's file name, or "pack.kdxstage" when it has
// none (an empty last component, "." or "..") or it is not valid UTF-8.
std::string rejected_pack_file_name(const std::filesystem::path& pack_path);

// A rejection blamed on the pack's signature or on its revocation.
bool is_tampered_rejection(const CoreError& error);

}  // namespace kdx
