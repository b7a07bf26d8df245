/*
 * Compiles the superset patterns of an Oniguruma pattern with RE2 and searches text with them for
 * the next place worth trying. Making a filter yields up to two regexes, one for any text and one
 * for ASCII text. A search picks between them by its ASCII flag and returns a byte offset, -1 or
 * kCannotTell.
 */
#include "highlight/start_filter.hpp"

#include <re2/re2.h>

#include "highlight/superset_pattern.hpp"

namespace zarovadav2::highlight {
namespace {

// RE2's memory for one pattern's program and its lazily built automaton; past it RE2 falls back
// to slower matching, still exact.
constexpr int64_t kMaxMemory = 2 << 20;

}  // namespace

StartFilter::StartFilter(std::unique_ptr<re2::RE2> superset,
                         std::unique_ptr<re2::RE2> ascii_superset)
    : superset_(std::move(superset)), ascii_superset_(std::move(ascii_superset)) {}

StartFilter::~StartFilter() = default;

namespace {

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

std::unique_ptr<StartFilter> StartFilter::make(std::string_view oniguruma_source) {
  std::optional<std::string> superset = superset_pattern(oniguruma_source);
  std::optional<std::string> ascii_superset = superset_pattern(oniguruma_source, true);
  std::unique_ptr<re2::RE2> regex = superset ? compiled(*superset) : nullptr;
  std::unique_ptr<re2::RE2> ascii_regex;
  // An identical pattern is not compiled twice: a null ascii_regex sends ASCII searches to the
  // general regex, which holds for ASCII text too.
  if (ascii_superset && (!superset || *ascii_superset != *superset))
    ascii_regex = compiled(*ascii_superset);
  if (!regex && !ascii_regex)
    return nullptr;
  return std::unique_ptr<StartFilter>(new StartFilter(std::move(regex), std::move(ascii_regex)));
}

int StartFilter::next_start(std::string_view text, int from, bool ascii) const {
  const re2::RE2* chosen = ascii && ascii_superset_ ? ascii_superset_.get() : superset_.get();
  if (chosen == nullptr)
    return kCannotTell;
  const re2::RE2& regex = *chosen;
  re2::StringPiece subject(text.data(), text.size());
  re2::StringPiece match;
  if (!regex.Match(subject, static_cast<std::size_t>(from), subject.size(), re2::RE2::UNANCHORED,
                   &match, 1))
    return -1;
  // The match points into the caller's text, so this is an offset from the start of the text, not
  // from `from`: a match at byte 7 with `from` 5 gives 7.
  return static_cast<int>(match.data() - text.data());
}

}  // namespace zarovadav2::highlight
