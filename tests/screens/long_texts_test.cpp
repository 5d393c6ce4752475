// The window with the longest texts a pack may carry (64-character ids, 128-byte names, long paths)
// at the smallest and the usual window size: every text stays inside its card, none overlaps
// another, and the contact-sheet dialog keeps within its width cap with CLOSE clear of the title.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <fmt/format.h>

#include "app/state/byte_size.hpp"
#include "app/state/placeholder_art.hpp"
#include "screens/headless/png_writer.hpp"
#include "screens/screen_fixtures.hpp"
#include "screens/themed_context.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/action_preview.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/modals.hpp"
#include "screens/ui/right_rail.hpp"
#include "screens/ui/window.hpp"
#include "screens/ui/window_frame.hpp"

namespace kdx {
namespace {

using test::ThemedContext;

const std::string STAGE_ID(64, 'w');
const std::string RALLY_ID = "rally_" + std::string(58, 'm');

// `word` repeated up to exactly `bytes` bytes.
std::string filled(std::string_view word, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += word;
  text.resize(bytes);
  return text;
}

const std::string RALLY_NAME = filled("Rallye des Hautes Montagnes ", 128);
const std::string STAGE_NAME(128, 'W');  // one word: it can only be cut where the width ends
const std::string MAKER_NAME = filled("Brightpine Community Stage Works ", 128);
const std::string APPROVER(128, 'M');
const std::string LABEL_64 = filled("v1.0-release-candidate-", 64);
const std::string BUILD_64 = filled("b25-20261203-0550-", 64);
const std::string MAKER_URL = "https://" + filled("tellune.example/stages/", 200);

std::string payload_path(std::string_view extension) {
  return fmt::format("~mods\\zz_kdx_{}_{}_P.{}", RALLY_ID, STAGE_ID, extension);
}

SharedBytes sheet() { return SharedBytes(make_placeholder_art_jpeg()); }

StageRow longest_row() {
  return {.stage_id = STAGE_ID, .rally_name = RALLY_NAME, .stage_name = STAGE_NAME, .maker_name = MAKER_NAME,
          .build_number = BUILD_64, .short_build_id = "3f9a0c1d2e", .maker_url = MAKER_URL, .display_label = LABEL_64,
          .update_text = LABEL_64, .summary = filled("Fast gravel through pine forest; jumps after the bridge. ", 1000),
          .surface_label = "GRAVEL", .art_approved_by = APPROVER, .art_approved_date = "2026-11-20",
          .contact_sheet_jpeg = sheet(), .signature_status = OfficialVerified{MAKER_NAME, std::string(64, 'a')},
          .length_km = 12.34f, .installed_bytes = 184'000'000};
}

ActionPlan longest_plan(SignatureStatus status) {
  return {.title = "UPDATE STAGE", .action_label = "UPDATE STAGE", .stage_name = STAGE_NAME, .rally_name = RALLY_NAME,
          .maker_name = MAKER_NAME, .version_full = LABEL_64 + " · " + BUILD_64, .short_build_id = "3f9a0c1d2e",
          .version_short = LABEL_64,
          .files = {{"REPLACE", payload_path("pak"), 65'536},
                    {"REPLACE", payload_path("utoc"), 67'108'864},
                    {"REPLACE", payload_path("ucas"), 7'430'000'000},
                    {"REBUILD", "~mods\\zz_kdx_registry_P.(pak,utoc,ucas)", 148'000}},
          .game_drive = "G:\\", .stage_id = STAGE_ID, .maker_url = MAKER_URL,
          .installed_version_full = BUILD_64 + " · " + LABEL_64, .installed_version_short = BUILD_64,
          .surface_label = "GRAVEL", .art_approved_by = APPROVER, .art_approved_date = "2026-11-20",
          .contact_sheet_jpeg = sheet(), .signature_status = std::move(status), .length_km = 12.34f,
          .sandbox_package_count = 2268, .bytes_needed = 7'500'000'000, .bytes_free = 7'500'000'000,
          .signature_downgrade = true, .operation = JournalOperation::Update,
          .version_relation = VersionRelation::Older};
}

// Draws the window as the program does and notes which descriptions of the sink the central
// scroll area gave.
class CentralMarkingDrawer final : public FrameDrawer {
 public:
  CentralMarkingDrawer(ImGuiContext* context, const AccessibilitySink& sink) : inner_(context), sink_(sink) {}
  void setup_theme_and_fonts() override { inner_.setup_theme_and_fonts(); }
  void draw_top_bar(ManagerApp& app) override { inner_.draw_top_bar(app); }
  void draw_game_folder_bar(ManagerApp& app) override { inner_.draw_game_folder_bar(app); }
  void draw_right_rail(ManagerApp& app) override { inner_.draw_right_rail(app); }
  void draw_action_footer_panel(ManagerApp& app, const ActionPlan& plan) override {
    inner_.draw_action_footer_panel(app, plan);
  }
  void draw_central_scroll(ManagerApp& app) override {
    central_begin = sink_.widgets().size();
    inner_.draw_central_scroll(app);
    central_end = sink_.widgets().size();
  }
  void draw_about_modal(ManagerApp& app, const AboutTexts& texts) override { inner_.draw_about_modal(app, texts); }
  bool draw_contact_sheet_modal(ManagerApp& app, const ContactSheetView& view,
                                const std::optional<TextureHandle>& texture) override {
    return inner_.draw_contact_sheet_modal(app, view, texture);
  }

  std::size_t central_begin = 0;
  std::size_t central_end = 0;

 private:
  ScreensDrawer inner_;
  const AccessibilitySink& sink_;
};

// A window of `size` drawing `app` until it has settled, with a sink over its last frame.
struct WindowRun {
  WindowRun(ImVec2 size, AppState state)
      : context(static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(size.y)) {
    app.render_only = true;
    app.theme_installed = true;
    app.services.textures = &context.textures();
    app.state = std::move(state);
  }
  ~WindowRun() { app.drop_art_textures(); }

  void settle() {
    for (int frame = 0; frame < 3; ++frame) context.run_pass([&] { app.update(FrameInput{}, drawer); });
  }

  // The window whose name holds `name`.
  ImGuiWindow* window(std::string_view name) const {
    for (ImGuiWindow* w : context.context()->Windows)
      if (std::string_view(w->Name).find(name) != std::string_view::npos) return w;
    ADD_FAILURE() << "no window " << name;
    return nullptr;
  }

  std::span<const WidgetDescription> central() const {
    return std::span(sink.widgets()).subspan(drawer.central_begin, drawer.central_end - drawer.central_begin);
  }

  ThemedContext context;
  ManagerApp app;
  AccessibilitySink sink{context.context()};
  CentralMarkingDrawer drawer{context.context(), sink};
};

std::string describe(const WidgetDescription& widget) {
  return fmt::format("'{}' at ({}, {})-({}, {})", widget.info.label.substr(0, 40), widget.rect.Min.x, widget.rect.Min.y,
                     widget.rect.Max.x, widget.rect.Max.y);
}

// Every text and widget of the central scroll area ends at least `margin` points before its
// content's right edge (the inner margin of the cards there), and no two of them overlap.
void expect_inside_and_apart(const WindowRun& run, std::string_view scroll_id, float margin) {
  const ImGuiWindow* scroll = run.window(scroll_id);
  ASSERT_NE(scroll, nullptr);
  const std::span<const WidgetDescription> central = run.central();
  ASSERT_GT(central.size(), 10u) << scroll_id;
  for (const WidgetDescription& widget : central)
    EXPECT_LE(widget.rect.Max.x, scroll->WorkRect.Max.x - margin + 1.0f) << scroll_id << ": " << describe(widget);
  for (std::size_t i = 0; i < central.size(); ++i)
    for (std::size_t j = i + 1; j < central.size(); ++j) {
      const ImRect& a = central[i].rect;
      const ImRect& b = central[j].rect;
      const float overlap_x = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
      const float overlap_y = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
      EXPECT_FALSE(overlap_x > 1.0f && overlap_y > 1.0f)
          << scroll_id << ": " << describe(central[i]) << " and " << describe(central[j]);
    }
}

const ImVec2 WINDOW_SIZES[] = {{860.0f, 580.0f}, {1200.0f, 760.0f}};

TEST(LongTexts, StageCardsKeepTheirTextsInside) {
  for (const ImVec2 size : WINDOW_SIZES) {
    AppState state = test::game_found_state();
    state.screen = Screen::Stages{};
    StageRow unsigned_row = longest_row();
    unsigned_row.stage_id = "other";
    unsigned_row.stage_name = filled("Col de Vargas ", 128);
    unsigned_row.signature_status = Unsigned{};
    state.stage_rows = {longest_row(), unsigned_row};
    state.selected_stage_id = STAGE_ID;
    state.foreign_items = {{.stem = "zz_" + std::string(100, 'x') + "_P", .label = filled("Foreign Registry ", 128),
                            .file_count = 3, .is_registry = true, .is_version_2 = true}};
    WindowRun run(size, std::move(state));
    run.settle();
    SCOPED_TRACE(fmt::format("{}x{}", size.x, size.y));
    // Group rows and section headers span the list; the cards' texts show their own limits by
    // staying clear of their REMOVE buttons.
    expect_inside_and_apart(run, "kdx_scroll_stage_list", 0.0f);
  }
}

TEST(LongTexts, ThePreviewKeepsItsTextsInsideItsCard) {
  for (const ImVec2 size : WINDOW_SIZES)
    for (SignatureStatus status : {SignatureStatus(OfficialVerified{MAKER_NAME, std::string(64, 'a')}),
                                   SignatureStatus(CommunitySigned{MAKER_NAME, std::string(64, 'c')})}) {
      AppState state = test::game_found_state();
      state.screen = Screen::ActionPreview{longest_plan(std::move(status))};
      WindowRun run(size, std::move(state));
      run.settle();
      SCOPED_TRACE(fmt::format("{}x{}", size.x, size.y));
      expect_inside_and_apart(run, "kdx_scroll_action_preview", 16.0f);  // all but the heading lie in the card
      // Free space equal to the need: the disk line ends in a size of none.
      EXPECT_NE(run.sink.find(disk_space_text(7'500'000'000, 7'500'000'000, "G:\\")), nullptr);
    }
}

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// The first label of the sink that starts with `prefix` and lies in the rail, or none.
const WidgetDescription* rail_label(const AccessibilitySink& sink, std::string_view prefix, float rail_left) {
  for (const WidgetDescription& widget : sink.widgets())
    if (widget.info.label.starts_with(prefix) && widget.rect.Min.x >= rail_left) return &widget;
  return nullptr;
}

// A label and a value drawn in one figure row of the rail: the value is whole and inside the panel,
// the label is `full` or a start of it cut with an ellipsis, and it ends `gap` points or more left
// of the value. Gives whether the label was cut.
bool expect_label_clear_of_value(const WindowRun& run, const WidgetDescription& label, std::string_view full,
                                 const WidgetDescription& value, float gap) {
  const ImGuiWindow* scroll = run.window("kdx_right_rail_scroll");
  if (scroll == nullptr) return false;
  // The panel's inner margin is 12 points; its frame's stroke may take half a point more.
  EXPECT_LE(value.rect.Max.x, scroll->WorkRect.Max.x - 12.0f + 1.0f) << describe(value);
  EXPECT_GE(label.rect.Min.x, scroll->WorkRect.Min.x + 12.0f - 1.0f) << describe(label);
  EXPECT_LE(label.rect.Max.x + gap, value.rect.Min.x + 0.01f) << describe(label) << " and " << describe(value);
  const std::string& shown = label.info.label;
  if (shown == full) return false;
  EXPECT_TRUE(shown.ends_with(ELLIPSIS)) << shown;
  const std::string_view kept = std::string_view(shown).substr(0, shown.size() - std::min(shown.size(), ELLIPSIS.size()));
  EXPECT_TRUE(full.starts_with(kept)) << shown;
  EXPECT_GT(kept.size(), std::string_view("FREE (").size()) << "the volume name is cut away: " << shown;
  return true;
}

// The free-space row of the rail with the volume names the Linux build gives (the mount point's
// folder name, "system disk" for "/") and the Windows drive root: the label gives way to the value,
// cut with an ellipsis, a clear item spacing before it; "FREE (G:\)" stays whole.
TEST(LongTexts, TheRailCutsTheVolumeNameBeforeTheFreeSpace) {
  struct Volume {
    std::string name;
    std::uint64_t free_bytes;
    std::optional<bool> cut;  // none: either way
  };
  const Volume volumes[] = {
      {"G:\\", 412'000'000'000, false},
      {"G:\\", 77'620'000'000, false},
      {"system disk", 77'620'000'000, std::nullopt},
      {"system disk", 314'500'000, std::nullopt},
      {"Assetto Corsa Rally Games", 314'500'000, true},
      {"Assetto Corsa Rally Games", 77'620'000'000, true},
      {filled("Rally-Games-Library-", 64), 77'620'000'000, true},
      {"Bibliothèque de jeux rallye · données", 1'234'560'000'000, true},
  };
  for (const ImVec2 size : WINDOW_SIZES)
    for (const Volume& volume : volumes) {
      AppState state = test::game_found_state();
      state.screen = Screen::Stages{};
      state.game_root = std::filesystem::path("/run/media/deck") / volume.name / "SteamLibrary/steamapps/common/ACR";
      state.mods_dir = *state.game_root / "acr/Content/Paks/~mods";
      state.game_drive = volume.name;
      state.free_space = volume.free_bytes;
      WindowRun run(size, std::move(state));
      run.settle();
      SCOPED_TRACE(fmt::format("{}x{} '{}'", size.x, size.y, volume.name));
      const float rail_left = size.x - RIGHT_RAIL_WIDTH;
      const WidgetDescription* label = rail_label(run.sink, "FREE (", rail_left);
      const WidgetDescription* value = rail_label(run.sink, format_byte_size(volume.free_bytes), rail_left);
      ASSERT_NE(label, nullptr);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->info.label, format_byte_size(volume.free_bytes));
      const bool cut = expect_label_clear_of_value(run, *label, fmt::format("FREE ({})", volume.name), *value,
                                                   run.context.context()->Style.ItemSpacing.x);
      if (volume.cut) EXPECT_EQ(cut, *volume.cut) << label->info.label;
      if (const char* dir = std::getenv("KDX_SCREEN_PNG_DIR"))
        (void)write_png_file(std::filesystem::path(dir) / fmt::format("rail_free_space_{}x{}_{}.png", size.x, size.y,
                                                                      &volume - volumes),
                             run.context.rasterise());
    }
}

// The stage count beside the total size, with more stages and bytes than the rail has room for:
// the count gives way to the size in the same way.
TEST(LongTexts, TheRailCutsTheStageCountBeforeTheTotalSize) {
  for (const ImVec2 size : WINDOW_SIZES) {
    AppState state = test::game_found_state();
    state.screen = Screen::Stages{};
    for (int i = 0; i < 1000; ++i)
      state.stage_rows.push_back({.stage_id = fmt::format("stage{:04}", i), .rally_name = "Rally Norte",
                                  .stage_name = fmt::format("Stage {}", i), .installed_bytes = 2'500'000'000});
    const std::string total = format_byte_size(2'500'000'000'000);  // "2500.00 GB"
    WindowRun run(size, std::move(state));
    run.settle();
    SCOPED_TRACE(fmt::format("{}x{}", size.x, size.y));
    const float rail_left = size.x - RIGHT_RAIL_WIDTH;
    const WidgetDescription* label = rail_label(run.sink, "1000 ", rail_left);
    const WidgetDescription* value = rail_label(run.sink, total, rail_left);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->info.label, total);
    EXPECT_TRUE(expect_label_clear_of_value(run, *label, "1000 STAGES", *value,
                                            run.context.context()->Style.ItemSpacing.x));
  }
}

TEST(LongTexts, TheContactSheetDialogKeepsWithinItsCapAndCloseClearOfTheTitle) {
  for (const ImVec2 size : {WINDOW_SIZES[0], WINDOW_SIZES[1], ImVec2(1920.0f, 1200.0f)}) {
    AppState state = test::game_found_state();
    state.screen = Screen::Stages{};
    WindowRun run(size, std::move(state));
    const std::string title = RALLY_NAME + " — " + STAGE_NAME;
    run.app.contact_sheet = ContactSheetView{"stage_" + STAGE_ID, title, "Approved by " + APPROVER + " · 2026-11-20",
                                             sheet()};
    run.settle();
    SCOPED_TRACE(fmt::format("{}x{}", size.x, size.y));
    const ImGuiWindow* dialog = run.window("kdx_contact_sheet_dialog");
    ASSERT_NE(dialog, nullptr);
    const float cap = contact_sheet_limits(size).x;
    EXPECT_LE(dialog->ContentSize.x, cap);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(run.context.context());
    const ImVec2 close = styled_button_size("CLOSE", with_min_height(BUTTON_SMALL, 28.0f));
    ImGui::SetCurrentContext(previous);
    const float close_left = dialog->Pos.x + dialog->Size.x - dialog->WindowPadding.x - close.x;
    const WidgetDescription* shown = run.sink.find(title);
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->rect.Max.x, close_left) << describe(*shown);
    EXPECT_GE(shown->rect.Min.x, dialog->Pos.x);
  }
}

}  // namespace
}  // namespace kdx
