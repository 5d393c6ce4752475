#pragma once

#include <span>
#include <string_view>

#include "base/endian.hpp"
#include "registry/byte_cursor.hpp"
#include "registry/error.hpp"
#include "registry/property_value.hpp"

namespace kdx {

// Nested structs deeper than this are refused rather than followed.
inline constexpr int kMaxPropertyDepth = 32;

// The most rows a DataTable export may declare.
inline constexpr std::uint32_t kMaxDataTableRows = 100000;

// Decodes a DataTable export (its 10-byte prefix, row count and rows) against the row schema.
RegistryResult<DataTableExport> read_datatable_export(std::span<const std::uint8_t> bytes,
                                                      std::span<const PropertySchema> schema);
// Encodes a DataTable export; it cannot fail.
Bytes write_datatable_export(const DataTableExport& datatable);

// Reads one unversioned struct (fragment header, zero mask, values) against its field schema.
RegistryResult<StructFields> read_unversioned_struct(ByteCursor& cursor, std::span<const PropertySchema> schema,
                                                     int depth = 0);
// Appends the encoding of a Struct field list (ascending by index).
void write_unversioned_struct(Bytes& out, const StructFields& fields);

// Reads one value of the given schema entry.
RegistryResult<PropertyValue> read_property_value(ByteCursor& cursor, const PropertySchema& schema, int depth = 0);
// Appends the encoding of one value, chosen by its variant alone.
void write_property_value(Bytes& out, const PropertyValue& value);

// Appends a text as an engine string: empty as length 0, ASCII as narrow with a NUL, else UTF-16.
void write_fstring(Bytes& out, std::string_view text);

}  // namespace kdx
