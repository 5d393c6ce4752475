/*
 * Checks the fixed schedule of nine menu DataTables: their names, property counts, asset paths and
 * the package ids derived from package names. It also checks that the schemas nest as the stock
 * layout expects. Rows built from each schema by sample_value are encoded and decoded to confirm a
 * byte-exact round trip. A non-null FixedWeatherOptions value in the Tracks table must be
 * rejected.
 */
#include "registry/menu_tables.hpp"

#include <gtest/gtest.h>

#include "registry/name_hash.hpp"
#include "registry/unversioned.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

// A value of every kind the schema names, nested values filled in turn; `seed` varies the numbers.
PV sample_value(const PropertySchema& schema, std::uint32_t seed) {
  // Each kind gets a value derived from seed, so different fields of a row differ and a field
  // decoded into the wrong slot would show.
  switch (schema.kind) {
    case PropertyKind::Bool: return PV::Bool{seed % 2 == 1};
    case PropertyKind::Byte: return PV::Byte{static_cast<std::uint8_t>(seed)};
    case PropertyKind::Int32: return PV::Int32{-static_cast<std::int32_t>(seed)};
    case PropertyKind::Int64: return PV::Int64{static_cast<std::int64_t>(seed) << 40};
    case PropertyKind::Float: return PV::Float{0x3F800000u + seed};
    case PropertyKind::Double2: return PV::Double2{seed * 0.5, -1.0 * seed};
    case PropertyKind::Name: return PV::Name{{seed, 0}};
    case PropertyKind::Text: return PV::TextBase{0, "", "K" + std::to_string(seed), "Source \xC3\xA9 " + std::to_string(seed)};
    case PropertyKind::SoftObjectPath: return PV::SoftObjectPath{{seed, 0}, {seed + 1, 0}, ""};
    // Struct fields are indexed by position, and field i is seeded with seed + i.
    case PropertyKind::Struct: {
      PV::Struct value;
      for (std::size_t i = 0; i < schema.fields.size(); ++i)
        value.fields.push_back({i, sample_value(schema.fields[i], seed + static_cast<std::uint32_t>(i))});
      return value;
    }
    // Arrays hold two elements and maps hold one entry; the set uses seed + 2 so its two elements
    // differ.
    case PropertyKind::Array: return PV::Array{{sample_value(*schema.element, seed), sample_value(*schema.element, seed + 1)}};
    case PropertyKind::Set: return PV::Set{0, {sample_value(*schema.element, seed), sample_value(*schema.element, seed + 2)}};
    case PropertyKind::Map: return PV::Map{0, {MapEntry{sample_value(*schema.key, seed), sample_value(*schema.value, seed + 1)}}};
    case PropertyKind::Optional: return PV::Optional{Box<PV>(sample_value(*schema.element, seed))};
    // NullObject is sampled as an empty Optional; the Tracks test below shows that only the null
    // form is accepted.
    case PropertyKind::NullObject: return PV::Optional{};
  }
  // Not reached for the kinds listed above; it gives the function a return on every path.
  return PV::Zero{};
}

TEST(MenuTables, ScheduleHoldsTheNineTablesInOrder) {
  const char* names[] = {"DT_Levels", "DT_Tracks", "DT_TracksVariants", "DT_TracksLocations", "DT_TracksTextures",
                         "DT_TracksLocationsLogos", "DT_TracksLocationsBackgrounds", "DT_RallyWeekendCalendarPreset",
                         "DT_LoadingScreen"};
  // Parallel to names: the expected schema size of each table in schedule order.
  const std::size_t property_counts[] = {1, 11, 22, 10, 1, 1, 1, 5, 2};
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    const MenuTableSpec& spec = MENU_TABLES[i];
    EXPECT_EQ(spec.name, names[i]);
    EXPECT_EQ(spec.schema.size(), property_counts[i]) << spec.name;
    // Each asset path must lie under acr/Content/ and end with the table's own name plus .uasset.
    EXPECT_TRUE(spec.asset_path.starts_with("acr/Content/") && spec.asset_path.ends_with("/" + std::string(spec.name) + ".uasset"))
        << spec.asset_path;
  }
  EXPECT_EQ(menu_table_package_name(MENU_TABLES[menu_table::Levels]), "/Game/Data/Database/Main/Common/DT_Levels");
  EXPECT_EQ(MENU_TABLES[menu_table::Levels].package_id, 0x230AA5A7239B289FULL);
}

// Each table's package_id must equal compute_package_id applied to its package name.
TEST(MenuTables, PackageIdsAreTheHashesOfThePackageNames) {
  for (const MenuTableSpec& spec : MENU_TABLES)
    EXPECT_EQ(spec.package_id, compute_package_id(menu_table_package_name(spec))) << spec.name;
}

TEST(MenuTables, SchemasKeepTheirNesting) {
  const auto& variants = MENU_TABLES[menu_table::TracksVariants].schema;
  // Indexes follow schema order; property 17 of a variant row is a struct whose second field is a
  // map.
  ASSERT_EQ(variants[17].kind, PropertyKind::Struct);
  EXPECT_EQ(variants[17].fields[1].kind, PropertyKind::Map);
  EXPECT_EQ(variants[17].fields[1].value->fields[0].element->fields.size(), 2u);  // Set of name pair
  EXPECT_EQ(variants[18].element->fields.size(), 3u);
  const auto& preset = MENU_TABLES[menu_table::RallyWeekendCalendarPreset].schema;
  // Property 2 of a preset is the days array, and field 1 of each day is its array of events.
  const PropertySchema& event = *preset[2].element->fields[1].element;
  ASSERT_EQ(event.fields.size(), 3u);
  ASSERT_EQ(event.fields[2].fields.size(), 11u);
  EXPECT_EQ(event.fields[2].fields[0].fields[2].kind, PropertyKind::Bool);
  EXPECT_EQ(event.fields[2].fields[5].fields[0].kind, PropertyKind::Float);
  EXPECT_EQ(MENU_TABLES[menu_table::Tracks].schema[10].kind, PropertyKind::NullObject);
}

// A full row and a sparse, partly zero-masked row of every table survive encoding and decoding.
TEST(MenuTables, RowsOfEverySchemaRoundTrip) {
  for (const MenuTableSpec& spec : MENU_TABLES) {
    SCOPED_TRACE(std::string(spec.name));
    DataTableExport datatable;
    // Arbitrary prefix bytes that must survive the round trip unchanged.
    datatable.prefix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    DataTableRow full{{1, 0}, {}};
    DataTableRow sparse{{2, 4}, {}};
    for (std::size_t i = 0; i < spec.schema.size(); ++i) {
      full.fields.push_back({i, sample_value(spec.schema[i], static_cast<std::uint32_t>(i))});
      // The sparse row holds sampled values at every third index from 1 and Zero values at every
      // third from 2, and it omits the rest.
      if (i % 3 == 1) sparse.fields.push_back({i, sample_value(spec.schema[i], 7)});
      if (i % 3 == 2) sparse.fields.push_back({i, PV::Zero{}});
    }
    datatable.rows = {full, sparse};
    const Bytes bytes = write_datatable_export(datatable);
    auto decoded = read_datatable_export(bytes, spec.schema);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // The decoded export must equal the original, and encoding it again must give the same bytes.
    EXPECT_EQ(*decoded, datatable);
    EXPECT_EQ(write_datatable_export(*decoded), bytes);
  }
}

TEST(MenuTables, NonNullWeatherOptionsMakeTheTrackTableUnsupported) {
  DataTableExport datatable;
  DataTableRow row{{0, 0}, {}};
  // Property 10 of the Tracks schema is FixedWeatherOptions, which must stay null.
  row.fields.push_back({10, PV::Optional{Box<PV>(PV::Bool{false})}});  // written as flag 1
  datatable.rows.push_back(row);
  auto decoded = read_datatable_export(write_datatable_export(datatable), MENU_TABLES[menu_table::Tracks].schema);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(),
            "unsupported game version or unrecognized stock DataTable layout: FixedWeatherOptions became non-null in this game build");
}

}  // namespace
}  // namespace kdx
