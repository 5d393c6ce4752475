/*
 * Checks is_game_window_title against a table of titles. A title counts only when it begins with
 * the game name after trimming surrounding whitespace and folding ASCII case. Near misses, a
 * doubled inner space and empty text do not count.
 */
#include <gtest/gtest.h>

#include "platform/processes.hpp"

namespace kdx {
namespace {

TEST(GameWindowTitle, BeginsWithTheGameNameOnceTrimmedAndAsciiFolded) {
  struct Case {
    std::string_view title;
    bool game;
  };
  const Case cases[] = {
      {"  ASSETTO CORSA RALLY  ", true},
      {"Assetto Corsa Rally (64-bit, DX12)", true},
      {"\xE3\x80\x80" "assetto corsa rally", true},  // ideographic space trimmed
      {"Assetto Corsa", false},
      {"My Assetto Corsa Rally Tool", false},
      {"Unreal Editor - Rally Sandbox", false},
      {"assetto  corsa rally", false},
      {"", false},
  };
  // Streaming the title after the check names the failing row.
  for (const auto& c : cases) EXPECT_EQ(is_game_window_title(c.title), c.game) << c.title;
}

}  // namespace
}  // namespace kdx
