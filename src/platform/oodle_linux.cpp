#include <dlfcn.h>

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "platform/oodle.hpp"
#include "platform/oodle_state.hpp"

namespace kdx {

namespace {

// The runtime's file names on this system, looked for in this order.
constexpr std::array<std::string_view, 2> kRuntimeNames = {"liboo2corelinux64.so.9", "liboo2corelinux64.so"};

class LoadedLibrary {
 public:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { ::dlclose(handle_); }
  void* symbol(const char* name) const { return ::dlsym(handle_, name); }

 private:
  void* handle_;
};

std::string dl_error_text() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

}  // namespace

OodleCodec::OodleCodec() : folder_(program_folder()) {}

tl::expected<std::unique_ptr<BlockDecompressor>, std::string> OodleCodec::create_state() const {
  if (folder_.empty()) return tl::unexpected(std::string("no Oodle runtime: the program's folder is unknown"));
  std::error_code ec;
  // An absolute path keeps the loader from searching any other folder.
  std::filesystem::path folder = std::filesystem::absolute(folder_, ec);
  if (ec) return tl::unexpected(fmt::format("no Oodle runtime: {}", ec.message()));
  for (std::string_view name : kRuntimeNames) {
    std::filesystem::path candidate = folder / name;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return tl::unexpected(fmt::format("cannot load the Oodle runtime {}: {}", candidate.string(), dl_error_text()));
    auto library = std::make_unique<LoadedLibrary>(handle);
    auto fn = reinterpret_cast<OodleDecompressFn>(library->symbol("OodleLZ_Decompress"));
    if (!fn) return tl::unexpected(fmt::format("the Oodle runtime {} has no OodleLZ_Decompress", candidate.string()));
    return std::make_unique<OodleState<LoadedLibrary>>(std::move(library), fn);
  }
  return tl::unexpected(fmt::format("no Oodle runtime: {} is not in the program's folder {}", kRuntimeNames[0],
                                    folder.string()));
}

std::filesystem::path program_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace kdx
