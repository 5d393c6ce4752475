// The window frame, right rail, footer, status screens and dialogs, drawn headless through the
// per-frame update and read back as pixels, clicks and accessibility descriptions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/state/manager_app.hpp"
#include "app/state/text_cuts.hpp"
#include "screens/headless/png_writer.hpp"
#include "screens/screen_fixtures.hpp"
#include "screens/themed_context.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/action_footer.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/folder_path.hpp"
#include "screens/ui/modals.hpp"
#include "screens/ui/right_rail.hpp"
#include "screens/ui/status_screens.hpp"
#include "screens/ui/window.hpp"
#include "screens/ui/window_frame.hpp"

namespace kdx {
namespace {

using test::ThemedContext;

// An application object that draws only: no channels, dialogs or outside effects.
ManagerApp drawing_app(ThemedContext& context) {
  ManagerApp app;
  app.render_only = true;
  app.theme_installed = true;
  // Textures uploaded while drawing go to the context's store, so the context must outlive the
  // app.
  app.services.textures = &context.textures();
  app.state = AppState::initial();
  return app;
}

void run_frame(ThemedContext& context, ManagerApp& app, ScreensDrawer& drawer) {
  // Each frame is one headless pass with an empty FrameInput; mouse and key input reach ImGui
  // through the context's io instead.
  context.run_pass([&] { app.update(FrameInput{}, drawer); });
}

AppState stages_state() {
  AppState s = test::game_found_state();
  s.screen = Screen::Stages{};
  StageRow row;
  row.stage_id = "vkr_brunmar917";
  row.stage_name = "Brunmar 917";
  row.rally_name = "Vakren";
  // One installed stage row of 1.2 GB, enough for the rail and stage list to have content.
  row.installed_bytes = 1'200'000'000;
  s.stage_rows = {row};
  return s;
}

ActionPlan install_plan() {
  ActionPlan plan;
  plan.title = "INSTALL STAGE";
  plan.action_label = "INSTALL STAGE";
  plan.stage_name = "Brunmar 917";
  plan.stage_id = "vkr_brunmar917";
  plan.game_drive = "G:\\";
  plan.signature_status = OfficialVerified{"Brightpine", "AA:BB"};
  plan.bytes_needed = 800'000'000;
  // Free space equals the needed bytes exactly; the footer test moves it one byte below.
  plan.bytes_free = 800'000'000;
  plan.pack_path = std::filesystem::path("/packs/brunmar.kdxstage");
  return plan;
}

TEST(FolderPath, ShortensByCharactersAtTheLimit) {
  const std::string path = "G:\\SteamLibrary\\steamapps\\common\\Assetto Corsa Rally";
  struct Case {
    std::string path;
    std::size_t limit;
    std::string shown;
    PathStyle style = PathStyle::Windows;
  } cases[] = {
      {path, 58, path},
      {path, 52, path},  // exactly at the limit
      {path, 40, "G:\\...\\Assetto Corsa Rally"},
      {path, 16, "... Corsa Rally"},  // "..." and the last 12 characters: one under the limit
      {"C:\\Games\\ACR", 16, "C:\\Games\\ACR"},
      {"/home/pilot/R\xC3\xA9glages/Assetto Corsa Rally", 16, "... Corsa Rally"},
      {"D:\\Sp\xC3\xA9" "cial\\x", 12, "D:\\Sp\xC3\xA9" "cial\\x"},  // the é counts once: 12 characters, 13 bytes
      {"D:\\Sp\xC3\xA9" "cial\\x", 11, "D:\\...\\x"},
      {"AAAAAAAAAAAAAAAAAAAAAA\\B\xC3\xA9", 16, "...AAAAAAAAA\\B\xC3\xA9"},  // two segments: straight to the "..." form
      {"AAAAAAAAAAAAAAAAAAAAAA\\B", 16, "...AAAAAAAAAA\\B"},
      // On Linux the same rule with "/", and a path from the root keeps its "/".
      {"/tmp/kdx-game/steamapps/common/Assetto Corsa Rally", 40, "/tmp/.../Assetto Corsa Rally", PathStyle::Posix},
      {"/tmp/kdx-game/steamapps/common/Assetto Corsa Rally", 28, "/tmp/.../Assetto Corsa Rally", PathStyle::Posix},
      {"/tmp/kdx-game/steamapps/common/Assetto Corsa Rally", 27, "...mon/Assetto Corsa Rally", PathStyle::Posix},
      {"games/steamapps/common/ACR", 20, "games/.../ACR", PathStyle::Posix},
      {"/home/pilot/R\xC3\xA9glages/Assetto Corsa Rally", 16, "... Corsa Rally", PathStyle::Posix},
  };
  // On failure each case prints the path and the limit. The first path is 52 characters long, so
  // at 52 it is shown whole; at 16 it becomes "..." plus its last 12 characters.
  for (const Case& c : cases)
    EXPECT_EQ(shorten_folder_path(c.path, c.limit, c.style), c.shown) << c.path << " @" << c.limit;
  // Counts characters, not bytes: the 16-character form is one under the limit.
  EXPECT_EQ(count_chars(shorten_folder_path(path, 16, PathStyle::Windows)), 15u);
}

TEST(FolderPath, LimitFollowsTheRowWidth) {
  struct Case {
    float width;
    std::size_t limit;
  } cases[] = {{420.0f + 7.0f * 16.9f, 16}, {531.9f, 16}, {200.0f, 16}, {826.0f, 58}, {2000.0f, 58}, {700.0f, 40}};
  // Widths of 200, 531.9 and 538.3 (420 plus seven steps of 16.9) all give 16, 700 gives 40, and
  // 826 and above give 58.
  for (const Case& c : cases) EXPECT_EQ(folder_path_limit(c.width), c.limit) << c.width;
}

TEST(TextCuts, SplitsPathsAndTakesCharactersFromTheEnd) {
  // Mixed and repeated separators collapse and empty components are dropped, so a string of
  // separators alone yields nothing.
  EXPECT_EQ(split_path_components("G:\\\\Games/ACR/"), (std::vector<std::string_view>{"G:", "Games", "ACR"}));
  EXPECT_TRUE(split_path_components("\\//").empty());
  // Characters come back decoded and last first; asking for more than exist stops at the start,
  // and a stray continuation byte becomes U+FFFD.
  EXPECT_EQ(take_last_chars("ab\xC3\xA9", 2), (std::vector<char32_t>{U'\u00E9', U'b'}));
  EXPECT_EQ(take_last_chars("ab", 5), (std::vector<char32_t>{U'b', U'a'}));
  EXPECT_TRUE(take_last_chars("ab", 0).empty());
  EXPECT_EQ(take_last_chars("a\x80", 1), (std::vector<char32_t>{U'\uFFFD'}));
}

TEST(RightRail, CountLabelAndUsageBar) {
  EXPECT_EQ(stage_count_label(0), "STAGES");
  EXPECT_EQ(stage_count_label(1), "STAGE");
  EXPECT_EQ(stage_count_label(7), "STAGES");
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The fraction is the first value over the sum of both, so 300 and 700 give 0.3. A tiny non-zero
  // share is raised to 0.06, and a sum that would overflow saturates instead.
  EXPECT_EQ(usage_bar_fraction(0, 100), 0.0f);
  EXPECT_EQ(usage_bar_fraction(1, 1'000'000'000), 0.06f);  // floor
  EXPECT_EQ(usage_bar_fraction(500, 0), 1.0f);              // no free space: full
  EXPECT_EQ(usage_bar_fraction(max, max), 1.0f);            // the sum saturates
  EXPECT_FLOAT_EQ(usage_bar_fraction(max / 2, max), 0.5f);
  EXPECT_FLOAT_EQ(usage_bar_fraction(300, 700), 0.3f);
  // The scheme is dropped only from an https link with text after it.
  EXPECT_EQ(support_link_text("https://tip.example/x"), "tip.example/x");
  EXPECT_EQ(support_link_text("https://"), "https://");
  EXPECT_EQ(support_link_text("http://tip.example"), "http://tip.example");
}

TEST(ActionFooter, GatesAtTheSpaceEdgeAndForConsent) {
  ManagerApp app;
  ActionPlan plan = install_plan();
  // The first gate follows free space and is lost one byte short. The second is set for an
  // unsigned pack. The third is cleared for an unsigned install until consent is given, and a
  // removal restores it without consent.
  EXPECT_EQ(footer_gates(app, plan), (FooterGates{true, false, true}));
  plan.bytes_free = plan.bytes_needed - 1;
  EXPECT_EQ(footer_gates(app, plan), (FooterGates{false, false, false}));
  plan.bytes_free = plan.bytes_needed;
  plan.signature_status = Unsigned{};
  EXPECT_EQ(footer_gates(app, plan), (FooterGates{true, true, false}));
  plan.unverified_consent = true;
  EXPECT_EQ(footer_gates(app, plan), (FooterGates{true, true, true}));
  plan.operation = JournalOperation::Remove;
  plan.unverified_consent = false;
  EXPECT_EQ(footer_gates(app, plan), (FooterGates{true, false, true}));
  app.state.game_running = true;
  EXPECT_FALSE(footer_gates(app, plan).primary_enabled);
}

TEST(Modals, SizesAndDiagnostics) {
  // At 860 × 580 the sheet may be 764 × 368; at 1920 × 1200 the cap is 920 × 560.
  const ImVec2 small = contact_sheet_limits({860, 580});
  EXPECT_EQ(small.x, 764.0f);
  EXPECT_FLOAT_EQ(small.y, 368.0f);
  const ImVec2 large = contact_sheet_limits({1920, 1200});
  EXPECT_EQ(large.x, 920.0f);
  EXPECT_EQ(large.y, 560.0f);
  // A 1840 × 1035 image is halved to fit 920 wide, so its height becomes 517.5.
  const ImVec2 halved = contact_sheet_image_size({1840, 1035}, large);
  EXPECT_FLOAT_EQ(halved.x, 920.0f);
  EXPECT_FLOAT_EQ(halved.y, 517.5f);
  const ImVec2 stretched = contact_sheet_image_size({100, 40}, large);
  EXPECT_EQ(stretched.x, 200.0f);
  EXPECT_EQ(stretched.y, 120.0f);
  // The build is written as None when absent and as Some("…") around the value when present.
  EXPECT_EQ(diagnostics_line(std::nullopt), "Kestrelon v0.1.1 | format v1 | build None");
  EXPECT_EQ(diagnostics_line("18734022"), "Kestrelon v0.1.1 | format v1 | build Some(\"18734022\")");
}

TEST(WindowFrame, EachBlockerDisablesAddStageOnItsOwn) {
  ManagerApp app;
  app.state = stages_state();
  EXPECT_TRUE(add_stage_enabled(app));
  const std::function<void(ManagerApp&)> blockers[] = {
      [](ManagerApp& a) { a.state.game_root.reset(); },
      [](ManagerApp& a) { a.state.game_running = true; },
      [](ManagerApp& a) { a.state.competing_registry = CompetingRegistry{{"pakchunk99-X_P.pak"}, {}}; },
      [](ManagerApp& a) { a.state.game_build_mismatch = GameBuildMismatch{"2", "1"}; },
      [](ManagerApp& a) { a.operation_rx = make_channel<JobMessage>().receiver; },
      [](ManagerApp& a) { a.state.screen = Screen::Working{}; },
      [](ManagerApp& a) { a.state.screen = Screen::JournalRecovery{}; },
      [](ManagerApp& a) { a.state.screen = Screen::IntegrityCheckFailed{"font digest"}; },
  };
  // Each blocker is applied to its own fresh app, so a failure points to the single condition that
  // left Add stage enabled.
  for (const auto& block : blockers) {
    ManagerApp blocked;
    blocked.state = stages_state();
    block(blocked);
    EXPECT_FALSE(add_stage_enabled(blocked));
  }
}

TEST(WindowFrame, LayoutOfThePanels) {
  // At 1200 × 760 without a footer, the central panel ends at x 976 and spans y 88 to the bottom.
  const WindowLayout without = window_layout({1200, 760}, false);
  EXPECT_EQ(without.central.Max.x, 976.0f);
  EXPECT_EQ(without.central.Min.y, 88.0f);
  EXPECT_EQ(without.central.Max.y, 760.0f);
  const WindowLayout with = window_layout({1200, 760}, true);
  // The footer takes the last 64 rows, from 696 down, but the right rail still reaches 760.
  EXPECT_EQ(with.footer.Min.y, 696.0f);
  EXPECT_EQ(with.central.Max.y, 696.0f);
  EXPECT_EQ(with.right_rail.Max.y, 760.0f);
}

// The states of this window's own screens, by name.
std::vector<std::pair<std::string, ManagerApp>> screen_states(ThemedContext& context) {
  std::vector<std::pair<std::string, ManagerApp>> states;
  // Each entry starts from a drawing app on the stages state and applies its own change; some
  // replace the whole state with the initial one.
  const auto add = [&](std::string name, const std::function<void(AppState&)>& set) {
    ManagerApp app = drawing_app(context);
    app.state = stages_state();
    set(app.state);
    states.emplace_back(std::move(name), std::move(app));
  };
  add("first_start", [](AppState& s) { s = AppState::initial(); });
  add("game_not_found", [](AppState& s) {
    s = AppState::initial();
    s.screen = Screen::GameNotFound{"Steam libraries, 2 folders"};
  });
  add("working", [](AppState& s) {
    s.screen = Screen::Working{{"INSTALLING STAGE", {"Verify pack", "Write files", "Rebuild registry"},
                                "Writing zz_kdx_vkr_brunmar917_P.pak", 1, 0.43f, true}};
  });
  add("broken_pack", [](AppState& s) {
    s.screen = Screen::BrokenPack{"brunmar%s%n.kdxstage", "manifest.json: bad %s ## field", true};
  });
  add("self_check_failed", [](AppState& s) {
    s.screen = Screen::IntegrityCheckFailed{"embedded font archivo_black: SHA-256 does not match"};
  });
  add("action_preview_short", [](AppState& s) {
    ActionPlan plan = install_plan();
    plan.bytes_free = plan.bytes_needed - 1;
    s.screen = Screen::ActionPreview{plan};
  });
  add("action_preview_unsigned", [](AppState& s) {
    ActionPlan plan = install_plan();
    plan.signature_status = Unsigned{};
    plan.action_label = "INSTALL UNVERIFIED STAGE";
    s.screen = Screen::ActionPreview{plan};
    s.offline = true;
  });
  add("about", [](AppState& s) { s.about_open = true; });
  return states;
}

TEST(WindowScreens, RenderTheSameEveryTimeAndSettleInTwoPasses) {
  // When this variable is set, each screen's second-round image is also written there as name.png;
  // write errors are ignored.
  const char* out = std::getenv("KDX_SCREENS_OUT");
  // This context only lends textures while the states are built; each round draws in its own
  // context.
  ThemedContext probe_context(1200, 760);
  for (auto& [name, app] : screen_states(probe_context)) {
    RgbaImage images[2];
    for (int round = 0; round < 2; ++round) {
      // A fresh context each round carries nothing over, so equal images show the drawing depends
      // only on the state.
      ThemedContext context(1200, 760);
      // Each round draws a fresh object holding a copy of the same state.
      ManagerApp subject = drawing_app(context);
      subject.state = app.state;
      subject.services.textures = &context.textures();
      ScreensDrawer drawer(context.context());
      // Two frames let the layout settle before the image is taken; on round two a third frame
      // must not change a pixel.
      run_frame(context, subject, drawer);
      run_frame(context, subject, drawer);
      images[round] = context.rasterise();
      if (round == 1) {
        run_frame(context, subject, drawer);
        EXPECT_EQ(context.rasterise().pixels, images[1].pixels) << name << ": the third pass moved";
      }
    }
    EXPECT_EQ(images[0].pixels, images[1].pixels) << name;
    if (out) (void)write_png_file(std::filesystem::path(out) / (name + ".png"), images[1]);
  }
}

TEST(WindowScreens, PixelsOfTheFrameAndTheWorkingCard) {
  ThemedContext context(1200, 760);
  ManagerApp app = drawing_app(context);
  app.state = stages_state();
  app.state.screen = Screen::Working{{"INSTALLING STAGE", {"a", "b", "c"}, "s", 1, 0.43f, false}};
  ScreensDrawer drawer(context.context());
  run_frame(context, app, drawer);
  run_frame(context, app, drawer);
  const RgbaImage image = context.rasterise();
  // Colours are sampled along the top row at the left, middle and right, then in the top bar, the
  // registry panel and the rail.
  EXPECT_EQ(image.pixel(10, 1), test::opaque({42, 86, 176}));
  EXPECT_EQ(image.pixel(600, 1), test::opaque({240, 242, 245}));
  EXPECT_EQ(image.pixel(1190, 1), test::opaque({215, 38, 61}));
  EXPECT_EQ(image.pixel(600, 20), test::opaque(COLOR_TOP_BAR_FILL));
  EXPECT_EQ(image.pixel(1100, 200), test::opaque(COLOR_BG_CARD));  // the registry panel
  EXPECT_EQ(image.pixel(1100, 400), test::opaque(COLOR_RAIL_FILL));
  EXPECT_EQ(image.pixel(980, 120), test::opaque(COLOR_RAIL_FILL));
  // The progress bar: the first row painted with the accent at x = 70, then the bar's middle row,
  // where its rounded ends are upright. The fill covers 43% of the track.
  const test::Rgba accent = test::opaque(COLOR_ACCENT);
  // Scans down column 70 for the first accent row of the progress bar, and gives up at row 500.
  std::uint32_t top = 150;
  while (top < 500 && image.pixel(70, top) != accent) ++top;
  ASSERT_LT(top, 500u);
  // Five rows below the bar's top edge is taken as its middle row. From x 70, left walks back to
  // the fill's first pixel and fill_end walks forward past its last. For example, a fill of 43
  // pixels in a 100-pixel track passes.
  const std::uint32_t y = top + 5;
  std::uint32_t left = 70;
  while (image.pixel(left - 1, y) == accent) --left;
  std::uint32_t fill_end = 70;
  while (image.pixel(fill_end, y) == accent) ++fill_end;
  std::uint32_t track_end = fill_end + 2;  // past the fill's anti-aliased edge
  while (image.pixel(track_end, y) == test::opaque(COLOR_BG_DEEP)) ++track_end;
  EXPECT_NEAR((fill_end - left) / double(track_end - left), 0.43, 0.01);
}

// Where a described widget was drawn, by its label.
ImVec2 centre_of(const AccessibilitySink& sink, std::string_view label) {
  const WidgetDescription* widget = sink.find(label);
  // EXPECT_NE records the failure without stopping the test; (-1, -1) then sends a click outside
  // the window.
  EXPECT_NE(widget, nullptr) << label;
  return widget ? widget->rect.GetCenter() : ImVec2(-1, -1);
}

void click_at(ThemedContext& context, ManagerApp& app, ScreensDrawer& drawer, ImVec2 at) {
  // A click takes three frames: hover, press, then release. Waiting for the release frame lets a
  // button that acts on release see the click.
  context.move_mouse(at);
  run_frame(context, app, drawer);
  context.set_mouse_down(true);
  run_frame(context, app, drawer);
  context.set_mouse_down(false);
  run_frame(context, app, drawer);
}

TEST(WindowInteraction, RefreshStaysAvailableOnAFailedSelfCheckAndLeavesItsScreen) {
  ThemedContext context(1200, 760);
  ManagerApp app = drawing_app(context);
  // With render_only off, the update acts on input. locate_game counts its calls, so the test can
  // show Refresh searched nothing.
  app.render_only = false;
  int searches = 0;
  app.services.locate_game = [&searches] {
    ++searches;
    return std::optional<GameInstall>();
  };
  const Screen failed = Screen::IntegrityCheckFailed{"embedded font archivo_black: SHA-256 does not match"};
  app.state.screen = failed;
  ScreensDrawer drawer(context.context());
  run_frame(context, app, drawer);
  // The first frame creates the folder bar window so its REFRESH id can be found; the next frame
  // records the focused item's rectangle.
  test::focus_item(context, test::window_item_id(context, {"REFRESH"}, "kdx_game_folder_bar"), "kdx_game_folder_bar");
  run_frame(context, app, drawer);
  const ImRect refresh = test::focused_item_rect(context);
  ASSERT_GT(refresh.GetArea(), 0.0f);
  const RgbaImage image = context.rasterise();
  // Sampled three pixels inside the left edge at mid-height, so the pixel lies in the button's
  // fill.
  const auto fill_x = static_cast<std::uint32_t>(refresh.Min.x) + 3;
  EXPECT_EQ(image.pixel(fill_x, static_cast<std::uint32_t>(refresh.GetCenter().y)), test::opaque(BUTTON_SMALL.fill))
      << "drawn as an available button";

  // Space activates the focused item: it is pressed for one frame and released on the next.
  context.set_key_down(ImGuiKey_Space, true);
  run_frame(context, app, drawer);
  context.set_key_down(ImGuiKey_Space, false);
  run_frame(context, app, drawer);
  // The failed screen stays, no search ran and no game folder was set.
  EXPECT_EQ(app.state.screen, failed);
  EXPECT_EQ(searches, 0) << "nothing is looked for";
  EXPECT_FALSE(app.state.game_root);
}

TEST(WindowInteraction, AboutTogglesAndCloses) {
  ThemedContext context(1200, 760);
  ManagerApp app = drawing_app(context);
  app.state = stages_state();
  ScreensDrawer drawer(context.context());
  AccessibilitySink sink(context.context());
  run_frame(context, app, drawer);
  // The sink collects descriptions during the first frame, so the About button's centre is known
  // before any click.
  const ImVec2 about = centre_of(sink, "About Kestrelon");
  EXPECT_TRUE(sink.find("Add stage pack (.kdxstage)")->info.enabled);
  click_at(context, app, drawer, about);
  EXPECT_TRUE(app.state.about_open);
  click_at(context, app, drawer, about);  // the backdrop lets the click through to ABOUT
  EXPECT_FALSE(app.state.about_open);
}

TEST(WindowInteraction, AddStageIsDescribedAsUnavailableWhileTheGameRuns) {
  ThemedContext context(1200, 760);
  ManagerApp app = drawing_app(context);
  app.state = stages_state();
  app.state.game_running = true;
  ScreensDrawer drawer(context.context());
  AccessibilitySink sink(context.context());
  // One frame is enough, since the description is recorded while the frame draws.
  run_frame(context, app, drawer);
  EXPECT_FALSE(sink.find("Add stage pack (.kdxstage)")->info.enabled);
}

// The rectangle of the last item with `label` in the window whose name starts with `window_name`.
TEST(WindowInteraction, RebuildWithUndecidedForeignPacksAsksFirst) {
  ThemedContext context(1200, 760);
  ManagerApp app = drawing_app(context);
  app.render_only = false;
  app.state = stages_state();
  ForeignItem item;
  item.stem = "pakchunk99-MorvoRegistry_2_P";
  item.is_registry = true;
  app.state.foreign_items = {item};
  ScreensDrawer drawer(context.context());
  // Two frames settle the layout before the rail's pixels are searched.
  run_frame(context, app, drawer);
  run_frame(context, app, drawer);
  // REBUILD REGISTRY sits in the registry panel below the drive row; find its accent fill.
  const RgbaImage image = context.rasterise();
  // Scans column 1088 down from row 100 for the button's accent background, then clicks 8 pixels
  // below its top edge.
  std::uint32_t y = 100;
  while (y < 700 && image.pixel(1088, y) != test::opaque(COLOR_ACCENT_BG)) ++y;
  ASSERT_LT(y, 700u);
  click_at(context, app, drawer, {1088, float(y + 8)});
  // The prompt lists the single undecided stem, no pack is pending, and no job was started.
  ASSERT_TRUE(app.state.foreign_prompt.has_value());
  EXPECT_EQ(app.state.foreign_prompt->stems, std::vector<std::string>{item.stem});
  EXPECT_FALSE(app.state.foreign_prompt->pending_pack);
  EXPECT_FALSE(app.job_running());
}

TEST(WindowInteraction, FooterCancelDropsTheQueueAndBackToStagesKeepsIt) {
  ThemedContext context(1200, 760);
  ManagerApp app = drawing_app(context);
  app.state = stages_state();
  app.state.screen = Screen::ActionPreview{install_plan()};
  app.pack_queue = {"/packs/a.kdxstage", "/packs/b.kdxstage"};
  ScreensDrawer drawer(context.context());
  run_frame(context, app, drawer);
  run_frame(context, app, drawer);
  // CANCEL follows the primary button in the footer row, centred at y = 728.
  const RgbaImage image = context.rasterise();
  // Scans row 728 from x 180 for the first card-coloured pixel, taken as CANCEL's left edge, then
  // clicks 10 pixels in.
  std::uint32_t x = 30 + 150;
  while (x < 900 && image.pixel(x, 728) != test::opaque(COLOR_BG_CARD)) ++x;
  ASSERT_LT(x, 900u);
  click_at(context, app, drawer, {float(x + 10), 728});
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen));
  EXPECT_TRUE(app.pack_queue.empty());

  // The second half draws only the pack-rejected card, in its own 600 × 400 context.
  app.state.screen = Screen::BrokenPack{"x.kdxstage", "bad", false};
  app.pack_queue = {"/packs/c.kdxstage"};
  // draw_pack_rejected writes the next screen into live, a copy, so app.state and the queue are
  // left untouched.
  Screen live = app.state.screen;
  ThemedContext card_context(600, 400);
  // This first pass creates the test window, so the id of BACK TO STAGES can be computed and
  // focused before Space is pressed.
  card_context.run_window_pass([&] { draw_pack_rejected(std::get<Screen::BrokenPack>(live), live); });
  const ImGuiID back = test::window_item_id(card_context, "BACK TO STAGES");
  test::focus_item(card_context, back);
  card_context.set_key_down(ImGuiKey_Space, true);
  card_context.run_window_pass([&] { draw_pack_rejected(std::get<Screen::BrokenPack>(app.state.screen), live); });
  card_context.set_key_down(ImGuiKey_Space, false);
  card_context.run_window_pass([&] { draw_pack_rejected(std::get<Screen::BrokenPack>(app.state.screen), live); });
  // live moves to the stage list, while the queue keeps its one pack.
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(live));
  EXPECT_EQ(app.pack_queue.size(), 1u);
}

}  // namespace
}  // namespace kdx
