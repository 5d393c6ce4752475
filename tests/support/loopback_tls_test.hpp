#pragma once

#include <gtest/gtest.h>

#include "support/tls_server.hpp"

namespace kdx::test {

// A fixture base for tests that talk to a loopback TLS server: they skip, saying why, where this
// build has no such server at hand.
class LoopbackTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = tls_server_unavailable()) GTEST_SKIP() << *reason;
  }
};

}  // namespace kdx::test
