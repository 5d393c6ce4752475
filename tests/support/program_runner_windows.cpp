/*
 * Starts a program with CreateProcessW. It builds a quoted command line and a sorted environment
 * block, and passes three inheritable handles: NUL as input, and the two output files. The parent
 * closes its copies of the handles, waits up to the limit, and terminates the child if it is still
 * running. The exit code is -1 whenever the program could not be started or was terminated.
 */
#include "support/program_runner.hpp"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "support/wide_text.hpp"

namespace kdx::test {

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with the backslashes
// before a quote (and before the closing quote) doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes is doubled, plus one more, only when a quote follows it. Otherwise it
    // is copied unchanged. For example, the argument a\"b becomes "a\\\"b".
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

std::wstring command_line(const std::vector<std::string>& args) {
  std::wstring line;
  for (const auto& arg : args) {
    // Every argument is quoted, even one without spaces. An empty argument therefore still appears
    // as "".
    if (!line.empty()) line.push_back(L' ');
    append_quoted(line, to_wide(arg));
  }
  return line;
}

std::wstring upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
  return text;
}

// This process's environment with `changes` applied (names compare without case, as Windows does),
// as the sorted, double-NUL-terminated block CreateProcessW takes.
std::wstring changed_environment(const std::vector<EnvChange>& changes) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::wstring text(entry);
    // The search for '=' starts at the second character, so that for an entry whose name begins
    // with '=' the name keeps that first '='.
    const std::wstring name = upper(text.substr(0, text.find(L'=', 1)));
    if (std::none_of(changes.begin(), changes.end(), [&](const EnvChange& c) { return upper(to_wide(c.first)) == name; }))
      entries.push_back(std::move(text));
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(to_wide(name) + L"=" + to_wide(*value));
  // The sort compares upper-cased text, so names that differ only in case end up next to each
  // other in the order the block requires.
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) { return upper(a) < upper(b); });
  std::wstring result;
  for (const auto& entry : entries) result.append(entry).push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

HANDLE open_inheritable(const std::filesystem::path& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // `CREATE_ALWAYS` truncates an existing output file. Sharing read and write lets the files be
  // opened again while handles to them are still open.
  return CreateFileW(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int run_program_to_files(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const std::vector<EnvChange>& env, std::chrono::seconds limit,
                         const std::filesystem::path& out_path, const std::filesystem::path& err_path) {
  HANDLE in = open_inheritable("NUL", false);
  HANDLE out = open_inheritable(out_path, true);
  HANDLE err = open_inheritable(err_path, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring line = command_line(args);
  std::wstring environment = changed_environment(env);
  PROCESS_INFORMATION process{};
  // The process is created only when all three handles opened. The `TRUE` argument lets the child
  // inherit them.
  const bool spawned =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                     environment.data(), cwd.c_str(), &startup, &process);
  // The child has its own copies of the handles by now. Closing the parent's copies here also
  // happens when creation fails, so none are left open.
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!spawned) return -1;
  int exit_code = -1;
  // For example, the default of 300 seconds becomes 300000 ms.
  const auto limit_ms = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  if (WaitForSingleObject(process.hProcess, limit_ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) exit_code = static_cast<int>(code);
  } else {
    // A time-out or a failed wait leaves `exit_code` at -1. Waiting after the termination ensures
    // the process has really ended before its handles are closed.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exit_code;
}

}  // namespace kdx::test
