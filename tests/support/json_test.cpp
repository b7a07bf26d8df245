/*
 * Checks the JSON reader and writer: typed records, enumerations, numbers and text lists, generic
 * values, and the exact text and position of errors. Most reading tests hand json::parse a
 * callback that reads one value, and get back an error or nothing. The local Sample, Backend and
 * Level types stand in for a caller's own types and go through the same field lists and name
 * lookup. The writer tests build or reparse documents and compare whole strings, so a change in
 * wording, spacing or column counting shows up here.
 */
#include "support/json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace json = zarovadav2::support::json;

namespace {

enum class Backend : std::uint8_t { Condensa, Legacy };
enum class Level : std::uint8_t { None, Minimal, Balanced, Aggressive, Extreme, Focused, Semantic };

// The names must stand in enumerator order, because the value serves as the index: Legacy is 1 and
// kBackendNames[1] is "Legacy".
constexpr std::array<std::string_view, 2> kBackendNames = {"Condensa", "Legacy"};
constexpr std::array<std::string_view, 7> kLevelNames = {
    "None", "Minimal", "Balanced", "Aggressive", "Extreme", "Focused", "Semantic"};
// The argument's value is unused; its type picks the overload, which argument-dependent lookup
// finds in the enumeration's own namespace. The returned span points into a constant array, so it
// stays valid after the call.
std::span<const std::string_view> json_variant_names(Backend) {
  return kBackendNames;
}
std::span<const std::string_view> json_variant_names(Level) {
  return kLevelNames;
}

// The field types set the limits in the error messages, u16 for count and u32 for budget. The
// defaults matter too: flag stays true when the input leaves it out.
struct Sample {
  std::string name;
  std::uint16_t count = 0;
  bool flag = true;
  std::optional<std::uint32_t> budget;
  bool operator==(const Sample&) const = default;
};

// Reads a Sample; returns the error text, or "" on success.
std::string read_sample(std::string_view text, Sample& out,
                        json::Source source = json::Source::Text) {
  // The order of this list is also the order of the array form, so moving a field changes which
  // element fills it. An object may omit flag and budget. An array may omit flag but not budget:
  // ["a",1] fills two fields, passes over flag and fails at budget, hence "invalid length 3".
  auto error = json::parse(text, source, [&out](json::Reader& reader) {
    return reader.read_record(
        "Sample", {
                      json::field("name", out.name),
                      json::field("count", out.count),
                      json::optional_field("flag", out.flag),
                      json::field("budget", out.budget, json::Presence::RequiredInArray),
                  });
  });
  return error ? error->text() : "";
}

std::string sample_error(std::string_view text, json::Source source = json::Source::Text) {
  Sample sample;
  return read_sample(text, sample, source);
}

struct Case {
  std::string_view input;
  std::string_view message;
};

TEST(JsonReader, RecordErrorsCarryTheMessagesAndPositions) {
  // Columns count bytes from 1 and mostly name the last byte used. In the first case the second
  // "name" covers columns 13 to 18, so the duplicate is reported at 18, its closing quote. Input
  // that ends early reports the bytes read on the current line, which gives column 0 for empty
  // text and column 1 after a line break and one space. The numbers 1e2 and -0 count as floating
  // point although they are whole, so an integer field refuses them by type, while 70000 is
  // refused by value.
  const Case cases[] = {
      {R"({"name":"a","name":"b","count":1})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a"})", "missing field `count` at line 1 column 12"},
      {"{}", "missing field `name` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct Sample with 4 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct Sample with 4 elements at line 1 column 5"},
      {R"(["a",1])", "invalid length 3, expected struct Sample with 4 elements at line 1 column 7"},
      {R"(["a",1,true,null,5])", "trailing characters at line 1 column 18"},
      {R"({"name":"a","count":70000})",
       "invalid value: integer `70000`, expected u16 at line 1 column 25"},
      {R"({"name":"a","count":-1})",
       "invalid value: integer `-1`, expected u16 at line 1 column 22"},
      {R"({"name":"a","count":1.5})",
       "invalid type: floating point `1.5`, expected u16 at line 1 column 23"},
      {R"({"name":"a","count":1e2})",
       "invalid type: floating point `100.0`, expected u16 at line 1 column 23"},
      {R"({"name":"a","count":-0})",
       "invalid type: floating point `-0.0`, expected u16 at line 1 column 22"},
      {R"({"name":"a","count":"5"})",
       "invalid type: string \"5\", expected u16 at line 1 column 23"},
      {R"({"name":"a","count":null})", "invalid type: null, expected u16 at line 1 column 24"},
      {R"({"name":"a","count":1,"flag":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 35"},
      {R"({"name":"a","count":1,"flag":[1]})",
       "invalid type: sequence, expected a boolean at line 1 column 29"},
      {R"({"name":"a","count":1,"budget":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 41"},
      {R"({"name":"a","count":01})", "invalid number at line 1 column 22"},
      {R"({"name":"a","count":1} x)", "trailing characters at line 1 column 24"},
      {R"({"name":"a","count":1,})", "trailing comma at line 1 column 23"},
      {R"({"name":"a" "count":1})", "expected `,` or `}` at line 1 column 13"},
      {R"({"name" "a"})", "expected `:` at line 1 column 9"},
      {R"({"name":"a)", "EOF while parsing a string at line 1 column 10"},
      {R"({"name":"a",)", "EOF while parsing a value at line 1 column 12"},
      {R"({5:1})", "key must be a string at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\n  \"name\": \"a\",\n  \"name\": \"b\"\n}", "duplicate field `name` at line 3 column 8"},
      {R"({"name":"\u12"})", "invalid escape at line 1 column 15"},
      {R"({"name":"\u12)", "EOF while parsing a string at line 1 column 13"},
      {R"({"name":"\x"})", "invalid escape at line 1 column 11"},
      {R"({"name":"\ude00"})", "lone leading surrogate in hex escape at line 1 column 15"},
      {R"({"name":"\ud800x"})", "unexpected end of hex escape at line 1 column 16"},
      {"{\"name\":\"a\xff\"}", "invalid unicode code point at line 1 column 12"},
      {"{\"name\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at "
       "line 1 column 11"},
      {R"({"name":tru})", "expected ident at line 1 column 12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sample_error(c.input), c.message) << c.input;
}

// A list of texts reads a sequence of strings as a vector of strings does: the same texts (escapes,
// bytes past ASCII, a zero character, empty and repeated texts), the same errors at the same
// positions.
TEST(JsonReader, TextListsReadAsVectorsOfStrings) {
  // The list mixes good arrays with a wrong element type, stray commas, bad escapes, raw control
  // bytes, an unclosed array and values that are not arrays.
  const char* inputs[] = {
      R"([])",         R"(["a", "", "a", "\u00e9t\u00e9", "\u0000x", "\"q\"", "\ud83d\ude00"])",
      R"(["a", 1])",   R"(["a",])",
      R"(["a" "b"])",  R"(["a\x"])",
      R"(["\ud800"])", "[\"caf\xc3\xa9\", \"\"]",
      "[\"\xff\"]",    "[\"a\nb\"]",
      R"(["a")",       R"("a")",
      R"(null)",
  };
  for (const char* input : inputs) {
    std::vector<std::string> strings;
    json::Reader string_reader(input);
    // finish is part of the result, so text left over after the array also counts as a failure.
    const bool strings_ok = string_reader.read(strings) && string_reader.finish();
    condensa::TextList texts;
    json::Reader text_reader(input);
    const bool texts_ok = text_reader.read(texts) && text_reader.finish();
    ASSERT_EQ(texts_ok, strings_ok) << input;
    // After a failure just the errors are compared; what either container holds by then is left
    // open.
    if (!strings_ok) {
      EXPECT_EQ(text_reader.error(), string_reader.error()) << input;
      continue;
    }
    ASSERT_EQ(texts.size(), strings.size()) << input;
    for (std::size_t i = 0; i < strings.size(); ++i)
      EXPECT_EQ(texts[i], strings[i]) << input;
  }
}

TEST(JsonReader, StreamPositionsCountTheByteLookedAt) {
  // A stream position can be one byte further on. The duplicate key ends at column 18, but the
  // colon after it has been looked at, giving 19; likewise 70000 ends at 25 and the brace makes it
  // 26. In "{}" the brace itself is the byte looked at, so the column stays 2.
  EXPECT_EQ(sample_error(R"({"name":"a","name":"b","count":1})", json::Source::Stream),
            "duplicate field `name` at line 1 column 19");
  EXPECT_EQ(sample_error(R"({"name":"a","count":70000})", json::Source::Stream),
            "invalid value: integer `70000`, expected u16 at line 1 column 26");
  EXPECT_EQ(sample_error("{}", json::Source::Stream), "missing field `name` at line 1 column 2");
}

TEST(JsonReader, RecordFormsFillPresetValues) {
  Sample sample;
  // Keys may come in a different order from the field list, and an unknown key is skipped with its
  // whole value. The skipped 1e999 raises no range error, though 1e400 does when it is read as a
  // number.
  EXPECT_EQ(
      read_sample(R"({"count":3,"name":"n","unknown":{"x":[1,{"y":null}],"z":1e999}})", sample),
      "");
  EXPECT_EQ(sample, (Sample{"n", 3, true, std::nullopt}));

  Sample from_array;
  EXPECT_EQ(read_sample(R"( [ "n" , 3 , false , 7 ] )", from_array), "");
  EXPECT_EQ(from_array, (Sample{"n", 3, false, 7u}));

  Sample with_null;
  // The preset 9 shows that an explicit null clears the field and does not merely leave it alone.
  with_null.budget = 9;
  EXPECT_EQ(read_sample(R"({"name":"n","count":0,"budget":null})", with_null), "");
  EXPECT_EQ(with_null.budget, std::nullopt);
}

// Reads one value of type T; returns its decimal text or the error text.
template <typename T>
std::string read_number_text(std::string_view text) {
  // T decides both the accepted range and the type name in the error, such as i64 or u64.
  T value = 0;
  auto error =
      json::parse(text, json::Source::Text, [&](json::Reader& r) { return r.read(value); });
  return error ? error->text() : std::to_string(value);
}

TEST(JsonReader, IntegerRanges) {
  auto read_i64 = read_number_text<std::int64_t>;
  auto read_u64 = read_number_text<std::uint64_t>;
  EXPECT_EQ(read_i64("-9223372036854775808"), "-9223372036854775808");
  EXPECT_EQ(read_i64("9223372036854775807"), "9223372036854775807");
  // This is one above the i64 maximum but still fits in 64 unsigned bits, so it is reported as an
  // integer with a bad value.
  EXPECT_EQ(read_i64("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  // Below the i64 minimum no integer type holds the number, so it is read as floating point and
  // the complaint turns from value to type. The same happens to u64 one above its maximum.
  EXPECT_EQ(
      read_i64("-9223372036854775809"),
      "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20");
  EXPECT_EQ(read_u64("18446744073709551615"), "18446744073709551615");
  EXPECT_EQ(
      read_u64("18446744073709551616"),
      "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20");
  // 1e400 is too large even for a double, so it fails as a number before the target type matters.
  EXPECT_EQ(read_u64("1e400"), "number out of range at line 1 column 5");
  // A number cut off after its point, sign or exponent reports the end of input, not a malformed
  // number.
  EXPECT_EQ(read_u64("1."), "EOF while parsing a value at line 1 column 2");
  EXPECT_EQ(read_u64("-"), "EOF while parsing a value at line 1 column 1");
  EXPECT_EQ(read_u64("1e+"), "EOF while parsing a value at line 1 column 3");
}

TEST(JsonReader, EnumerationForms) {
  auto read_backend = [](std::string_view text) {
    Backend value{};
    auto error =
        json::parse(text, json::Source::Text, [&](json::Reader& r) { return r.read(value); });
    return error ? error->text() : std::string(kBackendNames[static_cast<int>(value)]);
  };
  // A variant is written either as its name or as an object with that name as the single key and
  // null as the value.
  EXPECT_EQ(read_backend(R"("Legacy")"), "Legacy");
  EXPECT_EQ(read_backend(R"( { "Legacy" : null } )"), "Legacy");
  // Names match by exact case. With two variants the message joins them with "or"; the longer
  // Level list below is introduced by "one of".
  EXPECT_EQ(read_backend(R"("legacy")"),
            "unknown variant `legacy`, expected `Condensa` or `Legacy` at line 1 column 8");
  EXPECT_EQ(read_backend(R"({"Legacy":true})"),
            "invalid type: boolean `true`, expected unit at line 1 column 14");
  // After the first pair the reader wants the closing brace. It stops at the comma without taking
  // it, so the position is still column 14, the end of null.
  EXPECT_EQ(read_backend(R"({"Legacy":null,"Condensa":null})"),
            "expected value at line 1 column 14");
  EXPECT_EQ(read_backend(R"({"Legacy" null})"), "expected `:` at line 1 column 11");
  EXPECT_EQ(read_backend(R"({"Legacy":null)"), "EOF while parsing an object at line 1 column 14");
  EXPECT_EQ(read_backend(R"({})"), "expected value at line 1 column 2");
  EXPECT_EQ(read_backend("5"), "expected value at line 1 column 1");
  EXPECT_EQ(read_backend("null"), "expected value at line 1 column 1");

  Level level{};
  auto error = json::parse(R"("semantic")", json::Source::Text,
                           [&](json::Reader& r) { return r.read(level); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(),
            "unknown variant `semantic`, expected one of `None`, `Minimal`, `Balanced`, "
            "`Aggressive`, `Extreme`, `Focused`, `Semantic` at line 1 column 10");
}

TEST(JsonReader, GenericValuesKeepTheLastRepeatedKey) {
  auto value = json::parse_value(R"({"a":1,"b":[true,null,-2,1.5,"\ud83d\ude00"],"a":{"c":"x"}})");
  ASSERT_TRUE(value);
  // The second "a" replaces the first, whereas a record reports a repeated field as an error.
  EXPECT_EQ((*value)["a"], nlohmann::json({{"c", "x"}}));
  // The two surrogate escapes join into one character of four UTF-8 bytes.
  EXPECT_EQ((*value)["b"][4], "\xF0\x9F\x98\x80");
  // Integers and floating point numbers stay distinct in the generic value, so -2 is not widened
  // to a double.
  EXPECT_TRUE((*value)["b"][2].is_number_integer());
  EXPECT_TRUE((*value)["b"][3].is_number_float());
}

TEST(JsonReader, NestingIsBounded) {
  // 127 open arrays are the deepest a generic value may go; the 128th bracket fails, and the error
  // names its column.
  std::string deep(127, '[');
  deep += std::string(127, ']');
  EXPECT_TRUE(json::parse_value(deep));
  std::string deeper(128, '[');
  deeper += std::string(128, ']');
  json::ReadError error;
  EXPECT_FALSE(json::parse_value(deeper, &error));
  EXPECT_EQ(error.text(), "recursion limit exceeded at line 1 column 128");

  // A skipped value may nest as deep as it likes.
  std::string skipped = R"({"name":"a","count":1,"deep":)" + std::string(100000, '[') +
                        std::string(100000, ']') + "}";
  // The unknown key "deep" holds 100000 nested arrays, far beyond the limit for generic values,
  // and the record still reads without error.
  EXPECT_EQ(sample_error(skipped), "");
  std::string unclosed = R"({"name":"a","count":1,"deep":)" + std::string(100000, '[');
  // The text before the brackets takes 29 bytes, so the input ends at column 29 + 100000 = 100029.
  EXPECT_EQ(sample_error(unclosed), "EOF while parsing a list at line 1 column 100029");
}

TEST(JsonReader, UnexpectedTextOfGenericValues) {
  // Strings are shown quoted and escaped, numbers and booleans in backticks after their kind, and
  // arrays by kind alone.
  EXPECT_EQ(json::unexpected_text(nlohmann::json("a\"b\n")), "string \"a\\\"b\\n\"");
  EXPECT_EQ(json::unexpected_text(nlohmann::json(nullptr)), "null");
  EXPECT_EQ(json::unexpected_text(nlohmann::json(5)), "integer `5`");
  EXPECT_EQ(json::unexpected_text(nlohmann::json(2.0)), "floating point `2.0`");
  EXPECT_EQ(json::unexpected_text(nlohmann::json::array()), "sequence");
  // An error made from a value already parsed has no position, so the text ends without a line and
  // column.
  EXPECT_EQ(json::invalid_type(nlohmann::json(true), "struct X").text(),
            "invalid type: boolean `true`, expected struct X");
}

TEST(JsonFloat, ShortestForms) {
  // Whole values keep ".0" so that they still read as floating point, and zero keeps its sign.
  // Plain digits are used at 1e15 and the exponent form at 1e16; on the small side 1.25e-5 is
  // still plain while 1e-7 is not.
  const std::pair<double, std::string_view> cases[] = {
      {1.5, "1.5"},
      {100.0, "100.0"},
      {1e20, "1e20"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {1e-7, "1e-7"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {123.456, "123.456"},
      {1.25e-5, "0.0000125"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(json::format_float(value), text) << value;
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
  // Both styles run the same calls, so the two expected texts may differ in white space alone.
  auto build = [](json::Style style) {
    json::Writer w(style);
    w.begin_object();
    w.member("a", std::vector<int>{1, 2});
    // Empty objects and arrays stay on one line as {} and [] even in the pretty style.
    w.key("b").begin_object().end_object();
    w.member("c", std::vector<std::string>{});
    // An empty optional is written as null; its key is not dropped.
    w.member("d", std::optional<int>{});
    // The enumeration is written by name, matching the form the reader accepts.
    w.member("e", Backend::Legacy);
    w.member("f", std::string_view("q\"\\\x01\x1f\b\f\n\r\t\x7f\xC3\xA9"));
    w.member("g", std::int64_t{-5});
    w.end_object();
    return w.take();
  };
  EXPECT_EQ(
      build(json::Style::Pretty),
      "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {},\n  \"c\": [],\n  \"d\": null,\n"
      "  \"e\": \"Legacy\",\n  \"f\": \"q\\\"\\\\\\u0001\\u001f\\b\\f\\n\\r\\t\x7f\xC3\xA9\",\n"
      "  \"g\": -5\n}");
  EXPECT_EQ(build(json::Style::Compact),
            "{\"a\":[1,2],\"b\":{},\"c\":[],\"d\":null,\"e\":\"Legacy\","
            "\"f\":\"q\\\"\\\\\\u0001\\u001f\\b\\f\\n\\r\\t\x7f\xC3\xA9\",\"g\":-5}");
}

// Every byte, at every place of a text longer than the eight bytes looked at together, is escaped
// as on its own, and `string_size` is the size of what is appended.
TEST(JsonWriter, EachByteIsEscapedWhereverItStands) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string alone;
    json::append_string(alone, std::string(1, static_cast<char>(byte)));
    // Dropping the first and last byte removes the quotes and leaves the escape of this one byte.
    const std::string escape = alone.substr(1, alone.size() - 2);
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(byte);
      // The mirrored place puts two such bytes in one text, at 3 and 15 when at is 3; at 9 both
      // fall on the middle byte.
      text[18 - at] = static_cast<char>(byte);
      std::string wanted = "\"";
      for (char c : text)
        wanted += c == 'a' ? std::string("a") : escape;
      wanted += '"';
      // The leading "x" shows that append_string adds to the text already there and does not
      // replace it.
      std::string out = "x";
      json::append_string(out, text);
      ASSERT_EQ(out, "x" + wanted) << byte << " at " << at;
      // The size includes both quotes. A line break at places 3 and 15 gives 17 plain bytes, two
      // escapes of 2 bytes and 2 quotes, 23 in all.
      ASSERT_EQ(json::string_size(text), wanted.size()) << byte << " at " << at;
    }
  }
}

TEST(JsonWriter, GenericValuesReadBack) {
  const char* text = R"({"a":[1,-2,2.5,"x",null,false],"b":{"c":{}}})";
  auto value = json::parse_value(text);
  ASSERT_TRUE(value);
  // The comparison with the source text works because its keys are already sorted, the order in
  // which nlohmann::json keeps object keys by default.
  EXPECT_EQ(json::to_text(*value, json::Style::Compact), text);
  // The pretty text differs from the source, so here the values are compared after a second parse.
  EXPECT_EQ(json::parse_value(json::to_text(*value, json::Style::Pretty)), value);
}

}  // namespace
