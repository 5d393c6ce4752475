#include "core/pack/maker_url.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/pack/archive_path.hpp"
#include "core/records/split_parts.hpp"

namespace kdx {

namespace {

// These characters are refused anywhere in the URL, not just in the host.
constexpr std::string_view FORBIDDEN_URL_CHARACTERS = "\"'<>\\^`{}|";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool has_forbidden_byte(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above rule out any non-ASCII text, and 0x20 rules out the space.
    return b >= 0x80 || b <= 0x20 || b == 0x7F || FORBIDDEN_URL_CHARACTERS.find(c) != std::string_view::npos;
  });
}

bool is_ascii_hostname(std::string_view host) {
  bool characters_ok = std::all_of(host.begin(), host.end(),
                                   [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.'; });
  // Needs at least one dot, none at either end and never two in a row.
  return characters_ok && host.find('.') != std::string_view::npos && host.front() != '.' && host.back() != '.' &&
         !contains_dot_dot(host);
}

bool is_valid_label(std::string_view label) {
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-';
}

}  // namespace

CoreResult<void> validate_maker_url(std::string_view url) {
  auto refuse = [&](const char* reason) {
    return tl::unexpected(CoreError::invalid_maker_url(std::string(url), reason));
  };
  if (url.size() > MAX_MAKER_URL_BYTES) return refuse("URL exceeds 256 characters");
  if (has_forbidden_byte(url)) return refuse("URL contains forbidden characters, whitespace, or control bytes");
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme)) return refuse("only https:// URLs are allowed");
  std::string_view rest = url.substr(scheme.size());
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // Refusing "@" and ":" in the host shuts out user information and ports.
  if (host.empty() || host.find_first_of("@:") != std::string_view::npos)
    return refuse("missing host or disallowed userinfo/port in maker_url");
  if (!is_ascii_hostname(host)) return refuse("invalid ASCII hostname");
  auto labels = split_collect_parts(host, '.');
  if (!std::all_of(labels.begin(), labels.end(), is_valid_label)) return refuse("invalid hostname label");
  std::string_view tld = labels.back();
  // The last label must be at least two letters: "example.io" passes, while "example.c0" and
  // "example.x" fail.
  if (tld.size() < 2 || !std::all_of(tld.begin(), tld.end(), is_ascii_letter)) return refuse("invalid hostname TLD");
  return {};
}

}  // namespace kdx
