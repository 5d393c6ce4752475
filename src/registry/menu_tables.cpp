/*
 * Describes the row structs of the nine menu DataTables as constexpr PropertySchema arrays, where
 * an entry's position is its property index. Nested schemas are built from primitive kinds with
 * struct_of, set_of, array_of, map_of and optional_of. MENU_TABLES pairs each row schema with the
 * table's name, asset path and package id. menu_table_package_name turns an asset path into its
 * package name.
 */
#include "registry/menu_tables.hpp"

namespace kdx {

namespace {

using K = PropertyKind;

constexpr PropertySchema kBool = schema_of(K::Bool);
constexpr PropertySchema kByte = schema_of(K::Byte);
constexpr PropertySchema kInt32 = schema_of(K::Int32);
constexpr PropertySchema kInt64 = schema_of(K::Int64);
constexpr PropertySchema kFloat = schema_of(K::Float);
constexpr PropertySchema kDouble2 = schema_of(K::Double2);
constexpr PropertySchema kName = schema_of(K::Name);
constexpr PropertySchema kText = schema_of(K::Text);
constexpr PropertySchema kSoftObjectPath = schema_of(K::SoftObjectPath);
constexpr PropertySchema kNullObject = schema_of(K::NullObject);

// A row reference: sub-table name, then row name.
constexpr PropertySchema kNamePairFields[] = {kName, kName};
// A row reference is a pair of names, the sub-table and then the row. location_rows.cpp fills
// these with make_row_ref.
constexpr PropertySchema kNamePair = struct_of(kNamePairFields);
constexpr PropertySchema kSetOfNamePair = set_of(kNamePair);

// The three texture tables and DT_Levels hold one asset path per row.
constexpr PropertySchema kAssetRow[] = {kSoftObjectPath};

// Entries must stay in stored property order, since reordering or inserting would shift every
// later index.
constexpr PropertySchema kTracks[] = {
    kText,                                              // 0
    kNamePair, kNamePair, kNamePair, kNamePair, kNamePair,  // 1 to 5
    kSetOfNamePair,                                     // 6
    kSetOfNamePair,                                     // 7
    kNamePair,                                          // 8
    kFloat,                                             // 9
    kNullObject,                                        // 10: FixedWeatherOptions, null in every stock row
};

constexpr PropertySchema kOptionalFloat = optional_of(kFloat);
constexpr PropertySchema kMapNamePairToFloat = map_of(kNamePair, kFloat);
constexpr PropertySchema kTwoInt64Fields[] = {kInt64, kInt64};
constexpr PropertySchema kTwoInt64 = struct_of(kTwoInt64Fields);
constexpr PropertySchema kNamePairSetFields[] = {kSetOfNamePair};
constexpr PropertySchema kNamePairSetStruct = struct_of(kNamePairSetFields);
constexpr PropertySchema kMapNamePairToNamePairSet = map_of(kNamePair, kNamePairSetStruct);
constexpr PropertySchema kVariantRulesFields[] = {kNamePairSetStruct, kMapNamePairToNamePairSet};
constexpr PropertySchema kVariantRules = struct_of(kVariantRulesFields);
constexpr PropertySchema kSectorFields[] = {kFloat, kNamePair, kNamePair};
constexpr PropertySchema kSector = struct_of(kSectorFields);
constexpr PropertySchema kSectors = array_of(kSector);

// The variant schema nests the most. Property 17 holds a set of references plus a map from
// references to reference sets, and property 18 is an array of sectors, each a float followed by
// two references.
constexpr PropertySchema kTracksVariants[] = {
    kText,                                          // 0
    kText,                                          // 1
    kNamePair,                                      // 2
    kMapNamePairToFloat,                            // 3
    kNamePair,                                      // 4
    kNamePair,                                      // 5
    kFloat,                                         // 6
    kDouble2,                                       // 7
    kOptionalFloat,                                 // 8
    kFloat,                                         // 9
    kTwoInt64,                                      // 10
    kNamePair, kNamePair, kNamePair, kNamePair,     // 11 to 14
    kInt32,                                         // 15
    kNamePair,                                      // 16
    kVariantRules,                                  // 17
    kSectors,                                       // 18
    kNamePair,                                      // 19
    kNamePair,                                      // 20
    kBool,                                          // 21
};

constexpr PropertySchema kInt32NamePairFields[] = {kInt32, kNamePair};
constexpr PropertySchema kInt32NamePair = struct_of(kInt32NamePairFields);
constexpr PropertySchema kNamePairFloatFields[] = {kNamePair, kFloat};
constexpr PropertySchema kNamePairFloat = struct_of(kNamePairFloatFields);
constexpr PropertySchema kArrayOfNamePairFloat = array_of(kNamePairFloat);

// location_rows.cpp writes these by index: 0 name, 1 trivia, 2 logo reference, 3 background
// reference, 6 the set of tracks, 7 the first variant, and 9 the weather list copied from a
// surface's stock row.
constexpr PropertySchema kTracksLocations[] = {
    kText,                                      // 0
    kText,                                      // 1
    kNamePair, kNamePair, kNamePair, kNamePair, // 2 to 5
    kSetOfNamePair,                             // 6
    kNamePair,                                  // 7
    kInt32NamePair,                             // 8
    kArrayOfNamePairFloat,                      // 9
};

constexpr PropertySchema kByteFloatBoolFields[] = {kByte, kFloat, kBool};
constexpr PropertySchema kByteFloatBool = struct_of(kByteFloatBoolFields);
constexpr PropertySchema kOneFloatFields[] = {kFloat};
constexpr PropertySchema kOneFloat = struct_of(kOneFloatFields);
// Eleven condition fields in stored order, each position being a field index within the struct.
constexpr PropertySchema kEventConditionsFields[] = {
    kByteFloatBool,  // 0
    kByteFloatBool,  // 1
    kByte,           // 2
    kByte,           // 3
    kBool,           // 4
    kOneFloat,       // 5
    kByte,           // 6
    kInt32,          // 7
    kFloat,          // 8
    kFloat,          // 9
    kByte,           // 10
};
constexpr PropertySchema kEventConditions = struct_of(kEventConditionsFields);
constexpr PropertySchema kStageEventFields[] = {kNamePair, kNamePair, kEventConditions};
constexpr PropertySchema kStageEvent = struct_of(kStageEventFields);
constexpr PropertySchema kStageEvents = array_of(kStageEvent);
// A day is a reference followed by its events. set_preset_events relies on the events being field
// 1 here and on each event's variant reference being field 1 of kStageEventFields.
constexpr PropertySchema kEventDayFields[] = {kNamePair, kStageEvents};
constexpr PropertySchema kEventDay = struct_of(kEventDayFields);
constexpr PropertySchema kEventDays = array_of(kEventDay);

// location_rows.cpp sets 0 to the preset name, 1 to the location reference, event references
// inside 2, and 3 to the trivia text. It leaves 4 as cloned.
constexpr PropertySchema kRallyWeekendCalendarPreset[] = {
    kText,       // 0
    kNamePair,   // 1
    kEventDays,  // 2
    kText,       // 3
    kBool,       // 4
};

constexpr PropertySchema kLoadingScreen[] = {
    kName,            // 0
    kSoftObjectPath,  // 1
};

}  // namespace

// The order here must match the menu_table index constants. The spans point at the namespace-scope
// schema arrays above, which have static storage and so outlive every use.
constexpr std::array<MenuTableSpec, kMenuTableCount> MENU_TABLES = {{
    {"DT_Levels", "acr/Content/Data/Database/Main/Common/DT_Levels.uasset", kAssetRow, 0x230AA5A7239B289FULL},
    {"DT_Tracks", "acr/Content/Data/Database/Main/TrackSelection/DT_Tracks.uasset", kTracks, 0x35E74D8EA03B6859ULL},
    {"DT_TracksVariants", "acr/Content/Data/Database/Main/TrackSelection/DT_TracksVariants.uasset", kTracksVariants,
     0x3E02195F6FC3A398ULL},
    {"DT_TracksLocations", "acr/Content/Data/Database/Main/TrackSelection/DT_TracksLocations.uasset", kTracksLocations,
     0x90C151FA147F4FF6ULL},
    {"DT_TracksTextures", "acr/Content/Data/Database/Main/TrackSelection/DT_TracksTextures.uasset", kAssetRow,
     0xDA7702E00A6A1537ULL},
    {"DT_TracksLocationsLogos", "acr/Content/Data/Database/Main/TrackSelection/DT_TracksLocationsLogos.uasset",
     kAssetRow, 0x3270999FFA8A7933ULL},
    {"DT_TracksLocationsBackgrounds",
     "acr/Content/Data/Database/Main/TrackSelection/DT_TracksLocationsBackgrounds.uasset", kAssetRow,
     0xFB95A4BCFC65DE81ULL},
    {"DT_RallyWeekendCalendarPreset", "acr/Content/Data/Database/Main/Common/DT_RallyWeekendCalendarPreset.uasset",
     kRallyWeekendCalendarPreset, 0x399870B227C4DD40ULL},
    {"DT_LoadingScreen", "acr/Content/Data/UI/Datatable/DT_LoadingScreen.uasset", kLoadingScreen,
     0x6B2A005B35638A3BULL},
}};

std::string menu_table_package_name(const MenuTableSpec& spec) {
  std::string_view path = spec.asset_path;
  constexpr std::string_view kContent = "acr/Content/";
  constexpr std::string_view kExtension = ".uasset";
  // Either strip is skipped when its text is absent.
  // "acr/Content/Data/UI/Datatable/DT_LoadingScreen.uasset" becomes
  // "/Game/Data/UI/Datatable/DT_LoadingScreen", while a path without the prefix keeps it after
  // "/Game/".
  if (path.starts_with(kContent)) path.remove_prefix(kContent.size());
  if (path.ends_with(kExtension)) path.remove_suffix(kExtension.size());
  return "/Game/" + std::string(path);
}

}  // namespace kdx
