/*
 * Builds the nine synthetic menu tables of a stock game build and writes them, with an unrelated
 * package and a container header, as a .utoc/.ucas pair. TableBuilder interns names in the order
 * the rows use them and collects rows; finish then fills the header tail, the summary and the
 * export data. All per-table functions share kRegions, so the references between tables line up by
 * row name, such as a Tracks row pointing at the Levels, TracksLocations and TracksVariants rows
 * of its region. write_stock_container cuts each chosen table's package bytes into blocks and
 * lists every package's imports in the header chunk.
 */
#include "support/stock_container.hpp"

#include <bit>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "registry/iostore.hpp"
#include "registry/name_hash.hpp"
#include "registry/stock_tables.hpp"
#include "registry/unversioned.hpp"
#include "support/utoc_builder.hpp"

namespace kdx::test {

namespace {

using PV = PropertyValue;

// Floats are kept as their bit pattern, so a value such as 0.75f is stored exactly.
PV flt(float value) { return PV::Float{std::bit_cast<std::uint32_t>(value)}; }

// Builds one table: names are interned as the rows use them, like a cooker that lists a package's
// names in the order it meets them.
class TableBuilder {
 public:
  // Binds to the MENU_TABLES entry at index, whose name and package name finish reads. Every
  // table's DataTable export starts with the same kPrefix.
  explicit TableBuilder(std::size_t index) : spec_(MENU_TABLES[index]) { table_.datatable.prefix = kPrefix; }

  // Every FName built here has number 0; its index comes from the package's intern_name.
  FName name(std::string_view text) { return FName{table_.package.intern_name(text), 0}; }
  PV name_value(std::string_view text) { return PV::Name{name(text)}; }
  // A row reference is a struct whose field 0 is the sub-table name and whose field 1 is the row
  // name, both stored as names.
  PV ref(std::string_view sub_table, std::string_view row) {
    PV::Struct pair;
    pair.fields.push_back({0, name_value(sub_table)});
    pair.fields.push_back({1, name_value(row)});
    return pair;
  }
  // The key is the name hash of the source followed by a running counter, each as 16 hex digits,
  // so two texts with the same source still get distinct keys. For example, the third text of a
  // table ends in 0000000000000003.
  PV text(std::string_view source) {
    return PV::TextBase{0, "", fmt::format("{:016X}{:016X}", hash_fname(source), ++text_count_), std::string(source)};
  }
  PV path(std::string_view package_path, std::string_view asset) {
    PV::SoftObjectPath value;
    value.package = name(package_path);
    value.asset = name(asset);
    return value;
  }
  // The fields are built as the call's argument, so their names are interned before the row name.
  void row(std::string_view row_name, StructFields fields) {
    table_.datatable.rows.push_back(DataTableRow{name(row_name), std::move(fields)});
  }

  // Interns the object name and the package name after every row name, fixes the name count, then
  // builds the tail, the summary and the export. Because table_ is moved out, finish is called
  // once per builder.
  StockTable finish(std::vector<std::string_view> imported_packages) {
    const std::uint32_t object_name = name(spec_.name).index;
    const std::uint32_t package_name = name(menu_table_package_name(spec_)).index;
    ZenPackage& package = table_.package;
    package.parsed_name_count = static_cast<std::uint32_t>(package.names.size());
    package.header_tail = header_tail(object_name);
    // Offsets relative to the header tail; writing the package moves them behind the NameMap.
    package.summary = {0,   kTailSize, package_name, 0,   0x80002200, 0, 0,  0, kExportMap, kExportMap + 72,
                       128, 148,       148,          112, 112};
    package.summary[5] = static_cast<std::uint32_t>(4 * (kTailSize + 10 * package.names.size()));
    package.export_data = write_datatable_export(table_.datatable);
    // These hashes of the given package paths are read by write_stock_container for the container
    // header's import lists.
    for (std::string_view imported : imported_packages) table_.imported_package_ids.push_back(compute_package_id(imported));
    return std::move(table_);
  }

 private:
  // The UObject header of a DataTable export: a one-property fragment and its row struct import.
  static constexpr std::array<std::uint8_t, 10> kPrefix = {0x00, 0x03, 0xFB, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  // Five 8-byte imports take 40 bytes, so the ExportMap entry starts here. That entry is 72 bytes,
  // which gives the summary's kExportMap + 72.
  static constexpr std::uint32_t kExportMap = 40;  // after five script imports
  // Traced through header_tail: imports take bytes 0–40, the export entry 40–112, the bundle
  // entries 112–128, the zeroed dependency words 128–148, and a last u32 ends the tail at 152.
  static constexpr std::uint32_t kTailSize = 152;

  // Import map, the one ExportMap entry, export bundle entries and dependency headers.
  Bytes header_tail(std::uint32_t object_name) const {
    // The class and template imports appear both in the import map and as the export's class and
    // template, so each is named once here.
    const std::uint64_t class_import = 0x71E24A29987BD1EDULL;
    const std::uint64_t template_import = 0x58226B2485D9ED0DULL;
    Bytes tail;
    for (std::uint64_t import : std::initializer_list<std::uint64_t>{class_import, template_import, 0x43FA87EDF197CA86ULL, 0x51ACCED3DC7C0922ULL,
                                 0x5A82D41C19D489CBULL})
      push_u64_le(tail, import);
    push_u64_le(tail, 0);                        // cooked serial offset
    push_u64_le(tail, 0);                        // cooked serial size, set when the package is written
    push_u32_le(tail, object_name);              // object name
    push_u32_le(tail, 0);
    push_u64_le(tail, ~0ULL);                    // outer
    push_u64_le(tail, class_import);             // class
    push_u64_le(tail, ~0ULL);                    // super
    push_u64_le(tail, template_import);          // template
    push_u64_le(tail, compute_package_id(spec_.name));  // public export hash
    push_u32_le(tail, 3);                        // object flags
    push_u32_le(tail, 0);                        // filter flags and padding
    for (std::uint32_t v : {0u, 0u, 0u, 1u}) push_u32_le(tail, v);  // export bundle entries
    for (std::uint32_t v : {0u, 0u, 0u, 0u, 0u}) push_u32_le(tail, v);
    push_u32_le(tail, 0);
    return tail;
  }

  // A reference into MENU_TABLES, giving the table's name and package name.
  const MenuTableSpec& spec_;
  StockTable table_;
  // Counts the texts made so far; only the key suffix uses it.
  std::uint64_t text_count_ = 0;
};

// One region yields matching rows in nearly every table, so references between the tables resolve
// by these names.
struct Region {
  const char* name;         // location row and calendar region
  const char* surface;
  const char* track;        // level, track and loading-screen track name
  const char* variant;      // the forward variant row
  const char* loading;      // loading-screen row
  const char* country;
  // Given in degrees; variant_row stores them as 64-bit integers of degrees × 360000.
  double start_lat, start_lon;
};

// Alsace must stay first, because tracks_variants builds the reverse row from kRegions[0].
constexpr Region kRegions[] = {
    {"Alsace", "Tarmac", "AlsaceS2Munster", "AlsaceS2MunsterFullForward", "Munster", "France", 48.041, 7.133},
    {"Wales", "Gravel", "WalesS4HafrenSouth", "WelesS4HafrenSouthFullForward", "WalesS4HafrenSouth", "UnitedKingdom",
     52.47, -3.69},
    {"Sweden", "Snow", "SwedenS1Vargasen", "SwedenS1VargasenFullForward", "SwedenS1Vargasen", "Sweden", 60.2, 13.0},
    {"Greece", "Gravel", "GreeceS1Kalyvia", "GreeceS1KalyviaFullForward", "GreeceS1Kalyvia", "Greece", 38.5, 22.3},
};

// For example, texture("GreeceS1Kalyvia", "Map") gives T_GreeceS1Kalyvia_Map, the name that both
// the Tracks reference and tracks_textures use.
std::string texture(std::string_view row, std::string_view what) { return fmt::format("T_{}_{}", row, what); }

// A Default row plus one soft-path row per region, for example
// /Game/Maps/Sweden/SwedenS1Vargasen/L_SwedenS1Vargasen with the asset L_SwedenS1Vargasen. There
// are no imported packages.
StockTable levels() {
  TableBuilder b(menu_table::Levels);
  b.row("Default", {{0, b.path("/Game/Maps/Default/L_Default", "L_Default")}});
  for (const Region& r : kRegions)
    b.row(r.track, {{0, b.path(fmt::format("/Game/Maps/{0}/{1}/L_{1}", r.name, r.track), fmt::format("L_{}", r.track))}});
  return b.finish({});
}

// The Default row sets only properties 0, 9 and 10, while each region row fills properties 0
// through 10.
StockTable tracks() {
  TableBuilder b(menu_table::Tracks);
  b.row("Default", {{0, b.text("Default")}, {9, PV::Zero{}}, {10, PV::Optional{}}});
  for (const Region& r : kRegions) {
    PV::Set variants{0, {b.ref("TracksVariants", r.variant)}};
    // Only Alsace gets a second, reverse variant, matching the extra row that tracks_variants
    // adds.
    if (r.name == std::string_view("Alsace")) variants.elements.push_back(b.ref("TracksVariants", "AlsaceS2MunsterFullReverse"));
    b.row(r.track, {{0, b.text(fmt::format("{} Stage", r.track))},
                    {1, b.ref("TracksTextures", texture(r.track, "Map"))},
                    {2, b.ref("TracksTextures", texture(r.track, "Image"))},
                    {3, b.ref("TracksTextures", texture(r.track, "Lobby"))},
                    {4, b.ref("Levels", r.track)},
                    {5, b.ref("TracksLocations", r.name)},
                    {6, variants},
                    {7, PV::Set{0, {b.ref("RaceEventTypes", "FreePractice"), b.ref("RaceEventTypes", "Rally"),
                                    b.ref("RaceEventTypes", "TimeAttack")}}},
                    {8, b.ref("Championships", "ERC")},
                    {9, flt(0.75f)},
                    {10, PV::Optional{}}});
  }
  // A row whose first present property is not property 0.
  b.row("TestTrack_Hidden", {{4, b.ref("Levels", "Default")}, {5, b.ref("TracksLocations", "Alsace")}, {10, PV::Optional{}}});
  return b.finish({"/Game/Data/Database/Structures/S_Track"});
}

// Allowed weather is Clear and Rain, and a map from Night narrows it to Clear only.
PV variant_rules(TableBuilder& b) {
  PV::Struct weather{{{0, PV::Set{0, {b.ref("Weather", "Clear"), b.ref("Weather", "Rain")}}}}};
  PV::Struct night{{{0, PV::Set{0, {b.ref("Weather", "Clear")}}}}};
  return PV::Struct{{{0, weather}, {1, PV::Map{0, {MapEntry{b.ref("TimeOfDay", "Night"), night}}}}}};
}

// Fills all properties 0 to 21 of a variant row. `row` names the texture rows, so the reverse row
// gets its own textures, while r supplies the track, the surface and the coordinates.
StructFields variant_row(TableBuilder& b, const Region& r, std::string_view row, std::string_view direction) {
  PV::Array sectors;
  // Property 0 of the five sectors runs 2.5, 5.0, 7.5, 10.0 and 12.5, and their split references
  // run from Split1 to Split5.
  for (int s = 0; s < 5; ++s)
    sectors.elements.push_back(PV::Struct{{{0, flt(2.5f * (s + 1))},
                                           {1, b.ref("Sectors", fmt::format("{}Sector", r.surface))},
                                           {2, b.ref("SplitTimes", fmt::format("Split{}", s + 1))}}});
  // For example, Alsace's 48.041 becomes 17294760. llround rounds to the nearest integer, so a
  // product that lands just below a whole number is not cut down by one.
  auto coordinate = [](double degrees) { return PV::Int64{static_cast<std::int64_t>(std::llround(degrees * 360000))}; };
  return {{0, b.text(fmt::format("{} {}", r.track, direction))},
          {1, b.text(r.track)},
          {2, b.ref("Tracks", r.track)},
          {3, PV::Map{0, {MapEntry{b.ref("SurfaceTypes", r.surface), flt(1.0f)},
                          MapEntry{b.ref("SurfaceTypes", "Mud"), flt(0.125f)}}}},
          {4, b.ref("Surfaces", r.surface)},
          {5, b.ref("WeatherPresets", fmt::format("{}Default", r.name))},
          {6, flt(12.5f)},
          {7, PV::Double2{145.5, 612.25}},
          {8, PV::Optional{Box<PV>(flt(150.0f))}},
          {9, flt(6.5f)},
          {10, PV::Struct{{{0, coordinate(r.start_lat)}, {1, coordinate(r.start_lon)}}}},
          {11, b.ref("TracksTextures", texture(row, "Image"))},
          {12, b.ref("TracksTextures", texture(row, "Lobby"))},
          {13, b.ref("TracksTextures", texture(row, "Small"))},
          {14, b.ref("TracksTextures", texture(row, "Elevation"))},
          {15, PV::Int32{2}},
          {16, b.ref("TimeOfDay", "Day")},
          {17, variant_rules(b)},
          {18, sectors},
          {19, b.ref("Cameras", "Default")},
          {20, b.ref("Music", r.name)},
          {21, PV::Zero{}}};
}

// The Default row sets only a few properties and has an empty sector array. It is followed by one
// forward row per region and by Alsace's reverse row.
StockTable tracks_variants() {
  TableBuilder b(menu_table::TracksVariants);
  b.row("Default", {{0, b.text("Default")}, {6, PV::Zero{}}, {8, PV::Optional{}}, {18, PV::Array{}}, {21, PV::Zero{}}});
  for (const Region& r : kRegions) b.row(r.variant, variant_row(b, r, r.variant, "Forward"));
  b.row("AlsaceS2MunsterFullReverse", variant_row(b, kRegions[0], "AlsaceS2MunsterFullReverse", "Reverse"));
  return b.finish({"/Game/Data/Database/Structures/S_TrackVariant", "/Game/Data/Database/Enums/E_Surface"});
}

// Each region row names its country, logo, background, its one track and its forward variant, plus
// three weather entries, <surface>Dry, <surface>Wet and <surface>Fog, each at 0.25.
StockTable tracks_locations() {
  TableBuilder b(menu_table::TracksLocations);
  b.row("Default", {{0, b.text("Default")}, {8, PV::Struct{{{0, PV::Zero{}}}}}});
  for (const Region& r : kRegions) {
    PV::Array weather;
    for (const char* preset : {"Dry", "Wet", "Fog"})
      weather.elements.push_back(PV::Struct{{{0, b.ref("WeatherPresets", fmt::format("{}{}", r.surface, preset))}, {1, flt(0.25f)}}});
    b.row(r.name, {{0, b.text(r.name)},
                   {1, b.text(fmt::format("History and trivia of {}.", r.name))},
                   {2, b.ref("TracksLocationsLogos", r.name)},
                   {3, b.ref("TracksLocationsBackgrounds", r.name)},
                   {4, b.ref("Countries", r.country)},
                   {5, b.ref("Championships", "ERC")},
                   {6, PV::Set{0, {b.ref("Tracks", r.track)}}},
                   {7, b.ref("TracksVariants", r.variant)},
                   {8, PV::Struct{{{0, PV::Int32{1}}, {1, b.ref("Regions", "Europe")}}}},
                   {9, weather}});
  }
  return b.finish({"/Game/Data/Database/Structures/S_TrackLocation"});
}

// Each row becomes a soft path /Game/UI/Textures/<folder>/<asset>. The asset is T_Default for
// Default, the row itself when it already starts with T_, and T_<row> otherwise; for example, the
// Logos row Wales gives /Game/UI/Textures/Logos/T_Wales.
StockTable asset_rows(std::size_t index, std::string_view folder, const std::vector<std::string>& rows) {
  TableBuilder b(index);
  for (const std::string& row : rows) {
    const std::string asset = row == "Default" ? "T_Default" : (row.starts_with("T_") ? row : "T_" + row);
    b.row(row, {{0, b.path(fmt::format("/Game/UI/Textures/{}/{}", folder, asset), asset)}});
  }
  return b.finish({"/Game/Data/Database/Structures/S_TextureRow"});
}

// Each region adds three track textures and four variant textures, so the table has 1 + 4 × 7 = 29
// rows.
StockTable tracks_textures() {
  std::vector<std::string> rows = {"Default"};
  for (const Region& r : kRegions) {
    for (const char* what : {"Map", "Image", "Lobby"}) rows.push_back(texture(r.track, what));
    for (const char* what : {"Image", "Lobby", "Small", "Elevation"}) rows.push_back(texture(r.variant, what));
  }
  return asset_rows(menu_table::TracksTextures, "TrackSelection", rows);
}

// Default followed by the four region names; the logo and background tables both use this list.
std::vector<std::string> region_rows() {
  std::vector<std::string> rows = {"Default"};
  for (const Region& r : kRegions) rows.push_back(r.name);
  return rows;
}

// The seed changes two fields: byte 0 of the weather struct, and property 7 as seed × 100, so
// event 4 gives 400.
PV conditions(std::uint8_t seed) {
  PV::Struct weather{{{0, PV::Byte{seed}}, {1, flt(0.5f)}, {2, PV::Bool{true}}}};
  PV::Struct wind{{{0, PV::Zero{}}, {1, flt(3.0f)}, {2, PV::Zero{}}}};
  return PV::Struct{{{0, weather},
                     {1, wind},
                     {2, PV::Byte{2}},
                     {3, PV::Zero{}},
                     {4, PV::Bool{true}},
                     {5, PV::Struct{{{0, flt(18.5f)}}}},
                     {6, PV::Byte{1}},
                     {7, PV::Int32{seed * 100}},
                     {8, flt(0.25f)},
                     {9, flt(0.75f)},
                     {10, PV::Zero{}}}};
}

// Each region gets Short, Medium and Long presets of 1, 2 and 3 days, holding 3, 5 and 7 events.
StockTable calendar_presets() {
  TableBuilder b(menu_table::RallyWeekendCalendarPreset);
  struct Length {
    const char* suffix;
    const char* label;
    std::vector<int> events_per_day;
  };
  const Length lengths[] = {{"Short", "1-Day", {3}}, {"Medium", "2-Day", {2, 3}}, {"Long", "3-Day", {2, 3, 2}}};
  for (const Region& r : kRegions) {
    for (const Length& length : lengths) {
      PV::Array days;
      // The count carries on across days, so every event of a preset gets its own seed. In Long
      // the seeds run 0–1 on Day1, 2–4 on Day2 and 5–6 on Day3.
      std::uint8_t event_number = 0;
      for (std::size_t d = 0; d < length.events_per_day.size(); ++d) {
        PV::Array events;
        for (int e = 0; e < length.events_per_day[d]; ++e, ++event_number)
          events.elements.push_back(PV::Struct{{{0, b.ref("RaceEventTypes", "Rally")},
                                                {1, b.ref("TracksVariants", r.variant)},
                                                {2, conditions(event_number)}}});
        days.elements.push_back(PV::Struct{{{0, b.ref("RallyDays", fmt::format("Day{}", d + 1))}, {1, events}}});
      }
      b.row(fmt::format("{}Weekend{}", r.name, length.suffix),
            {{0, b.text(fmt::format("{} ({})", r.name, length.label))},
             {1, b.ref("TracksLocations", r.name)},
             {2, days},
             {3, b.text(fmt::format("A {} weekend in {}.", length.label, r.name))},
             {4, PV::Bool{true}}});
    }
  }
  return b.finish({"/Game/Data/Database/Structures/S_RallyWeekendPreset", "/Game/Data/Database/Structures/S_StageConditions"});
}

// Rows are named by each region's loading field, for example Munster for Alsace, while property 0
// holds the track as a name rather than a text.
StockTable loading_screen() {
  TableBuilder b(menu_table::LoadingScreen);
  b.row("Default", {{0, b.name_value("Default")}, {1, b.path("/Game/UI/Textures/Loading/T_Loading_Default", "T_Loading_Default")}});
  for (const Region& r : kRegions)
    b.row(r.loading, {{0, b.name_value(r.track)},
                      {1, b.path(fmt::format("/Game/UI/Textures/Loading/T_Loading_{}", r.loading), fmt::format("T_Loading_{}", r.loading))}});
  return b.finish({"/Game/Data/Database/Structures/S_LoadingScreen"});
}

// A container header: signature, version, container id, the package ids, their store entries
// (import count and the offset of the import list from the entry), the import lists, and empty
// further sections.
Bytes container_header(std::uint64_t container_id, const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>& packages) {
  // entries holds one 16-byte store entry per package, and lists holds all import lists back to
  // back after the entries.
  Bytes entries, lists;
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const auto& imports = packages[i].second;
    const std::size_t entry_at = 16 * i;
    // Offsets count from each entry. For example, with three packages where package 0 has no
    // imports, package 1's entry sits at 16 and its list at 48, so it stores 32.
    const std::size_t list_at = 16 * packages.size() + lists.size();
    push_u32_le(entries, static_cast<std::uint32_t>(imports.size()));
    // A package without imports stores an offset of 0.
    push_u32_le(entries, imports.empty() ? 0 : static_cast<std::uint32_t>(list_at - entry_at));
    push_u64_le(entries, 0);
    for (std::uint64_t id : imports) push_u64_le(lists, id);
  }
  Bytes out;
  push_u32_le(out, kContainerHeaderSignature);
  push_u32_le(out, 5);
  push_u64_le(out, container_id);
  push_u32_le(out, static_cast<std::uint32_t>(packages.size()));
  for (const auto& [id, imports] : packages) push_u64_le(out, id);
  // The byte length of the store entries and import lists that follow.
  push_u32_le(out, static_cast<std::uint32_t>(entries.size() + lists.size()));
  push_bytes(out, entries);
  push_bytes(out, lists);
  // The remaining sections are written as 16 zero bytes.
  out.resize(out.size() + 16, 0);
  return out;
}

// Replaces any existing file, and throws when opening or writing leaves the stream failed.
void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Must stay in MENU_TABLES order, because write_stock_container pairs tables[i] with
// MENU_TABLES[i]. The logo and background tables share region_rows.
StockTables stock_tables() {
  return {levels(),
          tracks(),
          tracks_variants(),
          tracks_locations(),
          tracks_textures(),
          asset_rows(menu_table::TracksLocationsLogos, "Logos", region_rows()),
          asset_rows(menu_table::TracksLocationsBackgrounds, "Backgrounds", region_rows()),
          calendar_presets(),
          loading_screen()};
}

// Works on a copy and re-encodes the export from datatable, so row edits made after finish take
// effect. A write error becomes a runtime_error.
Bytes stock_package_bytes(const StockTable& table) {
  ZenPackage package = table.package;
  package.export_data = write_datatable_export(table.datatable);
  auto bytes = package.write();
  if (!bytes) throw std::runtime_error(bytes.error().message());
  return *bytes;
}

std::filesystem::path write_stock_container(const std::filesystem::path& folder, const StockTables& tables,
                                            const StockContainerOptions& options) {
  // This id names both the container and its header chunk.
  const std::uint64_t container_id = hash_lower_utf16(options.base_name);
  std::vector<std::pair<ChunkId, Bytes>> chunks;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> packages;
  // A table cleared in options.tables gets neither a chunk nor a header entry.
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    if (!options.tables[i]) continue;
    chunks.emplace_back(menu_table_chunk_id(MENU_TABLES[i]), stock_package_bytes(tables[i]));
    packages.emplace_back(MENU_TABLES[i].package_id, tables[i].imported_package_ids);
  }
  const std::uint64_t unrelated = compute_package_id(kUnrelatedStockPackage);
  // The unrelated package is 700 filler bytes with an empty import list.
  chunks.emplace_back(ChunkId::make(unrelated, ChunkType::ExportBundleData), Bytes(700, 0x7E));
  packages.emplace_back(unrelated, std::vector<std::uint64_t>{});
  // The header chunk comes last and lists every package added before it, in chunk order.
  chunks.emplace_back(ChunkId::make(container_id, ChunkType::ContainerHeader), container_header(container_id, packages));

  UtocFixture utoc;
  utoc.header.container_id = container_id;
  utoc.header.compression_block_size = options.block_size;
  utoc.header.container_flags = CONTAINER_FLAG_INDEXED;
  utoc.methods = {"Oodle"};
  Bytes ucas;
  for (const auto& [id, data] : chunks) {
    // A chunk's offset is its first block index × block_size, so each chunk starts on a block
    // boundary, while the .ucas data stays packed with no padding.
    utoc.entries.push_back({id, {utoc.blocks.size() * std::uint64_t{options.block_size}, data.size()}});
    for (std::size_t at = 0; at < data.size(); at += options.block_size) {
      const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(options.block_size, data.size() - at));
      // Each block records its .ucas offset and the same size twice. For example, a 9000-byte
      // chunk with 0x1000 blocks yields blocks of 4096, 4096 and 808 bytes.
      utoc.blocks.push_back(CompressionBlock{ucas.size(), size, size, 0});
      ucas.insert(ucas.end(), data.begin() + at, data.begin() + at + size);
    }
  }
  // The folder is created before either file is written, and the returned .utoc path is the file
  // that tests open.
  std::filesystem::create_directories(folder);
  const std::filesystem::path utoc_path = folder / (options.base_name + ".utoc");
  write_file(utoc_path, utoc.build());
  write_file(folder / (options.base_name + ".ucas"), ucas);
  return utoc_path;
}

// Builds fresh default tables on every call.
std::filesystem::path write_stock_container(const std::filesystem::path& folder, const StockContainerOptions& options) {
  return write_stock_container(folder, stock_tables(), options);
}

}  // namespace kdx::test
