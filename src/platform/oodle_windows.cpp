#include <windows.h>

#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "platform/oodle.hpp"
#include "platform/oodle_state.hpp"

namespace kdx {

namespace {

// The runtime's file names on this system, looked for in this order.
constexpr std::array<std::wstring_view, 2> kRuntimeNames = {L"oo2core_9_win64.dll", L"oo2core_8_win64.dll"};

class LoadedLibrary {
 public:
  explicit LoadedLibrary(HMODULE module) : module_(module) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { ::FreeLibrary(module_); }
  FARPROC symbol(const char* name) const { return ::GetProcAddress(module_, name); }

 private:
  HMODULE module_;
};

}  // namespace

OodleCodec::OodleCodec() : folder_(program_folder()) {}

tl::expected<std::unique_ptr<BlockDecompressor>, std::string> OodleCodec::create_state() const {
  if (folder_.empty()) return tl::unexpected(std::string("no Oodle runtime: the program's folder is unknown"));
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(folder_, ec);
  if (ec) return tl::unexpected(fmt::format("no Oodle runtime: {}", ec.message()));
  for (std::wstring_view name : kRuntimeNames) {
    std::filesystem::path candidate = folder / name;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    // A full path, and the library's own dependencies only from its folder and the system's: the
    // search path (the current folder among others) is never consulted.
    HMODULE module = ::LoadLibraryExW(candidate.c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
      return tl::unexpected(fmt::format("cannot load the Oodle runtime {}: Windows error {}", path_to_utf8(candidate),
                                        ::GetLastError()));
    auto library = std::make_unique<LoadedLibrary>(module);
    auto fn = reinterpret_cast<OodleDecompressFn>(reinterpret_cast<void*>(library->symbol("OodleLZ_Decompress")));
    if (!fn) return tl::unexpected(fmt::format("the Oodle runtime {} has no OodleLZ_Decompress", path_to_utf8(candidate)));
    return std::make_unique<OodleState<LoadedLibrary>>(std::move(library), fn);
  }
  return tl::unexpected(fmt::format("no Oodle runtime: {} is not in the program's folder {}",
                                    path_to_utf8(kRuntimeNames[0]), path_to_utf8(folder)));
}

std::filesystem::path program_folder() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
}

}  // namespace kdx
