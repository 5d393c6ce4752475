/*
 * Tests the self-check and render-states program modes by handing them check and render functions
 * with known outcomes and reading back what they print. Each output stream is a CapturedStream, a
 * temporary file that is flushed, rewound and read after the mode returns. passes and fails are
 * the two results a check can give. The render-states tests show that the check runs before the
 * render run and that each outcome is written to one of the two streams only.
 */
#include "manager/program_modes.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace kdx {
namespace {

// A stream the mode prints into, read back as text.
class CapturedStream {
 public:
  // std::tmpfile gives an unnamed file that is removed when closed; the deleter type makes the
  // unique_ptr close it with fclose on destruction.
  CapturedStream() : file_(std::tmpfile(), &std::fclose) {}
  std::FILE* get() const { return file_.get(); }
  std::string text() const {
    // Pending writes are flushed and the position rewound, so the text holds everything printed so
    // far, however far the file was read before.
    std::fflush(file_.get());
    std::rewind(file_.get());
    std::string result;
    // c is an int so that EOF stays distinct from a byte whose value is 0xFF.
    for (int c; (c = std::fgetc(file_.get())) != EOF;) result.push_back(static_cast<char>(c));
    return result;
  }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

tl::expected<void, std::string> passes() { return {}; }
tl::expected<void, std::string> fails() {
  return tl::unexpected(std::string("embedded asset icon.png does not match its build digest"));
}

TEST(SelfCheckMode, PrintsTheOutcomeOnTheMatchingStream) {
  CapturedStream out, err;
  // A passing check gives exit code 0 and prints one success line on out only.
  EXPECT_EQ(run_self_check_mode(passes, out.get(), err.get()), 0);
  EXPECT_EQ(out.text(), "SELF-CHECK OK\n");
  EXPECT_EQ(err.text(), "");

  CapturedStream out2, err2;
  // A failing check gives exit code 1 and its message, prefixed with "SELF-CHECK FAILED: ", on err
  // only.
  EXPECT_EQ(run_self_check_mode(fails, out2.get(), err2.get()), 1);
  EXPECT_EQ(out2.text(), "");
  EXPECT_EQ(err2.text(), "SELF-CHECK FAILED: embedded asset icon.png does not match its build digest\n");
}

TEST(RenderStatesMode, AFailedSelfCheckRendersNothing) {
  CapturedStream out, err;
  bool ran = false;
  RenderRun run = [&](const std::filesystem::path&) -> tl::expected<std::vector<std::filesystem::path>, std::string> {
    ran = true;
    return std::vector<std::filesystem::path>{};
  };
  // Because the check fails, the render run is never called and the same failure line is the only
  // output.
  EXPECT_EQ(run_render_states_mode(fails, run, "shots", out.get(), err.get()), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "SELF-CHECK FAILED: embedded asset icon.png does not match its build digest\n");
}

TEST(RenderStatesMode, PrintsEveryWrittenPathOrOnlyTheError) {
  CapturedStream out, err;
  std::filesystem::path asked;
  // This run records the folder it was given and returns two paths inside it.
  RenderRun ok = [&](const std::filesystem::path& folder) -> tl::expected<std::vector<std::filesystem::path>, std::string> {
    asked = folder;
    return std::vector<std::filesystem::path>{folder / "01_first_start.png", folder / "07_action_preview_1180x680.png"};
  };
  // Each returned path is printed on its own line on out. The separator that the folder join uses
  // differs by platform, hence the two expected texts.
  EXPECT_EQ(run_render_states_mode(passes, ok, "out dir", out.get(), err.get()), 0);
  EXPECT_EQ(asked, "out dir");
#ifdef _WIN32
  EXPECT_EQ(out.text(), "out dir\\01_first_start.png\nout dir\\07_action_preview_1180x680.png\n");
#else
  EXPECT_EQ(out.text(), "out dir/01_first_start.png\nout dir/07_action_preview_1180x680.png\n");
#endif
  EXPECT_EQ(err.text(), "");

  CapturedStream out2, err2;
  RenderRun broken = [](const std::filesystem::path&) -> tl::expected<std::vector<std::filesystem::path>, std::string> {
    return tl::unexpected(std::string("could not write shots/05_one_stage.png: Is a directory"));
  };
  // A run's error is printed after "RENDER ERROR: " on err, with nothing on out and exit code 1.
  EXPECT_EQ(run_render_states_mode(passes, broken, "shots", out2.get(), err2.get()), 1);
  EXPECT_EQ(out2.text(), "");
  EXPECT_EQ(err2.text(), "RENDER ERROR: could not write shots/05_one_stage.png: Is a directory\n");
}

}  // namespace
}  // namespace kdx
