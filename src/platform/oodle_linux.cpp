/*
 * Supplies the Linux side of the Oodle codec. Each state opens the runtime with dlopen through the
 * shared search in oodle_state.hpp, and the folder it searches comes from the /proc/self/exe link.
 */
#include <dlfcn.h>

#include <array>
#include <string_view>

#include "platform/oodle.hpp"
#include "platform/oodle_state.hpp"

namespace kdx {

namespace {

// The runtime's file names on this system, looked for in this order.
constexpr std::array<std::string_view, 2> kRuntimeNames = {"liboo2corelinux64.so.9", "liboo2corelinux64.so"};

// Owns one dlopen handle and closes it when destroyed. Copying is deleted so the handle is closed
// exactly once; the decompressor state holds this object for as long as it calls into the runtime.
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
  return load_oodle_state<LoadedLibrary>(
      folder_, kRuntimeNames,
      [](const std::filesystem::path& file) -> tl::expected<std::unique_ptr<LoadedLibrary>, std::string> {
        // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than
        // during decompression. RTLD_LOCAL keeps the runtime's symbols out of later lookups.
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return tl::unexpected(dl_error_text());
        return std::make_unique<LoadedLibrary>(handle);
      });
}

std::filesystem::path program_folder() {
  std::error_code ec;
  // /proc/self/exe links to the running executable. When it cannot be read, the empty folder this
  // returns makes load_oodle_state fail with its "folder is unknown" text.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace kdx
