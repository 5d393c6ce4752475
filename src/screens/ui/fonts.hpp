#pragma once
// The interface's fonts: five embedded TrueType subsets served as five families, each family
// rasterised once per size the interface draws with. Sizes are em sizes in points.

#include <span>
#include <string_view>

#include <imgui.h>

namespace kdx {

enum class FontFamily { Proportional, Monospace, ArchivoExtraBold, ArchivoBlack, AzeretBold };

// "proportional", "monospace", "archivo-extrabold", "archivo-black", "azeret-bold".
std::string_view font_family_name(FontFamily family);

// One embedded font: its key ("archivo_regular", ...) and its bytes.
struct EmbeddedFont {
  std::string_view key;
  std::span<const unsigned char> bytes;
};

// The five embedded fonts, in registration order.
std::span<const EmbeddedFont> embedded_fonts();

// True when an atlas's font configuration holds the bytes of `font`.
bool holds_font(const ImFontConfig& config, const EmbeddedFont& font);

// The keys of the fonts serving `family`, in fallback order.
std::span<const std::string_view> family_font_keys(FontFamily family);

// One family at one size.
struct FontFace {
  FontFamily family;
  float size;
};

// Every face the interface draws with; the first, the proportional family at 12.5 points, is the
// default font of plain labels.
std::span<const FontFace> interface_font_faces();

// The code points the embedded fonts map, as ImGui glyph ranges (inclusive pairs, zero-terminated).
// The Azeret Mono fonts lack five of them (U+02BC, U+0309, U+0323, U+2032, U+2033).
const ImWchar* interface_glyph_ranges();

// Puts the interface's fonts into `atlas`, replacing whatever it held, unless it already holds
// exactly them (so installing twice leaves the atlas as it is). A locked atlas (inside a frame)
// is left alone.
void install_interface_fonts(ImFontAtlas& atlas);

// True when `atlas` holds exactly the interface's fonts.
bool interface_fonts_installed(const ImFontAtlas& atlas);

// The font of `family` at `size` points on the current context; a size the interface does not
// use gives the family's nearest size, and a context without the interface's fonts its default.
ImFont* family_font(FontFamily family, float size);

}  // namespace kdx
