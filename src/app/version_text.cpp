#include "app/version_text.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace kdx {

namespace {

// The label without surrounding white space, when anything is left of it.
std::optional<std::string_view> usable_label(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  std::string_view trimmed = trim_white_space(*label);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// `label` and `build` joined by `separator`, with a "v" before a label that has none.
std::string labelled_version(std::string_view label, std::string_view build, std::string_view open,
                             std::string_view close) {
  std::string_view prefix = (label.front() == 'v' || label.front() == 'V') ? "" : "v";
  return fmt::format("{}{}{}{}{}", prefix, label, open, build, close);
}

}  // namespace

std::string format_version_short(const std::optional<std::string>& label, std::string_view build) {
  std::string_view short_build = build.substr(0, build.find('-'));
  auto trimmed = usable_label(label);
  if (!trimmed) return std::string(short_build);
  return labelled_version(*trimmed, short_build, " (", ")");
}

std::string format_version_full(const std::optional<std::string>& label, std::string_view build) {
  auto trimmed = usable_label(label);
  if (!trimmed) return std::string(build);
  return labelled_version(*trimmed, build, " \u00b7 ", "");
}

}  // namespace kdx
