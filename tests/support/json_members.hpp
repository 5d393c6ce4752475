#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kdx::test {

// A JSON object built member by member from raw value texts, for tables of reader cases that
// each change one member of a valid record (repeated names allowed).
class JsonMembers {
 public:
  JsonMembers() = default;
  JsonMembers(std::initializer_list<std::pair<std::string, std::string>> members) : members_(members) {}

  // Replaces the value of every member called `name`, or appends the member when there is none.
  JsonMembers with(std::string_view name, std::string raw_value) const;
  // Appends a member, even when one of that name exists.
  JsonMembers plus(std::string name, std::string raw_value) const;
  // Drops every member called `name`.
  JsonMembers without(std::string_view name) const;

  // The compact text of the object, and of the array of its values alone, in order.
  std::string text() const;
  std::string array_text() const;
  operator std::string() const { return text(); }

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

// A JSON string literal of a plain text (no escapes needed).
inline std::string json_quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace kdx::test
