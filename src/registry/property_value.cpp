/*
 * Defines equality for the composite alternatives of a decoded value, and the helpers that read
 * and write a struct's field list while keeping it ascending by index.
 */
#include "registry/property_value.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace kdx {

bool PropertyValue::Double2::operator==(const Double2& o) const {
  // Comparing bits makes a NaN equal to itself and keeps +0.0 and -0.0 apart.
  return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(o.x) &&
         std::bit_cast<std::uint64_t>(y) == std::bit_cast<std::uint64_t>(o.y);
}
bool PropertyValue::Struct::operator==(const Struct& o) const { return fields == o.fields; }
bool PropertyValue::Array::operator==(const Array& o) const { return elements == o.elements; }
// A different num_remove makes two sets unequal even when their elements match, and element order
// counts.
bool PropertyValue::Set::operator==(const Set& o) const { return num_remove == o.num_remove && elements == o.elements; }
bool PropertyValue::Map::operator==(const Map& o) const { return num_remove == o.num_remove && entries == o.entries; }

void set_struct_field(StructFields& fields, std::uint64_t index, PropertyValue value) {
  for (StructField& field : fields) {
    if (field.index == index) {
      field.value = std::move(value);
      return;
    }
  }
  // A new index is appended and then moved into place: fields {0, 2} given index 1 become {0, 2,
  // 1} and sort to {0, 1, 2}. The stable sort keeps any equal indexes in their existing order.
  fields.push_back(StructField{index, std::move(value)});
  std::stable_sort(fields.begin(), fields.end(), [](const StructField& a, const StructField& b) { return a.index < b.index; });
}

const PropertyValue* find_struct_field(const StructFields& fields, std::uint64_t index) {
  for (const StructField& field : fields)
    if (field.index == index) return &field.value;
  return nullptr;
}

PropertyValue* find_struct_field(StructFields& fields, std::uint64_t index) {
  return const_cast<PropertyValue*>(find_struct_field(std::as_const(fields), index));
}

}  // namespace kdx
