#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kdx {

// How one version text stands against another.
enum class VersionOrder { Less, Equal, Greater, NotComparable };

// A version such as "v1.10.2" or "1.0-rc1": its numeric parts and whether it is a pre-release.
struct DottedVersion {
  std::vector<std::uint64_t> parts;
  bool pre_release = false;
  bool operator==(const DottedVersion&) const = default;
};

// Trimmed; one leading "v" or "V" skipped; the text before the first "-" is the core, and a
// non-blank text after it marks a pre-release. The core is one or more "."-separated pieces of
// ASCII digits, each fitting in 64 bits. Anything else is none.
std::optional<DottedVersion> parse_dotted_version(std::string_view text);

// `a` against `b`, both trimmed: two build numbers compare by number and then time; two dotted
// versions part by part (a missing part counts as 0), a pre-release coming before the same
// version without one and two pre-releases of one version being equal; any other pair is
// NotComparable.
VersionOrder compare_versions(std::string_view a, std::string_view b);

}  // namespace kdx
