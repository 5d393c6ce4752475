#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "registry/property_value.hpp"

namespace kdx {

// One of the nine menu DataTables of the supported game build.
struct MenuTableSpec {
  std::string_view name;                  // "DT_Levels" and so on
  std::string_view asset_path;            // relative to the container's mount point
  std::span<const PropertySchema> schema; // the row struct; position = property index
  std::uint64_t package_id;               // the package id of the table's package
};

inline constexpr std::size_t kMenuTableCount = 9;

// The positions of the tables in MENU_TABLES, which is also the order of loading, merging and writing.
namespace menu_table {
inline constexpr std::size_t Levels = 0;
inline constexpr std::size_t Tracks = 1;
inline constexpr std::size_t TracksVariants = 2;
inline constexpr std::size_t TracksLocations = 3;
inline constexpr std::size_t TracksTextures = 4;
inline constexpr std::size_t TracksLocationsLogos = 5;
inline constexpr std::size_t TracksLocationsBackgrounds = 6;
inline constexpr std::size_t RallyWeekendCalendarPreset = 7;
inline constexpr std::size_t LoadingScreen = 8;
}  // namespace menu_table

extern const std::array<MenuTableSpec, kMenuTableCount> MENU_TABLES;

// The package name behind an asset path: "/Game/" + the path without "acr/Content/" and ".uasset".
std::string menu_table_package_name(const MenuTableSpec& spec);

}  // namespace kdx
