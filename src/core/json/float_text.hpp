#pragma once

#include <string>

namespace kdx {

// The stored form of a float: the shortest digits that read back to the same value at the float's
// own width, in plain notation with a decimal point while the exponent of the first digit lies
// in -6..12 (32-bit) or -5..15 (64-bit), else as d.ddde+N / d.ddde-N. Not finite: "null".
std::string format_json_f32(float value);
std::string format_json_f64(double value);

// The form a number takes inside a reader message: as the stored 64-bit form, but the exponent
// carries no plus sign ("1e16", "1.5e-7").
std::string format_float_in_message(double value);

}  // namespace kdx
