/*
 * Orders version texts for update checks. compare_versions first tries both texts as build
 * numbers; failing that, it tries both as dotted versions, and returns NotComparable when neither
 * kind fits both. Dotted texts are parsed into numeric parts and a pre-release flag, then compared
 * part by part.
 */
#include "app/settings/version_order.hpp"

#include <algorithm>
#include <charconv>
#include <compare>

#include "base/text.hpp"
#include "core/records/build_number.hpp"

namespace kdx {

namespace {

std::optional<std::uint64_t> parse_piece(std::string_view piece) {
  // Only ASCII digits pass, so "+1" and the empty piece in "1..2" fail. from_chars then rejects
  // values too large for 64 bits.
  if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

VersionOrder order_of(std::strong_ordering order) {
  if (order < 0) return VersionOrder::Less;
  if (order > 0) return VersionOrder::Greater;
  return VersionOrder::Equal;
}

VersionOrder compare_dotted(const DottedVersion& a, const DottedVersion& b) {
  const std::size_t count = std::max(a.parts.size(), b.parts.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Missing trailing parts count as 0, so "1.2" and "1.2.0" compare Equal.
    const std::uint64_t x = i < a.parts.size() ? a.parts[i] : 0;
    const std::uint64_t y = i < b.parts.size() ? b.parts[i] : 0;
    if (x != y) return order_of(x <=> y);
  }
  // A pre-release comes before its release; the pre-release texts are never compared.
  return order_of(b.pre_release <=> a.pre_release);
}

}  // namespace

std::optional<DottedVersion> parse_dotted_version(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == 'v' || text.front() == 'V') text.remove_prefix(1);
  DottedVersion version;
  std::string_view core = text;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    // A dash with nothing after it, as in "1.0-", is not a pre-release. The text after the dash is
    // never checked further.
    version.pre_release = !trim_white_space(text.substr(dash + 1)).empty();
  }
  if (core.empty()) return std::nullopt;
  for (;;) {
    const auto dot = core.find('.');
    const auto part = parse_piece(core.substr(0, dot));
    if (!part) return std::nullopt;
    version.parts.push_back(*part);
    if (dot == std::string_view::npos) return version;
    core.remove_prefix(dot + 1);
  }
}

VersionOrder compare_versions(std::string_view a, std::string_view b) {
  a = trim_white_space(a);
  b = trim_white_space(b);
  auto build_a = parse_build_number(a);
  auto build_b = parse_build_number(b);
  // Build numbers are tried first. A pair where only one side parses as a build number falls
  // through to the dotted form.
  if (build_a && build_b) return order_of(compare_build_numbers(*build_a, *build_b));
  auto dotted_a = parse_dotted_version(a);
  auto dotted_b = parse_dotted_version(b);
  if (dotted_a && dotted_b) return compare_dotted(*dotted_a, *dotted_b);
  return VersionOrder::NotComparable;
}

}  // namespace kdx
