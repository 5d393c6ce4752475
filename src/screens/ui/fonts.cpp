/*
 * Loads the five embedded fonts into an ImGui atlas as the faces listed in FACES. Each face is
 * built from its family's fonts in fallback order: the first font starts a new atlas font and the
 * others are merged into it. Em sizes are turned into the pixel heights ImGui expects.
 * interface_fonts_installed walks FACES and the family keys in the same order that
 * install_interface_fonts adds them, so the two must stay in step. family_font then picks an atlas
 * font by its FACES index, which holds only while the atlas has exactly one font per face, in
 * FACES order.
 */
#include "screens/ui/fonts.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <stb_truetype.h>

namespace kdx {

namespace embedded {
// Bytes and lengths of the embedded fonts, defined outside this file and used here only by address
// and length.
extern const std::uint8_t archivo_regular[];
extern const std::size_t archivo_regular_size;
extern const std::uint8_t archivo_extrabold[];
extern const std::size_t archivo_extrabold_size;
extern const std::uint8_t archivo_black[];
extern const std::size_t archivo_black_size;
extern const std::uint8_t azeret_regular[];
extern const std::size_t azeret_regular_size;
extern const std::uint8_t azeret_bold[];
extern const std::size_t azeret_bold_size;
}  // namespace embedded

namespace {

// Kept in step with scripts/make-fonts.sh, which cuts the fonts down to these code points.
constexpr ImWchar GLYPH_RANGES[] = {
    0x0020, 0x007E, 0x00A0, 0x00FF, 0x0102, 0x0102, 0x0131, 0x0131, 0x0152, 0x0153, 0x02BC, 0x02BC,
    0x02C6, 0x02C6, 0x02DA, 0x02DA, 0x02DC, 0x02DC, 0x0300, 0x0301, 0x0303, 0x0304, 0x0308, 0x0309,
    0x0323, 0x0323, 0x2009, 0x2009, 0x2013, 0x2014, 0x2018, 0x201A, 0x201C, 0x201E, 0x2022, 0x2022,
    0x2026, 0x2026, 0x2032, 0x2033, 0x2039, 0x203A, 0x2044, 0x2044, 0x2074, 0x2074, 0x20AC, 0x20AC,
    0x2122, 0x2122, 0x2191, 0x2191, 0x2193, 0x2193, 0x2212, 0x2212, 0x2215, 0x2215, 0xFEFF, 0xFEFF,
    0,
};

// The order is load-bearing: face i becomes atlas font i, and family_font returns atlas fonts by
// that index. Index 0 is also the atlas's first font, which ImGui uses as its default when none is
// set.
constexpr std::array<FontFace, 32> FACES = {{
    {FontFamily::Proportional, 12.5f},  // the default font comes first
    {FontFamily::Proportional, 10.5f},
    {FontFamily::Proportional, 11.0f},
    {FontFamily::Proportional, 11.5f},
    {FontFamily::Proportional, 12.0f},
    {FontFamily::Proportional, 13.0f},
    {FontFamily::Proportional, 13.5f},
    {FontFamily::Monospace, 10.5f},
    {FontFamily::Monospace, 11.0f},
    {FontFamily::Monospace, 11.5f},
    {FontFamily::Monospace, 12.0f},
    {FontFamily::ArchivoExtraBold, 9.5f},
    {FontFamily::ArchivoExtraBold, 10.5f},
    {FontFamily::ArchivoExtraBold, 11.0f},
    {FontFamily::ArchivoExtraBold, 12.0f},
    {FontFamily::ArchivoExtraBold, 12.5f},
    {FontFamily::ArchivoExtraBold, 13.0f},
    {FontFamily::ArchivoExtraBold, 13.5f},
    {FontFamily::ArchivoExtraBold, 15.0f},
    {FontFamily::ArchivoExtraBold, 16.5f},
    {FontFamily::ArchivoBlack, 12.5f},
    {FontFamily::ArchivoBlack, 16.0f},
    {FontFamily::ArchivoBlack, 16.5f},
    {FontFamily::ArchivoBlack, 19.0f},
    {FontFamily::ArchivoBlack, 20.0f},
    {FontFamily::ArchivoBlack, 21.0f},
    {FontFamily::AzeretBold, 10.5f},
    {FontFamily::AzeretBold, 11.0f},
    {FontFamily::AzeretBold, 11.5f},
    {FontFamily::AzeretBold, 12.0f},
    {FontFamily::AzeretBold, 12.5f},
    {FontFamily::AzeretBold, 13.0f},
}};

// Built once, on the first call, as a function-local static, so the spans handed out by
// embedded_fonts stay valid for the whole run.
const std::array<EmbeddedFont, 5>& font_table() {
  static const std::array<EmbeddedFont, 5> table = {{
      {"archivo_regular", {embedded::archivo_regular, embedded::archivo_regular_size}},
      {"archivo_extrabold", {embedded::archivo_extrabold, embedded::archivo_extrabold_size}},
      {"archivo_black", {embedded::archivo_black, embedded::archivo_black_size}},
      {"azeret_regular", {embedded::azeret_regular, embedded::azeret_regular_size}},
      {"azeret_bold", {embedded::azeret_bold, embedded::azeret_bold_size}},
  }};
  return table;
}

// A linear search by key. A key that matches no entry falls back to the first entry,
// archivo_regular, instead of failing.
const EmbeddedFont& font_by_key(std::string_view key) {
  for (const EmbeddedFont& font : font_table())
    if (font.key == key) return font;
  return font_table().front();
}

// ImGui sizes a font by the height from its ascender to its descender; the interface sizes it by
// its em. The pixel height that gives the em size asked for:
float pixel_height_for_em(const EmbeddedFont& font, float em_size) {
  // If stb_truetype cannot read the font, the em size is returned unchanged and used as the pixel
  // height.
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, font.bytes.data(), stbtt_GetFontOffsetForIndex(font.bytes.data(), 0))) return em_size;
  int ascent = 0, descent = 0, line_gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &line_gap);
  // Descent is negative, so ascent - descent is the full ascender-to-descender span in font units.
  // For a font with 1000 units per em, ascent 900 and descent -250, 12.5 points gives a scale of
  // 0.0125 and a pixel height of 14.375.
  return stbtt_ScaleForMappingEmToPixels(&info, em_size) * static_cast<float>(ascent - descent);
}

// The configuration of one font of a face; a fallback font is merged into the face's first font,
// adding only the glyphs that font lacks.
ImFontConfig face_font_config(const FontFace& face, const EmbeddedFont& font, bool merge) {
  ImFontConfig config;
  config.FontData = const_cast<std::uint8_t*>(font.bytes.data());  // read only: the atlas does not own it
  config.FontDataSize = static_cast<int>(font.bytes.size());
  // The bytes are static data, so the atlas must not try to free them when it is cleared or
  // destroyed.
  config.FontDataOwnedByAtlas = false;
  config.FontNo = 0;
  config.SizePixels = pixel_height_for_em(font, face.size);
  config.GlyphOffset = ImVec2(0.0f, 0.0f);
  config.GlyphRanges = GLYPH_RANGES;
  // With merge true, ImGui adds this font's glyphs to the most recently added font instead of
  // creating a new one.
  config.MergeMode = merge;
  std::snprintf(config.Name, sizeof(config.Name), "%s %g", std::string(font_family_name(face.family)).c_str(),
                static_cast<double>(face.size));
  return config;
}

}  // namespace

bool holds_font(const ImFontConfig& config, const EmbeddedFont& font) {
  // ImGui keeps its own copy of the bytes.
  return config.FontData && static_cast<std::size_t>(config.FontDataSize) == font.bytes.size() &&
         std::memcmp(config.FontData, font.bytes.data(), font.bytes.size()) == 0;
}

std::string_view font_family_name(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return "proportional";
    case FontFamily::Monospace: return "monospace";
    case FontFamily::ArchivoExtraBold: return "archivo-extrabold";
    case FontFamily::ArchivoBlack: return "archivo-black";
    case FontFamily::AzeretBold: return "azeret-bold";
  }
  // Reached only for a value outside the enumerators listed.
  return "proportional";
}

std::span<const EmbeddedFont> embedded_fonts() { return font_table(); }

// The first key is the face's main font and any further keys are merged fallbacks. Proportional
// and Monospace have no fallback. The arrays are static, so the returned spans outlive the call.
std::span<const std::string_view> family_font_keys(FontFamily family) {
  static constexpr std::string_view proportional[] = {"archivo_regular"};
  static constexpr std::string_view monospace[] = {"azeret_regular"};
  static constexpr std::string_view extrabold[] = {"archivo_extrabold", "archivo_regular"};
  static constexpr std::string_view black[] = {"archivo_black", "archivo_extrabold"};
  static constexpr std::string_view azeret_bold[] = {"azeret_bold", "azeret_regular"};
  switch (family) {
    case FontFamily::Proportional: return proportional;
    case FontFamily::Monospace: return monospace;
    case FontFamily::ArchivoExtraBold: return extrabold;
    case FontFamily::ArchivoBlack: return black;
    case FontFamily::AzeretBold: return azeret_bold;
  }
  return proportional;
}

std::span<const FontFace> interface_font_faces() { return FACES; }

const ImWchar* interface_glyph_ranges() { return GLYPH_RANGES; }

bool interface_fonts_installed(const ImFontAtlas& atlas) {
  // Each face adds exactly one atlas font, because merged configs join the font before them: 32
  // faces give 32 fonts.
  if (atlas.Fonts.Size != static_cast<int>(FACES.size())) return false;
  int config_index = 0;
  for (const FontFace& face : FACES) {
    for (std::string_view key : family_font_keys(face.family)) {
      if (config_index >= atlas.ConfigData.Size) return false;
      const ImFontConfig& config = atlas.ConfigData[config_index++];
      const EmbeddedFont& font = font_by_key(key);
      // The pixel height is recomputed exactly as install_interface_fonts computed it, so exact
      // float equality is expected to hold for fonts this code installed.
      if (!holds_font(config, font) || config.SizePixels != pixel_height_for_em(font, face.size)) return false;
    }
  }
  // Any config left over past the walk also means the atlas holds something else. The full set is
  // 7 + 4 single-font faces plus 21 two-font faces, 53 configs in all.
  return config_index == atlas.ConfigData.Size;
}

void install_interface_fonts(ImFontAtlas& atlas) {
  // A locked atlas (inside a frame) cannot be changed. Skipping when the fonts are already
  // installed avoids rebuilding an identical atlas.
  if (atlas.Locked || interface_fonts_installed(atlas)) return;
  // Clear drops every font the atlas held, including ImGui's built-in default, so only the
  // interface's faces remain.
  atlas.Clear();
  for (const FontFace& face : FACES) {
    bool merge = false;
    for (std::string_view key : family_font_keys(face.family)) {
      ImFontConfig config = face_font_config(face, font_by_key(key), merge);
      atlas.AddFont(&config);
      // Only the first key of each face starts a new font, and every later key merges into it.
      merge = true;
    }
  }
}

ImFont* family_font(FontFamily family, float size) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // Without the interface's fonts, the FACES indices mean nothing in this atlas, so the current
  // font is returned instead.
  if (atlas->Fonts.Size != static_cast<int>(FACES.size())) return ImGui::GetFont();
  int best = -1;
  for (int i = 0; i < static_cast<int>(FACES.size()); ++i) {
    if (FACES[i].family != family) continue;
    // The strict < keeps the earlier face on a tie. A Proportional request at 12.25 is 0.25 from
    // both 12.5 (index 0) and 12.0 (index 4), so it gets 12.5. An ArchivoBlack request at 18 gets
    // 19 (distance 1.0) rather than 16.5 (distance 1.5).
    if (best < 0 || std::fabs(FACES[i].size - size) < std::fabs(FACES[best].size - size)) best = i;
  }
  return atlas->Fonts[best];
}

}  // namespace kdx
