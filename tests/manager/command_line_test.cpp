/*
 * Checks choose_program_mode, which maps a full argument list to a ProgramMode. Every element is
 * scanned, the first one included. --self-check wins wherever it appears, and --render-states
 * takes the next element verbatim as its folder (defaulting to "screenshots", with the first
 * occurrence winning). Anything else, including options that are miscased or use the '=' form,
 * leaves window mode.
 */
#include "manager/command_line.hpp"

#include <gtest/gtest.h>

namespace kdx {
namespace {

TEST(CommandLine, OnlyWholeExactlySpelledOptionsChooseAMode) {
  const struct {
    std::vector<std::string> args;
    ProgramMode mode;
  } cases[] = {
      {{}, WindowMode{}},
      {{"kestrelon"}, WindowMode{}},
      {{"kestrelon", "a.kdxstage", "b.kdxstage"}, WindowMode{}},
      {{"kestrelon", "--self-check"}, SelfCheckMode{}},
      {{"--self-check"}, SelfCheckMode{}},  // also as the first element
      {{"kestrelon", "--render-states", "out", "--self-check"}, SelfCheckMode{}},
      {{"kestrelon", "--self-check", "--render-states"}, SelfCheckMode{}},
      {{"kestrelon", "--render-states"}, RenderStatesMode{"screenshots"}},
      {{"kestrelon", "--render-states", "out/images"}, RenderStatesMode{"out/images"}},
      {{"kestrelon", "--render-states", "--render-states"}, RenderStatesMode{"--render-states"}},
      {{"kestrelon", "--render-states", "-x"}, RenderStatesMode{"-x"}},
      {{"kestrelon", "pack.kdxstage", "--render-states", "a", "--render-states", "b"}, RenderStatesMode{"a"}},
      {{"kestrelon", "--Self-Check"}, WindowMode{}},
      {{"kestrelon", "--self-check "}, WindowMode{}},
      {{"kestrelon", "--self-check=1"}, WindowMode{}},
      {{"kestrelon", "--render-states=out"}, WindowMode{}},
      {{"kestrelon", "-render-states"}, WindowMode{}},
      {{"kestrelon", "--RENDER-STATES", "out"}, WindowMode{}},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Brackets around each argument make stray spaces visible in the failure message, for example
    // "[kestrelon][--self-check ]".
    for (const auto& arg : c.args) joined += "[" + arg + "]";
    EXPECT_EQ(choose_program_mode(c.args), c.mode) << joined;
  }
}

}  // namespace
}  // namespace kdx
