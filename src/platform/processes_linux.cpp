/*
 * Answers the process questions from a /proc-style tree. Each numeric folder other than this
 * process's own is a process: its cmdline gives the program path, and each entry of its fd folder
 * is followed with stat to the file it holds open. Files are compared by device and inode rather
 * than by path, so links and different spellings of one file still match. Both scans keep the
 * lowest matching index and stop once index 0 is found.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "base/text.hpp"
#include "platform/processes.hpp"

namespace kdx {

namespace {

// Device and inode together identify one file on this system; the defaulted equality compares
// both.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool is_process_id(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folders of the processes listed under `process_root`, this process left out.
std::vector<std::filesystem::path> other_process_folders(const std::filesystem::path& process_root) {
  std::vector<std::filesystem::path> folders;
  std::string own = std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::directory_iterator it(process_root, ec);
  // A tree that cannot be listed, or an error partway through the listing, ends the list with the
  // folders found so far.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_process_id(name) && name != own) folders.push_back(it->path());
  }
  return folders;
}

// The program path a process was started with: the first NUL-terminated item of its command line.
std::optional<std::string> program_path(const std::filesystem::path& process_folder) {
  auto file = InputFile::open(process_folder / "cmdline");
  if (!file) return std::nullopt;
  // Only the first 4096 bytes are read. A longer program path is cut there, and a command line
  // with no NUL gives everything that was read.
  std::uint8_t buffer[4096];
  auto n = file->read(buffer);
  if (!n || *n == 0) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(buffer), *n);
  return std::string(text.substr(0, text.find('\0')));
}

std::string_view base_name(std::string_view program) {
  auto cut = program.find_last_of("/\\");
  return cut == std::string_view::npos ? program : program.substr(cut + 1);
}

}  // namespace

std::filesystem::path default_process_root() { return "/proc"; }

std::optional<std::size_t> find_running_program(std::span<const std::string_view> exe_names,
                                                const std::filesystem::path& process_root) {
  std::optional<std::size_t> found;
  for (const auto& folder : other_process_folders(process_root)) {
    auto program = program_path(folder);
    if (!program) continue;
    std::string_view name = base_name(*program);
    // Only names before the current best are tried, so a later process can still improve the
    // result. For example, with names {a, b}, a process running b sets 1, and a later one running
    // a lowers it to 0.
    for (std::size_t i = 0; i < exe_names.size() && (!found || i < *found); ++i)
      if (eq_ignore_ascii_case(name, exe_names[i])) found = i;
    if (found == 0) break;
  }
  return found;
}

std::optional<std::size_t> find_file_held_open(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path& process_root) {
  std::vector<std::optional<FileIdentity>> wanted;
  // A file that cannot be stat'ed gets nullopt, which never equals a held identity, so it is never
  // reported.
  for (const auto& file : files) wanted.push_back(identity_of(file));
  std::optional<std::size_t> found;
  for (const auto& folder : other_process_folders(process_root)) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder / "fd", ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      auto held = identity_of(it->path());
      if (!held) continue;
      for (std::size_t i = 0; i < wanted.size() && (!found || i < *found); ++i)
        if (wanted[i] == held) found = i;
      if (found == 0) return found;
    }
  }
  return found;
}

}  // namespace kdx
