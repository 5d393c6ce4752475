#include "support/scoped_env.hpp"

#include <stdlib.h>

#include "support/wide_text.hpp"

namespace kdx::test {

namespace {

// The wide environment is the system's own: the variable is set for this process and the programs
// it starts, as setenv does on Linux.
void apply(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = to_wide(name);
  ::_wputenv_s(wide_name.c_str(), value ? to_wide(*value).c_str() : L"");
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const wchar_t* old = ::_wgetenv(to_wide(name_).c_str())) previous_ = from_wide(old);
  apply(name_, value);
}

ScopedEnv::~ScopedEnv() { apply(name_, previous_); }

}  // namespace kdx::test
