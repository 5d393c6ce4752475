#include <windows.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/state/manager_app.hpp"
#include "app_fixture.hpp"
#include "core/manager/stage_operations.hpp"
#include "registry/error.hpp"
#include "support/child_process.hpp"

namespace kdx {
namespace {

// A handle of the test's own that shares everything and locks every byte of the file: a reader with
// a handle of its own can open the file, and each read fails with a lock violation.
class LockedBytes {
 public:
  explicit LockedBytes(const std::filesystem::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {
    OVERLAPPED whole{};
    locked_ = handle_ != INVALID_HANDLE_VALUE &&
              ::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
  }
  ~LockedBytes() {
    OVERLAPPED whole{};
    if (locked_) ::UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &whole);
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // Whether a read through another handle is refused; wine takes the lock without enforcing it.
  bool enforced(const std::filesystem::path& path) const {
    if (!locked_) return false;
    HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader == INVALID_HANDLE_VALUE) return false;
    char byte = 0;
    DWORD done = 0;
    const bool refused = !::ReadFile(reader, &byte, 1, &done, nullptr) && ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(reader);
    return refused;
  }

 private:
  HANDLE handle_;
  bool locked_ = false;
};

class HeldPack : public ::testing::Test, protected test::AppFixture {
 protected:
  HeldPack() { app.refresh(); }
};

// A pack that a browser is still writing, or that a scanner holds, is sound: the player waits or
// closes that program. The stage list says another program is using the file; no rejected-pack
// screen tells the player to download it again, and the install fails the same way.
TEST_F(HeldPack, APackThatAnotherProgramHoldsIsNamedAsInUseNotRejected) {
  const auto path = pack("t");
  struct Case {
    const char* what;
    std::function<std::shared_ptr<void>()> hold;  // none when this system does not enforce the hold
    DWORD code;
  };
  const Case cases[] = {
      {"opened without sharing",
       [&]() -> std::shared_ptr<void> {
         auto held = std::make_shared<test::ChildProcess>("browser", path);
         EXPECT_TRUE(held->started()) << "every system refuses a second open of a file held without sharing";
         return held->started() ? held : nullptr;
       },
       ERROR_SHARING_VIOLATION},
      {"every byte locked",
       [&]() -> std::shared_ptr<void> {
         auto lock = std::make_shared<LockedBytes>(path);
         return lock->enforced(path) ? lock : nullptr;
       },
       ERROR_LOCK_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto hold = c.hold();
    if (!hold) continue;
    const std::string message = fmt::format("I/O error: another program is using the pack file ({})",
                                            os_error_text(std::error_code(static_cast<int>(c.code), std::system_category())));
    app.state.status_notice.reset();
    app.prepare_pack_preview(path);
    EXPECT_EQ(app.state.screen, Screen(Screen::Stages{})) << "not a rejected pack";
    EXPECT_EQ(app.state.status_notice, fmt::format("Pack {} cannot be installed: {}", path.filename().string(), message));
    const auto installed = install_or_update_stage(manager(), path, {}, app.services.install);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), message);
    EXPECT_FALSE(is_pack_fault(installed.error()));
  }
  // Let go of, the same pack previews.
  app.prepare_pack_preview(path);
  EXPECT_TRUE(std::holds_alternative<Screen::ActionPreview>(app.state.screen));
}

}  // namespace
}  // namespace kdx
