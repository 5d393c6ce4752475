#include "base/file_name_case.hpp"

namespace kdx {

// Windows folders ignore letter case: a name the same but for its case is the same file, whether
// or not it exists yet.
bool case_variants_meet(const std::filesystem::path&, const std::filesystem::path&) { return true; }

}  // namespace kdx
