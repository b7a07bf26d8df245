/*
 * Reads JSON straight into typed values and writes values back as JSON text. parse() sets a Reader
 * over the whole input, hands it to a callback and then checks that only whitespace is left. The
 * typed reads skip whitespace, decide on one peeked byte and pass on to the parse functions, which
 * move the shared position. The first failure is stored with its line and column, and typed reads
 * return false from then on, so calls can be chained with &&. Writer keeps a stack of open
 * containers, from which it places commas and indentation.
 */
#include "support/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::support::json {

namespace {

// The fixed messages; ReadError::text adds the position. Messages that quote a value or a name are
// built where they fail.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Takes the int that peek() returns, so the end of input (-1) is not whitespace and ends a
// skipping loop.
bool is_whitespace(int c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The escapes that JSON and debug prints share; empty for other characters.
std::string_view common_escape(std::uint32_t c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

// The text between quotes with the escapes of a debug print: quotation marks, backslashes and
// control characters escaped, everything else as it stands.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const support::DecodedCodePoint step = support::decode_next_code_point(text, i);
    // An undecodable byte is replaced and stepped over alone, so the loop moves on and decoding
    // starts afresh at the next byte.
    if (!step.valid) {
      out += "\\u{fffd}";
      ++i;
      continue;
    }
    const std::uint32_t cp = step.code_point;
    const std::size_t length = step.length;
    if (std::string_view escape = common_escape(cp); !escape.empty())
      out += escape;
    else if (cp == 0)
      out += "\\0";
    else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))
      out += fmt::format("\\u{{{:x}}}", cp);
    else
      out.append(text.substr(i, length));
    i += length;
  }
  out += '"';
  return out;
}

// Words the accepted names for an error: one gives `a`, two give `a` or `b`, and three give one of
// `a`, `b`, `c`.
std::string one_of(std::span<const std::string_view> names) {
  if (names.empty())
    return "";
  if (names.size() == 1)
    return fmt::format("`{}`", names[0]);
  if (names.size() == 2)
    return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

}  // namespace

std::string ReadError::text() const {
  if (line == 0)
    return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

// A number as the reader meets it: an unsigned or a negative integer, or a float.
struct Reader::Number {
  // Tells which of the three values below holds the number; parse_number sets that one and leaves
  // the others alone.
  enum class Kind { Unsigned, Negative, Float } kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0;

  // Words the number for an "invalid type" or "invalid value" message. A float goes through
  // format_float, so 1.0 stays "1.0" and can be told from the integer 1.
  std::string unexpected() const {
    switch (kind) {
      case Kind::Unsigned:
        return fmt::format("integer `{}`", unsigned_value);
      case Kind::Negative:
        return fmt::format("integer `{}`", negative_value);
      case Kind::Float:
        return fmt::format("floating point `{}`", format_float(float_value));
    }
    return {};
  }
};

Reader::Reader(std::string_view input, Source source) : input_(input), source_(source) {}

// Returns the next byte without consuming it, or -1 at the end. The cast to unsigned char keeps
// bytes from 0x80 up positive, so none is mistaken for the end. peeked_ records that a byte was
// looked at, which moves the error positions of a stream source.
int Reader::peek() {
  if (pos_ >= input_.size())
    return -1;
  peeked_ = true;
  return static_cast<unsigned char>(input_[pos_]);
}

// Call this after peek() has shown a byte: it does not check for the end itself.
void Reader::eat() {
  ++pos_;
  peeked_ = false;
}

int Reader::next() {
  int c = peek();
  if (c >= 0)
    eat();
  return c;
}

// Returns the first byte that is not whitespace, still unconsumed, or -1 at the end. Callers
// choose by this byte and then eat it themselves.
int Reader::skip_whitespace() {
  int c = peek();
  while (is_whitespace(c)) {
    eat();
    c = peek();
  }
  return c;
}

// A stream source counts a peeked byte as already taken, so its position lies one byte further on
// than that of a text source: with pos_ 4 and a byte peeked at, 5 against 4.
std::size_t Reader::offset_of_position() const {
  if (source_ == Source::Stream && peeked_)
    return std::min(input_.size(), pos_ + 1);
  return pos_;
}

// The position just after the byte being looked at. A stream source has that byte in
// offset_of_position already; for text it is added here, capped at the input's size when nothing
// is left.
std::size_t Reader::offset_of_peek() const {
  if (source_ == Source::Stream)
    return offset_of_position();
  return std::min(input_.size(), pos_ + 1);
}

// Stores the first error and ignores later ones, so a caller that fails again on its way out
// cannot hide the cause. The result is false in both cases, which lets callers return the call
// itself.
bool Reader::fail_at(std::size_t offset, std::string message) {
  if (error_)
    return false;
  ReadError error{std::move(message), 1, 0};
  std::string_view before = input_.substr(0, offset);
  std::size_t last_line_feed = before.rfind('\n');
  error.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  error.column = last_line_feed == std::string_view::npos ? offset : offset - last_line_feed - 1;
  error_ = std::move(error);
  return false;
}

bool Reader::fail(std::string message) {
  return fail_here(std::move(message));
}

// Takes one level of nesting from the budget and fails when it reaches zero: with 2 left, one
// container opens and the next one inside it is refused. This bounds the recursion of nested
// reads. A successful enter is paired with leave() once the container has been read.
bool Reader::enter() {
  if (--remaining_depth_ == 0)
    return fail_peek(std::string(kRecursionLimit));
  return true;
}

// Matches the remaining letters of a literal byte by byte. The mismatched byte is consumed before
// the error is raised, so the position counts it. What follows the literal is left to the caller.
bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    int c = next();
    if (c < 0)
      return fail_here(std::string(kEofValue));
    if (c != static_cast<unsigned char>(expected))
      return fail_here(std::string(kExpectedIdent));
  }
  return true;
}

// null, true or false, starting with `first`, the byte just peeked at.
bool Reader::parse_literal(int first) {
  eat();
  // Whatever is neither n nor t is taken for "false", so callers must have checked that the byte
  // is one of the three.
  return parse_ident(first == 'n' ? "ull" : first == 't' ? "rue" : "alse");
}

bool Reader::parse_hex(std::uint16_t& out) {
  if (input_.size() - pos_ < 4) {
    pos_ = input_.size();
    peeked_ = false;
    return fail_here(std::string(kEofString));
  }
  std::uint16_t value = 0;
  bool ok = true;
  // All four bytes are taken before a bad digit is reported, so the error stands after the whole
  // group. The mask only keeps the arithmetic tidy in that case; value is then dropped.
  for (int k = 0; k < 4; ++k) {
    int digit = support::hex_value(input_[pos_ + k]);
    ok = ok && digit >= 0;
    value = static_cast<std::uint16_t>((value << 4) | (digit & 0xF));
  }
  pos_ += 4;
  peeked_ = false;
  if (!ok)
    return fail_here(std::string(kInvalidEscape));
  out = value;
  return true;
}

// Handles one escape whose backslash is consumed and appends the decoded bytes. On failure out may
// already hold earlier parts of the string.
bool Reader::parse_escape(std::string& out) {
  int c = next();
  switch (c) {
    case -1:
      return fail_here(std::string(kEofString));
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail_here(std::string(kInvalidEscape));
  }
  std::uint16_t first = 0;
  if (!parse_hex(first))
    return false;
  // A trailing surrogate cannot come first, and a leading one needs a partner; values outside both
  // ranges are whole code points.
  if (first >= 0xDC00 && first <= 0xDFFF)
    return fail_here(std::string(kLoneSurrogate));
  if (first < 0xD800 || first > 0xDBFF) {
    support::append_utf8(out, first);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    int d = peek();
    if (d < 0)
      return fail_here(std::string(kEofString));
    eat();
    if (d != expected)
      return fail_here(std::string(kEndOfHexEscape));
  }
  std::uint16_t second = 0;
  if (!parse_hex(second))
    return false;
  if (second < 0xDC00 || second > 0xDFFF)
    return fail_here(std::string(kLoneSurrogate));
  support::append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(first) - 0xD800) << 10) +
                                (static_cast<std::uint32_t>(second) - 0xDC00));
  return true;
}

// Reads the rest of a string whose opening quote is consumed.
bool Reader::parse_string(std::string& out) {
  out.clear();
  return parse_string_appended(out);
}

// Appends behind what out already holds, copying runs of plain bytes in one go and stopping at a
// quote, a backslash or a control byte. When it fails, the part read so far stays in out, so
// callers that must keep out whole read into a value of their own.
bool Reader::parse_string_appended(std::string& out) {
  const std::size_t first = out.size();
  while (true) {
    std::size_t start = pos_;
    while (pos_ < input_.size()) {
      unsigned char c = static_cast<unsigned char>(input_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20)
        break;
      ++pos_;
    }
    out.append(input_.substr(start, pos_ - start));
    // The scan moved pos_ without eat(), so the flag of an earlier peek would no longer fit the
    // position.
    peeked_ = false;
    if (pos_ >= input_.size())
      return fail_here(std::string(kEofString));
    unsigned char c = static_cast<unsigned char>(input_[pos_]);
    eat();
    if (c == '"')
      break;
    if (c != '\\')
      return fail_here(std::string(kControlCharacter));
    if (!parse_escape(out))
      return false;
  }
  // Only the bytes added here are checked, not the ones the caller had before. The check waits for
  // the closing quote because a character's bytes may not be split from one another by the runs
  // above.
  if (!support::is_valid_utf8(std::string_view(out).substr(first)))
    return fail_here(std::string(kInvalidCodePoint));
  return true;
}

bool Reader::skip_string() {
  while (true) {
    while (pos_ < input_.size()) {
      unsigned char c = static_cast<unsigned char>(input_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20)
        break;
      ++pos_;
    }
    peeked_ = false;
    if (pos_ >= input_.size())
      return fail_here(std::string(kEofString));
    unsigned char c = static_cast<unsigned char>(input_[pos_]);
    // Unlike in parse_string_appended, the control byte is not consumed before the error is
    // raised.
    if (c < 0x20)
      return fail_here(std::string(kControlCharacter));
    eat();
    if (c == '"')
      return true;
    int e = next();
    switch (e) {
      case -1:
        return fail_here(std::string(kEofString));
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u': {
        std::uint16_t ignored = 0;
        if (!parse_hex(ignored))
          return false;
        break;
      }
      default:
        return fail_here(std::string(kInvalidEscape));
    }
  }
}

// Reads a number whose sign, if any, is consumed. A negative integer beyond the signed range and
// any integer beyond the unsigned range become floats; so does "-0".
bool Reader::parse_number(bool positive, Number& out, bool check_range) {
  // The text handed to from_chars below must include the minus sign, which the caller has
  // consumed.
  std::size_t start = positive ? pos_ : pos_ - 1;
  int c = next();
  if (c < 0)
    return fail_here(std::string(kEofValue));
  if (!is_digit(c))
    return fail_here(std::string(kInvalidNumber));
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  bool overflowed = false;
  if (c == '0') {
    // A leading zero stands alone: 0, 0.5 and 0e1 pass, 01 does not.
    if (is_digit(peek()))
      return fail_peek(std::string(kInvalidNumber));
  } else {
    while (is_digit(peek())) {
      std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
      // Tests before multiplying whether significand * 10 + digit still fits. With
      // 1844674407370955161 gathered, a next digit 5 gives exactly the largest 64-bit value, and a
      // 6 overflows. Later digits are still consumed, so that the whole number is passed over.
      if (!overflowed && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        overflowed = true;
      if (!overflowed)
        significand = significand * 10 + digit;
      eat();
    }
  }
  // An integer too long for 64 bits is read again from its text as a float.
  bool is_float = overflowed;
  if (peek() == '.') {
    eat();
    is_float = true;
    // A digit must follow the point, so "1." fails; running out of input there has its own
    // message.
    if (!is_digit(peek()))
      return peek() < 0 ? fail_peek(std::string(kEofValue))
                        : fail_peek(std::string(kInvalidNumber));
    while (is_digit(peek()))
      eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    is_float = true;
    if (peek() == '+' || peek() == '-')
      eat();
    int d = next();
    if (d < 0)
      return fail_here(std::string(kEofValue));
    if (!is_digit(d))
      return fail_here(std::string(kInvalidNumber));
    while (is_digit(peek()))
      eat();
  }
  if (!is_float) {
    if (positive) {
      out.kind = Number::Kind::Unsigned;
      out.unsigned_value = significand;
      return true;
    }
    // Zero is left out because an integer cannot hold the sign of "-0"; it falls through to the
    // float below.
    if (significand != 0 && significand <= std::uint64_t{1} << 63) {
      out.kind = Number::Kind::Negative;
      // 2^63 has no positive signed counterpart, so negating it after a cast would overflow; the
      // minimum is named directly.
      out.negative_value = significand == std::uint64_t{1} << 63
                               ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(significand);
      return true;
    }
  }
  out.kind = Number::Kind::Float;
  std::string_view text = input_.substr(start, pos_ - start);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Tiny values read as zero; huge ones are out of range.
    std::size_t first_nonzero = text.find_first_of("123456789");
    std::size_t point = text.find('.');
    std::size_t exponent_at = text.find_first_of("eE");
    std::size_t mantissa_end = exponent_at == std::string_view::npos ? text.size() : exponent_at;
    if (point == std::string_view::npos || point > mantissa_end)
      point = mantissa_end;
    // from_chars does not tell which way the value left the range, so the decimal magnitude is
    // worked out from the text: the distance from the first nonzero digit to the point, plus the
    // exponent. "1e400" gives 1 + 400 = 401, too large; "0.001e-400" gives -3 - 400 = -403, so
    // zero.
    long long magnitude = first_nonzero < point ? static_cast<long long>(point - first_nonzero)
                                                : -static_cast<long long>(first_nonzero - point);
    if (exponent_at != std::string_view::npos) {
      std::string_view exponent = text.substr(exponent_at + 1);
      bool negative = !exponent.empty() && exponent[0] == '-';
      if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
        exponent.remove_prefix(1);
      // The cap keeps an exponent of many digits from overflowing; beyond it the sign of the
      // magnitude is what matters.
      long long e = 0;
      for (char digit : exponent)
        e = std::min<long long>(e * 10 + (digit - '0'), 1'000'000'000LL);
      magnitude += negative ? -e : e;
    }
    // With check_range off, as when a value is skipped, a huge number is accepted and clamped
    // instead of failing.
    if (magnitude > 0) {
      if (check_range)
        return fail_here(std::string(kNumberOutOfRange));
      value = positive ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    } else {
      value = positive ? 0.0 : -0.0;
    }
  }
  out.float_value = value;
  return true;
}

// A number starting with `first`, the byte just peeked at.
bool Reader::parse_any_number(int first, Number& out, bool check_range) {
  if (first == '-') {
    eat();
    return parse_number(false, out, check_range);
  }
  if (is_digit(first))
    return parse_number(true, out, check_range);
  return fail_peek(std::string(kExpectedValue));
}

// Separates the two kinds of failure: a malformed number gets the error of the number grammar,
// while a well-formed value of another kind is described by fail_invalid_type.
bool Reader::read_number(Number& out, std::string_view expected) {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  if (c == '-' || is_digit(c))
    return parse_any_number(c, out, true);
  return fail_invalid_type(expected);
}

// Reports the value found where another kind was expected. A scalar is consumed to describe it,
// and if it turns out malformed, its own syntax error is reported instead. Arrays and objects are
// named from their bracket without being read. The result is false on all paths.
bool Reader::fail_invalid_type(std::string_view expected) {
  if (failed())
    return false;
  int c = skip_whitespace();
  std::string unexpected;
  switch (c) {
    case -1:
      return fail_peek(std::string(kEofValue));
    case 'n':
    case 't':
    case 'f':
      if (!parse_literal(c))
        return false;
      unexpected = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
      break;
    case '"': {
      eat();
      std::string text;
      if (!parse_string(text))
        return false;
      unexpected = "string " + debug_quoted(text);
      break;
    }
    case '[':
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    default: {
      Number number;
      if (!parse_any_number(c, number, true))
        return false;
      unexpected = number.unexpected();
    }
  }
  return fail_here(fmt::format("invalid type: {}, expected {}", unexpected, expected));
}

bool Reader::read(bool& out) {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  if (c != 't' && c != 'f')
    return fail_invalid_type("a boolean");
  if (!parse_literal(c))
    return false;
  out = c == 't';
  return true;
}

// Reads an integer from 0 to max. A negative or too large integer is an "invalid value", a float
// an "invalid type", even when it is whole, such as 5.0. out is written only on success.
bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  Number number;
  if (!read_number(number, expected))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      if (number.unsigned_value > max)
        return fail_here(
            fmt::format("invalid value: {}, expected {}", number.unexpected(), expected));
      out = number.unsigned_value;
      return true;
    case Number::Kind::Negative:
      return fail_here(
          fmt::format("invalid value: {}, expected {}", number.unexpected(), expected));
    case Number::Kind::Float:
      return fail_here(fmt::format("invalid type: {}, expected {}", number.unexpected(), expected));
  }
  return false;
}

namespace {

// The type name that range errors show for the target.
template <typename T>
constexpr std::string_view unsigned_name() {
  if constexpr (sizeof(T) == 1)
    return "u8";
  else if constexpr (sizeof(T) == 2)
    return "u16";
  else
    return "u32";
}

}  // namespace

// Shares one range check between the small unsigned types: for the 8-bit one, 300 gives "invalid
// value: integer `300`, expected u8". The cast cannot lose bits after that check.
template <typename T>
bool Reader::read_narrow(T& out) {
  std::uint64_t value = 0;
  if (!read_unsigned(value, std::numeric_limits<T>::max(), unsigned_name<T>()))
    return false;
  out = static_cast<T>(value);
  return true;
}

bool Reader::read(std::uint8_t& out) {
  return read_narrow(out);
}
bool Reader::read(std::uint16_t& out) {
  return read_narrow(out);
}
bool Reader::read(std::uint32_t& out) {
  return read_narrow(out);
}

bool Reader::read(std::uint64_t& out) {
  return read_unsigned(out, std::numeric_limits<std::uint64_t>::max(), "u64");
}

// Accepts both integer kinds, since a number without a minus sign arrives as unsigned even when
// the target is signed.
bool Reader::read(std::int64_t& out) {
  Number number;
  if (!read_number(number, "i64"))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // Must be checked before the cast: 9223372036854775808 fits the unsigned kind but not this
      // type.
      if (number.unsigned_value >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail_here(fmt::format("invalid value: {}, expected i64", number.unexpected()));
      out = static_cast<std::int64_t>(number.unsigned_value);
      return true;
    case Number::Kind::Negative:
      out = number.negative_value;
      return true;
    case Number::Kind::Float:
      return fail_here(fmt::format("invalid type: {}, expected i64", number.unexpected()));
  }
  return false;
}

// Consumes the opening quote and leaves the position at the first byte of the content, where the
// parse functions for strings expect it.
bool Reader::open_string(std::string_view expected) {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  if (c != '"')
    return fail_invalid_type(expected);
  eat();
  return true;
}

bool Reader::read_text(std::string& out, std::string_view expected) {
  return open_string(expected) && parse_string(out);
}

bool Reader::read_text_appended(std::string& out, std::string_view expected) {
  return open_string(expected) && parse_string_appended(out);
}

bool Reader::read(std::string& out) {
  return read_text(out, "a string");
}

// Reads into a list of its own and moves it over on success, so a failure halfway leaves out as it
// was.
bool Reader::read(condensa::TextList& out) {
  condensa::TextList items;
  const bool ok = read_array([&](Reader& reader) {
    // The string is decoded straight into the list's byte store; end_text then closes the entry.
    // On failure the unfinished entry goes away with items.
    if (!reader.read_text_appended(items.open_bytes(), "a string"))
      return false;
    items.end_text();
    return true;
  });
  if (ok)
    out = std::move(items);
  return ok;
}

bool Reader::read(std::filesystem::path& out) {
  std::string text;
  if (!read_text(text, "path string"))
    return false;
  out = std::filesystem::path(std::move(text));
  return true;
}

// Looks at the first letter only and consumes nothing but whitespace. A misspelt null is still
// found by the read that follows, which lets a caller choose between read_null and another read.
bool Reader::next_is_null() {
  return !failed() && skip_whitespace() == 'n';
}

bool Reader::read_null() {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  if (c != 'n')
    return fail_invalid_type("unit");
  eat();
  return parse_ident("ull");
}

// Accepts a variant without content in two forms: "name", or an object with that name as its one
// key and null as the value, {"name": null}. index receives the position in names. It may already
// be set when the rest of the object form fails, so use it only after true.
bool Reader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  bool object_form = c == '{';
  if (!object_form && c != '"')
    return fail_peek(std::string(kExpectedValue));
  if (object_form) {
    // The depth is checked before the brace is eaten, which keeps the brace as the place of a
    // depth error.
    if (!enter())
      return false;
    eat();
    if (skip_whitespace() != '"')
      return fail_invalid_type("variant identifier");
  }
  eat();
  std::string name;
  if (!parse_string(name))
    return false;
  auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end())
    return fail_here(fmt::format("unknown variant `{}`, expected {}", name, one_of(names)));
  index = static_cast<std::size_t>(found - names.begin());
  if (!object_form)
    return true;
  if (!object_colon() || !read_null())
    return false;
  leave();
  // Nothing but the closing brace may follow, so a second key is refused.
  int end = skip_whitespace();
  if (end == '}') {
    eat();
    return true;
  }
  return fail_here(std::string(end < 0 ? kEofObject : kExpectedValue));
}

// Moves past the separator before the next member of an array or an object: 1 when a member
// follows (nothing of it read yet), 0 at `close`, -1 on an error.
int Reader::next_member(char close, bool& first) {
  bool list = close == ']';
  int c = skip_whitespace();
  if (c == close)
    return 0;
  // The comma operator raises the error and then yields -1, as fail_peek's own false would read as
  // 0, "closed".
  if (c < 0)
    return fail_peek(std::string(list ? kEofList : kEofObject)), -1;
  // The comma is required from the second member on. first is the caller's flag and must start as
  // true for each container.
  if (!first) {
    if (c != ',')
      return fail_peek(std::string(list ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd)), -1;
    eat();
    c = skip_whitespace();
  }
  first = false;
  // Reached after a comma, since an empty container returned above: [] gives 0, but [1,] is a
  // trailing comma.
  if (c == close)
    return fail_peek(std::string(kTrailingComma)), -1;
  if (c < 0)
    return fail_peek(std::string(kEofValue)), -1;
  return 1;
}

int Reader::next_element(bool& first) {
  return next_member(']', first);
}

// Consumes the closing bracket that next_element has seen but left in place.
bool Reader::end_array() {
  int c = skip_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  // A comma is met here when a record in array form holds more elements than fields: for one
  // field, [1,2] has trailing characters and [1,] a trailing comma.
  if (c == ',') {
    eat();
    return skip_whitespace() == ']' ? fail_peek(std::string(kTrailingComma))
                                    : fail_peek(std::string(kTrailingCharacters));
  }
  return fail_peek(std::string(c < 0 ? kEofList : kTrailingCharacters));
}

// The next key of an object: 1 with the key read (the colon not yet), 0 at the closing brace.
int Reader::next_key(bool& first, std::string& key) {
  // The closing brace is left unconsumed, so the caller must eat it.
  int more = next_member('}', first);
  if (more != 1)
    return more;
  if (peek() != '"')
    return fail_peek(std::string(kKeyMustBeString)), -1;
  eat();
  return parse_string(key) ? 1 : -1;
}

bool Reader::object_colon() {
  int c = skip_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  return fail_peek(std::string(c < 0 ? kEofObject : kExpectedColon));
}

bool Reader::end_object() {
  int c = skip_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',')
    return fail_peek(std::string(kTrailingComma));
  return fail_peek(std::string(c < 0 ? kEofObject : kTrailingCharacters));
}

// Checks the kind, then the depth, and only then consumes the bracket. After success the caller
// reads the members and ends with close_container.
bool Reader::open_container(char open, std::string_view expected) {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  if (c != open)
    return fail_invalid_type(expected);
  if (!enter())
    return false;
  eat();
  return true;
}

// more is the last result of the member loop. An error is passed on as it is; otherwise the level
// of nesting is given back and the closing bracket consumed.
bool Reader::close_container(int more, char close) {
  if (more < 0)
    return false;
  leave();
  return close == ']' ? end_array() : end_object();
}

// Calls element once per member, with the reader at the member's start. The callback must consume
// exactly one value, because the next step expects a comma or the closing bracket there.
bool Reader::read_array(const std::function<bool(Reader&)>& element) {
  if (!open_container('[', "a sequence"))
    return false;
  bool first = true;
  int more = 0;
  while ((more = next_element(first)) == 1) {
    if (!element(*this))
      return false;
  }
  return close_container(more, ']');
}

// Hands each key to member with the colon already consumed; the callback must then read the value.
// Repeated keys are passed on as they come, so the callback decides what they mean.
bool Reader::read_map(const std::function<bool(Reader&, std::string)>& member) {
  if (!open_container('{', "a map"))
    return false;
  bool first = true;
  int more = 0;
  std::string key;
  while ((more = next_key(first, key)) == 1) {
    // Moving the key away is fine, as parse_string clears it before the next one is read.
    if (!object_colon() || !member(*this, std::move(key)))
      return false;
  }
  return close_container(more, '}');
}

// Builds a value of whatever kind stands next, recursing through read_array and read_map, whose
// depth check limits the nesting. out may be half built on failure, which is why read() gives it a
// temporary.
bool Reader::read_generic(nlohmann::json& out) {
  int c = skip_whitespace();
  switch (c) {
    case -1:
      return fail_peek(std::string(kEofValue));
    case 'n':
      // Set before the spelling is checked; a wrong literal makes the read fail and the value is
      // dropped.
      out = nullptr;
      return parse_literal(c);
    case 't':
    case 'f':
      out = c == 't';
      return parse_literal(c);
    case '"': {
      eat();
      std::string text;
      if (!parse_string(text))
        return false;
      out = std::move(text);
      return true;
    }
    case '[': {
      out = nlohmann::json::array();
      return read_array([&out](Reader& reader) {
        nlohmann::json item;
        if (!reader.read_generic(item))
          return false;
        out.push_back(std::move(item));
        return true;
      });
    }
    case '{': {
      out = nlohmann::json::object();
      return read_map([&out](Reader& reader, std::string key) {
        nlohmann::json item;
        if (!reader.read_generic(item))
          return false;
        // The last of several equal keys wins.
        out[std::move(key)] = std::move(item);
        return true;
      });
    }
    default: {
      Number number;
      if (!parse_any_number(c, number, true))
        return false;
      switch (number.kind) {
        case Number::Kind::Unsigned:
          out = number.unsigned_value;
          break;
        case Number::Kind::Negative:
          out = number.negative_value;
          break;
        case Number::Kind::Float:
          out = number.float_value;
          break;
      }
      return true;
    }
  }
}

bool Reader::read(nlohmann::json& out) {
  if (failed())
    return false;
  // Held apart so that out changes only when the whole value has been read.
  nlohmann::json value;
  if (!read_generic(value))
    return false;
  out = std::move(value);
  return true;
}

// Iterative, with no depth limit: a skipped value is never held, so nesting costs one byte each.
bool Reader::skip_value() {
  if (failed())
    return false;
  // The opening brackets of the containers entered so far, innermost last. They stand in for the
  // call stack and tell which closing bracket and which separators are due.
  std::vector<char> open;
  while (true) {
    int c = skip_whitespace();
    bool opened = false;
    switch (c) {
      case -1:
        return fail_peek(std::string(kEofValue));
      case 'n':
      case 't':
      case 'f':
        if (!parse_literal(c))
          return false;
        break;
      case '"':
        eat();
        if (!skip_string())
          return false;
        break;
      case '[':
      case '{':
        eat();
        open.push_back(static_cast<char>(c));
        opened = true;
        break;
      default: {
        Number ignored;
        if (!parse_any_number(c, ignored, false))
          return false;
      }
    }
    // Close every container that ends here, then position at the next value.
    bool accept_comma = !opened;
    // A comma may follow a finished value but not a bracket just opened. For [1], the 1 after the
    // bracket leaves this loop to be read as a value; on the way back the ] closes the array, the
    // stack is empty and the value is done.
    while (true) {
      if (open.empty())
        return true;
      char frame = open.back();
      int d = skip_whitespace();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        eat();
        open.pop_back();
        // The container just closed is itself a finished value of the one around it.
        accept_comma = true;
        continue;
      }
      if (d < 0)
        return fail_peek(std::string(frame == '[' ? kEofList : kEofObject));
      // After a finished value something other than a comma or the right bracket is an error;
      // after a fresh bracket it is the first member and is judged by the code that reads it.
      if (accept_comma)
        return fail_peek(
            std::string(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
      break;
    }
    // The stack cannot be empty here, as the loop above returns in that case. In an object a key
    // and its colon come before the next value. After a comma this also refuses a closing brace,
    // so {"a":1,} fails.
    if (open.back() == '{') {
      int d = skip_whitespace();
      if (d < 0)
        return fail_peek(std::string(kEofObject));
      if (d != '"')
        return fail_peek(std::string(kKeyMustBeString));
      eat();
      if (!skip_string() || !object_colon())
        return false;
    }
  }
}

// Reads a struct from an object, matching keys by name, or from an array, matching fields by their
// order. Each Field brings its own read function, so fields already read keep their new values
// when a later one fails.
bool Reader::read_record(std::string_view record_name, std::span<const Field> fields) {
  if (failed())
    return false;
  int c = skip_whitespace();
  if (c < 0)
    return fail_peek(std::string(kEofValue));
  if (c != '[' && c != '{')
    return fail_invalid_type(fmt::format("struct {}", record_name));
  if (!enter())
    return false;
  eat();
  if (c == '[') {
    bool first = true;
    bool ended = false;
    // Missing elements are tolerated at the end if their fields are optional. With a required
    // field and an optional one, [1] passes, while [] fails with "invalid length 0" and 2 elements
    // expected.
    for (std::size_t p = 0; p < fields.size(); ++p) {
      int more = ended ? 0 : next_element(first);
      if (more < 0)
        return false;
      if (more == 1) {
        if (!fields[p].read(*this))
          return false;
        continue;
      }
      // Once the end is seen next_element is not called again; the remaining fields are only
      // checked for being optional.
      ended = true;
      if (fields[p].presence == Presence::Optional)
        continue;
      // The closing bracket is consumed before the error takes its position.
      eat();
      return fail_here(fmt::format("invalid length {}, expected struct {} with {} elements", p,
                                   record_name, fields.size()));
    }
    leave();
    return end_array();
  }
  // One flag per field, to find both repeated and missing ones.
  std::vector<bool> seen(fields.size(), false);
  bool first = true;
  std::string key;
  int more = 0;
  while ((more = next_key(first, key)) == 1) {
    auto found = std::find_if(fields.begin(), fields.end(),
                              [&key](const Field& field) { return field.name == key; });
    if (found != fields.end()) {
      std::size_t index = static_cast<std::size_t>(found - fields.begin());
      // Caught before the second value is read, so it cannot overwrite the first. Unknown keys are
      // not tracked and may repeat.
      if (seen[index]) {
        skip_whitespace();
        if (peek() == '}')
          eat();
        return fail_here(fmt::format("duplicate field `{}`", key));
      }
      seen[index] = true;
      if (!object_colon() || !found->read(*this))
        return false;
    } else if (!object_colon() || !skip_value()) {
      return false;
    }
  }
  if (more < 0)
    return false;
  leave();
  eat();  // the closing brace, which next_key has seen
  // Missing fields are looked for after the whole object has been read, since keys may come in any
  // order. The first one in the order of fields is named.
  for (std::size_t p = 0; p < fields.size(); ++p) {
    if (!seen[p] && fields[p].presence == Presence::Required)
      return fail_here(fmt::format("missing field `{}`", fields[p].name));
  }
  return true;
}

bool Reader::finish() {
  if (failed())
    return false;
  // peek() gives -1 only at the end, so a byte of 0 or more is content behind the value.
  if (skip_whitespace() >= 0)
    return fail_peek(std::string(kTrailingCharacters));
  return true;
}

// Returns nothing on success and the error otherwise. The callback signals failure by returning
// false; trailing content is checked only after it succeeds.
std::optional<ReadError> parse(std::string_view text, Source source,
                               const std::function<bool(Reader&)>& read_value) {
  Reader reader(text, source);
  if (read_value(reader) && reader.finish())
    return std::nullopt;
  // A callback may refuse a value without recording why. This makes sure there is an error to
  // return.
  if (!reader.failed())
    reader.fail("invalid value");
  return reader.error();
}

// error may be null when the caller does not need the reason; it is written only on failure.
std::optional<nlohmann::json> parse_value(std::string_view text, ReadError* error) {
  nlohmann::json value;
  std::optional<ReadError> failure =
      parse(text, Source::Text, [&value](Reader& reader) { return reader.read(value); });
  if (failure) {
    if (error)
      *error = std::move(*failure);
    return std::nullopt;
  }
  return value;
}

// Words an already parsed value as fail_invalid_type words one still in the input, so both ways of
// reading give the same messages.
std::string unexpected_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", format_float(value.get<double>()));
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Carries no position, because a parsed value no longer knows where it stood in the text.
ReadError invalid_type(const nlohmann::json& value, std::string_view expected) {
  return ReadError{fmt::format("invalid type: {}, expected {}", unexpected_text(value), expected)};
}

// Writes the shortest digits that read back as the same double, and keeps a point or an exponent
// so the result still looks like a float. Infinities and NaN become null, as JSON has no form for
// them. Plain notation is used from 0.00001 up to below 1e16, an exponent outside that.
std::string format_float(double value) {
  if (!std::isfinite(value))
    return "null";
  char buffer[64];
  // Without a precision to_chars gives the shortest exact form, at most 24 characters for a
  // double, so the buffer suffices.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  std::size_t e_at = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e_at))
    if (c != '.')
      digits += c;
  int exponent = 0;
  std::string_view exponent_text = text.substr(e_at + 1);
  // from_chars accepts a minus but not a plus sign, so the plus is stepped over.
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);
  int length = static_cast<int>(digits.size());
  // For 1234.5 the text is 1.2345e+03: digits 12345, length 5, exponent 3, so k = 3 - 4 = -1 and
  // kk = 4. The point goes after four digits.
  int k = exponent - (length - 1);  // value = digits * 10^k
  int kk = length + k;              // 10^(kk-1) <= value < 10^kk
  // Whole numbers get their zeros back and ".0": 1e15 has k = 15 and kk = 16 and is written out,
  // while 1e16 has kk = 17 and stays "1e16".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // -kk zeros follow the point: 0.00001 has kk = -4 and gives four zeros and the 1. At kk = -5
    // the exponent form takes over, as in 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += fmt::format("e{}", kk - 1);
  } else {
    out += digits.substr(0, 1);
    out += '.';
    out += digits.substr(1);
    out += fmt::format("e{}", kk - 1);
  }
  return out;
}

namespace {

bool is_escaped_in_string(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// The first byte at or after `from` that a JSON string escapes, or the text's size. Paths and
// texts seldom hold one: eight bytes are ruled out at a time, and a word that holds one is looked
// at byte by byte.
std::size_t next_escaped_byte(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // A high bit for each byte below `limit`, and none for a word without one (a borrow starts
  // only at such a byte).
  auto bytes_below = [](std::uint64_t word, std::uint64_t limit) {
    // Subtracting sets a byte's high bit when it was below the limit: 0x0A - 0x20 gives 0xEA.
    // ~word drops bytes that had the bit from the start, such as those of UTF-8 sequences.
    return (word - limit * kOnes) & ~word & kHighs;
  };
  std::size_t at = from;
  while (at < text.size()) {
    if (at + 8 <= text.size()) {
      std::uint64_t word;
      // Copied because the text need not be aligned for a 64-bit read.
      std::memcpy(&word, text.data() + at, sizeof word);
      // The xor turns a byte equal to the quote or the backslash into zero, which is the one value
      // below 1.
      if ((bytes_below(word, 0x20) | bytes_below(word ^ ('"' * kOnes), 1) |
           bytes_below(word ^ ('\\' * kOnes), 1)) == 0) {
        at += 8;
        continue;
      }
    }
    // Covers either a word known to hold an escaped byte or the last bytes, too few for a word.
    // Going byte by byte finds the first match whatever the machine's byte order.
    for (const std::size_t end = std::min(text.size(), at + 8); at < end; ++at) {
      if (is_escaped_in_string(static_cast<unsigned char>(text[at])))
        return at;
    }
  }
  return text.size();
}

}  // namespace

// Writes text as a quoted JSON string, copying the runs between escaped bytes whole. Bytes from
// 0x80 up pass unchanged, and UTF-8 is not checked here. string_size mirrors these branches, so a
// change to one needs the same in the other.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = next_escaped_byte(text, 0); i < text.size();
       i = next_escaped_byte(text, start)) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out.append(text.substr(start, i - start));
    start = i + 1;
    if (std::string_view escape = common_escape(c); !escape.empty()) {
      out += escape;
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else {
      out += "\\u00";
      out += support::kLowerHexDigits[c >> 4];
      out += support::kLowerHexDigits[c & 0xF];
    }
  }
  // The rest after the last escape, or the whole text if there was none.
  out.append(text.substr(start));
  out += '"';
}

std::size_t string_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (std::size_t i = next_escaped_byte(text, 0); i < text.size();
       i = next_escaped_byte(text, i + 1)) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::string_view escape = common_escape(c); !escape.empty())
      size += escape.size() - 1;
    else if (c == '\b' || c == '\f')
      size += 1;
    else
      size += 5;
  }
  return size;
}

// Indents by two spaces for each open container, so callers must push or pop the stack first.
void Writer::new_line() {
  out_ += '\n';
  out_.append(has_values_.size() * 2, ' ');
}

// Runs before each value and key, and writes what separates it from the one before. A value after
// a key needs nothing, as key() has written the colon; a value outside all containers needs
// nothing either.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_values_.empty())
    return;
  if (has_values_.back())
    out_ += ',';
  // From here on the container counts as filled: the next member gets a comma, and close() puts
  // its bracket on a line of its own.
  has_values_.back() = true;
  if (style_ == Style::Pretty)
    new_line();
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  // Pushed after before_value, which must mark this container as a member of the one around it.
  has_values_.push_back(false);
}

// Needs an open container. The kind of bracket is not checked against the opening one, so callers
// must pair the begin and end calls.
void Writer::close(char bracket) {
  bool had_values = has_values_.back();
  // Popped before the line break, so the bracket lines up with the line that opened it. An empty
  // container stays on one line, as {} or [].
  has_values_.pop_back();
  if (had_values && style_ == Style::Pretty)
    new_line();
  out_ += bracket;
}

Writer& Writer::begin_object() {
  open('{');
  return *this;
}

Writer& Writer::end_object() {
  close('}');
  return *this;
}

Writer& Writer::begin_array() {
  open('[');
  return *this;
}

Writer& Writer::end_array() {
  close(']');
  return *this;
}

// The next call must write this key's value. before_value separates the key from the previous
// member, and after_key_ then keeps the value from getting a comma of its own.
Writer& Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::write(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::write(std::string_view text) {
  before_value();
  append_string(out_, text);
  return *this;
}

Writer& Writer::write(std::nullptr_t) {
  before_value();
  out_ += "null";
  return *this;
}

// Infinities and NaN are written as null by format_float.
Writer& Writer::write(double value) {
  before_value();
  out_ += format_float(value);
  return *this;
}

Writer& Writer::write_signed(std::int64_t value) {
  before_value();
  out_ += fmt::format("{}", value);
  return *this;
}

Writer& Writer::write_unsigned(std::uint64_t value) {
  before_value();
  out_ += fmt::format("{}", value);
  return *this;
}

// Writes a whole parsed value by recursing into arrays and objects, so its depth follows the
// nesting of the value. Members appear in the order the object yields them. Kinds without a JSON
// form are written as null.
Writer& Writer::write(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return write(nullptr);
    case nlohmann::json::value_t::boolean:
      return write(value.get<bool>());
    case nlohmann::json::value_t::string:
      return write(std::string_view(value.get_ref<const std::string&>()));
    case nlohmann::json::value_t::number_unsigned:
      return write_unsigned(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return write_signed(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return write(value.get<double>());
    case nlohmann::json::value_t::array:
      begin_array();
      for (const nlohmann::json& item : value)
        write(item);
      return end_array();
    case nlohmann::json::value_t::object:
      begin_object();
      for (const auto& [name, item] : value.items())
        key(name).write(item);
      return end_object();
    default:
      return write(nullptr);
  }
}

std::string to_text(const nlohmann::json& value, Style style) {
  Writer writer(style);
  writer.write(value);
  return writer.take();
}

}  // namespace zarovadav2::support::json
