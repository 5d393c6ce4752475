#pragma once
// The named colours of the interface and the colour triples of badges, banners and notices.

#include <cstdint>

#include <imgui.h>

namespace kdx {

// An 8-bit straight-alpha colour; opaque unless a value says otherwise.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  constexpr ImU32 u32() const { return IM_COL32(r, g, b, a); }
  ImVec4 vec4() const { return ImGui::ColorConvertU32ToFloat4(u32()); }
  bool operator==(const Color&) const = default;
};

inline constexpr Color COLOR_PANEL_FILL{20, 23, 29};
inline constexpr Color COLOR_BG_DEEP{22, 26, 35};
inline constexpr Color COLOR_BG_CARD{28, 33, 43};
inline constexpr Color COLOR_BG_RAISED{34, 40, 52};
inline constexpr Color COLOR_BORDER{43, 50, 64};
inline constexpr Color COLOR_BORDER_STRONG{60, 70, 89};
inline constexpr Color COLOR_TEXT_STRONG{236, 239, 244};
inline constexpr Color COLOR_TEXT{180, 189, 203};
inline constexpr Color COLOR_TEXT_MUTED{125, 135, 153};
inline constexpr Color COLOR_ACCENT{229, 169, 60};
inline constexpr Color COLOR_ACCENT_BG{40, 34, 22};
inline constexpr Color COLOR_ON_ACCENT{18, 20, 24};
inline constexpr Color COLOR_TOP_BAR_FILL{14, 17, 22};
inline constexpr Color COLOR_BAR_FILL{17, 21, 28};
inline constexpr Color COLOR_RAIL_FILL{16, 19, 25};

// The colours of one badge.
struct BadgeColors {
  Color fill;
  Color text;
  Color stroke;
  bool operator==(const BadgeColors&) const = default;
};

// The named colour triples; a drawer that names a tone uses all three colours.
enum class BadgeTone { Ok, Warn, Error, Info, Neutral, NeutralLight, NeutralRaised, Accent };

constexpr BadgeColors badge_tone_colors(BadgeTone tone) {
  switch (tone) {
    case BadgeTone::Ok: return {{19, 43, 32}, {90, 216, 148}, {40, 107, 72}};
    case BadgeTone::Warn: return {{43, 34, 20}, {244, 190, 82}, {112, 83, 31}};
    case BadgeTone::Error: return {{44, 23, 27}, {242, 125, 134}, {110, 43, 52}};
    case BadgeTone::Info: return {{20, 38, 44}, {118, 212, 217}, {38, 84, 92}};
    case BadgeTone::Neutral: return {COLOR_BG_DEEP, COLOR_TEXT_MUTED, COLOR_BORDER};
    case BadgeTone::NeutralLight: return {COLOR_BG_DEEP, COLOR_TEXT, COLOR_BORDER};
    case BadgeTone::NeutralRaised: return {COLOR_BG_RAISED, COLOR_TEXT_MUTED, COLOR_BORDER};
    case BadgeTone::Accent: return {COLOR_ACCENT_BG, COLOR_ACCENT, {110, 82, 31}};
  }
  return {};
}

}  // namespace kdx
