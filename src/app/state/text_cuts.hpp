#pragma once

// Texts cut apart for display: a path into its folder names, the end of a text by characters.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kdx {

// The pieces of `text` between "\" and "/" separators, in order; repeated separators and those at
// either end give no empty pieces. The views point into `text`.
std::vector<std::string_view> split_path_components(std::string_view text);

// The last `count` characters (code points) of `text`, last character first; all of them when the
// text is shorter. A broken UTF-8 sequence counts as one U+FFFD.
std::vector<char32_t> take_last_chars(std::string_view text, std::size_t count);

// The number of characters (code points) of `text`, a broken sequence counted as one.
std::size_t count_chars(std::string_view text);

}  // namespace kdx
