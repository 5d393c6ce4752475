/*
 * Checks one pack file name against the path rules and sorts it into a PackEntryKind.
 * validate_archive_path first runs whole-name checks (length, slashes, backslashes, colons,
 * control bytes), then passes each "/" segment to check_segment, which leans on
 * is_windows_reserved_name. Only a name that passes all of these is classified: exact fixed names
 * first, then the lower-cased extension from path_extension. Because fixed names win,
 * "manifest.json" is accepted as Manifest even though "json" is in neither extension list. The
 * helpers keep no state.
 */
#include "core/pack/archive_path.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "core/records/split_parts.hpp"

namespace kdx {

namespace {

// Pairs one full, exact path with the kind it is given; the match is byte for byte and
// case-sensitive.
struct FixedName {
  std::string_view name;
  PackEntryKind kind;
};

constexpr std::array<FixedName, 5> FIXED_NAMES = {{
    {"manifest.json", PackEntryKind::Manifest},
    {"signature.sig", PackEntryKind::Signature},
    {"menu_card.json", PackEntryKind::MenuCard},
    {"meta/menu_art_approval.json", PackEntryKind::MenuArtApproval},
    {"meta/contact_sheet_menu_art.jpg", PackEntryKind::ContactSheet},
}};

// Both lists are compared against an already lower-cased extension, so their entries must stay
// lower case.
constexpr std::array<std::string_view, 3> PAYLOAD_EXTENSIONS = {"pak", "utoc", "ucas"};
constexpr std::array<std::string_view, 4> MEDIA_EXTENSIONS = {"png", "jpg", "jpeg", "webp"};

// Linear scan; N is deduced from the array passed, so each list keeps its own length.
template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& list) {
  for (auto item : list)
    if (item == value) return true;
  return false;
}

tl::unexpected<CoreError> unsafe(std::string_view name, std::string reason) {
  return tl::unexpected(CoreError::unsafe_path(std::string(name), std::move(reason)));
}

// A single segment must be a real, portable name: "." and ".." would walk the tree, and an empty
// segment is refused whenever the split yields one.
CoreResult<void> check_segment(std::string_view name, std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..")
    return unsafe(name, fmt::format("disallowed path segment '{}'", segment));
  // Windows drops trailing dots and spaces from names, so "stage.pak." could be written as
  // "stage.pak"; e.g. "maps." and "maps " are both refused.
  if (segment.back() == '.' || segment.back() == ' ')
    return unsafe(name, fmt::format("trailing dot or space in path segment '{}'", segment));
  if (is_windows_reserved_name(segment))
    return unsafe(name, fmt::format("Windows reserved device name in path segment '{}'", segment));
  return {};
}

}  // namespace

bool has_ascii_control_bytes(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool contains_dot_dot(std::string_view text) { return text.find("..") != std::string_view::npos; }

bool is_windows_reserved_name(std::string_view segment) {
  // Only the text before the first dot counts: "CON.txt" and "nul.tar.gz" give "CON" and "nul".
  std::string_view stem = segment.substr(0, segment.find('.'));
  // Only trailing white space goes: " con" stays an ordinary name.
  std::string_view trimmed = trim_white_space(stem);
  // Keeps the stem from its own start up to the end of the trimmed text, which cuts trailing space
  // but keeps leading space; e.g. "CON " becomes "CON", while " con" keeps its length of 4.
  stem = trimmed.empty() ? std::string_view() : stem.substr(0, static_cast<std::size_t>(trimmed.data() - stem.data()) + trimmed.size());
  std::string upper(stem);
  // ASCII-only upper-casing; other bytes are left as they are.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper.size() == 3) return upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
  if (upper.size() == 4) {
    std::string_view head = std::string_view(upper).substr(0, 3);
    // "com1" and "LPT9" match; "COM0" fails the digit range and "COM10" fails the length of 4.
    return (head == "COM" || head == "LPT") && upper[3] >= '1' && upper[3] <= '9';
  }
  return false;
}

std::string_view path_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = last.rfind('.');
  // A dot at index 0 marks a hidden name, not an extension: ".pak" gives empty, while
  // "a/b.tar.PAK" gives "PAK".
  if (dot == std::string_view::npos || dot == 0) return {};
  return last.substr(dot + 1);
}

CoreResult<PackEntryKind> validate_archive_path(std::string_view name) {
  if (name.empty()) return unsafe(name, "empty path");
  if (name.size() > MAX_ARCHIVE_PATH_BYTES)
    return unsafe(name, fmt::format("path exceeds {} bytes", MAX_ARCHIVE_PATH_BYTES));
  if (name.front() == '/' || name.back() == '/') return unsafe(name, "leading or trailing slash not allowed");
  if (name.find('\\') != std::string_view::npos) return unsafe(name, "backslashes are not allowed");
  if (name.find(':') != std::string_view::npos) return unsafe(name, "drive letters or colons are not allowed");
  if (has_ascii_control_bytes(name)) return unsafe(name, "control characters or NUL bytes are not allowed");

  // The first segment that fails stops the check, and its reason is returned.
  for (std::string_view segment : split_collect_parts(name, '/')) KDX_TRY(check_segment(name, segment));

  for (const auto& fixed : FIXED_NAMES)
    if (fixed.name == name) return fixed.kind;

  // Lower-cased so "Stage.PAK" is a Payload; an unknown or missing extension gets a
  // disallowed-extension error, a different kind from the unsafe-path errors above.
  std::string extension = ascii_lowercase(path_extension(name));
  if (is_one_of(extension, PAYLOAD_EXTENSIONS)) return PackEntryKind::Payload;
  if (is_one_of(extension, MEDIA_EXTENSIONS)) return PackEntryKind::MediaImage;
  return tl::unexpected(CoreError::disallowed_extension(std::string(name)));
}

}  // namespace kdx
