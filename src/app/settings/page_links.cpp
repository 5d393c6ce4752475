/*
 * Checks catalog page links and link openings against validate_maker_url's rules, and builds the
 * stages page address from the maker host.
 */
#include "app/settings/page_links.hpp"

#include "base/text.hpp"
#include "core/pack/maker_url.hpp"
#include "core/trust/catalog_data.hpp"

namespace kdx {

std::optional<std::string> validated_page_url(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*url);
  if (trimmed.empty() || !validate_maker_url(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

std::string stages_page_url() { return "https://" + std::string(maker_host()) + "/stages/"; }

void open_url(std::string_view url, Opener& opener) {
  if (validate_maker_url(url)) opener.open_link(url);
}

}  // namespace kdx
