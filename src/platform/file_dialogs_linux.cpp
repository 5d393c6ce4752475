#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/helper_program.hpp"

namespace kdx {

namespace {

// A path is far shorter; anything longer is not a dialog's answer.
constexpr std::size_t MAX_DIALOG_OUTPUT = 64 * 1024;

constexpr std::string_view NO_DIALOG_NOTICE =
    "No file dialog is available: install zenity or kdialog, or drop the file on the window.";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The file-name pattern of an extension of letters and digits in any letter case: "kdx2" gives
// "*.[kK][dD][xX]2".
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    char lower = ascii_lower(c);
    if (is_ascii_letter(c))
      pattern += fmt::format("[{}{}]", lower, static_cast<char>(lower - 'a' + 'A'));
    else
      pattern += c;
  }
  return pattern;
}

// The arguments of each dialog program; `filter` is null for a folder dialog.
std::vector<std::string> zenity_arguments(std::string_view title, const FileTypeFilter* filter) {
  std::vector<std::string> args = {"zenity", "--file-selection", fmt::format("--title={}", title)};
  if (filter)
    args.push_back(fmt::format("--file-filter={} | {}", filter->name, any_case_pattern(filter->extension)));
  else
    args.push_back("--directory");
  return args;
}

std::vector<std::string> kdialog_arguments(std::string_view title, const FileTypeFilter* filter) {
  std::vector<std::string> args = {"kdialog", "--title", std::string(title)};
  if (filter) {
    args.push_back("--getopenfilename");
    args.push_back("");  // no start folder
    args.push_back(fmt::format("{}|{}", any_case_pattern(filter->extension), filter->name));
  } else {
    args.push_back("--getexistingdirectory");
  }
  return args;
}

struct DialogProgram {
  std::string_view name;
  std::vector<std::string> (*arguments)(std::string_view title, const FileTypeFilter* filter);
};

// In the order they are looked for.
constexpr DialogProgram DIALOG_PROGRAMS[] = {{"zenity", zenity_arguments}, {"kdialog", kdialog_arguments}};

// Both programs print the chosen path and a line feed and end with 0, or end with 1 when the
// user cancels.
DialogOutcome read_dialog_answer(const ProgramOutput& output) {
  if (output.exit_code == 1) return DialogCancelled{};
  if (output.exit_code != 0) return DialogFailed{fmt::format("the file dialog ended with exit code {}", output.exit_code)};
  std::string_view answer = output.standard_output;
  if (answer.ends_with('\n')) answer.remove_suffix(1);
  if (answer.empty() || answer.front() != '/' || answer.find('\0') != std::string_view::npos)
    return DialogFailed{"the file dialog did not answer with an absolute path"};
  return DialogChosen{std::filesystem::path(answer)};
}

DialogOutcome run_dialog(std::string_view title, const FileTypeFilter* filter) {
  const std::string search_path = program_search_path();
  for (const auto& program : DIALOG_PROGRAMS) {
    auto found = find_program_on_path(program.name, search_path);
    if (!found) continue;
    auto output = run_program(*found, program.arguments(title, filter), MAX_DIALOG_OUTPUT);
    if (!output) return DialogFailed{output.error()};
    return read_dialog_answer(*output);
  }
  return DialogUnavailable{std::string(NO_DIALOG_NOTICE)};
}

}  // namespace

DialogOutcome choose_file_to_open(std::string_view title, const FileTypeFilter& filter) {
  const auto& ext = filter.extension;
  if (ext.empty() || !std::all_of(ext.begin(), ext.end(), [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); }))
    return DialogFailed{fmt::format("a file type filter takes letters and digits only, not \"{}\"", ext)};
  return run_dialog(title, &filter);
}

DialogOutcome choose_folder(std::string_view title) { return run_dialog(title, nullptr); }

}  // namespace kdx
