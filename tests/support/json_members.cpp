/*
 * Keeps an ordered list of names and raw value texts. Every editing method returns an edited copy
 * and leaves the original as it was, so one valid record can seed many reader cases. Values are
 * pasted as given and must already be JSON text.
 */
#include "support/json_members.hpp"

#include <algorithm>

namespace kdx::test {

JsonMembers JsonMembers::with(std::string_view name, std::string raw_value) const {
  JsonMembers copy = *this;
  bool found = false;
  for (auto& [key, value] : copy.members_) {
    // Every member of that name is replaced, not only the first.
    if (key == name) {
      value = raw_value;
      found = true;
    }
  }
  // A new member goes to the end, after the existing ones.
  if (!found) copy.members_.emplace_back(std::string(name), std::move(raw_value));
  return copy;
}

JsonMembers JsonMembers::plus(std::string name, std::string raw_value) const {
  JsonMembers copy = *this;
  copy.members_.emplace_back(std::move(name), std::move(raw_value));
  return copy;
}

JsonMembers JsonMembers::without(std::string_view name) const {
  JsonMembers copy = *this;
  std::erase_if(copy.members_, [&](const auto& member) { return member.first == name; });
  return copy;
}

std::string JsonMembers::text() const {
  std::string out = "{";
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (i) out += ",";
    // Names are written without escaping.
    out += "\"" + members_[i].first + "\":" + members_[i].second;
  }
  return out + "}";
}

std::string JsonMembers::array_text() const {
  std::string out = "[";
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (i) out += ",";
    // Names are dropped; only the values are written, in order.
    out += members_[i].second;
  }
  return out + "]";
}

}  // namespace kdx::test
