#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

// A folder of stand-in helper programs (shell scripts) that is the whole search path while the
// object lives. Each stand-in records its arguments before it runs its body.
class StandInPrograms {
 public:
  StandInPrograms();
  // Installs `name` with the shell commands `body`; `executable` false leaves it without the
  // execute permission.
  void install(std::string_view name, std::string_view body, bool executable = true);
  // The arguments of the last run of `name` (the name it ran under excluded); empty when it never ran.
  std::vector<std::string> recorded_arguments(std::string_view name) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  TempDir root_;
  std::filesystem::path folder_;
  ScopedEnv search_path_;
};

}  // namespace kdx::test
