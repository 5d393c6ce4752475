#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace kdx::fuzz {

// A folder of this fuzzing process for the files a target writes ("<prefix><process id>" in the
// temporary folder), made on first use and removed at exit.
inline const std::filesystem::path& scratch_folder(const std::string& prefix) {
  struct Folder {
    std::filesystem::path path;
    explicit Folder(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder(prefix);
  return folder.path;
}

}  // namespace kdx::fuzz
