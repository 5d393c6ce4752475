#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "registry/fname.hpp"

namespace kdx {

// The kind of one schema entry; the numbers are the kinds' stable values.
enum class PropertyKind : std::uint8_t {
  Bool = 0,
  Byte = 1,
  Int32 = 2,
  Int64 = 3,
  Float = 4,
  Double2 = 5,
  Name = 6,
  Text = 7,
  SoftObjectPath = 8,
  Struct = 9,
  Array = 10,
  Set = 11,
  Map = 12,
  Optional = 13,
  NullObject = 14,
};

// A constant descriptor of one property. A Struct lists its fields in index order; Array, Set and
// Optional name their element; a Map names its key and its value.
struct PropertySchema {
  PropertyKind kind = PropertyKind::Bool;
  std::span<const PropertySchema> fields{};
  const PropertySchema* element = nullptr;
  const PropertySchema* key = nullptr;
  const PropertySchema* value = nullptr;
};

constexpr PropertySchema schema_of(PropertyKind kind) { return {kind}; }
constexpr PropertySchema struct_of(std::span<const PropertySchema> fields) { return {PropertyKind::Struct, fields}; }
constexpr PropertySchema array_of(const PropertySchema& element) { return {PropertyKind::Array, {}, &element}; }
constexpr PropertySchema set_of(const PropertySchema& element) { return {PropertyKind::Set, {}, &element}; }
constexpr PropertySchema optional_of(const PropertySchema& element) { return {PropertyKind::Optional, {}, &element}; }
constexpr PropertySchema map_of(const PropertySchema& key, const PropertySchema& value) {
  return {PropertyKind::Map, {}, nullptr, &key, &value};
}

// An owned heap value that copies deeply, so a recursive value keeps plain value semantics.
template <typename T>
class Box {
 public:
  Box() = default;
  explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  explicit operator bool() const { return ptr_ != nullptr; }
  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  T* operator->() { return ptr_.get(); }
  bool operator==(const Box& other) const { return ptr_ && other.ptr_ ? *ptr_ == *other.ptr_ : !ptr_ && !other.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

struct StructField;
struct MapEntry;

// One decoded property value. Copying is deep (lists and optional values included).
struct PropertyValue {
  struct Zero {  // a present struct field whose value is zero, given only by the zero mask
    bool operator==(const Zero&) const = default;
  };
  struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
  };
  struct Byte {
    std::uint8_t value = 0;
    bool operator==(const Byte&) const = default;
  };
  struct Int32 {
    std::int32_t value = 0;
    bool operator==(const Int32&) const = default;
  };
  struct Int64 {
    std::int64_t value = 0;
    bool operator==(const Int64&) const = default;
  };
  struct Float {  // the 32 bits of an IEEE single
    std::uint32_t bits = 0;
    bool operator==(const Float&) const = default;
  };
  struct Double2 {  // compared by their bits, so a stored NaN equals itself
    double x = 0;
    double y = 0;
    bool operator==(const Double2& o) const;
  };
  struct Name {
    FName name;
    bool operator==(const Name&) const = default;
  };
  struct TextNone {
    std::uint32_t flags = 0;
    std::optional<std::string> culture_invariant;
    bool operator==(const TextNone&) const = default;
  };
  struct TextBase {
    std::uint32_t flags = 0;
    std::optional<std::string> text_namespace;  // absent and empty are different
    std::string key;
    std::string source;
    bool operator==(const TextBase&) const = default;
  };
  struct TextStringTable {
    std::uint32_t flags = 0;
    FName table;
    std::string key;
    bool operator==(const TextStringTable&) const = default;
  };
  struct SoftObjectPath {
    FName package;
    FName asset;
    std::string sub_path;
    bool operator==(const SoftObjectPath&) const = default;
  };
  struct Struct {
    std::vector<StructField> fields;  // ascending by index; absent properties have no entry
    bool operator==(const Struct&) const;
  };
  struct Array {
    std::vector<PropertyValue> elements;
    bool operator==(const Array&) const;
  };
  struct Set {
    std::uint32_t num_remove = 0;
    std::vector<PropertyValue> elements;
    bool operator==(const Set&) const;
  };
  struct Map {
    std::uint32_t num_remove = 0;
    std::vector<MapEntry> entries;
    bool operator==(const Map&) const;
  };
  struct Optional {
    Box<PropertyValue> value;  // empty for none
    bool operator==(const Optional&) const = default;
  };

  using Variant = std::variant<Zero, Bool, Byte, Int32, Int64, Float, Double2, Name, TextNone, TextBase,
                               TextStringTable, SoftObjectPath, Struct, Array, Set, Map, Optional>;
  Variant v;

  PropertyValue() = default;
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Variant, T&&>>>
  PropertyValue(T&& alternative) : v(std::forward<T>(alternative)) {}

  // A deep copy that shares nothing with this value.
  PropertyValue clone() const;

  template <typename T>
  const T* as() const { return std::get_if<T>(&v); }
  template <typename T>
  T* as() { return std::get_if<T>(&v); }

  bool operator==(const PropertyValue&) const = default;
};

struct StructField {
  std::uint64_t index = 0;
  PropertyValue value;
  bool operator==(const StructField&) const = default;
};

struct MapEntry {
  PropertyValue key;
  PropertyValue value;
  bool operator==(const MapEntry&) const = default;
};

inline PropertyValue PropertyValue::clone() const { return *this; }

// A Struct field list, ascending by property index.
using StructFields = std::vector<StructField>;

// One row of a DataTable: its name in the package NameMap and its row struct.
struct DataTableRow {
  FName name;
  StructFields fields;
  bool operator==(const DataTableRow&) const = default;
};

// A decoded DataTable export: the 10 leading bytes carried unchanged, then the rows in stored order.
struct DataTableExport {
  std::array<std::uint8_t, 10> prefix{};
  std::vector<DataTableRow> rows;
  bool operator==(const DataTableExport&) const = default;
};

// Puts `value` at `index`: replaces the field of that index, or inserts it at its ordered place.
void set_struct_field(StructFields& fields, std::uint64_t index, PropertyValue value);

// The value of the first field with `index`, or none.
const PropertyValue* find_struct_field(const StructFields& fields, std::uint64_t index);
PropertyValue* find_struct_field(StructFields& fields, std::uint64_t index);

}  // namespace kdx
