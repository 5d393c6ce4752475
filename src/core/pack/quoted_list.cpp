/*
 * Formats lists of strings for error messages as "[" plus escaped, double-quoted items separated
 * by ", " plus "]". Both public overloads share the one template.
 */
#include "core/pack/quoted_list.hpp"

#include <fmt/format.h>

namespace kdx {

namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (b < 0x20 || b == 0x7F)
          out += fmt::format("\\u{{{:x}}}", b);
        else
          out += c;
    }
  }
  out += '"';
}

template <typename T>
std::string join_quoted(std::span<const T> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, items[i]);
  }
  return out + "]";
}

}  // namespace

std::string quoted_list(std::span<const std::string> items) { return join_quoted(items); }
std::string quoted_list(std::span<const std::string_view> items) { return join_quoted(items); }

}  // namespace kdx
