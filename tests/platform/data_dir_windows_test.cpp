/*
 * Checks on Windows that the data folder follows APPDATA when it is set through the wide-character
 * environment, and that its non-ASCII character survives both as UTF-8 text and in the path. HOME
 * and XDG_DATA_HOME are set but ignored.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/path_text.hpp"
#include "platform/data_dir.hpp"
#include "platform/environment.hpp"

namespace kdx {
namespace {

// Sets one variable in UTF-16 for the test's span and puts the old value back.
class WideEnv {
 public:
  WideEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    // The old value is copied, because the pointer from _wgetenv may not survive the next change
    // to the environment.
    if (const wchar_t* old = ::_wgetenv(name)) old_ = old;
    ::_wputenv_s(name, value);
  }
  ~WideEnv() { ::_wputenv_s(name_, old_ ? old_->c_str() : L""); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(AppDataDirOnWindows, AppDataAloneCountsAndKeepsItsUnicodeName) {
  WideEnv home(L"HOME", L"C:\\msys\\home\\u");
  WideEnv xdg(L"XDG_DATA_HOME", L"C:\\msys\\data");
  {
    WideEnv appdata(L"APPDATA", L"C:\\Users\\J\u00f6rg\\AppData\\Roaming");
    // The expected bytes are the UTF-8 form of the character set just above in UTF-16.
    EXPECT_EQ(environment_variable("APPDATA"), "C:\\Users\\J\xC3\xB6rg\\AppData\\Roaming");
    EXPECT_EQ(app_data_dir(), std::filesystem::path(L"C:\\Users\\J\u00f6rg\\AppData\\Roaming\\Kestrelon"));
  }
  // HOME and XDG_DATA_HOME are still set, yet the fallback is taken, so on Windows only APPDATA
  // counts.
  WideEnv appdata(L"APPDATA", L"");
  EXPECT_EQ(app_data_dir(), std::filesystem::path("Kestrelon_state"));
}

}  // namespace
}  // namespace kdx
