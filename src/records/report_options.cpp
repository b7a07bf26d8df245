/*
 * Moves a set of report options to and from JSON and renders it as one line of debug text.
 * `visit_fields` is the single field table: the reader, the writer and `debug_text` each hand it a
 * callable and get every member with its name and presence rule. Parsing a text wraps
 * `read_report_options` in a JSON reader, so a nested value and a standalone one follow the same
 * rules.
 */
#include "records/report_options.hpp"

#include <vector>

namespace zarovadav2::records {

namespace {

using support::json::Presence;

// Calls `visit(name, member, presence)` for every field in declaration order, so that the reader,
// the writer and the debug text cannot disagree on names or order.
template <typename Options, typename Visit>
void visit_fields(Options& o, Visit&& visit) {
  // The position of a line here is the position of its value in the array form, so moving or
  // inserting a field changes how stored arrays are read. The presence only matters when reading;
  // the writer and the debug text ignore it.
  visit("backend", o.backend, Presence::Required);
  visit("execution_mode", o.execution_mode, Presence::Optional);
  visit("format", o.format, Presence::Required);
  visit("include_stats", o.include_stats, Presence::Required);
  visit("include_contents", o.include_contents, Presence::Required);
  visit("include_hidden", o.include_hidden, Presence::Required);
  visit("respect_gitignore", o.respect_gitignore, Presence::Required);
  visit("use_default_ignores", o.use_default_ignores, Presence::Required);
  visit("include_tests", o.include_tests, Presence::Required);
  visit("include_docs", o.include_docs, Presence::Required);
  visit("max_file_size_preview", o.max_file_size_preview, Presence::Required);
  visit("security_check", o.security_check, Presence::Required);
  visit("redact_secrets", o.redact_secrets, Presence::Required);
  visit("show_secret_findings_window", o.show_secret_findings_window, Presence::Optional);
  visit("write_secret_findings_file", o.write_secret_findings_file, Presence::Optional);
  visit("show_secret_indicators_in_tree", o.show_secret_indicators_in_tree, Presence::Optional);
  visit("model", o.model, Presence::Required);
  visit("compression", o.compression, Presence::Required);
  // May be missing from an object, where it stays empty, but an array must hold a value for it.
  visit("max_tokens", o.max_tokens, Presence::RequiredInArray);
  visit("include_prompt_above", o.include_prompt_above, Presence::Required);
  visit("include_prompt_below", o.include_prompt_below, Presence::Required);
  visit("convert_json_to_toon", o.convert_json_to_toon, Presence::Optional);
  visit("live_mode", o.live_mode, Presence::Optional);
  visit("auto_copy_to_clipboard", o.auto_copy_to_clipboard, Presence::Optional);
  visit("open_generated_output_window", o.open_generated_output_window, Presence::Optional);
}

std::string debug_value(bool value) {
  return value ? "true" : "false";
}
std::string debug_value(std::int64_t value) {
  return fmt::format("{}", value);
}
// A budget of 5 gives "Some(5)", an empty one "None".
std::string debug_value(const std::optional<std::uint32_t>& value) {
  return value ? fmt::format("Some({})", *value) : "None";
}
template <typename E>
requires std::is_enum_v<E> std::string debug_value(E value) {
  return std::string(variant_name(value));
}

}  // namespace

bool read_report_options(support::json::Reader& reader, ReportOptions& out) {
  ReportOptions options;  // the defaults of the fields that may be left out
  std::vector<support::json::Field> fields;
  // One slot for each visited field; a different count would only cost a reallocation or some
  // spare room.
  fields.reserve(25);
  visit_fields(options, [&fields](std::string_view name, auto& member, Presence presence) {
    fields.push_back(support::json::field(name, member, presence));
  });
  if (!reader.read_record("ReportOptions", fields))
    return false;
  // Assigned only after the whole record was read, so a failed read leaves the caller's options as
  // they were.
  out = options;
  return true;
}

support::Result<ReportOptions> parse_report_options(std::string_view text) {
  ReportOptions options;
  auto error = support::json::parse(
      text, support::json::Source::Text,
      [&options](support::json::Reader& reader) { return read_report_options(reader, options); });
  if (error)
    return error->to_error();
  return options;
}

void write_report_options(support::json::Writer& writer, const ReportOptions& options) {
  writer.begin_object();
  // With const options the template deduces a const type, so the same table serves here without
  // being able to change a member.
  visit_fields(options, [&writer](std::string_view name, const auto& member, Presence) {
    writer.member(name, member);
  });
  writer.end_object();
}

std::string debug_text(const ReportOptions& options) {
  std::string out = "ReportOptions { ";
  bool first = true;
  visit_fields(options, [&](std::string_view name, const auto& member, Presence) {
    // The separator goes before every field but the first, so none trails before the closing
    // brace.
    if (!first)
      out += ", ";
    first = false;
    out += fmt::format("{}: {}", name, debug_value(member));
  });
  out += " }";
  return out;
}

}  // namespace zarovadav2::records
