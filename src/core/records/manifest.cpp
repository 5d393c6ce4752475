/*
 * Derives the short form of a manifest's build id.
 */
#include "core/records/manifest.hpp"

#include "base/text.hpp"

namespace kdx {

std::string_view StageManifest::short_build_id() const { return utf8_prefix(build_id, 10); }

}  // namespace kdx
