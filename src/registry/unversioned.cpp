/*
 * Reads and writes the unversioned property encoding of a DataTable export: a fixed prefix, a row
 * count, then for each row an FName and a struct whose 16-bit header fragments say which schema
 * indices carry values and which are zero. Reading follows the schema recursively, checking depth
 * against kMaxPropertyDepth at every struct and value. It yields StructFields tagged with absolute
 * schema indices, with Zero placeholders for masked slots. Writing derives fragments and the zero
 * mask from those indices again, so fields must stay in ascending index order. The reader demands
 * that the rows use up every byte after the prefix.
 */
#include "registry/unversioned.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

// One 16-bit header fragment of an unversioned struct.
struct Fragment {
  std::uint32_t skip = 0;   // property indices passed over before this fragment's values
  bool has_zeroes = false;  // the zero mask holds a bit for each of its value slots
  bool is_last = false;
  std::uint32_t count = 0;  // consecutive property indices this fragment covers

  // Low 7 bits are the skip, bit 7 the zero-mask flag, bit 8 the last flag, and the top 7 bits the
  // count; 0x0305 decodes to skip 5, no zeroes, last, count 1.
  static Fragment decode(std::uint16_t bits) {
    return {bits & 0x7Fu, (bits & 0x80u) != 0, (bits & 0x100u) != 0, static_cast<std::uint32_t>(bits >> 9)};
  }
  std::uint16_t encode() const {
    // The inverse of decode; a skip or count above 127 would spill into the neighbouring bits,
    // which is why fragments_of caps both at kMaxFragmentValue.
    return static_cast<std::uint16_t>(count * 512 + (is_last ? 256 : 0) + (has_zeroes ? 128 : 0) + skip);
  }
};

constexpr std::uint32_t kMaxFragmentValue = 127;

// Bytes of a zero mask with `bits` slots: one byte up to 8, two up to 16, else whole 32-bit words.
std::uint64_t zero_mask_size(std::uint64_t bits) {
  // Example: 20 slots take 4 bytes and 40 slots take 8, while 9 slots take 2.
  if (bits <= 8) return 1;
  if (bits <= 16) return 2;
  return 4 * ((bits + 31) / 32);
}

RegistryError too_deep() {
  return RegistryError::unsupported(fmt::format("property nesting deeper than {} levels", kMaxPropertyDepth));
}

RegistryResult<FName> read_fname(ByteCursor& cursor) {
  const std::uint32_t index = KDX_TRY(cursor.read_u32());
  const std::uint32_t number = KDX_TRY(cursor.read_u32());
  return FName{index, number};
}

RegistryResult<PropertyValue> read_text(ByteCursor& cursor) {
  const std::uint32_t flags = KDX_TRY(cursor.read_u32());
  // The history type is read as a signed byte, so 0xFF selects case -1.
  const auto history_type = static_cast<std::int8_t>(KDX_TRY(cursor.read_u8()));
  switch (history_type) {
    case -1: {
      PropertyValue::TextNone text{flags, {}};
      // A zero flag leaves culture_invariant empty; any nonzero flag means a string follows.
      if (KDX_TRY(cursor.read_u32()) != 0) text.culture_invariant = KDX_TRY(cursor.read_fstring_or_empty());
      return text;
    }
    case 0: {
      PropertyValue::TextBase text{flags};
      text.text_namespace = KDX_TRY(cursor.read_fstring());
      text.key = KDX_TRY(cursor.read_fstring_or_empty());
      text.source = KDX_TRY(cursor.read_fstring_or_empty());
      return text;
    }
    case 11: {
      PropertyValue::TextStringTable text{flags};
      text.table = KDX_TRY(read_fname(cursor));
      text.key = KDX_TRY(cursor.read_fstring_or_empty());
      return text;
    }
    default:
      return tl::unexpected(RegistryError::unsupported(fmt::format("unsupported FText history_type {}", history_type)));
  }
}

// Reads `count` elements of one schema, reserving no more than the remaining bytes could hold.
RegistryResult<std::vector<PropertyValue>> read_elements(ByteCursor& cursor, std::uint32_t count,
                                                         const PropertySchema& element, int depth) {
  std::vector<PropertyValue> elements;
  // Every property kind consumes at least one byte, so capping the reservation at the remaining
  // bytes stops a corrupt count from allocating far more than the data can fill.
  elements.reserve(std::min<std::uint64_t>(count, cursor.remaining()));
  for (std::uint32_t i = 0; i < count; ++i) elements.push_back(KDX_TRY(read_property_value(cursor, element, depth)));
  return elements;
}

RegistryResult<std::uint32_t> read_num_remove(ByteCursor& cursor, std::string_view container) {
  // Only 0 is accepted; the value is still kept so the writer can emit it again.
  const std::uint32_t num_remove = KDX_TRY(cursor.read_u32());
  if (num_remove != 0)
    return tl::unexpected(
        RegistryError::unsupported(fmt::format("unexpected non-zero {} num_remove={}", container, num_remove)));
  return num_remove;
}

}  // namespace

RegistryResult<PropertyValue> read_property_value(ByteCursor& cursor, const PropertySchema& schema, int depth) {
  // The check comes before any read, so even a leaf value at too great a depth fails.
  if (depth > kMaxPropertyDepth) return tl::unexpected(too_deep());
  switch (schema.kind) {
    case PropertyKind::Bool: return PropertyValue::Bool{KDX_TRY(cursor.read_u8()) != 0};
    case PropertyKind::Byte: return PropertyValue::Byte{KDX_TRY(cursor.read_u8())};
    case PropertyKind::Int32: return PropertyValue::Int32{KDX_TRY(cursor.read_i32())};
    case PropertyKind::Int64: return PropertyValue::Int64{static_cast<std::int64_t>(KDX_TRY(cursor.read_u64()))};
    // Float keeps its raw 32 bits, so writing reproduces them exactly, NaN payloads included.
    case PropertyKind::Float: return PropertyValue::Float{KDX_TRY(cursor.read_u32())};
    case PropertyKind::Double2: {
      const double x = std::bit_cast<double>(KDX_TRY(cursor.read_u64()));
      const double y = std::bit_cast<double>(KDX_TRY(cursor.read_u64()));
      return PropertyValue::Double2{x, y};
    }
    case PropertyKind::Name: return PropertyValue::Name{KDX_TRY(read_fname(cursor))};
    case PropertyKind::Text: return read_text(cursor);
    case PropertyKind::SoftObjectPath: {
      PropertyValue::SoftObjectPath path;
      path.package = KDX_TRY(read_fname(cursor));
      path.asset = KDX_TRY(read_fname(cursor));
      path.sub_path = KDX_TRY(cursor.read_fstring_or_empty());
      return path;
    }
    case PropertyKind::Struct:
      // The struct's own fields are read at this new depth, so each level of nesting costs exactly
      // one step.
      return PropertyValue::Struct{KDX_TRY(read_unversioned_struct(cursor, schema.fields, depth + 1))};
    case PropertyKind::Array: {
      const std::uint32_t count = KDX_TRY(cursor.read_u32());
      return PropertyValue::Array{KDX_TRY(read_elements(cursor, count, *schema.element, depth + 1))};
    }
    case PropertyKind::Set: {
      PropertyValue::Set set{KDX_TRY(read_num_remove(cursor, "Set"))};
      const std::uint32_t count = KDX_TRY(cursor.read_u32());
      set.elements = KDX_TRY(read_elements(cursor, count, *schema.element, depth + 1));
      return set;
    }
    case PropertyKind::Map: {
      PropertyValue::Map map{KDX_TRY(read_num_remove(cursor, "Map"))};
      const std::uint32_t count = KDX_TRY(cursor.read_u32());
      // Each entry reads a key and a value of at least one byte each, so half the remaining bytes
      // bounds the entry count.
      map.entries.reserve(std::min<std::uint64_t>(count, cursor.remaining() / 2));
      for (std::uint32_t i = 0; i < count; ++i) {
        PropertyValue key = KDX_TRY(read_property_value(cursor, *schema.key, depth + 1));
        PropertyValue value = KDX_TRY(read_property_value(cursor, *schema.value, depth + 1));
        map.entries.push_back(MapEntry{std::move(key), std::move(value)});
      }
      return map;
    }
    case PropertyKind::Optional: {
      // A zero flag means no value; any nonzero flag reads one, and the writer always emits 1 for
      // a present value.
      if (KDX_TRY(cursor.read_u32()) == 0) return PropertyValue::Optional{};
      return PropertyValue::Optional{Box<PropertyValue>(KDX_TRY(read_property_value(cursor, *schema.element, depth + 1)))};
    }
    case PropertyKind::NullObject: {
      // Only the null form is accepted, and it is stored as an empty Optional so the writer emits
      // 0 again.
      if (KDX_TRY(cursor.read_u32()) != 0)
        return tl::unexpected(RegistryError::unsupported("FixedWeatherOptions became non-null in this game build"));
      return PropertyValue::Optional{};
    }
  }
  return tl::unexpected(RegistryError::unsupported("unknown property kind in schema"));
}

RegistryResult<StructFields> read_unversioned_struct(ByteCursor& cursor, std::span<const PropertySchema> schema,
                                                     int depth) {
  if (depth > kMaxPropertyDepth) return tl::unexpected(too_deep());
  std::vector<Fragment> fragments;
  std::uint64_t zero_slots = 0;
  bool any_zeroes = false;
  // The whole header is read first because the zero mask sits between the last fragment and the
  // first value.
  for (bool last = false; !last;) {
    const Fragment fragment = Fragment::decode(KDX_TRY(cursor.read_u16()));
    if (fragment.has_zeroes) {
      any_zeroes = true;
      zero_slots += fragment.count;
    }
    last = fragment.is_last;
    fragments.push_back(fragment);
  }
  std::span<const std::uint8_t> mask;
  // The mask exists only when some fragment is flagged; counts 3 and 10, both flagged, give 13
  // slots and a 2-byte mask.
  if (any_zeroes) mask = KDX_TRY(cursor.read_bytes(zero_mask_size(zero_slots)));

  StructFields fields;
  std::uint64_t index = 0;
  std::uint64_t mask_bit = 0;
  for (const Fragment& fragment : fragments) {
    // Indices are absolute: skip 2 with count 3, then skip 1 with count 1, gives indices 2, 3, 4
    // and then 6.
    index += fragment.skip;
    for (std::uint32_t slot = 0; slot < fragment.count; ++slot, ++index) {
      // The bound is checked before the mask or the schema is touched, so a header naming more
      // properties than the schema knows fails here.
      if (index >= schema.size())
        return tl::unexpected(RegistryError::unsupported(
            fmt::format("unversioned property index {} exceeds known schema len {}", index, schema.size())));
      if (fragment.has_zeroes) {
        // mask_bit advances only inside flagged fragments, least significant bit first, and never
        // passes zero_slots, which the mask was sized for.
        const bool zero = (mask[mask_bit / 8] >> (mask_bit % 8)) & 1;
        ++mask_bit;
        if (zero) {
          // A zero slot gets a Zero placeholder and consumes no value bytes.
          fields.push_back(StructField{index, PropertyValue::Zero{}});
          continue;
        }
      }
      fields.push_back(StructField{index, KDX_TRY(read_property_value(cursor, schema[index], depth))});
    }
  }
  return fields;
}

RegistryResult<DataTableExport> read_datatable_export(std::span<const std::uint8_t> bytes,
                                                      std::span<const PropertySchema> schema) {
  if (bytes.size() < 14) return tl::unexpected(RegistryError::unsupported("DataTable export shorter than 14 bytes"));
  DataTableExport datatable;
  std::copy_n(bytes.begin(), datatable.prefix.size(), datatable.prefix.begin());
  ByteCursor cursor(bytes, datatable.prefix.size());
  const std::int32_t row_count = KDX_TRY(cursor.read_i32());
  // Casting to unsigned turns a negative count into a huge one, so it fails the same limit.
  if (static_cast<std::uint32_t>(row_count) > kMaxDataTableRows)
    return tl::unexpected(RegistryError::unsupported(fmt::format("invalid DataTable row count {}", row_count)));
  // Each row begins with an 8-byte FName, so an eighth of the remaining bytes bounds the row
  // count.
  datatable.rows.reserve(std::min<std::uint64_t>(static_cast<std::uint32_t>(row_count), cursor.remaining() / 8));
  for (std::int32_t i = 0; i < row_count; ++i) {
    DataTableRow row;
    row.name = KDX_TRY(read_fname(cursor));
    row.fields = KDX_TRY(read_unversioned_struct(cursor, schema));
    datatable.rows.push_back(std::move(row));
  }
  // Leftover bytes mean the rows did not decode as the schema expects, and the error reports how
  // far parsing got.
  if (cursor.position() != cursor.size())
    return tl::unexpected(RegistryError::unsupported(
        fmt::format("DataTable schema mismatch: parsed {} / {} bytes", cursor.position(), cursor.size())));
  return datatable;
}

// ---- writing ----

namespace {

void write_fname(Bytes& out, FName name) {
  push_u32_le(out, name.index);
  push_u32_le(out, name.number);
}

// An all-ASCII text narrow with its NUL (empty included); any other text as write_fstring does.
void write_namespace(Bytes& out, const std::optional<std::string>& text_namespace) {
  // An absent namespace writes length 0, while a present empty one writes length 1 and a NUL,
  // unlike write_fstring, which writes 0 for empty text.
  if (!text_namespace) {
    push_i32_le(out, 0);
  } else if (is_ascii(*text_namespace)) {
    push_i32_le(out, static_cast<std::int32_t>(text_namespace->size() + 1));
    push_bytes(out, {reinterpret_cast<const std::uint8_t*>(text_namespace->data()), text_namespace->size()});
    push_u8(out, 0);
  } else {
    write_fstring(out, *text_namespace);
  }
}

void write_elements(Bytes& out, const std::vector<PropertyValue>& elements) {
  push_u32_le(out, static_cast<std::uint32_t>(elements.size()));
  for (const PropertyValue& element : elements) write_property_value(out, element);
}

struct ValueWriter {
  Bytes& out;

  // Zero writes nothing; its presence is carried by the zero mask instead.
  void operator()(const PropertyValue::Zero&) const {}
  void operator()(const PropertyValue::Bool& v) const { push_u8(out, v.value ? 1 : 0); }
  void operator()(const PropertyValue::Byte& v) const { push_u8(out, v.value); }
  void operator()(const PropertyValue::Int32& v) const { push_i32_le(out, v.value); }
  void operator()(const PropertyValue::Int64& v) const { push_i64_le(out, v.value); }
  void operator()(const PropertyValue::Float& v) const { push_u32_le(out, v.bits); }
  void operator()(const PropertyValue::Double2& v) const {
    push_f64_le(out, v.x);
    push_f64_le(out, v.y);
  }
  void operator()(const PropertyValue::Name& v) const { write_fname(out, v.name); }
  void operator()(const PropertyValue::TextNone& v) const {
    push_u32_le(out, v.flags);
    // The history bytes 0xFF, 0x00 and 0x0B are the -1, 0 and 11 cases that read_text accepts.
    push_u8(out, 0xFF);
    push_u32_le(out, v.culture_invariant ? 1 : 0);
    if (v.culture_invariant) write_fstring(out, *v.culture_invariant);
  }
  void operator()(const PropertyValue::TextBase& v) const {
    push_u32_le(out, v.flags);
    push_u8(out, 0x00);
    write_namespace(out, v.text_namespace);
    write_fstring(out, v.key);
    write_fstring(out, v.source);
  }
  void operator()(const PropertyValue::TextStringTable& v) const {
    push_u32_le(out, v.flags);
    push_u8(out, 0x0B);
    write_fname(out, v.table);
    write_fstring(out, v.key);
  }
  void operator()(const PropertyValue::SoftObjectPath& v) const {
    write_fname(out, v.package);
    write_fname(out, v.asset);
    write_fstring(out, v.sub_path);
  }
  void operator()(const PropertyValue::Struct& v) const { write_unversioned_struct(out, v.fields); }
  void operator()(const PropertyValue::Array& v) const { write_elements(out, v.elements); }
  void operator()(const PropertyValue::Set& v) const {
    push_u32_le(out, v.num_remove);
    write_elements(out, v.elements);
  }
  void operator()(const PropertyValue::Map& v) const {
    push_u32_le(out, v.num_remove);
    // The count is of entries, each written key first and then value, in the order the reader
    // expects.
    push_u32_le(out, static_cast<std::uint32_t>(v.entries.size()));
    for (const MapEntry& entry : v.entries) {
      write_property_value(out, entry.key);
      write_property_value(out, entry.value);
    }
  }
  void operator()(const PropertyValue::Optional& v) const {
    push_u32_le(out, v.value ? 1 : 0);
    if (v.value) write_property_value(out, *v.value);
  }
};

// Cuts ascending fields into fragments of consecutive indices; a gap wider than a fragment's skip
// can say is bridged by fragments without values.
std::vector<Fragment> fragments_of(const StructFields& fields, std::vector<bool>& zero_bits) {
  std::vector<Fragment> fragments;
  std::uint64_t next_index = 0;  // the index just after the previous run
  for (std::size_t i = 0; i < fields.size();) {
    // Fields must come in ascending index order, as read_unversioned_struct produces them; the gap
    // is measured from just past the previous run.
    std::uint64_t gap = fields[i].index - next_index;
    // Example: a gap of 300 becomes two valueless fragments of skip 127, then a run with skip 46.
    for (; gap > kMaxFragmentValue; gap -= kMaxFragmentValue) fragments.push_back(Fragment{kMaxFragmentValue});
    Fragment run{static_cast<std::uint32_t>(gap)};
    std::size_t end = i;
    // A run grows while indices stay consecutive and its count is below 127; indices 5, 6, 7, 9
    // give a run of 3 and then a run with skip 1.
    while (end < fields.size() && run.count < kMaxFragmentValue && fields[end].index == fields[i].index + run.count) {
      // A single Zero field makes the whole run carry mask bits.
      run.has_zeroes |= std::holds_alternative<PropertyValue::Zero>(fields[end].value.v);
      ++run.count;
      ++end;
    }
    if (run.has_zeroes)
      for (std::size_t k = i; k < end; ++k) zero_bits.push_back(std::holds_alternative<PropertyValue::Zero>(fields[k].value.v));
    fragments.push_back(run);
    next_index = fields[i].index + run.count;
    i = end;
  }
  return fragments;
}

}  // namespace

void write_fstring(Bytes& out, std::string_view text) {
  // Empty text writes length 0 and no characters.
  if (text.empty()) {
    push_i32_le(out, 0);
  } else if (is_ascii(text)) {
    push_i32_le(out, static_cast<std::int32_t>(text.size() + 1));
    push_bytes(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    push_u8(out, 0);
  } else {
    const std::vector<std::uint16_t> units = utf8_to_utf16_units(text);
    // A negative length counts UTF-16 units, the terminator included.
    push_i32_le(out, -static_cast<std::int32_t>(units.size() + 1));
    for (std::uint16_t unit : units) push_u16_le(out, unit);
    push_u16_le(out, 0);
  }
}

void write_property_value(Bytes& out, const PropertyValue& value) { std::visit(ValueWriter{out}, value.v); }

void write_unversioned_struct(Bytes& out, const StructFields& fields) {
  std::vector<bool> zero_bits;
  std::vector<Fragment> fragments = fragments_of(fields, zero_bits);
  // An empty field list still needs one header fragment; an all-zero fragment marked last
  // describes no properties.
  if (fragments.empty()) fragments.push_back(Fragment{});
  // Only the final fragment is flagged last, which ends the reader's header loop.
  fragments.back().is_last = true;
  for (const Fragment& fragment : fragments) push_u16_le(out, fragment.encode());
  if (!zero_bits.empty()) {
    // Bits are packed least significant first within each byte, in the order the reader tests
    // them.
    Bytes mask(zero_mask_size(zero_bits.size()), 0);
    for (std::size_t b = 0; b < zero_bits.size(); ++b)
      if (zero_bits[b]) mask[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
    push_bytes(out, mask);
  }
  // Values follow the header and mask in field order; Zero fields emit no bytes.
  for (const StructField& field : fields) write_property_value(out, field.value);
}

Bytes write_datatable_export(const DataTableExport& datatable) {
  // The prefix is copied through unchanged, then the row count is written as a u32.
  Bytes out(datatable.prefix.begin(), datatable.prefix.end());
  push_u32_le(out, static_cast<std::uint32_t>(datatable.rows.size()));
  for (const DataTableRow& row : datatable.rows) {
    write_fname(out, row.name);
    write_unversioned_struct(out, row.fields);
  }
  return out;
}

}  // namespace kdx
