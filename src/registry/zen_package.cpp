/*
 * Parses and rewrites a cooked Zen-form package that carries one export. parse checks the trailing
 * tag, the summary words, the NameMap hash version and the single 72-byte ExportMap entry, then
 * splits the bytes into summary, names, header tail and export data. intern_name appends names
 * case-insensitively, and write rebuilds the NameMap, shifts the header size and every summary
 * offset from word 7 onward by the change in header length, writes the export's size into a copy
 * of the tail and adds appended names to the cooked header size. parsed_name_count, set by parse,
 * tells write which names count as appended.
 */
#include "registry/zen_package.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/cursor.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/name_hash.hpp"

namespace kdx {

namespace {

// The 15 summary words of 4 bytes end at byte 60, where the NameMap count sits, followed by the
// string byte total at 64 and the hash version at 68.
constexpr std::size_t kNameMapStart = 60;    // after the 15 summary words
constexpr std::size_t kNameHashesStart = 76; // after count, string bytes and hash version
// parse accepts only an ExportMap of exactly this size, that is, one entry.
constexpr std::uint64_t kExportMapEntrySize = 72;
// The entry's CookedSerialSize is a u64 at this offset, so the entry must reach offset + 16 inside
// the header.
constexpr std::size_t kCookedSerialSizeOffset = 8;  // inside the ExportMap entry
// The top bit of a big-endian name header marks UTF-16 text; the low 15 bits count characters, not
// bytes.
constexpr std::uint16_t kWideNameFlag = 0x8000;

// Summary words by meaning.
constexpr std::size_t kHasVersioningInfo = 0;
// Word 1 is where the export data begins, word 5 the cooked header size, word 6 where the NameMap
// ends and the header tail begins, and words 8 and 9 the ExportMap's start and end.
constexpr std::size_t kHeaderSize = 1;
constexpr std::size_t kCookedHeaderSize = 5;
constexpr std::size_t kHeaderTailOffset = 6;
constexpr std::size_t kExportMapOffset = 8;
constexpr std::size_t kExportMapEnd = 9;

RegistryError layout(std::string phrase) { return RegistryError::unsupported(std::move(phrase)); }

// The read's result is dereferenced directly, so each caller has already checked that the bytes at
// the offset exist.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return *Cursor(bytes, offset).u32_le();
}
std::uint64_t u64_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return *Cursor(bytes, offset).u64_le();
}

// Reads the N names whose headers start at 76 + 8N and whose strings start at 76 + 10N, ending by word 6.
RegistryResult<std::vector<std::string>> read_names(std::span<const std::uint8_t> bytes, std::uint32_t count,
                                                    std::uint32_t names_end) {
  std::vector<std::string> names;
  // Reservation is capped by how many 10-byte hash-and-header pairs fit before names_end.
  names.reserve(std::min<std::uint64_t>(count, (names_end - kNameHashesStart) / 10));
  // Headers follow `count` 8-byte hashes, and strings follow `count` 2-byte headers; with 3 names
  // the headers start at 100 and the strings at 106.
  Cursor headers(bytes, kNameHashesStart + 8 * std::uint64_t{count});
  std::uint64_t string_pos = kNameHashesStart + 10 * std::uint64_t{count};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t header = *headers.u16_be();
    const bool wide = (header & kWideNameFlag) != 0;
    const std::uint64_t length = header & 0x7FFF;
    // A header of 0x8005 gives a wide name of 5 units taking 10 bytes; 0x0005 gives 5 narrow
    // bytes.
    const std::uint64_t size = wide ? 2 * length : length;
    // Strings must end by word 6 so that none runs into the header tail.
    if (string_pos + size > names_end)
      return tl::unexpected(layout(wide ? "truncated wide NameMap entry" : "truncated narrow NameMap entry"));
    auto text = bytes.subspan(string_pos, size);
    if (wide) {
      std::vector<std::uint16_t> units(length);
      // Wide names are stored as little-endian UTF-16 units.
      for (std::size_t k = 0; k < length; ++k) units[k] = static_cast<std::uint16_t>(text[2 * k] | (text[2 * k + 1] << 8));
      names.push_back(utf16_units_to_string(units));
    } else {
      // Narrow bytes are taken as Latin-1 and held as UTF-8, like every name in `names`.
      names.push_back(latin1_to_utf8({reinterpret_cast<const char*>(text.data()), text.size()}));
    }
    string_pos += size;
  }
  return names;
}

// What an appended name adds to the cooked header size.
std::uint32_t appended_name_cost(const std::string& name) {
  // An ASCII name of n bytes adds n + 9 and a wide name of u UTF-16 units adds 2u + 10; "Row" adds
  // 12.
  if (is_ascii(name)) return static_cast<std::uint32_t>(name.size() + 9);
  return static_cast<std::uint32_t>(2 * utf8_to_utf16_units(name).size() + 10);
}

// The NameMap as written: count, string bytes, hash version, hashes, big-endian headers, strings.
RegistryResult<Bytes> write_name_map(const std::vector<std::string>& names) {
  // The format lays out all hashes, then all headers, then all strings, so each goes to its own
  // buffer.
  Bytes hashes, headers, strings;
  for (const std::string& name : names) {
    // Any name that is too long fails the whole write before any map is returned.
    if (auto problem = fname_write_problem(name)) return tl::unexpected(RegistryError::invalid_menu_card(*problem));
    push_u64_le(hashes, hash_fname(name));
    if (is_ascii(name)) {
      // fname_write_problem keeps ASCII lengths at 256 or less, well below the wide flag.
      push_u16_be(headers, static_cast<std::uint16_t>(name.size()));
      push_bytes(strings, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
      continue;
    }
    const std::vector<std::uint16_t> units = utf8_to_utf16_units(name);
    push_u16_be(headers, static_cast<std::uint16_t>(kWideNameFlag + units.size()));
    for (std::uint16_t unit : units) push_u16_le(strings, unit);
  }
  Bytes map;
  push_u32_le(map, static_cast<std::uint32_t>(names.size()));
  // This counts only the string bytes; hashes and headers are excluded.
  push_u32_le(map, static_cast<std::uint32_t>(strings.size()));
  push_u64_le(map, kNameMapHashVersion);
  push_bytes(map, hashes);
  push_bytes(map, headers);
  push_bytes(map, strings);
  return map;
}

}  // namespace

// The UTF-8 byte length is checked for every name first, so a non-ASCII name over 256 UTF-8 bytes
// fails even if its UTF-16 form would fit; a wide name is further limited to 128 UTF-16 units.
std::optional<std::string> fname_write_problem(std::string_view name) {
  if (name.size() > kMaxFNameBytes)
    return fmt::format("FName exceeds maximum length of {} bytes ({} bytes)", kMaxFNameBytes, name.size());
  if (is_ascii(name)) return std::nullopt;
  const std::size_t units = utf8_to_utf16_units(name).size();
  if (units > kMaxFNameBytes / 2)
    return fmt::format("wide FName exceeds maximum length of {} bytes ({} UTF-16 bytes)", kMaxFNameBytes, 2 * units);
  return std::nullopt;
}

RegistryResult<ZenPackage> ZenPackage::parse(std::span<const std::uint8_t> bytes) {
  const std::uint64_t len = bytes.size();
  // 80 bytes cover the 60-byte summary, the 16 bytes of count, string total and hash version, and
  // the 4-byte tag, so the fixed-offset reads below stay in range.
  if (len < 80) return tl::unexpected(layout("Zen package shorter than 80 bytes"));
  const std::uint32_t tag = u32_at(bytes, len - 4);
  if (tag != kPackageFileTag) return tl::unexpected(layout(fmt::format("missing PACKAGE_FILE_TAG (got {:#x})", tag)));

  ZenPackage package;
  // Summary words are read little-endian from the first byte.
  for (std::size_t i = 0; i < kZenSummaryWords; ++i) package.summary[i] = u32_at(bytes, 4 * i);
  const auto& word = package.summary;
  if (word[kHasVersioningInfo] != 0)
    return tl::unexpected(layout(fmt::format("unexpected bHasVersioningInfo={}", word[kHasVersioningInfo])));
  // The header must leave room for the tag, the tail must start within the header, and the
  // ExportMap must start inside the tail so that the tail copy holds it.
  if (word[kHeaderSize] > len - 4 || word[kHeaderTailOffset] > word[kHeaderSize] ||
      word[kExportMapOffset] < word[kHeaderTailOffset])
    return tl::unexpected(layout("invalid Zen package summary offsets"));
  // An end before the start counts as size 0 instead of wrapping, and is then rejected.
  const std::uint64_t export_map_size =
      word[kExportMapEnd] < word[kExportMapOffset] ? 0 : word[kExportMapEnd] - word[kExportMapOffset];
  if (export_map_size != kExportMapEntrySize)
    return tl::unexpected(layout(fmt::format("expected single 72-byte ExportMap entry, got {} bytes", export_map_size)));
  const std::uint64_t hash_version = u64_at(bytes, 68);
  if (hash_version != kNameMapHashVersion)
    return tl::unexpected(layout(fmt::format("unexpected NameMap hash_version {:#x}", hash_version)));
  const std::uint32_t name_count = u32_at(bytes, kNameMapStart);
  // The 10 bytes of hash and header for each name must fit before word 6; read_names checks the
  // strings.
  if (kNameHashesStart + 10 * std::uint64_t{name_count} > word[kHeaderTailOffset])
    return tl::unexpected(layout("truncated NameMap"));
  package.names = KDX_TRY(read_names(bytes, name_count, word[kHeaderTailOffset]));
  // try_emplace keeps the first index among names that differ only in A-Z case: "Foo" at 2 and
  // "foo" at 5 both look up as 2.
  for (std::uint32_t i = 0; i < name_count; ++i) package.name_lookup.try_emplace(ascii_lowercase(package.names[i]), i);

  // The one ExportMap entry must lie inside the header before its size is read or patched.
  if (std::uint64_t{word[kExportMapOffset]} + kCookedSerialSizeOffset + 8 > word[kHeaderSize])
    return tl::unexpected(layout("ExportMap entry lies outside the package header"));
  package.export_data.assign(bytes.begin() + word[kHeaderSize], bytes.end() - 4);
  // The offset is absolute in `bytes`, proved in range by the check above.
  const std::uint64_t cooked_serial_size = u64_at(bytes, word[kExportMapOffset] + kCookedSerialSizeOffset);
  // Equality ties the ExportMap's size to the bytes from word 1 up to the tag.
  if (cooked_serial_size != package.export_data.size())
    return tl::unexpected(layout(fmt::format("ExportMap CookedSerialSize ({}) != export_data len ({})",
                                             cooked_serial_size, package.export_data.size())));
  package.header_tail.assign(bytes.begin() + word[kHeaderTailOffset], bytes.begin() + word[kHeaderSize]);
  package.parsed_name_count = name_count;
  return package;
}

std::uint32_t ZenPackage::intern_name(std::string_view text) {
  // A new name takes the index equal to the current count; an existing key returns the stored
  // index, whose name may differ in case from `text`.
  auto [it, inserted] = name_lookup.try_emplace(ascii_lowercase(text), static_cast<std::uint32_t>(names.size()));
  if (inserted) names.emplace_back(text);
  return it->second;
}

RegistryResult<Bytes> ZenPackage::write() const {
  // A name that cannot be written ends the write before any offset is computed.
  const Bytes name_map = KDX_TRY(write_name_map(names));
  // (4 - M) mod 8 zero bytes put the pad length field's end on a multiple of 8.
  const std::uint64_t pad = (12 - name_map.size() % 8) % 8;
  const auto old_tail_offset = summary[kHeaderTailOffset];
  // Summary, NameMap, pad length, pad bytes and an 8-byte zero field come before the tail.
  const auto new_tail_offset = static_cast<std::uint32_t>(kNameMapStart + name_map.size() + 8 + pad + 8);
  // Adding the wrapped delta to a word subtracts modulo 2^32: for an old offset of 200 and a new
  // one of 184, each shifted word falls by 16.
  const std::uint32_t delta = new_tail_offset - old_tail_offset;  // wraps when the header shrinks

  // This is the CookedSerialSize position within the stored tail; write checks it again from the
  // fields it holds.
  const std::uint64_t serial_size_at = std::uint64_t{summary[kExportMapOffset]} - old_tail_offset + kCookedSerialSizeOffset;
  if (summary[kExportMapOffset] < old_tail_offset || serial_size_at + 8 > header_tail.size())
    return tl::unexpected(layout("ExportMap entry lies outside the package header"));
  Bytes tail = header_tail;
  Bytes serial_size;
  push_u64_le(serial_size, export_data.size());
  // The current export_data size goes into the copied tail, so edited export data keeps its
  // ExportMap entry in step.
  std::copy(serial_size.begin(), serial_size.end(), tail.begin() + serial_size_at);

  std::array<std::uint32_t, kZenSummaryWords> words = summary;
  words[kHeaderSize] += delta;
  // Word 1 and words 7 onward lie after the NameMap and move with it; words 0 and 2 to 4 are kept
  // unchanged.
  for (std::size_t i = 7; i < kZenSummaryWords; ++i) words[i] += delta;
  words[kHeaderTailOffset] = new_tail_offset;
  // Only names appended after parse add to the cooked header size; parsed names are already
  // counted in it.
  for (std::size_t i = parsed_name_count; i < names.size(); ++i) words[kCookedHeaderSize] += appended_name_cost(names[i]);

  Bytes out;
  out.reserve(new_tail_offset + tail.size() + export_data.size() + 4);
  for (std::uint32_t w : words) push_u32_le(out, w);
  push_bytes(out, name_map);
  push_u64_le(out, pad);
  out.resize(out.size() + pad, 0);
  // These 8 zero bytes are included in new_tail_offset.
  push_u64_le(out, 0);
  push_bytes(out, tail);
  push_bytes(out, export_data);
  // The tag goes last, where parse looks for it.
  push_u32_le(out, kPackageFileTag);
  return out;
}

}  // namespace kdx
