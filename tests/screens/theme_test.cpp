/*
 * Tests setup_theme_and_fonts on headless ImGui contexts. The checks cover which fonts the atlas
 * holds, how each family's embedded fonts are merged in fallback order, and the em-to-pixel size
 * scaling. They also check that every fixed interface text and every glyph range is covered, and
 * that a second setup leaves atlas and style unchanged. Other checks confirm that fonts already in
 * a context are replaced and that the palette and scroll-bar metrics are applied. The fixture
 * makes its context current after a first frame, because several checks go through ImGui::GetIO().
 */
#include "screens/ui/theme.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "screens/headless/headless_context.hpp"
#include "screens/themed_context.hpp"
#include "screens/ui/colors.hpp"
#include "screens/ui/fonts.hpp"

namespace kdx {
namespace {

// Texts of the interface that go beyond printable ASCII, and every printable ASCII character.
const std::vector<std::string>& fixed_texts() {
  // The list is built once, on first use. It holds the fixed interface texts plus one string of
  // all 95 printable ASCII characters (0x20 to 0x7E).
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> list = {
        "VERIFIED · OFFICIAL", "UNVERIFIED · UNTRUSTED KEY", "CRYPTOGRAPHIC SIGNATURE FAILED — INSTALL BLOCKED",
        "REINSTALLING SAME VERSION — INSTALLED: {} -> NEW: {}", "v0.9  •  b21-20261202-1420", "Corve d’Lis",
        "Req: {}  ·  Free ({}): {}", "×", "Plaine de Brunmar: Shakedown Sarmelonde (v1.0 · b25-20261203-0550) • 9",
        "Not detected — select your Assetto Corsa Rally folder", "3.21 / 7.43 GB  •  410 MB/s  •  43%",
    };
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) ascii += c;
    list.push_back(ascii);
    return list;
  }();
  return texts;
}

// Each step decodes one code point with ImGui's own UTF-8 decoder and advances by the number of
// bytes it reports consumed.
std::vector<unsigned> code_points(const std::string& text) {
  std::vector<unsigned> out;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    unsigned c = 0;
    p += ImTextCharFromUtf8(&c, p, end);
    out.push_back(c);
  }
  return out;
}

class ThemeTest : public testing::Test {
 protected:
  // A context with its own atlas, themed and through one frame.
  HeadlessContext context{320, 200};
  // The empty pass runs one frame so the atlas is built. The context is made current only
  // afterwards, for tests that use ImGui's global accessors.
  void SetUp() override {
    setup_theme_and_fonts(context.context());
    context.run_pass([] {});
    ImGui::SetCurrentContext(context.context());
  }
  // Clearing the current context leaves no test pointing at this fixture's context once it is
  // destroyed.
  void TearDown() override { ImGui::SetCurrentContext(nullptr); }
  ImFontAtlas& atlas() { return *context.io().Fonts; }
};

// Checks three things. There is one atlas font per interface face. Each font config matches
// exactly one of the five embedded fonts. Each font is assembled from its family's keys in order.
TEST_F(ThemeTest, InstallsExactlyTheInterfaceFontsAndNoOther) {
  const auto faces = interface_font_faces();
  ASSERT_EQ(atlas().Fonts.Size, static_cast<int>(faces.size()));
  EXPECT_EQ(embedded_fonts().size(), 5u);
  for (const ImFontConfig& config : atlas().ConfigData) {
    int matches = 0;
    for (const EmbeddedFont& font : embedded_fonts()) matches += holds_font(config, font);
    EXPECT_EQ(matches, 1) << config.Name;
  }

  for (std::size_t i = 0; i < faces.size(); ++i) {
    const ImFont* font = atlas().Fonts[static_cast<int>(i)];
    // The family's fonts in fallback order, the later ones merged into the first (they add the
    // glyphs it lacks; the families' fonts all map the same characters).
    std::vector<const ImFontConfig*> configs;
    // ConfigData order is the order of addition. The first config for a font is its base
    // (MergeMode false), and every later one is merged into it.
    for (const ImFontConfig& config : atlas().ConfigData)
      if (config.DstFont == font) configs.push_back(&config);
    const auto keys = family_font_keys(faces[i].family);
    ASSERT_EQ(configs.size(), keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const EmbeddedFont* expected = nullptr;
      for (const EmbeddedFont& e : embedded_fonts())
        if (e.key == keys[k]) expected = &e;
      ASSERT_NE(expected, nullptr);
      EXPECT_TRUE(holds_font(*configs[k], *expected));
      EXPECT_EQ(configs[k]->MergeMode, k > 0);
    }
    // Sizes are em sizes: Archivo's ascender to descender spans 1.088 em, Azeret Mono's 1.167.
    const bool azeret = faces[i].family == FontFamily::Monospace || faces[i].family == FontFamily::AzeretBold;
    // For example, a 12.5 em Archivo face becomes a 13.6-pixel font (12.5 × 1.088).
    EXPECT_NEAR(font->FontSize, faces[i].size * (azeret ? 1.167f : 1.088f), 1e-4f) << font->ConfigData->Name;
    EXPECT_EQ(family_font(faces[i].family, faces[i].size), font);
  }
  // The default font of plain labels.
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], family_font(FontFamily::Proportional, 12.5f));
  // Plain labels use the 12.5 Proportional face as the atlas's first font. Sizes 19.4 and 19.0
  // resolve to the same ArchivoBlack font.
  EXPECT_EQ(family_font(FontFamily::ArchivoBlack, 19.4f), family_font(FontFamily::ArchivoBlack, 19.0f));
}

TEST_F(ThemeTest, EveryFixedTextHasItsGlyphsAndARightArrowHasNone) {
  for (const FontFace& face : interface_font_faces()) {
    const ImFont* font = family_font(face.family, face.size);
    SCOPED_TRACE(font->ConfigData->Name);
    for (const std::string& text : fixed_texts())
      for (unsigned c : code_points(text)) EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << c;
    // U+2192 must be absent from every face.
    EXPECT_EQ(font->FindGlyphNoFallback(0x2192), nullptr);
    // Every character of the subsets, less the five the Azeret Mono fonts lack.
    const bool azeret = face.family == FontFamily::Monospace || face.family == FontFamily::AzeretBold;
    const std::set<unsigned> archivo_only = {0x02BC, 0x0309, 0x0323, 0x2032, 0x2033};
    // The ranges are pairs of inclusive bounds, ended by a zero. Every code point in them must
    // have a glyph, except the five set out as missing from the two Azeret families.
    for (const ImWchar* range = interface_glyph_ranges(); range[0] != 0; range += 2)
      for (unsigned c = range[0]; c <= range[1]; ++c)
        EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr, !(azeret && archivo_only.count(c))) << c;
  }
}

// The texture size, config count, first font pointer and style are recorded. Setup then runs twice
// more, once outside a frame and once inside one, and nothing may change.
TEST_F(ThemeTest, SettingTheThemeAgainChangesNothing) {
  const int width = atlas().TexWidth, height = atlas().TexHeight, configs = atlas().ConfigData.Size;
  const ImFont* first = atlas().Fonts[0];
  const ImGuiStyle before = context.context()->Style;
  setup_theme_and_fonts(context.context());
  // Inside a frame, as the application's first update does it.
  context.run_pass([&] { setup_theme_and_fonts(context.context()); });
  EXPECT_EQ(atlas().TexWidth, width);
  EXPECT_EQ(atlas().TexHeight, height);
  EXPECT_EQ(atlas().ConfigData.Size, configs);
  EXPECT_EQ(atlas().Fonts[0], first);
  const ImGuiStyle& after = context.context()->Style;
  EXPECT_EQ(std::memcmp(before.Colors, after.Colors, sizeof(before.Colors)), 0);
  // Pointers to members let one loop compare the selected float style fields.
  for (auto member : {&ImGuiStyle::WindowRounding, &ImGuiStyle::WindowBorderSize, &ImGuiStyle::FrameRounding,
                      &ImGuiStyle::FrameBorderSize, &ImGuiStyle::GrabRounding, &ImGuiStyle::ScrollbarSize,
                      &ImGuiStyle::GrabMinSize, &ImGuiStyle::Alpha})
    EXPECT_EQ(before.*member, after.*member);
}

TEST(Theme, ReplacesFontsAContextAlreadyHad) {
  HeadlessContext context(64, 64);
  // AddFontDefault adds ImGui's built-in ProggyClean font. After setup, no config with that name
  // may remain.
  context.io().Fonts->AddFontDefault();
  setup_theme_and_fonts(context.context());
  EXPECT_TRUE(interface_fonts_installed(*context.io().Fonts));
  for (const ImFontConfig& config : context.io().Fonts->ConfigData)
    EXPECT_EQ(std::string(config.Name).find("ProggyClean"), std::string::npos);
}

TEST(Theme, SetsTheInterfaceColoursAndScrollBars) {
  // This test builds on the shared interface atlas. Colours are compared as packed 32-bit values,
  // the form the palette constants give through u32().
  HeadlessContext context(64, 64, &test::interface_atlas());
  setup_theme_and_fonts(context.context());
  const ImGuiStyle& style = context.context()->Style;
  const auto color = [&](ImGuiCol col) { return ImGui::ColorConvertFloat4ToU32(style.Colors[col]); };
  EXPECT_EQ(color(ImGuiCol_WindowBg), COLOR_BG_CARD.u32());
  EXPECT_EQ(color(ImGuiCol_Border), COLOR_BORDER_STRONG.u32());
  EXPECT_EQ(color(ImGuiCol_Text), COLOR_TEXT.u32());
  EXPECT_EQ(color(ImGuiCol_FrameBg), COLOR_BG_DEEP.u32());
  EXPECT_EQ(color(ImGuiCol_FrameBgHovered), COLOR_BG_RAISED.u32());
  EXPECT_EQ(color(ImGuiCol_TextSelectedBg), COLOR_ACCENT_BG.u32());
  EXPECT_EQ(style.WindowRounding, 6.0f);
  EXPECT_EQ(style.FrameRounding, 4.0f);
  // A tick in the palette, not ImGui's blue.
  EXPECT_EQ(color(ImGuiCol_CheckMark), COLOR_TEXT.u32());
  // ImGui insets the handle 3 points on both sides of its 14-point lane: an 8-point handle.
  EXPECT_EQ(style.ScrollbarSize, 14.0f);
  EXPECT_EQ(style.GrabMinSize, 12.0f);
  EXPECT_EQ(color(ImGuiCol_ScrollbarBg), COLOR_BG_DEEP.u32());
  EXPECT_EQ(color(ImGuiCol_ScrollbarGrab), COLOR_BORDER_STRONG.u32());
  EXPECT_EQ(color(ImGuiCol_ScrollbarGrabHovered), COLOR_TEXT_MUTED.u32());
  EXPECT_EQ(color(ImGuiCol_ScrollbarGrabActive), COLOR_ACCENT.u32());
  // Spacing stays ImGui's own.
  EXPECT_EQ(style.ItemSpacing.x, ImGuiStyle().ItemSpacing.x);
  EXPECT_EQ(style.ItemSpacing.y, ImGuiStyle().ItemSpacing.y);
}

}  // namespace
}  // namespace kdx
