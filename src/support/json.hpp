#pragma once

// The strict JSON reader and the writer of every stored record.
//
// The reader gives the messages users of our files have always seen ("duplicate field `x` at line
// 1 column 10", "missing field `x`", "unknown variant `x`, expected `a` or `b`", "invalid length 2,
// expected struct X with 4 elements", "invalid type: string \"5\", expected u16", "trailing
// characters", ...) with the position of the error. It never throws and never recurses deeper
// than 128 levels, so any bytes are safe to hand it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "condensa/text_list.hpp"
#include "support/error.hpp"

namespace zarovadav2::support::json {

// Where the input comes from. A buffered stream reader counts the byte it has looked ahead at in
// its positions; a reader of a text in memory does not. Messages are otherwise the same.
enum class Source { Text, Stream };

struct ReadError {
  std::string message;   // without the position
  std::size_t line = 0;  // 0 when the error has no position (errors about a generic value)
  std::size_t column = 0;

  // "message at line L column C", or the bare message without a position.
  std::string text() const;
  Error to_error() const { return Error(text()); }
  bool operator==(const ReadError&) const = default;
};

// How a record field may be left out of the stored form.
enum class Presence {
  Required,         // object: "missing field"; array: "invalid length"
  Optional,         // absent key or missing trailing element keeps the value preset by the caller
  RequiredInArray,  // absent key keeps the preset value; the array form must hold the element
};

class Reader;

// One field of a record: its stored name, whether it may be left out, and how its value is read.
struct Field {
  std::string_view name;
  Presence presence = Presence::Required;
  std::function<bool(Reader&)> read;
};

class Reader {
 public:
  explicit Reader(std::string_view input, Source source = Source::Text);

  bool failed() const { return error_.has_value(); }
  const ReadError& error() const { return *error_; }

  // Typed values. Each returns false when reading failed; the first error is kept and every later
  // call fails at once.
  bool read(bool& out);
  bool read(std::uint8_t& out);
  bool read(std::uint16_t& out);
  bool read(std::uint32_t& out);
  bool read(std::uint64_t& out);
  bool read(std::int64_t& out);
  bool read(std::string& out);
  bool read(std::filesystem::path& out);  // any string, kept as its bytes
  bool read(nlohmann::json& out);         // any value; a repeated key keeps its last value
  // A sequence of strings, as `std::vector<std::string>` reads it (the same messages).
  bool read(condensa::TextList& out);

  template <typename T>
  bool read(std::optional<T>& out) {
    if (next_is_null())
      return read_null() && (out.reset(), true);
    T value{};
    if (!read(value))
      return false;
    out = std::move(value);
    return true;
  }

  template <typename T>
  bool read(std::vector<T>& out) {
    std::vector<T> items;
    bool ok = read_array([&](Reader& reader) {
      T item{};
      if (!reader.read(item))
        return false;
      items.push_back(std::move(item));
      return true;
    });
    if (ok)
      out = std::move(items);
    return ok;
  }

  // A map keyed by text; a repeated key keeps its last value.
  template <typename T>
  bool read(std::map<std::string, T>& out) {
    std::map<std::string, T> items;
    bool ok = read_map([&](Reader& reader, std::string key) {
      T item{};
      if (!reader.read(item))
        return false;
      items.insert_or_assign(std::move(key), std::move(item));
      return true;
    });
    if (ok)
      out = std::move(items);
    return ok;
  }

  // Enumerations name their variants through `json_variant_names(E)`, found by argument lookup.
  template <typename E>
  requires std::is_enum_v<E>
  bool read(E& out) {
    std::span<const std::string_view> names = json_variant_names(E{});
    std::size_t index = 0;
    if (!read_variant(names, index))
      return false;
    out = static_cast<E>(index);
    return true;
  }

  // A variant name as a string, or an object with one member whose key is the name and whose
  // value is null.
  bool read_variant(std::span<const std::string_view> names, std::size_t& index);

  bool read_null();
  // True when the next value starts like null (white space skipped); reads nothing.
  bool next_is_null();

  // Walks the elements of an array; `element` reads one value each time it is called.
  bool read_array(const std::function<bool(Reader&)>& element);
  // Walks the members of an object; `member` reads the value of the key it is given.
  bool read_map(const std::function<bool(Reader&, std::string)>& member);

  // Skips one value of any kind and any depth.
  bool skip_value();

  // One record in its object form (keys in any order, unknown keys skipped, a repeated field an
  // error) or its array form (values in field order). `record_name` is the name in messages:
  // "struct {record_name}" and "struct {record_name} with {n} elements".
  bool read_record(std::string_view record_name, std::span<const Field> fields);
  bool read_record(std::string_view record_name, std::initializer_list<Field> fields) {
    return read_record(record_name, std::span<const Field>(fields.begin(), fields.size()));
  }

  // Only white space (space, tab, line feed, carriage return) may remain.
  bool finish();

  // Fails with a message of the caller's own at the current position; returns false.
  bool fail(std::string message);
  // "invalid type: {what the next value is}, expected {expected}"; reads that value.
  bool fail_invalid_type(std::string_view expected);

 private:
  struct Number;
  int peek();
  void eat();
  int next();
  int skip_whitespace();
  std::size_t offset_of_position() const;
  std::size_t offset_of_peek() const;
  bool fail_at(std::size_t offset, std::string message);
  bool fail_here(std::string message) { return fail_at(offset_of_position(), std::move(message)); }
  bool fail_peek(std::string message) { return fail_at(offset_of_peek(), std::move(message)); }
  bool enter();
  void leave() { ++remaining_depth_; }
  bool parse_ident(std::string_view rest);
  bool parse_literal(int first);
  bool parse_string(std::string& out);
  // Appends the string's bytes to `out`; on failure `out` may hold part of them.
  bool parse_string_appended(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_hex(std::uint16_t& out);
  bool skip_string();
  bool parse_number(bool positive, Number& out, bool check_range);
  bool read_number(Number& out, std::string_view expected);
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
  template <typename T>
  bool read_narrow(T& out);
  bool parse_any_number(int first, Number& out, bool check_range);
  bool read_text(std::string& out, std::string_view expected);
  bool read_text_appended(std::string& out, std::string_view expected);
  // Reads up to a string's opening quote, or fails as a value of type `expected` would.
  bool open_string(std::string_view expected);
  bool read_generic(nlohmann::json& out);
  bool open_container(char open, std::string_view expected);
  bool close_container(int more, char close);
  bool end_array();
  bool end_object();
  int next_member(char close, bool& first);
  int next_element(bool& first);
  int next_key(bool& first, std::string& key);
  bool object_colon();

  std::string_view input_;
  Source source_;
  std::size_t pos_ = 0;
  bool peeked_ = false;
  int remaining_depth_ = 128;
  std::optional<ReadError> error_;
};

// Binds a field to a member of the caller's record: `json::field("theme", config.theme)`.
template <typename T>
Field field(std::string_view name, T& target, Presence presence = Presence::Required) {
  return Field{name, presence, [&target](Reader& reader) { return reader.read(target); }};
}
template <typename T>
Field optional_field(std::string_view name, T& target) {
  return field(name, target, Presence::Optional);
}

// Reads one whole document: `read_value` reads the value, after which only white space may follow.
std::optional<ReadError> parse(std::string_view text, Source source,
                               const std::function<bool(Reader&)>& read_value);

// A generic value; a repeated key keeps its last value.
std::optional<nlohmann::json> parse_value(std::string_view text, ReadError* error = nullptr);

// The reader's description of a generic value in "invalid type" messages: string "x",
// integer `5`, floating point `1.5`, boolean `true`, null, sequence, map.
std::string unexpected_text(const nlohmann::json& value);
// "invalid type: {unexpected}, expected {expected}", without a position.
ReadError invalid_type(const nlohmann::json& value, std::string_view expected);

// The shortest text that reads back as `value`, as the stored files write floats ("1.5",
// "100000.0", "1e20").
std::string format_float(double value);

enum class Style { Pretty, Compact };

// Writes JSON: pretty with a two-space indent, ": " after keys and no final line break, or
// compact with no white space at all. Texts must be UTF-8; only the quotation mark, the backslash
// and characters below U+0020 are escaped.
class Writer {
 public:
  explicit Writer(Style style = Style::Pretty) : style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  Writer& write(bool value);
  Writer& write(std::string_view text);
  Writer& write(const std::string& text) { return write(std::string_view(text)); }
  Writer& write(const char* text) { return write(std::string_view(text)); }
  Writer& write(std::nullptr_t);
  Writer& write(double value);
  Writer& write(const nlohmann::json& value);

  template <typename T>
  requires std::is_integral_v<T> Writer& write(T value) {
    if constexpr (std::is_signed_v<T>)
      return write_signed(static_cast<std::int64_t>(value));
    else
      return write_unsigned(static_cast<std::uint64_t>(value));
  }

  template <typename E>
  requires std::is_enum_v<E> Writer& write(E value) {
    return write(json_variant_names(E{})[static_cast<std::size_t>(value)]);
  }

  template <typename T>
  Writer& write(const std::optional<T>& value) {
    return value ? write(*value) : write(nullptr);
  }

  template <typename T>
  Writer& write(const std::vector<T>& items) {
    begin_array();
    for (const T& item : items)
      write(item);
    return end_array();
  }

  template <typename T>
  Writer& write(const std::map<std::string, T>& items) {
    begin_object();
    for (const auto& [name, item] : items)
      key(name).write(item);
    return end_object();
  }

  template <typename T>
  Writer& member(std::string_view name, const T& value) {
    key(name);
    return write(value);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Takes room for `bytes` of output at once: a writer of a large text then never holds the old
  // and the grown buffer together.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  Writer& write_signed(std::int64_t value);
  Writer& write_unsigned(std::uint64_t value);
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();

  Style style_;
  std::string out_;
  std::vector<bool> has_values_;  // one per open container
  bool after_key_ = false;
};

// Appends `text` as a JSON string with the escapes above.
void append_string(std::string& out, std::string_view text);
// The number of bytes `append_string` appends for `text`, quotes included.
std::size_t string_size(std::string_view text);

// Writes a generic value in the given style.
std::string to_text(const nlohmann::json& value, Style style);

}  // namespace zarovadav2::support::json
