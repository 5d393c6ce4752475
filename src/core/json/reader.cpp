/*
 * Reads JSON from one byte buffer by pulling values in the order the caller expects them: the
 * typed readers (read_u32, read_string, read_record, read_map, read_enum, read_tagged and the
 * read_json_value overloads) peek past whitespace, check the first byte and consume the value, so
 * index_ only moves forward. Failures carry a line and column computed from the byte index, except
 * over text re-serialized from a buffered JsonValue. Containers go through within, which spends
 * one level of remaining_depth_ and always looks for the closing bracket; record-level failures
 * built by custom get, through locate, the place where that search stopped. Values nobody asked
 * for are passed over by skip_value without recursion.
 */
#include "core/json/reader.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/json/unexpected.hpp"

namespace kdx {
namespace {

// The fixed failure texts, shared so that every path meeting a given failure reports it in the
// same words.
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedCommaBracket = "expected `,` or `]`";
constexpr const char* kExpectedCommaBrace = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

constexpr int kNestingLimit = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is not a hex digit; decode_hex_escape reports it as an invalid escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A record-level failure: it gets its position from the record that reports it.
tl::unexpected<JsonError> custom(std::string text) { return tl::unexpected(JsonError{std::move(text), {}}); }

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  // No names give "nothing".
  if (names.empty()) return "nothing";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

// Pluralised count for length messages: "1 element", "3 elements".
std::string elements(std::size_t count) { return fmt::format("{} element{}", count, count == 1 ? "" : "s"); }

// Whether a well-formed number token whose conversion left the range of a double lies above it
// (rather than below the smallest subnormal): the exponent of its first non-zero digit is positive.
bool above_range(std::string_view token) {
  // The sign is skipped and first_digit_exponent stays LLONG_MIN until a non-zero digit is met.
  // For "1e400" the first digit has exponent 0 and the sum is 400, so the value lies above the
  // range; for "0.0001e-400" the first non-zero digit sits four places after the point (-4) and
  // the sum is -404, below it.
  std::size_t i = token[0] == '-' ? 1 : 0;
  long long first_digit_exponent = LLONG_MIN;
  std::size_t integer_end = i;
  while (integer_end < token.size() && is_digit(token[integer_end])) ++integer_end;
  for (std::size_t k = i; k < integer_end && first_digit_exponent == LLONG_MIN; ++k)
    if (token[k] != '0') first_digit_exponent = static_cast<long long>(integer_end - k) - 1;
  std::size_t k = integer_end;
  if (k < token.size() && token[k] == '.') {
    for (++k; k < token.size() && is_digit(token[k]); ++k)
      if (token[k] != '0' && first_digit_exponent == LLONG_MIN)
        first_digit_exponent = -static_cast<long long>(k - integer_end);
  }
  long long exponent = 0;
  if (k < token.size()) {  // 'e' or 'E'
    ++k;
    bool negative = false;
    if (token[k] == '+' || token[k] == '-') negative = token[k++] == '-';
    // Capped at 2^40 at every step so that a run of thousands of exponent digits cannot overflow;
    // any exponent that large already decides the answer.
    for (; k < token.size(); ++k) exponent = std::min(exponent * 10 + (token[k] - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  // A token of zeros only has no first digit and is never above the range.
  return first_digit_exponent != LLONG_MIN && first_digit_exponent + exponent > 0;
}

}  // namespace

// A parsed number with its kind and the token it came from; read_float reconverts the token at
// 32-bit width and above_range inspects it, while unexpected names the value in "invalid type" and
// "invalid value" messages.
struct JsonReader::Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view token;

  std::string unexpected() const {
    switch (kind) {
      case Kind::Unsigned: return unexpected_integer(std::to_string(unsigned_value));
      case Kind::Signed: return unexpected_integer(std::to_string(signed_value));
      case Kind::Float: break;
    }
    return unexpected_float(float_value);
  }
  double as_double() const {
    switch (kind) {
      case Kind::Unsigned: return static_cast<double>(unsigned_value);
      case Kind::Signed: return static_cast<double>(signed_value);
      case Kind::Float: break;
    }
    return float_value;
  }
};

JsonReader::JsonReader(std::string_view bytes) : in_(bytes) {}

JsonReader::JsonReader(std::span<const std::uint8_t> bytes)
    : in_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

// Re-serializes the buffered value into owned_ and reads that text; in_ views owned_, so owned_
// must be declared before in_ to be built first.
JsonReader::JsonReader(const JsonValue& buffered) : owned_(buffered.to_json()), in_(owned_), buffered_(true) {}

// ---- positions and errors ----

JsonPosition JsonReader::position_of(std::size_t index) const {
  JsonPosition position;
  for (std::size_t i = 0; i < index; ++i) {
    if (in_[i] == '\n') {
      ++position.line;
      position.column = 0;
    } else {
      ++position.column;
    }
  }
  return position;
}

JsonError JsonReader::error_at(std::size_t index, std::string text) const {
  // No position for buffered input: its text is a re-serialization, so its lines and columns would
  // not point into the document that was read.
  if (buffered_) return {std::move(text), {}};
  return {std::move(text), position_of(index)};
}

// Errors found after consuming the offending byte point at it; errors found by looking ahead point
// at the byte looked at.
JsonError JsonReader::error(std::string text) const { return error_at(index_, std::move(text)); }

// The byte looked at is not yet consumed, so one is added to reach the same column error gives a
// consumed byte: in "[1 2]" the '2' at index 3 is reported at column 4, its column counted from 1.
// At the end of the input the index stops at the size.
JsonError JsonReader::peek_error(std::string text) const {
  return error_at(std::min(in_.size(), index_ + 1), std::move(text));
}

JsonError JsonReader::locate(JsonError e) const {
  // An error that already has a position, from an inner reader, keeps it; only positionless ones,
  // such as those from custom, get the current one.
  if (!e.position && !buffered_) e.position = position_of(index_);
  return e;
}

JsonError JsonReader::error_here(std::string text) const { return error(std::move(text)); }

// ---- bytes ----

std::optional<char> JsonReader::peek() {
  // Skips only the four JSON whitespace bytes and leaves index_ on the byte it returns,
  // unconsumed.
  while (index_ < in_.size()) {
    const char c = in_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++index_;
  }
  return std::nullopt;
}

JsonStatus JsonReader::parse_ident(std::string_view rest) {
  // The first letter was consumed by the caller; each following byte is consumed before it is
  // compared, so a mismatch points at that byte, and input that ends early reads as the end of a
  // value.
  for (char expected : rest) {
    if (index_ == in_.size()) return tl::unexpected(error(kEofValue));
    if (in_[index_++] != expected) return tl::unexpected(error(kExpectedIdent));
  }
  return {};
}

JsonStatus JsonReader::finish() {
  // Called after the top-level value; anything but whitespace after it fails at its first byte.
  if (peek()) return tl::unexpected(peek_error(kTrailingCharacters));
  return {};
}

// ---- numbers ----

// Checks the syntax of one number at the reader's position and moves past it. A skipped value
// reports an early end as an invalid number, a read value as the end of the input.
JsonStatus JsonReader::scan_number(bool skipping) {
  // The JSON grammar: an optional minus, either a lone 0 or digits without a leading zero, an
  // optional fraction with at least one digit, and an optional exponent with an optional sign and
  // at least one digit.
  const char* early_end = skipping ? kInvalidNumber : kEofValue;
  auto digit_at = [&](std::size_t i) { return i < in_.size() && is_digit(in_[i]); };
  if (index_ < in_.size() && in_[index_] == '-') ++index_;
  if (index_ == in_.size()) return tl::unexpected(error(early_end));
  const char first = in_[index_++];
  if (first == '0') {
    // "01" fails here, pointing at the '1'.
    if (digit_at(index_)) return tl::unexpected(peek_error(kInvalidNumber));
  } else if (is_digit(first)) {
    while (digit_at(index_)) ++index_;
  } else {
    return tl::unexpected(error(kInvalidNumber));
  }
  if (index_ < in_.size() && in_[index_] == '.') {
    const std::size_t start = ++index_;
    while (digit_at(index_)) ++index_;
    // "1.x" fails as an invalid number; "1." at the end of the input fails as the early end of the
    // caller's kind.
    if (index_ == start) return tl::unexpected(peek_error(index_ < in_.size() ? kInvalidNumber : early_end));
  }
  if (index_ < in_.size() && (in_[index_] == 'e' || in_[index_] == 'E')) {
    ++index_;
    if (index_ < in_.size() && (in_[index_] == '+' || in_[index_] == '-')) ++index_;
    if (index_ == in_.size()) return tl::unexpected(error(early_end));
    if (!is_digit(in_[index_++])) return tl::unexpected(error(kInvalidNumber));
    while (digit_at(index_)) ++index_;
  }
  return {};
}

// A number as the document holds it: a non-negative integer that fits 64 bits, a negative one that
// fits, or else a float ("-0" included). A float beyond the 64-bit range fails.
JsonResult<JsonReader::Number> JsonReader::parse_number() {
  const std::size_t start = index_;
  KDX_TRY(scan_number(false));
  Number n;
  n.token = in_.substr(start, index_ - start);
  const bool negative = n.token[0] == '-';
  // Only a token without '.', 'e' or 'E' can be an integer; from_chars fails for magnitudes beyond
  // 2^64 - 1, which then read as floats.
  if (n.token.find_first_of(".eE") == std::string_view::npos) {
    const std::string_view digits = n.token.substr(negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec == std::errc{}) {
      constexpr std::uint64_t kSignedLimit = std::uint64_t{1} << 63;
      if (!negative) {
        n.unsigned_value = magnitude;
        return n;
      }
      // Zero is left to the float path so that "-0" keeps its sign as -0.0; 2^63 is handled apart
      // because negating it as a signed value would overflow, so "-9223372036854775808" becomes
      // the lowest int64 while a magnitude one larger becomes a float.
      if (magnitude != 0 && magnitude <= kSignedLimit) {
        n.kind = Number::Kind::Signed;
        n.signed_value = magnitude == kSignedLimit ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude);
        return n;
      }
    }
  }
  n.kind = Number::Kind::Float;
  auto result = std::from_chars(n.token.data(), n.token.data() + n.token.size(), n.float_value);
  // from_chars leaves the value unset when the result is out of range: "1e400" fails as number out
  // of range, while "1e-400" and "-1e-400" become 0.0 and -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    if (above_range(n.token)) return tl::unexpected(error(kNumberOutOfRange));
    n.float_value = negative ? -0.0 : 0.0;
  }
  return n;
}

template <typename T>
JsonResult<T> JsonReader::read_unsigned(std::string_view expected) {
  // Only a minus or a digit starts a number; any other value is consumed by invalid_type so that
  // it can be named in the error.
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c != '-' && !is_digit(*c)) return tl::unexpected(invalid_type(expected));
  const Number n = KDX_TRY(parse_number());
  // For u32, 4294967296 and -1 fail as "invalid value" and 1.5 as "invalid type"; the error points
  // past the number.
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.unsigned_value <= std::numeric_limits<T>::max()) return static_cast<T>(n.unsigned_value);
      [[fallthrough]];
    case Number::Kind::Signed:
      return tl::unexpected(error(fmt::format("invalid value: {}, expected {}", n.unexpected(), expected)));
    case Number::Kind::Float: break;
  }
  return tl::unexpected(error(fmt::format("invalid type: {}, expected {}", n.unexpected(), expected)));
}

template <typename F>
JsonResult<F> JsonReader::read_float(std::string_view expected) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c != '-' && !is_digit(*c)) return tl::unexpected(invalid_type(expected));
  const Number n = KDX_TRY(parse_number());
  if constexpr (std::is_same_v<F, double>) {
    // Integers are read as floats too, through as_double.
    return n.as_double();
  } else {
    // The nearest 32-bit value of the decimal text itself, not of its 64-bit rounding.
    float value = 0;
    if (std::from_chars(n.token.data(), n.token.data() + n.token.size(), value).ec == std::errc{}) return value;
    // Parsing at 32 bits fails here only when the value leaves float's range, which parse_number
    // allowed at 64 bits: "1e39" becomes infinity and "1e-50" zero, each with the token's sign.
    const double wide = n.as_double();
    if (std::fabs(wide) < 1.0) return static_cast<float>(std::copysign(0.0, wide));
    return static_cast<float>(std::copysign(std::numeric_limits<double>::infinity(), wide));
  }
}

JsonResult<std::uint32_t> JsonReader::read_u32() { return read_unsigned<std::uint32_t>("u32"); }
JsonResult<std::uint64_t> JsonReader::read_u64() { return read_unsigned<std::uint64_t>("u64"); }
JsonResult<float> JsonReader::read_f32() { return read_float<float>("f32"); }
JsonResult<double> JsonReader::read_f64() { return read_float<double>("f64"); }

// ---- strings ----

// Moves past the bytes of a string that stand for themselves: up to its closing quote, an escape,
// a control character or the end of the input.
std::string_view JsonReader::plain_run() {
  // Bytes of 0x80 and above pass as plain here; their UTF-8 is checked once the string closes.
  const std::size_t start = index_;
  while (index_ < in_.size() && in_[index_] != '"' && in_[index_] != '\\' &&
         static_cast<unsigned char>(in_[index_]) >= 0x20)
    ++index_;
  return in_.substr(start, index_ - start);
}

// Reads the rest of a string whose opening quote has been consumed.
JsonResult<std::string> JsonReader::parse_string() {
  std::string out;
  for (;;) {
    out.append(plain_run());
    if (index_ == in_.size()) return tl::unexpected(error(kEofString));
    const char c = in_[index_++];
    if (c == '"') {
      // UTF-8 is checked over the whole decoded text when the closing quote arrives, so the error
      // points just past that quote.
      if (!is_valid_utf8(out)) return tl::unexpected(error(kInvalidCodePoint));
      return out;
    }
    // Any other byte that ended the plain run is a control character below 0x20.
    if (c != '\\') return tl::unexpected(error(kControlCharacter));
    KDX_TRY(parse_escape(&out));
  }
}

// Passes over the rest of a string without keeping it: escapes are checked for their form only,
// the bytes between them as UTF-8 with the same error as a string that is read. An escape always
// stands for whole characters, so checking each run of plain bytes alone checks the whole text.
JsonStatus JsonReader::skip_string() {
  bool valid = true;
  for (;;) {
    // plain_run is called on the left so that an earlier failure never short-circuits it away; the
    // failure waits for the closing quote, where parse_string would report it too.
    valid = is_valid_utf8(plain_run()) && valid;
    if (index_ == in_.size()) return tl::unexpected(error(kEofString));
    const char c = in_[index_];
    if (c == '"') {
      ++index_;
      if (!valid) return tl::unexpected(error(kInvalidCodePoint));
      return {};
    }
    if (c != '\\') return tl::unexpected(error(kControlCharacter));
    ++index_;
    KDX_TRY(parse_escape(nullptr));
  }
}

// One escape after its backslash; `out` receives the character, or is null when skipping.
JsonStatus JsonReader::parse_escape(std::string* out) {
  if (index_ == in_.size()) return tl::unexpected(error(kEofString));
  const char c = in_[index_++];
  char plain = 0;
  switch (c) {
    case '"': case '\\': case '/': plain = c; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u':
      if (out) return parse_unicode_escape(*out);
      // The code unit is dropped, so a skipped escape is checked for its four hex digits only.
      return decode_hex_escape().map([](std::uint16_t) {});
    default: return tl::unexpected(error(kInvalidEscape));
  }
  if (out) *out += plain;
  return {};
}

JsonResult<std::uint16_t> JsonReader::decode_hex_escape() {
  if (in_.size() - index_ < 4) {
    index_ = in_.size();
    return tl::unexpected(error(kEofString));
  }
  std::uint16_t n = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(in_[index_++]);
    if (digit < 0) return tl::unexpected(error(kInvalidEscape));
    // Four hex digits fill exactly 16 bits.
    n = static_cast<std::uint16_t>(n * 16 + digit);
  }
  return n;
}

// \uXXXX after its "\u": a character, or a UTF-16 surrogate pair written as two escapes.
JsonStatus JsonReader::parse_unicode_escape(std::string& out) {
  const std::uint16_t lead = KDX_TRY(decode_hex_escape());
  // A trailing surrogate with no lead before it fails; any non-surrogate code unit is a whole
  // character.
  if (lead >= 0xDC00 && lead <= 0xDFFF) return tl::unexpected(error(kLoneSurrogate));
  if (lead < 0xD800 || lead > 0xDBFF) {
    append_utf8(out, lead);
    return {};
  }
  for (char expected : {'\\', 'u'}) {
    if (index_ == in_.size()) return tl::unexpected(error(kEofString));
    if (in_[index_++] != expected) return tl::unexpected(error(kUnexpectedEndOfHexEscape));
  }
  const std::uint16_t trail = KDX_TRY(decode_hex_escape());
  if (trail < 0xDC00 || trail > 0xDFFF) return tl::unexpected(error(kLoneSurrogate));
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(lead - 0xD800) << 10) | (trail - 0xDC00)));
  return {};
}

JsonResult<std::string> JsonReader::read_string_as(std::string_view expected) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  // expected names the wanted type in the invalid-type message, such as "variant identifier" for
  // enumerations.
  if (*c != '"') return tl::unexpected(invalid_type(expected));
  ++index_;
  return parse_string();
}

JsonResult<std::string> JsonReader::read_string() { return read_string_as("a string"); }

// ---- scalars ----

JsonResult<bool> JsonReader::read_bool() {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c != 't' && *c != 'f') return tl::unexpected(invalid_type("a boolean"));
  ++index_;
  // Only the first letter decides which word must follow, so "tx" fails as expected ident.
  KDX_TRY(parse_ident(*c == 't' ? "rue" : "alse"));
  return *c == 't';
}

JsonResult<bool> JsonReader::read_null() {
  // Consumes nothing when the value is not null, so a caller can try null first and then read the
  // value itself; a value starting with 'n' that is not "null" fails.
  if (peek() != 'n') return false;
  ++index_;
  KDX_TRY(parse_ident("ull"));
  return true;
}

// The value at hand is of the wrong kind: names what it is (consuming a scalar to do so).
JsonError JsonReader::invalid_type(std::string_view expected) {
  std::string found;
  // At the end of the input peek gives nothing and '\0' falls to the expected-value failure.
  const char c = peek().value_or('\0');
  switch (c) {
    case 'n':
    case 't':
    case 'f': {
      ++index_;
      const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
      // A malformed scalar reports its own syntax error instead of the type mismatch.
      if (auto ident = parse_ident(rest); !ident) return ident.error();
      found = c == 'n' ? "null" : unexpected_bool(c == 't');
      break;
    }
    case '"': {
      ++index_;
      auto text = parse_string();
      if (!text) return text.error();
      found = unexpected_string(*text);
      break;
    }
    // Containers are named without being consumed.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (c != '-' && !is_digit(c)) return peek_error(kExpectedValue);
      auto n = parse_number();
      if (!n) return n.error();
      found = n->unexpected();
    }
  }
  return error(fmt::format("invalid type: {}, expected {}", found, expected));
}

// ---- containers ----

// Runs `body` inside the object or array that opens at the reader's position, under the nesting
// limit. The closing bracket is looked for even after a failure, since that moves the position at
// which a record-level failure is reported.
template <typename Body>
JsonStatus JsonReader::within(char bracket, Body&& body) {
  // The depth is spent before the bracket is consumed, so the limit fails pointing at the bracket
  // itself; after the body it is given back whether or not the body succeeded.
  if (--remaining_depth_ == 0) return tl::unexpected(peek_error(kRecursionLimit));
  ++index_;
  JsonStatus status = body();
  ++remaining_depth_;
  JsonStatus end = bracket == '{' ? end_map() : end_seq();
  // The body's error wins; the end's error counts only when the body succeeded yet stopped before
  // the bracket, as a record array does when the document holds more elements than fields.
  return status ? end : status;
}

JsonStatus JsonReader::end_map() {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofObject));
  if (*c == '}') {
    ++index_;
    return {};
  }
  // A comma left before the closing brace reads as a trailing comma, any other byte as trailing
  // characters.
  return tl::unexpected(peek_error(*c == ',' ? kTrailingComma : kTrailingCharacters));
}

JsonStatus JsonReader::end_seq() {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofList));
  if (*c == ']') {
    ++index_;
    return {};
  }
  if (*c == ',') {
    ++index_;
    // In "[1,2,3]" read as a two-field record, the comma after 2 is consumed and the 3 fails as
    // trailing characters; in "[1,2,]" the ']' fails as a trailing comma.
    if (peek() == ']') return tl::unexpected(peek_error(kTrailingComma));
  }
  return tl::unexpected(peek_error(kTrailingCharacters));
}

JsonStatus JsonReader::read_colon() {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofObject));
  if (*c != ':') return tl::unexpected(peek_error(kExpectedColon));
  ++index_;
  return {};
}

JsonResult<std::optional<std::string>> JsonReader::next_key(bool& first) {
  // first is shared across the calls for one object: the first key needs no comma, every later one
  // needs one. The closing brace is left for end_map to consume, so "{}" and "{"a":1}" both end
  // with nullopt.
  auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofObject));
  if (*c == '}') return std::nullopt;
  if (*c == ',' && !first) {
    ++index_;
    c = peek();
  } else if (first) {
    first = false;
  } else {
    return tl::unexpected(peek_error(kExpectedCommaBrace));
  }
  if (!c) return tl::unexpected(peek_error(kEofValue));
  // "{"a":1,}" fails here as a trailing comma.
  if (*c == '}') return tl::unexpected(peek_error(kTrailingComma));
  if (*c != '"') return tl::unexpected(peek_error(kKeyMustBeString));
  ++index_;
  return parse_string();
}

JsonResult<bool> JsonReader::has_next_element(bool& first) {
  // The same pattern for arrays: ']' is left unconsumed for end_seq, a comma is required between
  // elements, and one right before ']' fails.
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofList));
  if (*c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*c != ',') return tl::unexpected(peek_error(kExpectedCommaBracket));
  ++index_;
  const auto next = peek();
  if (!next) return tl::unexpected(peek_error(kEofValue));
  if (*next == ']') return tl::unexpected(peek_error(kTrailingComma));
  return true;
}

JsonStatus JsonReader::read_array(std::string_view expected, const std::function<JsonStatus(JsonReader&)>& element) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c != '[') return tl::unexpected(invalid_type(expected));
  JsonStatus status = within('[', [&]() -> JsonStatus {
    bool first = true;
    while (KDX_TRY(has_next_element(first))) KDX_TRY(element(*this));
    return {};
  });
  // locate gives custom errors raised by the element callback the position where the closing
  // bracket was looked for.
  if (!status) return tl::unexpected(locate(status.error()));
  return status;
}

JsonStatus JsonReader::read_map(std::string_view expected,
                                const std::function<JsonStatus(JsonReader&, std::string)>& entry) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c != '{') return tl::unexpected(invalid_type(expected));
  JsonStatus status = within('{', [&]() -> JsonStatus {
    bool first = true;
    // Keys reach entry as they come, duplicates included; the string-map overload below keeps the
    // last.
    while (auto key = KDX_TRY(next_key(first))) {
      KDX_TRY(read_colon());
      KDX_TRY(entry(*this, std::move(*key)));
    }
    return {};
  });
  if (!status) return tl::unexpected(locate(status.error()));
  return status;
}

// ---- records ----

JsonStatus JsonReader::read_record(std::string_view expected, std::span<const JsonField> fields) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  JsonStatus status;
  // A record may be an object with named fields or an array holding them in field order.
  if (*c == '{') status = within('{', [&] { return read_record_object(fields); });
  else if (*c == '[') status = within('[', [&] { return read_record_array(expected, fields); });
  else return tl::unexpected(invalid_type(expected));
  if (!status) return tl::unexpected(locate(status.error()));
  return status;
}

JsonStatus JsonReader::read_record_object(std::span<const JsonField> fields) {
  std::vector<bool> seen(fields.size());
  bool first = true;
  while (auto key = KDX_TRY(next_key(first))) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i].name != *key) ++i;
    if (i == fields.size()) {
      // Unknown keys are skipped with their values, so repeats among them are not noticed.
      KDX_TRY(read_colon());
      KDX_TRY(skip_value());
      continue;
    }
    // A second occurrence of a known field fails even when the first was valid.
    if (seen[i]) return custom(fmt::format("duplicate field `{}`", fields[i].name));
    seen[i] = true;
    KDX_TRY(read_colon());
    KDX_TRY(fields[i].read(*this));
  }
  // Optional and Defaulted fields may be missing; the first missing Required one, in field order,
  // is reported.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!seen[i] && fields[i].presence == JsonPresence::Required)
      return custom(fmt::format("missing field `{}`", fields[i].name));
  return {};
}

JsonStatus JsonReader::read_record_array(std::string_view expected, std::span<const JsonField> fields) {
  bool first = true;
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!KDX_TRY(has_next_element(first))) {
      // An array may end early only where the remaining fields may be absent: with three Required
      // fields, "[1]" fails as "invalid length 1, expected <expected> with 3 elements".
      if (fields[i].presence == JsonPresence::Optional || fields[i].presence == JsonPresence::Defaulted) continue;
      return custom(fmt::format("invalid length {}, expected {} with {}", i, expected, elements(fields.size())));
    }
    KDX_TRY(fields[i].read(*this));
    ++consumed;
  }
  if (!buffered_) return {};  // the closing bracket reports further elements
  // Buffered input has no position to point at, so the extra elements are counted instead: four
  // elements for a two-field record give "invalid length 4, expected 2 elements in sequence".
  std::size_t remaining = 0;
  while (KDX_TRY(has_next_element(first))) {
    KDX_TRY(skip_value());
    ++remaining;
  }
  if (remaining == 0) return {};
  return custom(fmt::format("invalid length {}, expected {} in sequence", consumed + remaining, elements(consumed)));
}

// ---- enumerations ----

JsonResult<std::size_t> JsonReader::read_identifier(std::span<const std::string_view> texts) {
  // Returns the index of the matching text; an unknown text is shortened for the message and the
  // known ones listed.
  const std::string text = KDX_TRY(read_string_as("variant identifier"));
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return i;
  return tl::unexpected(error(fmt::format("unknown variant `{}`, expected {}", cut_for_message(text), one_of(texts))));
}

JsonResult<std::size_t> JsonReader::read_enum_object(std::span<const std::string_view> texts) {
  const std::size_t index = KDX_TRY(read_identifier(texts));
  KDX_TRY(read_colon());
  // An enumeration written as an object holds one entry, its variant name mapped to null.
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c != 'n') return tl::unexpected(invalid_type("unit"));
  ++index_;
  KDX_TRY(parse_ident("ull"));
  return index;
}

JsonResult<std::size_t> JsonReader::read_enum(std::span<const std::string_view> texts) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  if (*c == '"') return read_identifier(texts);
  if (*c != '{') return tl::unexpected(peek_error(kExpectedValue));
  // Depth is handled by hand rather than through within, since the closing brace reports its own
  // failures: a second entry fails as expected value.
  if (--remaining_depth_ == 0) return tl::unexpected(peek_error(kRecursionLimit));
  ++index_;
  auto index = read_enum_object(texts);
  // The depth is restored before the result is examined, so a failing entry leaves it as it was.
  ++remaining_depth_;
  if (!index) return index;
  const auto end = peek();
  if (!end) return tl::unexpected(error(kEofObject));
  if (*end != '}') return tl::unexpected(error(kExpectedValue));
  ++index_;
  return index;
}

// ---- buffered values ----

JsonResult<JsonValue> JsonReader::read_value() {
  // Builds a JsonValue tree by recursion; the nesting limit in within bounds that recursion.
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  JsonValue value;
  switch (*c) {
    case 'n':
    case 't':
    case 'f':
      ++index_;
      KDX_TRY(parse_ident(*c == 'n' ? "ull" : *c == 't' ? "rue" : "alse"));
      value.kind = *c == 'n' ? JsonValue::Kind::Null : JsonValue::Kind::Bool;
      value.boolean = *c == 't';
      return value;
    case '"':
      ++index_;
      value.kind = JsonValue::Kind::String;
      value.text = KDX_TRY(parse_string());
      return value;
    case '[': {
      value.kind = JsonValue::Kind::Array;
      JsonStatus status = within('[', [&]() -> JsonStatus {
        bool first = true;
        while (KDX_TRY(has_next_element(first))) value.items.push_back(KDX_TRY(read_value()));
        return {};
      });
      if (!status) return tl::unexpected(locate(status.error()));
      return value;
    }
    case '{': {
      value.kind = JsonValue::Kind::Object;
      JsonStatus status = within('{', [&]() -> JsonStatus {
        bool first = true;
        while (auto key = KDX_TRY(next_key(first))) {
          KDX_TRY(read_colon());
          // The item is read before its key is stored, so keys and items stay the same length when
          // reading fails; keys keep document order and repeats.
          value.items.push_back(KDX_TRY(read_value()));
          value.keys.push_back(std::move(*key));
        }
        return {};
      });
      if (!status) return tl::unexpected(locate(status.error()));
      return value;
    }
    default: break;
  }
  // Whatever is not a literal, a string or a container must be a number.
  if (*c != '-' && !is_digit(*c)) return tl::unexpected(peek_error(kExpectedValue));
  const Number n = KDX_TRY(parse_number());
  switch (n.kind) {
    case Number::Kind::Unsigned:
      value.kind = JsonValue::Kind::Unsigned;
      value.unsigned_value = n.unsigned_value;
      break;
    case Number::Kind::Signed:
      value.kind = JsonValue::Kind::Signed;
      value.signed_value = n.signed_value;
      break;
    case Number::Kind::Float:
      value.kind = JsonValue::Kind::Float;
      value.float_value = n.float_value;
      break;
  }
  return value;
}

JsonResult<JsonReader::Tagged> JsonReader::read_tagged(std::string_view expected, std::string_view tag,
                                                       std::span<const std::string_view> variants) {
  const auto c = peek();
  if (!c) return tl::unexpected(peek_error(kEofValue));
  Tagged out;
  JsonStatus status;
  // The tag names the variant; every other entry or element is buffered into rest as a JsonValue,
  // which the constructor taking a JsonValue can read again.
  if (*c == '{') status = within('{', [&] { return read_tagged_object(tag, variants, out); });
  else if (*c == '[') status = within('[', [&] { return read_tagged_array(tag, variants, out); });
  else return tl::unexpected(invalid_type(expected));
  if (!status) return tl::unexpected(locate(status.error()));
  return out;
}

JsonStatus JsonReader::read_tagged_object(std::string_view tag, std::span<const std::string_view> variants,
                                          Tagged& out) {
  out.rest.kind = JsonValue::Kind::Object;
  bool first = true;
  // The tag may stand anywhere among the keys; a second tag fails, and an object without one fails
  // as a missing field.
  bool tagged = false;
  while (auto key = KDX_TRY(next_key(first))) {
    if (*key == tag) {
      if (tagged) return custom(fmt::format("duplicate field `{}`", tag));
      KDX_TRY(read_colon());
      out.variant = KDX_TRY(read_identifier(variants));
      tagged = true;
      continue;
    }
    KDX_TRY(read_colon());
    out.rest.items.push_back(KDX_TRY(read_value()));
    out.rest.keys.push_back(std::move(*key));
  }
  if (!tagged) return custom(fmt::format("missing field `{}`", tag));
  return {};
}

JsonStatus JsonReader::read_tagged_array(std::string_view tag, std::span<const std::string_view> variants,
                                         Tagged& out) {
  out.rest.kind = JsonValue::Kind::Array;
  bool first = true;
  // In the array form the tag is the first element; an empty array lacks it.
  if (!KDX_TRY(has_next_element(first))) return custom(fmt::format("missing field `{}`", tag));
  out.variant = KDX_TRY(read_identifier(variants));
  while (KDX_TRY(has_next_element(first))) out.rest.items.push_back(KDX_TRY(read_value()));
  return {};
}

// ---- skipping ----

// Passes over one value with an explicit stack of open brackets, so any depth is safe.
JsonStatus JsonReader::skip_value() {
  // open holds the frames outside the one just entered; enclosing is the frame of the value now
  // being passed. After each value a comma leads to the next item of its frame, or closing
  // brackets close frames until none are left. In "[1,{}]": '[' opens a frame, the 1 is followed
  // by a comma, '{' pushes '[' and opens its own frame, '}' closes it, '[' is popped and ']'
  // closes it, ending the value.
  std::vector<char> open;
  std::optional<char> enclosing;
  for (;;) {
    const auto c = peek();
    if (!c) return tl::unexpected(peek_error(kEofValue));
    std::optional<char> opened;
    switch (*c) {
      case 'n': ++index_; KDX_TRY(parse_ident("ull")); break;
      case 't': ++index_; KDX_TRY(parse_ident("rue")); break;
      case 'f': ++index_; KDX_TRY(parse_ident("alse")); break;
      case '"': ++index_; KDX_TRY(skip_string()); break;
      case '[':
      case '{':
        if (enclosing) open.push_back(*enclosing);
        enclosing.reset();
        ++index_;
        opened = *c;
        break;
      default:
        if (*c != '-' && !is_digit(*c)) return tl::unexpected(peek_error(kExpectedValue));
        KDX_TRY(scan_number(true));
    }
    // Right after an opening bracket no comma may follow: the container is either empty and closed
    // at once or holds a first item.
    bool accept_comma = true;
    char frame = 0;
    if (opened) {
      accept_comma = false;
      frame = *opened;
    } else if (enclosing) {
      frame = *enclosing;
      enclosing.reset();
    } else if (!open.empty()) {
      frame = open.back();
      open.pop_back();
    } else {
      // A scalar outside any container is the whole value.
      return {};
    }
    for (;;) {
      const auto d = peek();
      if (d == ',' && accept_comma) {
        ++index_;
        break;
      }
      const bool closes = (d == ']' && frame == '[') || (d == '}' && frame == '{');
      if (!closes) {
        if (!d) return tl::unexpected(peek_error(frame == '[' ? kEofList : kEofObject));
        if (accept_comma) return tl::unexpected(peek_error(frame == '[' ? kExpectedCommaBracket : kExpectedCommaBrace));
        break;
      }
      ++index_;
      if (open.empty()) return {};
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    }
    // Each item of an object starts with a string key and a colon.
    if (frame == '{') {
      auto d = peek();
      if (!d) return tl::unexpected(peek_error(kEofObject));
      if (*d != '"') return tl::unexpected(peek_error(kKeyMustBeString));
      ++index_;
      KDX_TRY(skip_string());
      d = peek();
      if (!d) return tl::unexpected(peek_error(kEofObject));
      if (*d != ':') return tl::unexpected(peek_error(kExpectedColon));
      ++index_;
    }
    enclosing = frame;
  }
}

// ---- member readers by type ----

JsonStatus read_json_value(JsonReader& r, std::string& out) {
  // The read_json_value overloads let a record field pick its reader by the member's type.
  out = KDX_TRY(r.read_string());
  return {};
}

JsonStatus read_json_value(JsonReader& r, bool& out) {
  out = KDX_TRY(r.read_bool());
  return {};
}

JsonStatus read_json_value(JsonReader& r, std::uint32_t& out) {
  out = KDX_TRY(r.read_u32());
  return {};
}

JsonStatus read_json_value(JsonReader& r, std::uint64_t& out) {
  out = KDX_TRY(r.read_u64());
  return {};
}

JsonStatus read_json_value(JsonReader& r, float& out) {
  out = KDX_TRY(r.read_f32());
  return {};
}

JsonStatus read_json_value(JsonReader& r, double& out) {
  out = KDX_TRY(r.read_f64());
  return {};
}

JsonStatus read_json_value(JsonReader& r, std::filesystem::path& out) {
  const std::string text = KDX_TRY(r.read_string());
  // Paths are stored as UTF-8 text and converted through path_from_utf8.
  out = path_from_utf8(text);
  return {};
}

JsonStatus read_json_value(JsonReader& r, std::map<std::string, std::string>& out) {
  // Cleared first so the map holds only the document's entries; insert_or_assign lets a repeated
  // key keep its last value.
  out.clear();
  return r.read_map("a map", [&out](JsonReader& value, std::string key) -> JsonStatus {
    out.insert_or_assign(std::move(key), KDX_TRY(value.read_string()));
    return {};
  });
}

}  // namespace kdx
