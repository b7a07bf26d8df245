#include "highlight/search/start_filter.hpp"

#include <re2/re2.h>

#include "highlight/search/superset_pattern.hpp"

namespace zarovadav2::highlight::search {
namespace {

// RE2's memory for one pattern's program and its lazily built automaton; past it RE2 falls back
// to slower matching, still exact.
constexpr int64_t kMaxMemory = 2 << 20;

std::unique_ptr<re2::RE2> compiled(const std::string& pattern) {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_never_capture(true);
  options.set_log_errors(false);
  options.set_max_mem(kMaxMemory);
  auto regex = std::make_unique<re2::RE2>(pattern, options);
  if (!regex->ok())
    return nullptr;
  return regex;
}

}  // namespace

StartFilter::Superset::Superset(std::string pattern) : pattern_(std::move(pattern)) {}

StartFilter::Superset::~Superset() = default;

const re2::RE2* StartFilter::Superset::regex() const {
  if (const re2::RE2* ready = ready_.load(std::memory_order_acquire))
    return ready;
  if (pattern_.empty())
    return nullptr;
  std::call_once(compiled_, [this] {
    regex_ = compiled(pattern_);
    ready_.store(regex_.get(), std::memory_order_release);
  });
  return regex_.get();
}

StartFilter::StartFilter(std::string superset, std::string ascii_superset)
    : superset_(std::move(superset)), ascii_superset_(std::move(ascii_superset)) {}

StartFilter::~StartFilter() = default;

std::unique_ptr<StartFilter> StartFilter::make(std::string_view oniguruma_source) {
  SupersetPatterns patterns = superset_patterns(oniguruma_source);
  std::optional<std::string>& superset = patterns.any_text;
  std::optional<std::string>& ascii_superset = patterns.ascii_text;
  if (ascii_superset && superset && *ascii_superset == *superset)
    ascii_superset.reset();
  // A superset never matches the empty string, so it is never empty itself.
  if (!superset && !ascii_superset)
    return nullptr;
  return std::unique_ptr<StartFilter>(
      new StartFilter(std::move(superset).value_or(""), std::move(ascii_superset).value_or("")));
}

int StartFilter::next_start(std::string_view text, int from, bool ascii) const {
  // ASCII text takes the ASCII superset where there is one RE2 takes, else the other.
  const re2::RE2* chosen = ascii ? ascii_superset_.regex() : nullptr;
  if (chosen == nullptr)
    chosen = superset_.regex();
  if (chosen == nullptr)
    return kCannotTell;
  const re2::RE2& regex = *chosen;
  re2::StringPiece subject(text.data(), text.size());
  re2::StringPiece match;
  if (!regex.Match(subject, static_cast<std::size_t>(from), subject.size(), re2::RE2::UNANCHORED,
                   &match, 1))
    return -1;
  return static_cast<int>(match.data() - text.data());
}

}  // namespace zarovadav2::highlight::search
