// Rows of badges and texts: a text follows its badge on the same line when it fits, centred on it
// and the stated space after it; button rows keep their stated spaces on top of the item spacing;
// long texts wrap or are cut short, and a size never breaks.

#include <gtest/gtest.h>

#include <cctype>

#include "screens/screen_app.hpp"
#include "screens/screen_fixtures.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/action_preview.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/conflict_screens.hpp"
#include "screens/ui/foreign_packs.hpp"
#include "screens/ui/stage_card.hpp"
#include "screens/ui/text.hpp"
#include "support/system_texts.hpp"

namespace kdx {
namespace {

using test::ThemedContext;

// The descriptions of the latest frame with `label`, in drawing order.
std::vector<ImRect> rects_of(const AccessibilitySink& sink, std::string_view label) {
  std::vector<ImRect> rects;
  for (const WidgetDescription& widget : sink.widgets())
    if (widget.info.label == label) rects.push_back(widget.rect);
  return rects;
}

ImRect rect_of(const AccessibilitySink& sink, std::string_view label) {
  const std::vector<ImRect> rects = rects_of(sink, label);
  EXPECT_EQ(rects.size(), 1u) << label;
  return rects.empty() ? ImRect() : rects.front();
}

// `text` sits right of `badge` on its line, `gap` points after it, centred on the badge (to the
// whole pixel its top is placed at).
void expect_beside(const ImRect& badge, const ImRect& text, float gap, std::string_view what) {
  EXPECT_NEAR(text.Min.x - badge.Max.x, gap, 0.01f) << what;
  EXPECT_GT(text.Min.y, badge.Min.y) << what;
  EXPECT_NEAR(text.GetCenter().y, badge.GetCenter().y, 1.0f) << what;
}

// The preview card of `plan` in a window `width` points wide, with a sink over its last pass.
void draw_preview(ThemedContext& context, const ActionPlan& plan) {
  Screen live = Screen::ActionPreview{plan};
  std::optional<ContactSheetView> request;
  for (int pass = 0; pass < 2; ++pass)
    context.run_window_pass([&] { draw_action_preview(plan, std::nullopt, live, true, request); });
}

constexpr float STATED_FOUR = 4.0f + 8.0f;  // a stated space of 4 on top of the item spacing

TEST(WrappingRows, TheVerificationDetailFollowsItsBadgeWhenItFits) {
  ActionPlan plan = test::verified_install_plan();
  const SignatureStatus statuses[] = {OfficialVerified{"Brightpine", "ab12"},
                                      CatalogVerified{"Col de Vargas", "Tellune Works", "2026-11-20T09:30:00Z"},
                                      CommunitySigned{"Someone", "cd34"}, Unsigned{}};
  for (const SignatureStatus& status : statuses) {
    plan.signature_status = status;
    const std::string detail = verification_detail_text(status, plan.sandbox_package_count);
    ThemedContext wide(1200, 760);
    AccessibilitySink sink(wide.context());
    draw_preview(wide, plan);
    expect_beside(rect_of(sink, verification_badge_text(status)), rect_of(sink, detail), STATED_FOUR, detail);

    ThemedContext narrow(520, 760);  // too narrow beside the badge: the detail wraps below it
    AccessibilitySink narrow_sink(narrow.context());
    draw_preview(narrow, plan);
    const ImRect badge = rect_of(narrow_sink, verification_badge_text(status));
    const ImRect below = rect_of(narrow_sink, detail);
    EXPECT_EQ(below.Min.x, badge.Min.x) << detail;
    EXPECT_GE(below.Min.y, badge.Max.y) << detail;
    EXPECT_LE(below.Max.x, 520.0f - 8.0f) << detail;
  }
}

TEST(WrappingRows, TheDraftNoticeAndTheApprovalLineSitCentredBesideTheirBadges) {
  ThemedContext context(1200, 760);
  AccessibilitySink sink(context.context());
  ActionPlan plan = test::verified_install_plan();
  draw_preview(context, plan);
  // The title row shows an ART APPROVED badge too; the approval block's is the second.
  const std::vector<ImRect> approved = rects_of(sink, "ART APPROVED");
  ASSERT_EQ(approved.size(), 2u);
  expect_beside(approved[1], rect_of(sink, "Approved by Brightpine · 2026-11-20"), STATED_FOUR, "approval line");

  plan.is_draft = true;
  draw_preview(context, plan);
  const std::vector<ImRect> draft = rects_of(sink, "DRAFT · DEV TEST");
  ASSERT_EQ(draft.size(), 2u);
  expect_beside(draft[1],
                rect_of(sink, "Local test build — menu art not approved for public release (installable locally "
                              "into ACR)."),
                STATED_FOUR, "draft notice");
}

TEST(WrappingRows, FileNamesFollowTheirBadgesAfterTheStatedSpace) {
  constexpr float STATED_SIX = 6.0f + 8.0f;
  ThemedContext context(1200, 760);
  AccessibilitySink sink(context.context());
  draw_preview(context, test::verified_install_plan());
  expect_beside(rect_of(sink, "ADD"), rect_of(sink, "~mods\\zz_kdx_s_vi5morvaze_P.pak"), STATED_SIX, "file line");

  test::ScreenApp screen(context);
  const Screen::LegacyConflict conflict{{"zz_tellune_registry_P.pak"}, "/mods", std::nullopt, std::nullopt};
  context.run_window_pass([&] { draw_legacy_conflict(conflict, screen.app); });
  const std::string file = test::system_text("~mods\\zz_tellune_registry_P.pak", "~mods/zz_tellune_registry_P.pak");
  expect_beside(rect_of(sink, "BACKUP"), rect_of(sink, file), STATED_SIX, "legacy file");
}

TEST(WrappingRows, TheStageCardVerdictWrapsOnItsOwnWidth) {
  StageRow row;
  row.stage_id = "vargas";
  row.stage_name = "Col de Vargas";
  row.build_number = "b18-20261120-0930";
  row.signature_status = CatalogVerified{"Col de Vargas", "Tellune Works", "2026-11-20T09:30:00Z"};
  // A card column just wide enough for the version and the catalog verdict, not for the widest one.
  float column = 0.0f;
  {
    ThemedContext measuring(400, 200);
    measuring.run_window_pass([&] {
      column = badge_pill_size(stage_version_text(row)).x + 4.0f + badge_pill_size("VERIFIED · CATALOG").x + 2.0f;
      EXPECT_LT(column, badge_pill_size(stage_version_text(row)).x + 4.0f +
                            badge_pill_size("UNVERIFIED · EXTERNAL SOURCE").x);
    });
  }
  const auto width = static_cast<std::uint32_t>(column + 96.0f + 16.0f + 16.0f);  // button column, gap, padding
  ThemedContext context(width, 300);
  test::ScreenApp screen(context);
  AccessibilitySink sink(context.context());
  CardRequests requests;
  context.run_window_pass([&] {
    draw_stage_card_columns(row, surface_badge_colors(std::nullopt), screen.app, true, requests);
  });
  const ImRect version = rect_of(sink, stage_version_text(row));
  const ImRect verdict = rect_of(sink, "VERIFIED · CATALOG");
  EXPECT_EQ(verdict.Min.y, version.Min.y);
  EXPECT_NEAR(verdict.Min.x - version.Max.x, 4.0f, 0.01f);
}

TEST(WrappingRows, TheFileCaptionOfAForeignPackSitsOnItsCheckboxLabelsLine) {
  ThemedContext context(900, 300);
  AccessibilitySink sink(context.context());
  const ForeignItem item{
      .stem = "zz_acrxs_registry_P", .label = "ACRXS Registry", .file_count = 2, .is_registry = true};
  ForeignPackClicks clicks;
  float frame_padding = 0.0f;
  context.run_window_pass([&] {
    draw_foreign_card(item, true, clicks);
    frame_padding = ImGui::GetStyle().FramePadding.y;
  });
  const ImRect checkbox = rect_of(sink, "Include in Merged Registry");
  const ImRect caption = rect_of(sink, "2 file(s)");
  EXPECT_EQ(caption.Min.y, checkbox.Min.y + frame_padding);
}

// The runs of pixels on line `y` that differ from the window's fill, as [first, last] columns.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_on_line(const RgbaImage& image, std::uint32_t y) {
  const test::Rgba fill = image.pixel(1, y);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (std::uint32_t x = 1; x < image.width - 1; ++x) {
    if (image.pixel(x, y) == fill) continue;
    if (!runs.empty() && runs.back().second + 1 == x)
      runs.back().second = x;
    else
      runs.emplace_back(x, x);
  }
  return runs;
}

// The gaps between the buttons of the row whose first button is the only accent-filled element:
// a secondary button shows as its two strokes on a line through its flat sides above its label. A
// button edge between two pixels may take one pixel of the gap.
std::vector<std::uint32_t> gaps_after_primary(const RgbaImage& image) {
  const auto has_accent = [&](std::uint32_t y) {
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (image.pixel(x, y) == test::opaque(COLOR_ACCENT)) return true;
    return false;
  };
  std::uint32_t top = 0;
  while (top + 6 < image.height && !has_accent(top)) ++top;
  const auto runs = runs_on_line(image, top + 6);
  std::vector<std::uint32_t> gaps;
  for (std::size_t i = 1; i < runs.size(); ++i) gaps.push_back(runs[i].first - runs[i - 1].second - 1);
  return gaps;
}

TEST(WrappingRows, ButtonRowsKeepTheirStatedSpacesOnTopOfTheItemSpacing) {
  ThemedContext context(1200, 400);
  test::ScreenApp screen(context);
  ManagerApp& app = screen.app;
  app.render_only = true;
  const Screen::JournalRecovery recovery{"vargas", "Install", "StagingFiles", "The install of vargas stopped."};
  context.run_window_pass([&] { draw_journal_recovery(recovery, app); });
  EXPECT_NEAR(gaps_after_primary(context.rasterise()).at(0), 16, 1) << "ROLL BACK TO CLEAN STATE, RECHECK";

  const Screen::LegacyConflict conflict{{"zz_tellune_registry_P.pak"}, "/mods", std::nullopt, std::nullopt};
  context.run_window_pass([&] { draw_legacy_conflict(conflict, app); });
  const std::vector<std::uint32_t> legacy = gaps_after_primary(context.rasterise());
  ASSERT_EQ(legacy.size(), 4u);
  EXPECT_NEAR(legacy[0], 16, 1) << "BACKUP LEGACY FILES, OPEN ~MODS FOLDER";
  EXPECT_NEAR(legacy[2], 16, 1) << "OPEN ~MODS FOLDER, CANCEL";

  ForeignPromptChoice choice;
  context.run_window_pass([&] { draw_foreign_registries_dialog("zz_acrxs_registry_P", choice); });
  const std::vector<std::uint32_t> prompt = gaps_after_primary(context.rasterise());
  ASSERT_EQ(prompt.size(), 3u);
  EXPECT_NEAR(prompt[0], 14, 1) << "INCLUDE FOREIGN & MERGE, PARK FOREIGN (.kdx-off) & CONTINUE";
  EXPECT_NEAR(prompt[2], 14, 1) << "PARK FOREIGN (.kdx-off) & CONTINUE, CANCEL";
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

TEST(WrappingRows, ASizeNeverBreaksBetweenItsNumberAndUnit) {
  ThemedContext context(200, 100);
  context.run_window_pass([&] {
    const TextStyle style{FontFamily::Monospace, 11.5f, COLOR_TEXT};
    for (const std::string& text : {disk_space_text(184'000'000, 184'000'000, "/"),
                                    disk_space_text(184'000'000, 100'000'000, "G:\\"),
                                    disk_space_text(999, 1'000'000'000'000, "/media/pilot/Games Drive")}) {
      for (float width = 140.0f; width < 900.0f; width += 1.0f) {  // at least the widest word
        const std::vector<std::string_view> lines = wrap_keeping_sizes(text, style, width);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          ASSERT_FALSE(lines[i].empty()) << text << " @" << width;
          EXPECT_LE(measure_text(lines[i], style).x, width) << lines[i];
          if (i > 0) {
            const char last = lines[i - 1].back();
            const std::string_view next = lines[i];
            EXPECT_FALSE(is_digit(last) && (next.starts_with("B") || next.starts_with("KB") ||
                                            next.starts_with("MB") || next.starts_with("GB")))
                << lines[i - 1] << " | " << next;
            EXPECT_FALSE(last == '.' && is_digit(next.front())) << lines[i - 1] << " | " << next;
            joined += ' ';
          }
          joined += lines[i];
        }
        std::string words(text);  // the text with its runs of blanks as single blanks
        words.erase(std::unique(words.begin(), words.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                    words.end());
        std::string joined_words = joined;
        joined_words.erase(std::unique(joined_words.begin(), joined_words.end(),
                                       [](char a, char b) { return a == ' ' && b == ' '; }),
                           joined_words.end());
        EXPECT_EQ(joined_words, words) << width;
      }
    }
  });
}

TEST(WrappingRows, ABadgeWiderThanItsRowIsCutWithAnEllipsis) {
  ThemedContext context(200, 100);
  context.run_window_pass([&] {
    const std::string text = "v" + std::string(64, 'w') + " · " + std::string(64, '9');
    struct Case {
      float width;
      bool cut;
    } cases[] = {
        {badge_pill_size(text).x, false}, {badge_pill_size(text).x - 1.0f, true}, {200.0f, true}, {10.0f, true}};
    for (const Case& c : cases) {
      const std::string shown = shorten_badge_text(text, c.width);
      EXPECT_EQ(shown != text, c.cut) << c.width;
      if (!c.cut) continue;
      EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;
      EXPECT_TRUE(text.starts_with(shown.substr(0, shown.size() - 3))) << shown;
      if (c.width > badge_pill_size("\xE2\x80\xA6").x) {
        EXPECT_LE(badge_pill_size(shown).x, c.width) << shown;
      }
    }
  });
}

}  // namespace
}  // namespace kdx
