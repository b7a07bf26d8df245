/*
 * Filters a queued event down to what the program itself could have recorded. Two tables drive it:
 * one gives each detail key its kind and permitted words, the other gives each event type its
 * permitted keys and says whether it carries a token count. An unknown type or a wrong fixed fact
 * rejects the whole event, while a bad detail or a misplaced token count is only removed from a
 * copy. A new event type, key or word at a recording site has to be entered here too, or it is
 * dropped.
 */
#include "metrics/recorded_facts.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "metrics/client.hpp"
#include "records/enumerations.hpp"
#include "records/version.hpp"
#include "support/log.hpp"
#include "support/time.hpp"

namespace zarovadav2::metrics {
namespace {

constexpr support::log::Logger kLog("zarovadav2::metrics");

// What a detail holds when the program records it.
enum class Kind : std::uint8_t {
  // Negative numbers and fractions do not pass, not even 5.0, which JSON holds as a floating-point
  // value.
  Count,        // a whole number, not negative
  CountOrNull,  // the same or null (a token budget that may be absent)
  // A JSON true or false; the numbers 0 and 1 do not pass.
  Flag,
  Word,        // one of the key's words
  WordOrNull,  // the same or null
};

// One key's rule. The words matter only for the two word kinds and stay empty for the others. The
// span does not own them, so the list it points to must live as long as the table.
struct Detail {
  std::string_view key;
  Kind kind;
  std::span<const std::string_view> words;
};

// Words are compared exactly, case included, so a spelling changed at a recording site must change
// here as well.
constexpr std::array<std::string_view, 5> kSelectionSources = {
    "file_list", "saved_selection", "auto_add", "fresh_scan", "project_state_or_scan"};
constexpr std::array<std::string_view, 2> kScanBackends = {"condensa", "unknown"};
constexpr std::array<std::string_view, 1> kCopyFailures = {"clipboard_write"};
constexpr std::array<std::string_view, 3> kErrorCategories = {"pack", "generation", "prepare"};

// Every detail key any recording site writes, with its kind.
std::span<const Detail> details() {
  // Built on the first call and kept for the rest of the process, so the returned span stays
  // valid. The kind belongs to the key alone: "duration_ms" follows the same rule in a scan event
  // as in a generation event.
  static const std::array<Detail, 23> table = {{
      {"backend", Kind::Word, records::json_variant_names(records::ContextBackend{})},
      {"category", Kind::Word, kCopyFailures},
      {"clipboard_requested", Kind::Flag, {}},
      {"clipboard_succeeded", Kind::Flag, {}},
      {"compression", Kind::Word, condensa::lower_case_words(records::CompressionLevel{})},
      {"directory_count", Kind::Count, {}},
      {"duration_ms", Kind::Count, {}},
      {"error_category", Kind::WordOrNull, kErrorCategories},
      {"error_count", Kind::Count, {}},
      {"execution_mode", Kind::Word, records::json_variant_names(records::ExecutionMode{})},
      {"file_count", Kind::Count, {}},
      {"format", Kind::Word, records::lower_case_words(records::OutputFormat{})},
      {"level_count", Kind::Count, {}},
      {"model", Kind::Word, records::lower_case_words(records::TokenizerModel{})},
      {"output_bytes", Kind::Count, {}},
      {"prompt_present", Kind::Flag, {}},
      {"redact_secrets", Kind::Flag, {}},
      {"scan_backend", Kind::Word, kScanBackends},
      {"security_check", Kind::Flag, {}},
      {"selected_file_count", Kind::Count, {}},
      {"selection_source", Kind::Word, kSelectionSources},
      {"token_cap", Kind::CountOrNull, {}},
      {"total_size_bytes", Kind::Count, {}},
  }};
  return table;
}

// The keys of the window's generation events and of the pack command's, which share the two
// generation event types.
constexpr std::string_view kGenerationKeys[] = {
    "backend",        "clipboard_requested", "clipboard_succeeded", "compression",
    "duration_ms",    "error_category",      "execution_mode",      "format",
    "model",          "output_bytes",        "prompt_present",      "redact_secrets",
    "security_check", "selected_file_count", "selection_source",    "token_cap"};
constexpr std::string_view kScanKeys[] = {"directory_count", "duration_ms",  "error_count",
                                          "file_count",      "scan_backend", "total_size_bytes"};
constexpr std::string_view kComparisonKeys[] = {"level_count"};
constexpr std::string_view kCopyFailureKeys[] = {"category"};

struct EventType {
  std::string_view name;
  std::span<const std::string_view> keys;
  bool token_count;
};

// The flag at the end says whether a token count may stay, which holds only for context_generated.
// An empty key list, as for app_launch, means that every detail is removed.
constexpr EventType kEventTypes[] = {
    {"app_launch", {}, false},
    {"workspace_scan_completed", kScanKeys, false},
    {"compression_compare_completed", kComparisonKeys, false},
    {"clipboard_copy_failed", kCopyFailureKeys, false},
    {"context_generated", kGenerationKeys, true},
    {"context_generation_failed", kGenerationKeys, false},
};

// An empty list holds nothing, so the answer is then false.
bool holds(std::span<const std::string_view> words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_count(const nlohmann::json& value) {
  // A count assigned from a signed C++ integer is stored as signed, hence the second test.
  // Unsigned values must be accepted first: is_number_integer is true for them too, and reading
  // 9223372036854775808 as int64 would make it negative and refuse it.
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Checks the JSON type before reading the value, because get_ref throws when the value is not a
// string.
bool is_recorded_value(const Detail& detail, const nlohmann::json& value) {
  switch (detail.kind) {
    case Kind::Count:
      return is_count(value);
    case Kind::CountOrNull:
      return value.is_null() || is_count(value);
    case Kind::Flag:
      return value.is_boolean();
    case Kind::Word:
      return value.is_string() && holds(detail.words, value.get_ref<const std::string&>());
    case Kind::WordOrNull:
      return value.is_null() ||
             (value.is_string() && holds(detail.words, value.get_ref<const std::string&>()));
  }
  return false;
}

// Why the program would never have recorded `event` as it stands, or nothing.
const char* foreign_fact(const MetricEvent& event) {
  // Every fact must match exactly, so an event queued under a different app_version is turned away
  // as well.
  if (event.schema_version != kEventSchemaVersion || event.client_name != kEventClientName ||
      event.platform != kEventPlatform || event.arch != kEventArch ||
      event.plan_status != kEventPlanStatus || event.ui_language != kEventUiLanguage ||
      event.app_version != records::kAppVersion)
    return "its fixed facts are not the program's";
  if (event.ui_mode != kCliUiMode && event.ui_mode != kDesktopUiMode)
    return "its ui_mode is not the program's";
  // The longest time the program writes: nine digits of fraction and an offset.
  constexpr std::size_t kLongestTime = 35;
  // Date and time take 19 characters, the point with nine digits 10 and the offset 6, which makes
  // 35. The size is tested first, so longer text never reaches the parser.
  if (event.local_time.size() > kLongestTime || !support::parse_rfc3339(event.local_time))
    return "its time is not RFC 3339";
  return nullptr;
}

}  // namespace

std::optional<MetricEvent> as_recorded(const MetricEvent& event) {
  const auto type = std::find_if(std::begin(kEventTypes), std::end(kEventTypes),
                                 [&](const EventType& t) { return t.name == event.event_type; });
  if (type == std::end(kEventTypes)) {
    // The type is left out of the message because it is unknown text from the queue. The later
    // messages can name the type, since that name comes from the table.
    kLog.debug("Not uploading a queued event: its type is not one the program records");
    return std::nullopt;
  }
  if (const char* reason = foreign_fact(event)) {
    kLog.debug("Not uploading a queued {} event: {}", type->name, reason);
    return std::nullopt;
  }
  // All removals happen on this copy; the caller's event stays whole and serves for the comparison
  // at the end.
  MetricEvent kept = event;
  if (!type->token_count)
    kept.token_count.reset();
  std::size_t dropped = 0;
  // The loop header has no increment: a kept detail advances the iterator, and a removed one
  // continues from the iterator erase returns, as the old one is no longer valid.
  for (auto it = kept.details.begin(); it != kept.details.end();) {
    const std::span<const Detail> table = details();
    const auto detail = std::find_if(table.begin(), table.end(),
                                     [&](const Detail& d) { return d.key == it->first; });
    // The key must be allowed for this type, be in the table and hold a fitting value; the end
    // test has to come before the iterator is dereferenced. For workspace_scan_completed,
    // "file_count" with 7 stays, "file_count" with -7 goes, and "model" goes whatever it holds.
    // Keys that are absent are not asked for.
    if (holds(type->keys, it->first) && detail != table.end() &&
        is_recorded_value(*detail, it->second)) {
      ++it;
      continue;
    }
    it = kept.details.erase(it);
    ++dropped;
  }
  // The optionals are compared as a whole, so removing a count of 0 is reported too.
  if (dropped > 0 || kept.token_count != event.token_count)
    kLog.debug(
        "Uploading a queued {} event without {} detail(s){} that the program does not record "
        "there",
        type->name, dropped, kept.token_count != event.token_count ? " and its token count" : "");
  return kept;
}

}  // namespace zarovadav2::metrics
