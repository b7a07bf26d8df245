/*
 * Builds a SecretDetector from two optional JSON files, one in the user's settings folder and one
 * under the root's .prcl folder. Each file is read and parsed on its own by ConfigReader, and one
 * that fails is logged and adds nothing, so it cannot spoil the other. The lists are joined,
 * sorted and freed of duplicates before they are given to the scanner, so which file an entry came
 * from makes no difference.
 */
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "secret_detection.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::secret_detection {
namespace {

// Never deleted, so the logger stays usable while other static objects are destroyed at exit.
const log::Logger& logger() {
  static const log::Logger* instance = new log::Logger("zarovadav2::secret_detection");
  return *instance;
}

// Reads the pattern file through SAX events, which is what lets a repeated key be refused.
class ConfigReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  SecretPatternConfig config;
  std::string error;

  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("boolean"); }
  bool number_integer(number_integer_t) override { return scalar("integer"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("integer"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("floating point"); }
  bool binary(binary_t&) override { return scalar("bytes"); }

  bool string(string_t& value) override {
    if (skip_depth_ > 0 || (depth_ == 1 && skipping_field_))
      return true;
    if (depth_ == 2 && target_ != nullptr) {
      target_->push_back(value);
      return true;
    }
    return scalar("string");
  }

  bool start_object(std::size_t) override { return open("map", true); }
  bool start_array(std::size_t) override { return open("sequence", false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skip_depth_ > 0)
      return true;
    skipping_field_ = false;
    target_ = nullptr;
    if (name == "custom_patterns" || name == "allowlist_contains") {
      // Only the two known names are remembered, so an unknown field may be repeated; its value is
      // skipped.
      if (!seen_.insert(name).second)
        return fail("duplicate field `" + name + "`");
      pending_ = name == "custom_patterns" ? &config.custom_patterns : &config.allowlist_contains;
      return true;
    }
    skipping_field_ = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    if (error.empty()) {
      std::string text = ex.what();
      // The library starts its text with a tag such as [json.exception.parse_error.101] and a
      // space; only what follows is kept.
      const std::size_t bracket = text.find("] ");
      error = bracket == std::string::npos ? text : text.substr(bracket + 2);
    }
    return false;
  }

 private:
  bool fail(std::string message) {
    if (error.empty())
      error = std::move(message);
    return false;
  }

  // The value of a top-level member or array element starts here.
  bool at_field_value() const { return depth_ == 1; }

  // Serves the form without names, [[patterns], [allow-list]]: the first inner array fills
  // custom_patterns and the second allowlist_contains.
  std::vector<std::string>* next_positional_target() {
    ++position_;
    if (position_ == 1)
      return &config.custom_patterns;
    if (position_ == 2)
      return &config.allowlist_contains;
    return nullptr;
  }

  bool scalar(const char* kind) {
    if (skip_depth_ > 0 || (depth_ == 1 && skipping_field_))
      return true;
    if (depth_ == 0)
      return fail(std::string("invalid type: ") + kind + ", expected struct SecretPatternConfig");
    // Two lists were already opened, so a third element is refused for its place before its type
    // is looked at.
    if (depth_ == 1 && top_is_array_ && position_ >= 2)
      return fail("invalid length 3, expected fewer elements in array");
    if (depth_ == 1)
      return fail(std::string("invalid type: ") + kind + ", expected a sequence");
    return fail(std::string("invalid type: ") + kind + ", expected a string");
  }

  bool open(const char* kind, bool is_object) {
    if (skip_depth_ > 0 || (depth_ == 1 && skipping_field_)) {
      // Counts containers inside an unknown field so that the end of the field is known: for "x":
      // [{"a": 1}] it goes 1, 2, 1, 0. depth_ stays at 1 meanwhile, and the next key is read as a
      // top-level one.
      ++skip_depth_;
      return true;
    }
    if (depth_ == 0) {
      top_is_array_ = !is_object;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      if (top_is_array_ && position_ >= 2)
        return fail("invalid length 3, expected fewer elements in array");
      if (is_object)
        return fail("invalid type: map, expected a sequence");
      target_ = top_is_array_ ? next_positional_target() : pending_;
      depth_ = 2;
      return true;
    }
    return fail(std::string("invalid type: ") + kind + ", expected a string");
  }

  bool close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    --depth_;
    if (depth_ == 1)
      target_ = nullptr;
    return true;
  }

  // 0 before and after the document, 1 inside its outer object or array, 2 inside one of the
  // lists. Containers under a skipped field are counted in skip_depth_ instead.
  int depth_ = 0;
  bool top_is_array_ = false;
  int position_ = 0;
  int skip_depth_ = 0;
  bool skipping_field_ = false;
  // Set by key() for a named field and handed to target_ when its array opens. Both point into
  // this reader's own config, so a copy made during parsing would still write to the original.
  std::vector<std::string>* pending_ = nullptr;
  std::vector<std::string>* target_ = nullptr;
  std::set<std::string> seen_;
};

// The settings folder: ".zarovadav2" in the user's home folder ($HOME, else the passwd entry).
std::optional<std::filesystem::path> settings_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".zarovadav2";
  struct passwd entry {};
  struct passwd* found = nullptr;
  // The strings of the entry live in this buffer, so the path must be built before it goes.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir) / ".zarovadav2";
}

std::string error_cause_text(const Error& error) {
  return error.causes().empty() ? error.message() : error.causes().back();
}

// Adds one file's lists, or logs why it adds nothing; a missing file is silently skipped.
void read_candidate(const std::filesystem::path& file, SecretPatternConfig& gathered) {
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(file, status_error);
  // Only absence is silent: another failure, such as a folder that may not be entered, goes on to
  // the read, whose error is logged.
  if (status.type() == std::filesystem::file_type::not_found ||
      status_error == std::errc::no_such_file_or_directory)
    return;
  const std::string shown = support::path_to_text_lossy(file);
  Result<std::string> text = support::read_file_utf8(file);
  if (!text.ok()) {
    logger().warn("Failed to read secret pattern config '{}': {}", shown,
                  error_cause_text(text.error()));
    return;
  }
  Result<SecretPatternConfig> parsed = parse_secret_pattern_config(*text);
  if (!parsed.ok()) {
    logger().warn("Failed to parse secret pattern config '{}': {}", shown,
                  parsed.error().message());
    return;
  }
  // Reached only after the whole file parsed, so a file with a late error adds none of its earlier
  // entries.
  for (std::string& pattern : parsed->custom_patterns)
    gathered.custom_patterns.push_back(std::move(pattern));
  for (std::string& entry : parsed->allowlist_contains)
    gathered.allowlist_contains.push_back(std::move(entry));
}

void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  // std::unique drops only equal neighbours, so the sort must come first: b, a, b becomes a, b, b
  // and then a, b.
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    // Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters stay whole.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

}  // namespace

Result<SecretPatternConfig> parse_secret_pattern_config(std::string_view text) {
  // The generic parser would step over a byte-order mark; a pattern file must not start with one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return Error("expected value at line 1 column 1");
  ConfigReader reader;
  // The last two arguments demand that nothing but white space follow the document and refuse
  // comments.
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                            nlohmann::json::input_format_t::json, true, false);
  if (!ok)
    return Error(reader.error.empty() ? std::string("invalid pattern file") : reader.error);
  return std::move(reader.config);
}

SecretDetector load_secret_pattern_config(const std::filesystem::path& root) {
  SecretPatternConfig gathered;
  if (const std::optional<std::filesystem::path> folder = settings_folder())
    read_candidate(*folder / "secret_patterns.json", gathered);
  read_candidate(root / ".prcl" / "secret_patterns.json", gathered);
  sort_unique(gathered.custom_patterns);
  sort_unique(gathered.allowlist_contains);

  SecretDetector detector;
  for (const std::string& entry : gathered.allowlist_contains) {
    detector.scanner.add_allowlist_entry(entry);
    detector.allowlist_lower.push_back(ascii_lower(entry));
  }
  // The first refused pattern ends the loop: those sorted before it stay active and those after it
  // are not tried.
  for (const std::string& pattern : gathered.custom_patterns) {
    condensa::CustomPatternError error;
    if (!detector.scanner.add_custom_pattern(pattern, &error)) {
      logger().warn("Failed to load one or more custom secret patterns: {}", error.text());
      break;
    }
  }
  return detector;
}

}  // namespace zarovadav2::secret_detection
