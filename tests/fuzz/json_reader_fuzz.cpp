// libFuzzer target for the strict JSON reader: any bytes must give a value or an error, never a
// crash, and a generic value that reads must read back the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/agent_file_list.hpp"
#include "records/config.hpp"
#include "records/project_state.hpp"
#include "records/report_options.hpp"
#include "support/json.hpp"

namespace json = zarovadav2::support::json;

namespace {

enum class Mark : std::uint8_t { Unchecked, Checked, Partial };
// Indexed by the enumerator's value, so the names must stay in the order of Mark.
constexpr std::string_view kMarkNames[] = {"Unchecked", "Checked", "Partial"};
// The argument has no name because only its type matters: it selects this overload.
std::span<const std::string_view> json_variant_names(Mark) {
  return kMarkNames;
}

// Mixes number widths, an optional, a list, a map of enum values, a path and free-form JSON, so
// that one input can reach many of the reader's conversions.
struct Record {
  std::string text;
  std::uint16_t small = 0;
  std::uint64_t big = 0;
  std::int64_t signed_value = 0;
  bool flag = false;
  std::optional<std::uint32_t> budget;
  std::vector<std::string> list;
  std::map<std::string, Mark> marks;
  std::filesystem::path path;
  nlohmann::json any;
};

// The record itself is thrown away; what counts is that reading ends without a crash.
void read_record(std::string_view text, json::Source source) {
  Record r;
  auto error = json::parse(text, source, [&r](json::Reader& reader) {
    return reader.read_record("Record",
                              {
                                  json::field("text", r.text),
                                  json::optional_field("small", r.small),
                                  json::optional_field("big", r.big),
                                  json::field("signed", r.signed_value),
                                  json::optional_field("flag", r.flag),
                                  json::field("budget", r.budget, json::Presence::RequiredInArray),
                                  json::optional_field("list", r.list),
                                  json::optional_field("marks", r.marks),
                                  json::optional_field("path", r.path),
                                  json::optional_field("any", r.any),
                              });
  });
  // An error has to say where it happened, and a line of 0 would give no position.
  if (error && error->line == 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes are not followed by a terminating zero, so the parsers must go by the view's length.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  read_record(text, json::Source::Text);
  read_record(text, json::Source::Stream);
  // The stored records: a record that reads must write and read back equal.
  if (auto config = zarovadav2::records::parse_app_config(text, json::Source::Stream)) {
    // A config that can't be serialized is passed over; the comparison applies only to bytes that
    // were written.
    if (auto bytes = zarovadav2::records::serialize_app_config(*config)) {
      auto again = zarovadav2::records::parse_app_config(*bytes);
      if (!again || !(*again == *config))
        std::abort();
    }
  }
  if (auto options = zarovadav2::records::parse_report_options(text)) {
    // Writing the options reports no failure, so the text is always parsed again and compared.
    json::Writer writer;
    zarovadav2::records::write_report_options(writer, *options);
    auto again = zarovadav2::records::parse_report_options(writer.text());
    if (!again || !(*again == *options))
      std::abort();
  }
  if (auto state = zarovadav2::records::parse_project_state(text)) {
    auto bytes = zarovadav2::records::serialize_project_state(*state);
    // Here the written state only has to parse again; the contents are not compared.
    if (bytes && !zarovadav2::records::parse_project_state(*bytes))
      std::abort();
  }
  // Skipping a value is tried on its own reader over the same input, and the results are dropped
  // because only a crash matters.
  json::Reader skipper(text);
  if (skipper.skip_value())
    (void)skipper.finish();
  if (auto value = json::parse_value(text)) {
    (void)zarovadav2::records::file_list_from_value(*value);
    // Each style is compared with a second writing in the same style, as the pretty and compact
    // texts of one value can differ.
    for (json::Style style : {json::Style::Pretty, json::Style::Compact}) {
      std::string written = json::to_text(*value, style);
      auto again = json::parse_value(written);
      // Floats may print shorter than they were typed; compare their written forms.
      if (!again || json::to_text(*again, style) != written)
        std::abort();
    }
  }
  // libFuzzer expects 0 from a normal run.
  return 0;
}
