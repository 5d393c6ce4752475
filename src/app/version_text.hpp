#pragma once
// How a stage's version is written on the preview: its label, when it has a usable one, with the
// short or the whole build text.

#include <optional>
#include <string>
#include <string_view>

namespace kdx {

// "v1.0 (b18)" for the label "1.0" and the build "b18-20261201-2015"; a label that already starts
// with "v" or "V" keeps it; without a label that holds more than white space, "b18".
std::string format_version_short(const std::optional<std::string>& label, std::string_view build);

// "v1.0 · b18-20261201-2015" under the same label rule; without a usable label the build text.
std::string format_version_full(const std::optional<std::string>& label, std::string_view build);

}  // namespace kdx
