#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/opener.hpp"

namespace kdx {

// A stage's web page link from a catalog, trimmed, when the maker-link rules accept it (https, at
// most 256 characters, no user information or port, nothing a shell or browser could misread).
std::optional<std::string> validated_page_url(const std::optional<std::string>& url);

// The maker's page listing community stages: "https://", the maker's host and "/stages/".
std::string stages_page_url();

// Opens `url` in the browser when the maker-link rules accept it exactly as given; any other text
// does nothing.
void open_url(std::string_view url, Opener& opener = system_opener());

}  // namespace kdx
