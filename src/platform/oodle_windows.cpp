#include <windows.h>

#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>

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
  void* symbol(const char* name) const { return reinterpret_cast<void*>(::GetProcAddress(module_, name)); }

 private:
  HMODULE module_;
};

}  // namespace

OodleCodec::OodleCodec() : folder_(program_folder()) {}

tl::expected<std::unique_ptr<BlockDecompressor>, std::string> OodleCodec::create_state() const {
  return load_oodle_state<LoadedLibrary>(
      folder_, kRuntimeNames,
      [](const std::filesystem::path& file) -> tl::expected<std::unique_ptr<LoadedLibrary>, std::string> {
        // A full path, and the library's own dependencies only from its folder and the system's:
        // the search path (the current folder among others) is never consulted.
        HMODULE module =
            ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return tl::unexpected(fmt::format("Windows error {}", ::GetLastError()));
        return std::make_unique<LoadedLibrary>(module);
      });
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
