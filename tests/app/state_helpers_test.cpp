/*
 * Checks small state helpers: byte-size text, path comparison by components, the choice of surface
 * label, the placeholder art JPEG, the first AppState and how it copies, and the journal texts.
 * The placeholder JPEG is decoded with libjpeg, whose fatal errors jump back through
 * setjmp/longjmp in decode_into. decode_jpeg then returns an empty image instead of leaving the
 * process.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <jpeglib.h>

#include "app/state/app_state.hpp"
#include "app/state/byte_size.hpp"
#include "app/state/journal_texts.hpp"
#include "app/state/paths.hpp"
#include "app/state/placeholder_art.hpp"
#include "app/state/surface_label.hpp"

namespace kdx {
namespace {

TEST(FormatByteSize, ChangesUnitOnlyAtEachPowerOfAThousand) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1'000, "1.0 KB"},
      {1'500, "1.5 KB"},
      {999'999, "1000.0 KB"},
      {1'000'000, "1.0 MB"},
      {999'999'999, "1000.0 MB"},
      {1'000'000'000, "1.00 GB"},
      {84'200'000'000, "84.20 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073.71 GB"},
  };
  // Below 1,000 bytes the text is whole bytes. KB and MB show one decimal and GB shows two.
  // 999,999 stays "1000.0 KB" because the unit changes only at an exact power. The largest uint64,
  // 18,446,744,073,709,551,615 bytes, stays in GB as 18446744073.71.
  for (const auto& c : cases) EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
}

TEST(PathsEqual, ComparesComponentsNotText) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"/games/acr", "/games/acr", true},
      {"/games/acr", "/games/acr/", true},
      {"/games/acr", "\\games\\acr", true},
      {"/games//./acr/.", "/games/acr", true},
      {"C:\\Games\\ACR", "c:/Games/ACR/", true},
      {"\\\\nas\\share\\acr", "//nas/share/acr/", true},
      {".", "", true},
      {"/games/ACR", "/games/acr", false},
      {"/games/acr", "games/acr", false},
      {"C:\\acr", "C:acr", false},
      {"C:\\acr", "D:\\acr", false},
      {"\\\\nas\\share\\acr", "\\\\NAS\\share\\acr", false},
      {"/games/x/../acr", "/games/acr", false},
      {"/games/acr/..", "/games", false},
      {"/games/acr", "/games/acr/steam", false},
  };
  // Every pair is checked in both orders, so the comparison must give the same answer either way
  // round. From the cases: separators, trailing slashes, "." and doubled slashes do not matter,
  // and drive-letter case is ignored. Other letter case, server-name case, relative against
  // absolute, and ".." all make paths differ.
  for (const auto& c : cases) {
    EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(paths_equal(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

// The label comes from the first known source, in this order: the card's surface, the location's,
// the first variant's, the variant's surface template, and then the location's template.
// "Forest_Default" and "Default" give nothing. A card without variants whose template is
// "Montecarlo" gives TARMAC.
TEST(SurfaceLabel, TakesTheFirstSurfaceKnownAndHasNoDefault) {
  MenuCard nothing;
  nothing.location.template_row = "Default";
  nothing.variants.push_back(VariantCard{.surface_template_row = "Forest_Default"});

  MenuCard by_card = nothing;
  by_card.surface = Surface::Snow;
  by_card.location.surface = Surface::Gravel;
  by_card.variants[0].surface = Surface::Tarmac;

  MenuCard by_location = by_card;
  by_location.surface.reset();

  MenuCard by_variant = by_location;
  by_variant.location.surface.reset();

  MenuCard by_variant_template = nothing;
  by_variant_template.variants[0].surface_template_row = "TV_Wales_Forest";
  by_variant_template.location.template_row = "TL_Sweden";

  MenuCard by_location_template = nothing;
  by_location_template.location.template_row = "TL_Sweden";

  MenuCard no_variants;
  no_variants.location.template_row = "Montecarlo";

  const struct {
    const char* what;
    const MenuCard& card;
    std::optional<std::string> label;
  } cases[] = {
      {"the card's own surface", by_card, "SNOW"},
      {"then the location's", by_location, "GRAVEL"},
      {"then the first variant's", by_variant, "TARMAC"},
      {"then the words of the variant's surface template", by_variant_template, "GRAVEL"},
      {"then the words of the location's template", by_location_template, "SNOW"},
      {"a card without variants", no_variants, "TARMAC"},
      {"nothing known: none, not tarmac", nothing, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(surface_label(c.card), c.label) << c.what;
}

// Decodes a JPEG into packed RGB; empty when it does not decode.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

struct DecodeErrors {
  // Must stay the first member. error_exit casts info->err, which points at this field, back to
  // the whole DecodeErrors.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool decode_into(jpeg_decompress_struct* info, DecodeErrors* errors, const std::vector<std::uint8_t>* jpeg,
                 DecodedImage* image) {
  // When libjpeg's error_exit jumps back, setjmp returns nonzero here and decoding stops with
  // false. Keeping setjmp in its own function keeps the jump inside this call.
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, jpeg->data(), static_cast<unsigned long>(jpeg->size()));
  jpeg_read_header(info, TRUE);
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  image->width = static_cast<int>(info->output_width);
  image->height = static_cast<int>(info->output_height);
  image->rgb.resize(std::size_t{info->output_width} * info->output_height * 3);
  while (info->output_scanline < info->output_height) {
    // Reads one row at a time into rgb, at offset scanline * width * 3.
    JSAMPROW row = image->rgb.data() + std::size_t{info->output_scanline} * info->output_width * 3;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

DecodedImage decode_jpeg(const std::vector<std::uint8_t>& jpeg) {
  DecodedImage image;
  DecodeErrors errors{};
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<DecodeErrors*>(info->err)->jump, 1); };
  jpeg_decompress_struct info{};
  info.err = &errors.manager;
  // A failed decode resets the image to empty. The decompressor is destroyed on both paths.
  if (!decode_into(&info, &errors, &jpeg, &image)) image = {};
  jpeg_destroy_decompress(&info);
  return image;
}

TEST(PlaceholderArt, IsAJpegOfFourTilesOnTheBackground) {
  const auto jpeg = make_placeholder_art_jpeg();
  ASSERT_GE(jpeg.size(), 4u);
  // 0xFF 0xD8 is the JPEG start-of-image marker.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  const DecodedImage image = decode_jpeg(jpeg);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 180);
  // Inside a tile the colours survive compression closely; on a tile's edge the halved colour
  // resolution mixes in the background.
  const struct {
    int x, y;
    int r, g, b;
    int tolerance;
  } samples[] = {
      {160, 90, 20, 23, 29, 4},   {2, 2, 20, 23, 29, 4},      {317, 177, 20, 23, 29, 4},
      {82, 46, 61, 82, 107, 4},   {237, 46, 110, 79, 30, 4},  {82, 132, 36, 69, 54, 4},
      {237, 132, 60, 70, 89, 4},  {11, 11, 61, 82, 107, 16},  {308, 168, 60, 70, 89, 16},
  };
  for (const auto& s : samples) {
    // Pixels are 3 bytes each, in rows of 320. The centre and the corners are background, and the
    // two 16-tolerance points sit near tile edges.
    const std::uint8_t* pixel = &image.rgb[(std::size_t(s.y) * 320 + s.x) * 3];
    EXPECT_NEAR(pixel[0], s.r, s.tolerance) << s.x << "," << s.y;
    EXPECT_NEAR(pixel[1], s.g, s.tolerance) << s.x << "," << s.y;
    EXPECT_NEAR(pixel[2], s.b, s.tolerance) << s.x << "," << s.y;
  }
}

TEST(AppState, StartsOnTheFirstStartScreenWithNothingKnown) {
  const AppState state = AppState::initial();
  ASSERT_TRUE(std::holds_alternative<Screen::FirstStart>(state.screen));
  EXPECT_EQ(std::get<Screen::FirstStart>(state.screen).status, "Scanning Steam libraries for AppID 3917090...");
  EXPECT_EQ(state.game_drive, "G:\\");
  // None of the optional parts of the state is set at first.
  EXPECT_FALSE(state.game_root || state.game_build || state.mods_dir || state.selected_stage_id ||
               state.foreign_prompt || state.result_banner || state.competing_registry || state.acr_daily_notice ||
               state.game_build_mismatch || state.status_notice);
  EXPECT_TRUE(state.stage_rows.empty() && state.foreign_items.empty() && state.stage_filter.empty());
  EXPECT_EQ(state.free_space, 0u);
  EXPECT_FALSE(state.game_running || state.offline || state.about_open || state.updates_dismissed);
}

TEST(AppState, ACopyIsIndependentOfItsOriginalButSharesImageBytes) {
  AppState original = AppState::initial();
  ActionPlan plan;
  plan.stage_id = "brunmar";
  plan.files = {{"ADD", "~mods\\zz_kdx_vkr_brunmar_P.pak", 10}};
  plan.contact_sheet_jpeg = SharedBytes(make_placeholder_art_jpeg());
  original.screen = Screen::ActionPreview{plan};
  original.stage_rows.push_back(StageRow{.stage_id = "brunmar", .contact_sheet_jpeg = plan.contact_sheet_jpeg});
  original.foreign_prompt = ForeignPrompt{{"pakchunk99-MorvoRegistry_2_P"}, std::nullopt};

  // The copy must equal the original. Changes to its plan, rows and prompt must not reach the
  // original.
  AppState copy = original;
  EXPECT_EQ(copy, original);
  auto& copied_plan = std::get<Screen::ActionPreview>(copy.screen).plan;
  copied_plan.unverified_consent = true;
  copied_plan.files[0].action = "REPLACE";
  copy.stage_rows[0].update_text = "v1.1 (b2-20260101-0000)";
  copy.foreign_prompt->stems.clear();

  const auto& original_plan = std::get<Screen::ActionPreview>(original.screen).plan;
  EXPECT_FALSE(original_plan.unverified_consent);
  EXPECT_EQ(original_plan.files[0].action, "ADD");
  EXPECT_FALSE(original.stage_rows[0].update_text);
  EXPECT_EQ(original.foreign_prompt->stems.size(), 1u);
  // Equal data() pointers show that both copies use one buffer.
  EXPECT_EQ(copied_plan.contact_sheet_jpeg->data(), original_plan.contact_sheet_jpeg->data())
      << "the image bytes are shared, not copied";
}

TEST(JournalTexts, NameTheInterruptedStepAsTheRecoveryScreenShowsIt) {
  // Each value turns into its enum name as text.
  EXPECT_EQ(journal_operation_text(JournalOperation::Update), "Update");
  EXPECT_EQ(journal_state_text(JournalState::StagingFiles), "StagingFiles");
  EXPECT_EQ(journal_state_text(JournalState::RebuildingRegistry), "RebuildingRegistry");
  EXPECT_EQ(journal_state_text(JournalState::RollingBack), "RollingBack");
}

}  // namespace
}  // namespace kdx
